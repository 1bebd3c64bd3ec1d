// The print destination from --printer and GRANDSTAND_PRINTER.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/printer_setting.h"

namespace gs::app {
namespace {

using Kind = printer::Destination::Kind;

// Checks how a printer destination is chosen and parsed from an option and an environment
// variable. Each row of the table gives both inputs and what must come back; the loop puts the
// environment into the row's state, calls printer_destination and compares. An accepted row is
// judged by kind and name, a refused one by a piece of its message, so a refused row's kind is
// only a filler.
struct Case {
  const char* option;       // nullptr: no --printer
  const char* environment;  // nullptr: unset
  bool ok;
  Kind kind;
  const char* name;
  const char* error_part;
};

TEST(PrinterSetting, TheOptionWinsOverTheEnvironmentAndBadValuesAreRefused) {
  // An empty variable counts as unset and gives the default printer, while an empty option is
  // refused. A path ending in a slash must lead to a directory that exists: /tmp/ passes,
  // /dev/null/ fails.
  const Case cases[] = {
      {nullptr, nullptr, true, Kind::DefaultPrinter, "", ""},
      {nullptr, "", true, Kind::DefaultPrinter, "", ""},
      {nullptr, "file:/tmp/r.txt", true, Kind::File, "/tmp/r.txt", ""},
      {nullptr, "pdf:out.pdf", true, Kind::Pdf, "out.pdf", ""},
      {nullptr, "raw:lp0", true, Kind::RawQueue, "lp0", ""},
      {nullptr, "Office_Laser", true, Kind::Queue, "Office_Laser", ""},
      {"file:a", "pdf:b", true, Kind::File, "a", ""},
      {"q2", "file:b", true, Kind::Queue, "q2", ""},
      {nullptr, "file:", false, Kind::File, "", "GRANDSTAND_PRINTER: file: needs a path"},
      {"raw:", nullptr, false, Kind::File, "", "--printer: raw: needs a queue name"},
      {"", nullptr, false, Kind::File, "", "--printer needs a destination"},
      {nullptr, "my printer", false, Kind::File, "", "is not a printer queue name"},
      {"a/b", nullptr, false, Kind::File, "", "is not a printer queue name"},
      {"pdf:/tmp/", nullptr, true, Kind::Pdf, "/tmp/", ""},
      {nullptr, "file:/", true, Kind::File, "/", ""},
      {"pdf:/nonexistent-grandstand-dir/", nullptr, false, Kind::File, "",
       "--printer: pdf:/nonexistent-grandstand-dir/ names no directory (NO SUCH FILE OR DIRECTORY); no report "
       "prints there"},
      {nullptr, "file:/dev/null/", false, Kind::File, "",
       "GRANDSTAND_PRINTER: file:/dev/null/ names no directory (NOT A DIRECTORY); no report prints there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option ? c.option : "(none)") + " / " + (c.environment ? c.environment : "(unset)"));
    if (c.environment)
      ::setenv(kPrinterVariable, c.environment, 1);
    else
      ::unsetenv(kPrinterVariable);
    const auto d = printer_destination(c.option ? std::optional<std::string>(c.option) : std::nullopt);
    const std::string& error = d.text();
    // ASSERT, not EXPECT: d-> below needs a value, and a row with the wrong outcome ends the test
    // here.
    ASSERT_EQ(d.ok(), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(d->kind, c.kind);
      EXPECT_EQ(d->name, c.name);
    } else {
      EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    }
  }
  ::unsetenv(kPrinterVariable);
}

}  // namespace
}  // namespace gs::app
