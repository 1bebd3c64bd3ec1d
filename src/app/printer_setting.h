// The print destination of the run: the --printer option, else the
// environment variable GRANDSTAND_PRINTER, else the default CUPS printer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "printer/printer.h"

namespace gs::app {

// The environment variable that names the destination without the option.
inline constexpr const char* PRINTER_VARIABLE = "GRANDSTAND_PRINTER";

// The destination named by `option` (the value given with --printer, or
// nullopt when the option was not given) or, without it, by
// GRANDSTAND_PRINTER (unset or empty: the default printer).  nullopt, with
// `error` saying what is wrong and where it came from, for a value that
// names no destination, and for a file: or pdf: destination that is one of
// the program's own files (own_files.h): "GRANDSTAND_PRINTER: pdf:CARD.DAT
// is the card file CARD.DAT; no report prints there".
std::optional<printer::Destination> printer_destination(const std::optional<std::string>& option,
                                                        std::string& error);

// The end of the error for a destination that is one of the program's own
// files.
inline constexpr std::string_view OWN_FILE_REFUSED = "; no report prints there";

// The destinations, for --help and error messages.
inline constexpr const char* PRINTER_DESTINATIONS =
    "QUEUE (a CUPS queue, sent as PDF), raw:QUEUE (the exact bytes to a text printer's queue), "
    "file:PATH (the exact bytes appended to a file), pdf:PATH (a PDF file); "
    "none: the default CUPS printer";

}  // namespace gs::app
