// The print destination of the run is named by the --printer option, else the
// environment variable GRANDSTAND_PRINTER, else the default CUPS printer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/outcome.h"
#include "printer/printer.h"

namespace gs::app {

// This environment variable names the destination without the option.
inline constexpr const char* kPrinterVariable = "GRANDSTAND_PRINTER";

// Gives the destination named by `option` (the value given with --printer, or
// nullopt when the option was not given) or, without it, by
// GRANDSTAND_PRINTER (unset or empty: the default printer).  The fault, its
// text saying what is wrong and where it came from, for a value that
// names no destination, for a file: or pdf: destination that is one of
// the program's own files (own_files.h): "GRANDSTAND_PRINTER: pdf:CARD.DAT
// is the card file CARD.DAT; no report prints there", and for a directory
// destination (file:DIR/, pdf:DIR/) whose directory is not there or is no
// directory: "--printer: pdf:out/ names no directory (NO SUCH FILE OR
// DIRECTORY); no report prints there".
base::Result<printer::Destination> printer_destination(const std::optional<std::string>& option);

// This ends the error for a file destination refused for the place it
// names: one of the program's own files, or a directory that is not there.
inline constexpr std::string_view kOwnFileRefused = "; no report prints there";

// This text lists the destinations, for --help and error messages.
inline constexpr const char* kPrinterDestinations =
    "QUEUE (a CUPS queue, sent as PDF), raw:QUEUE (the exact bytes to a text printer's queue), "
    "file:PATH (the exact bytes appended to a file), pdf:PATH (a PDF file); "
    "none: the default CUPS printer";

}  // namespace gs::app
