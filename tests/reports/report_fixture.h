// Reports printed from card files made for each test, in a directory of
// their own, to a file: destination there.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/card_globals.h"
#include "printer/printer.h"
#include "support/card_directory.h"
#include "support/outcomes.h"
#include "support/screen_fixture.h"
#include "support/temp_dir.h"
#include "support/test_card.h"

namespace gs::reports::test {

using gs::testing::TestCard;

// Three cards of brand Topps in two sport groups: A (One, Two) and B (Three).
inline const std::vector<TestCard> kAab = {
    {.sport = "A", .name = "One", .team = "T1", .position = "P", .year = 2000, .brand = "Topps", .value = 100},
    {.sport = "A", .name = "Two", .team = "T2", .position = "P", .year = 2001, .brand = "Topps", .value = 250},
    {.sport = "B", .name = "Three", .team = "T3", .position = "P", .year = 2002, .brand = "Topps", .value = 1000},
};

class ReportTest : public gs::testing::CardDirectoryTest {
 protected:
  void SetUp() override {
    CardDirectoryTest::SetUp();
    printer::Destination d;
    d.kind = printer::Destination::Kind::File;
    d.name = output_path();
    printer::set_destination(d);
  }
  void TearDown() override {
    printer::set_destination({});
    CardDirectoryTest::TearDown();
  }
  // Makes CARD.DAT with these cards, in this order, and opens it as the
  // program does.
  void make_cards(const std::vector<TestCard>& cards) {
    data::card_file.close();
    ::unlink("CARD.DAT");
    data::CardRecord buffer;
    {
      data::CardFile file(buffer, "CARD.DAT");
      file.create();
      for (const TestCard& card : cards) {
        buffer = card.record();
        file.add();
        ASSERT_EQ(file.error_code(), 0);
      }
    }
    data::open_card_file(data::card_file);
    ASSERT_EQ(data::error_code(), 0);
  }
  // Prints to the destination of this setting text.
  void print_to(const std::string& destination) {
    auto d = printer::parse_destination(destination);
    ASSERT_TRUE(gs::testing::succeeded(d));
    printer::set_destination(*d);
  }
  std::string output_path() const { return dir_.file("printed.txt"); }
  std::string printed() const { return gs::testing::read_file(output_path()); }
};

// The golden file tests/reports/golden/NAME, or, with GS_UPDATE_GOLDEN set
// in the environment, writes it from `bytes` (to be reviewed by eye).
std::string golden(const std::string& name, const std::string& bytes);
// The golden file as it stands.
std::string golden_file(const std::string& name);

// The error text of the last Printer Error prompt in the console's
// history, its rows (from row 11 down to the question) read as one line
// (they break at blanks); empty when none showed.
inline std::string last_prompt_error(const terminal::HeadlessConsole& console) {
  std::string error;
  for (const auto& f : console.history) {
    std::string title;
    for (int c = 17; c < 65; ++c) title += static_cast<char>(f.at(10, c).ch);
    if (title.find("Printer Error") == std::string::npos) continue;
    error.clear();
    for (int r = 11; r <= terminal::kDisplayRows; ++r) {
      std::string row;
      for (int c = 18; c < 64; ++c) row += static_cast<char>(f.at(r, c).ch);
      if (row.find("Abort, Retry, Ignore, Fail?") != std::string::npos) break;
      row.erase(row.find_last_not_of(' ') + 1);
      if (!row.empty()) error += (error.empty() ? "" : " ") + row;
    }
  }
  return error;
}

}  // namespace gs::reports::test
