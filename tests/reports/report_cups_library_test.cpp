// A system without the CUPS library: the program still starts and prints to
// files (libcups is loaded only for a CUPS job), and every CUPS destination
// answers with a Printer Error that names the library it could not load.
#include <gtest/gtest.h>

#include <string>

#include "printer/byte_sink.h"
#include "reports/report_fixture.h"
#include "reports/report_procedures.h"
#include "terminal/key_codes.h"

namespace gs::reports::test {
namespace {

// The loader pointed at a library name that no system has.
class NoCupsLibrary : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    printer::use_cups_library(kMissing);
  }
  void TearDown() override {
    printer::use_cups_library("");
    ReportTest::TearDown();
  }
  static constexpr const char* kMissing = "libcups-not-on-this-system.so.9";
};

TEST_F(NoCupsLibrary, EveryCupsDestinationSaysTheLibraryCannotBeLoaded) {
  make_cards(kAab);
  const std::string error = std::string("CUPS LIBRARY NOT FOUND: ") + kMissing +
                            " cannot be loaded; install CUPS to print to a printer";
  for (const char* destination : {"", "raw:q", "q"}) {
    SCOPED_TRACE(destination);
    print_to(destination);
    console.keep_history = true;
    console.history.clear();
    console.type({terminal::kKeyEsc});
    report_by_sport();
    EXPECT_EQ(last_prompt_error(console), error);
  }
}

TEST_F(NoCupsLibrary, AFileDestinationStillPrints) {
  make_cards(kAab);
  print_to("file:" + output_path());
  console.keep_history = true;
  report_by_sport();
  EXPECT_EQ(last_prompt_error(console), "");
  EXPECT_EQ(gs::testing::read_file(output_path()), golden_file("aab.txt"));
}

}  // namespace
}  // namespace gs::reports::test
