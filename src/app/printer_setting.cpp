/*
 * Picks the text of the print destination, the option ahead of the environment variable, and
 * leaves its meaning to printer::parse_destination().
 */
#include "app/printer_setting.h"

#include <cstdlib>

namespace gs::app {

std::optional<printer::Destination> printer_destination(const std::optional<std::string>& option,
                                                        std::string& error) {
  std::string from;
  std::string text;
  if (option) {
    from = "--printer";
    text = *option;
    // An empty option is refused before parsing, whereas an empty variable still goes to the
    // parser.
    if (text.empty()) {
      error = "--printer needs a destination: " + std::string(PRINTER_DESTINATIONS);
      return std::nullopt;
    }
  } else if (const char* env = std::getenv(PRINTER_VARIABLE)) {
    from = PRINTER_VARIABLE;
    text = env;
  }
  std::string why;
  auto d = printer::parse_destination(text, why);
  if (!d) error = from + ": " + why;
  return d;
}

}  // namespace gs::app
