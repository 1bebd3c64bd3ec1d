#include "app/printer_setting.h"

#include <cstdlib>

#include "app/own_files.h"
#include "base/escaped_names.h"

namespace gs::app {

base::Result<printer::Destination> printer_destination(const std::optional<std::string>& option) {
  std::string from;
  std::string text;
  if (option) {
    from = "--printer";
    text = *option;
    if (text.empty())
      return base::Outcome::failure(printer::kNoDestination,
                                    "--printer needs a destination: " + std::string(kPrinterDestinations));
  } else if (const char* env = std::getenv(kPrinterVariable)) {
    from = kPrinterVariable;
    text = env;
  }
  base::Result<printer::Destination> d = printer::parse_destination(text);
  if (!d) return d.outcome().told_as(from + ": ");
  // A directory destination names a directory that is there: each report
  // makes a file of its own in it.
  if (const base::Outcome fault = printer::directory_fault(*d); !fault) {
    return base::Outcome::failure(fault.code(),
                                  from + ": " + base::escaped_name(d->text()) + " names no directory (" + fault.text() +
                                      ")" + std::string(kOwnFileRefused),
                                  fault.origin());
  }
  // A file destination is never one of the program's own files: a report
  // appended to the card file, or a PDF put in its place, would destroy
  // the collection.  A directory is none of them, and the files made in it
  // cannot be either: each is made new (an existing file, or a link to one,
  // is never opened), under a name of the report and the time ending in
  // .txt or .pdf, which none of the program's own files has (CARD.DAT, its
  // -journal, CARD.ERR, CARD.HLP).
  if (d->kind == printer::Destination::Kind::File || d->kind == printer::Destination::Kind::Pdf) {
    const std::string own = own_file_at(d->name);
    if (!own.empty())
      return base::Outcome::failure(printer::kOwnFileDestination, from + ": " + base::escaped_name(d->text()) + " is " +
                                                                      own + std::string(kOwnFileRefused));
  }
  return d;
}

}  // namespace gs::app
