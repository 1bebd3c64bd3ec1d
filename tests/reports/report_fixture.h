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
#include "support/screen_fixture.h"
#include "support/temp_dir.h"

namespace gs::reports::test {

// One card, as the update form would store it (value in hundredths).
struct CardRow {
  const char* sport;
  const char* name;
  const char* team;
  const char* position;
  int year;
  int value;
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
  // Makes CARD.DAT with these cards (brand: `brands`[i % size]) and opens it
  // as the program does.
  void make_cards(const std::vector<CardRow>& rows, const std::vector<std::string>& brands = {"Topps"}) {
    data::CARD.close();
    ::unlink("CARD.DAT");
    data::CardRecord buffer;
    {
      data::CardFile file(buffer, "CARD.DAT");
      file.CREATE();
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const CardRow& r = rows[i];
        buffer.clear();
        buffer.set_text(data::CAR_SPORT, r.sport);
        buffer.set_text(data::CAR_NAME, r.name);
        buffer.set_text(data::CAR_TEAM, r.team);
        buffer.set_text(data::CAR_POSITION, r.position);
        buffer.set_units(data::CAR_YEAR, r.year);
        buffer.set_text(data::CAR_BRAND, brands[i % brands.size()]);
        buffer.set_units(data::CAR_VALUE, r.value);
        file.ADD();
        ASSERT_EQ(file.ERRORCODE(), 0);
      }
    }
    data::OPEN(data::CARD);
    ASSERT_EQ(data::ERRORCODE(), 0);
  }
  // Prints to the destination of this setting text.
  void print_to(const std::string& destination) {
    std::string error;
    auto d = printer::parse_destination(destination, error);
    ASSERT_TRUE(d) << error;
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

}  // namespace gs::reports::test
