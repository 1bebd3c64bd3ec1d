// The card file as it arrives from elsewhere: the input is the whole of
// CARD.DAT.  OPEN must give a code or a file that reads; every walk after it
// must end, in key order, and show each card as it is stored under its
// number; damage may only end in the orderly stop.  Anything else aborts.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/program_end.h"
#include "data/card_file.h"
#include "fuzz_scratch.h"
#include "storage/error_codes.h"

namespace {

using namespace gs::data;

// Stops the run as a finding: a crash with a reason, for the fuzzer to keep.
[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "card file fuzz: %s\n", what);
  std::abort();
}

bool before(const Entry& a, const Entry& b) { return a.value != b.value ? a.value < b.value : a.recno < b.recno; }

// Walks `key` one way with NEXT (or PREVIOUS), every third card stepping
// back and forth over it as the reports' group break does (GET of another
// card, SKIP, then the read again).  `bound` is more cards than the file can
// hold.
void walk(CardFile& file, CardRecord& buffer, const Key& key, bool forward, long bound) {
  file.start_walk(key);
  Entry last;
  bool any = false;
  for (long steps = 0; forward ? !file.at_end() : !file.at_start(); ++steps) {
    if (steps > bound) finding("a walk that does not end");
    forward ? file.next() : file.previous();
    if (file.error_code() != 0) return;
    const Entry here{key_value(key, buffer), file.current_record()};
    if (any && (forward ? !before(last, here) : !before(here, last))) finding("a walk out of key order");
    const CardRecord read = buffer;
    file.get(here.recno);
    if (file.error_code() != 0 || !(buffer == read)) finding("a card read by its number differs from the walk's");
    if (steps % 3 == 2) {
      file.get(1);
      file.skip(forward ? -1 : 1);
      forward ? file.next() : file.previous();
      if (file.error_code() != 0 || file.current_record() != here.recno) finding("the group break lost its place");
    }
    last = here;
    any = true;
  }
}

void exercise(const std::string& path, std::size_t size) {
  CardRecord buffer;
  CardFile file(buffer, path);
  file.open();
  if (file.error_code() != kNoError && file.error_code() != kFileOpenedReadOnly) {
    if (file.is_open()) finding("a failed OPEN left the file open");
    return;
  }
  // Every card takes more than 16 bytes of the file.
  const long bound = static_cast<long>(size / 16) + 16;
  for (const Key* key : kCardKeys) {
    walk(file, buffer, *key, true, bound);
    walk(file, buffer, *key, false, bound);
  }
  if (file.error_code() == kNoError && file.is_open()) {
    buffer.clear();
    buffer.set_text(kCarName, "Fuzz");
    buffer.set_units(kCarYear, 1999);
    const CardRecord added = buffer;
    file.add();
    if (file.error_code() != 0) return;
    file.get(file.current_record());
    if (!(buffer == added)) finding("an added card reads back otherwise");
    file.remove();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = gs::fuzz::scratch_dir();
  const std::string path = dir + "/CARD.DAT";
  std::remove((path + "-journal").c_str());
  std::remove((dir + "/CARD.ERR").c_str());
  gs::fuzz::write_input(path, data, size);
  gs::base::set_error_log_path(dir + "/CARD.ERR");
  gs::base::run_program([&] {
    exercise(path, size);
    return 0;
  });
  return 0;
}
