// The seven reports, byte for byte against the golden files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "reports/report_fixture.h"
#include "reports/report_procedure.h"
#include "reports/report_procedures.h"
#include "terminal/key_codes.h"

namespace gs::reports::test {

std::string golden_file(const std::string& name) {
  return gs::testing::read_file(std::string(GS_SOURCE_DIR) + "/tests/reports/golden/" + name);
}

std::string golden(const std::string& name, const std::string& bytes) {
  if (std::getenv("GS_UPDATE_GOLDEN"))
    gs::testing::write_file(std::string(GS_SOURCE_DIR) + "/tests/reports/golden/" + name, bytes);
  return golden_file(name);
}

namespace {

// The collection: 52 cards of BASEBALL of brand Bowman at 25.00 each (a
// subtotal of 1300.00, and a group that fills a page so that its subtotal
// block moves whole to the next page in both page lengths), then Baseball
// (the same key value, so the same group), blank and zero fields, a negative
// value, a name group, equal values, and sports, names and brands that
// differ in case only (one group each).
std::vector<TestCard> collection() {
  std::vector<TestCard> cards;
  for (int i = 0; i < 52; ++i)
    cards.push_back({.sport = "BASEBALL",
                     .name = "Player " + std::to_string(100 + i),
                     .team = "Yankees",
                     .position = "P",
                     .year = 1990 + i % 7,
                     .brand = "Bowman",
                     .value = 2500});
  const std::vector<TestCard> others = {
      {.sport = "Baseball",
       .name = "Ruth, Babe",
       .team = "Yankees",
       .position = "OF",
       .year = 1933,
       .brand = "Goudey",
       .value = 99999},
      {.sport = "Baseball", .name = "Mays, Willie", .position = "CF", .year = 1952, .brand = "Topps", .value = 250},
      {.sport = "football", .name = "Montana, Joe", .team = "49ers", .position = "QB", .brand = "Fleer", .value = 250},
      {.sport = "Football",
       .name = "montana, joe",
       .team = "49ers",
       .position = "QB",
       .year = 1981,
       .brand = "Topps",
       .value = 250},
      {.sport = "Hockey",
       .name = "Gretzky, Wayne",
       .team = "Oilers",
       .position = "C",
       .year = 1979,
       .brand = "O-Pee-Chee",
       .value = -125},
      {.sport = "Hockey", .name = "Orr, Bobby", .team = "Bruins", .year = 1966, .brand = "topps"},
      {.name = "Nobody, No", .team = "Nowhere", .position = "X", .year = 2001, .brand = "Upper Deck", .value = 100},
      {.sport = "Golf", .name = "Woods, Tiger", .position = "G", .year = 1997, .brand = "Fleer", .value = 12345},
  };
  cards.insert(cards.end(), others.begin(), others.end());
  return cards;
}

struct Variant {
  const char* golden;
  void (*procedure)();
  int last_page;  // page_number after the collection, counted also where no footing shows it
};
const Variant kVariants[] = {
    {"sport.txt", report_by_sport, 2},       {"name.txt", report_by_name, 4}, {"team.txt", report_by_team, 2},
    {"position.txt", report_by_position, 2}, {"year.txt", report_by_year, 2}, {"brand.txt", report_by_brand, 2},
    {"value.txt", report_by_value, 2},
};

class Reports : public ReportTest {};

TEST_F(Reports, EveryVariantPrintsItsGoldenBytes) {
  make_cards(collection());
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.golden);
    std::remove(output_path().c_str());
    v.procedure();
    const std::string bytes = printed();
    EXPECT_EQ(bytes, golden(v.golden, bytes));
    EXPECT_EQ(reports::page_number, v.last_page);
  }
}

TEST_F(Reports, AnEmptyCollectionPrintsTheHeadingTheTotalsAndTheFooting) {
  make_cards({});
  const char* names[] = {"sport", "name", "team", "position", "year", "brand", "value"};
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(names[i]);
    std::remove(output_path().c_str());
    kVariants[i].procedure();
    const std::string bytes = printed();
    EXPECT_EQ(bytes, golden(std::string("empty-") + names[i] + ".txt", bytes));
    EXPECT_EQ(reports::page_number, 1);
    // The buffer stays as cleared to lowest values: the walk found nothing.
    data::CardRecord lowest;
    lowest.clear(data::ClearTo::Lowest);
    EXPECT_TRUE(data::card_buffer == lowest);
  }
}

TEST_F(Reports, EachReportIsAppendedToTheFileAndTheCardFileIsNotWritten) {
  make_cards(collection());
  report_by_sport();
  const std::string one = printed();
  report_by_name();
  EXPECT_EQ(printed(), one + golden_file("name.txt"));
  // Every card still there as it was made.
  data::CardRecord buffer;
  data::card_file.close();
  data::CardFile file(buffer, "CARD.DAT");
  file.open();
  int count = 0;
  file.start_walk(data::kCarByName);
  while (!file.at_end()) {
    file.next();
    ++count;
  }
  EXPECT_EQ(count, 60);
}

struct SmallCase {
  const char* golden;
  std::vector<TestCard> cards;
  void (*procedure)();
  int last_page;
  const char* last_name;  // the record buffer after the report: the last card of the key
};

// One sport written four ways stands together in the sport order, since
// the key folds case: one group, one subtotal of the four values, and the
// cards in the order they were added, each printed as it was typed.
TEST_F(Reports, OneSportInFourCasesIsOneGroup) {
  make_cards({
      {.sport = "BASEBALL",
       .name = "Aaron, Hank",
       .team = "Braves",
       .position = "RF",
       .year = 1954,
       .brand = "Topps",
       .value = 5000},
      {.sport = "Baseball",
       .name = "Banks, Ernie",
       .team = "Cubs",
       .position = "SS",
       .year = 1954,
       .brand = "Topps",
       .value = 4000},
      {.sport = "BASEBALL",
       .name = "Clemente, R.",
       .team = "Pirates",
       .position = "RF",
       .year = 1955,
       .brand = "Topps",
       .value = 3000},
      {.sport = "baseball",
       .name = "Dean, Dizzy",
       .team = "Cardinals",
       .position = "P",
       .year = 1934,
       .brand = "Goudey",
       .value = 2000},
  });
  report_by_sport();
  const std::string bytes = printed();
  EXPECT_EQ(bytes, golden("sport-cases.txt", bytes));
  // Two total blocks: the one group's subtotal and the grand total, both 140.00.
  std::size_t blocks = 0;
  for (std::size_t at = bytes.find("======"); at != std::string::npos; at = bytes.find("======", at + 1)) ++blocks;
  EXPECT_EQ(blocks, 2u);
  const std::string total = std::string(74, ' ') + "140.00\r";
  const std::size_t first = bytes.find(total);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(bytes.find(total, first + 1), std::string::npos);
  for (const char* sport : {"BASEBALL   Aaron", "Baseball   Banks", "BASEBALL   Clemente", "baseball   Dean"})
    EXPECT_NE(bytes.find(sport), std::string::npos) << sport;
}

TEST_F(Reports, SmallCollectionsPrintAsLaidOut) {
  const SmallCase cases[] = {
      {"one-card.txt",
       {{.sport = "Golf",
         .name = "Woods, Tiger",
         .team = "None",
         .position = "G",
         .year = 1997,
         .brand = "Topps",
         .value = 12345}},
       report_by_sport,
       1,
       "Woods, Tiger"},
      {"aab.txt", kAab, report_by_sport, 1, "Three"},
      // Cards none of which the key holds print as the empty file does.
      {"empty-sport.txt",
       {{.name = "Blank, Sport", .team = "T", .position = "P", .year = 2000, .brand = "Topps", .value = 500}},
       report_by_sport,
       1,
       nullptr},
      {"equal-values.txt",
       {{.sport = "A", .name = "One", .team = "T", .position = "P", .year = 2000, .brand = "Topps", .value = 250},
        {.sport = "B", .name = "Two", .team = "T", .position = "P", .year = 2000, .brand = "Topps", .value = 250},
        {.sport = "C", .name = "Three", .team = "T", .position = "P", .year = 2000, .brand = "Topps", .value = 250}},
       report_by_value,
       1,
       "Three"},
  };
  for (const SmallCase& c : cases) {
    SCOPED_TRACE(c.golden);
    make_cards(c.cards);
    std::remove(output_path().c_str());
    c.procedure();
    const std::string bytes = printed();
    EXPECT_EQ(bytes, golden(c.golden, bytes));
    EXPECT_EQ(reports::page_number, c.last_page);
    if (c.last_name) {
      std::string name = c.last_name;
      name.resize(static_cast<std::size_t>(data::kCarName.width), ' ');
      EXPECT_EQ(data::card_buffer.text(data::kCarName), name);
    }
  }
}

}  // namespace
}  // namespace gs::reports::test
