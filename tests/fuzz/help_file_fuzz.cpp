// The help file as anyone could write it: the input is the whole of
// CARD.HLP, read as show_help reads it.
#include <cstdint>
#include <map>
#include <string>

#include "fuzz_scratch.h"
#include "screen/help.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = gs::fuzz::scratch_dir() + "/CARD.HLP";
  gs::fuzz::write_input(path, data, size);
  std::map<std::string, gs::screen::HelpTopic> topics;
  gs::screen::read_help_file(path, topics);
  return 0;
}
