// The collection's totals: the sums against sums made here from the cards
// as they were added, for every key; groups folded by case; the cards a key
// leaves out; the table's and the CSV's bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "data/card_file.h"
#include "support/card_files.h"
#include "support/temp_dir.h"
#include "support/test_card.h"
#include "transfer/export.h"
#include "transfer/totals.h"

namespace gs::transfer {
namespace {

using namespace gs::data;
using gs::testing::TempDir;
using gs::testing::TestCard;

// A card file of its own in a fresh directory, holding `cards` in order.
class Collection {
 public:
  // The order of these members matters: the file is built from the directory's path and the
  // buffer, so both must exist before it, and members are destroyed in reverse, so the file goes
  // first.
  TempDir dir;
  CardRecord buffer;
  CardFile file{buffer, dir.file("CARD.DAT")};

  // add() takes no card: it stores what the shared buffer holds, so the buffer is filled before
  // each call. All the cards go in as one batch, also when there are none.
  explicit Collection(const std::vector<TestCard>& cards) {
    file.create();
    file.begin_batch();
    for (const TestCard& c : cards) {
      buffer = c.record();
      file.add();
    }
    file.commit_batch();
  }
};

// "12.50", "-0.05": hundredths written out here, apart from the code tested.
std::string hundredths(std::int64_t units) {
  // The sign is taken off before dividing and printed by hand, since -5 / 100 is 0 and would lose
  // it: -5 becomes quotient 0, remainder 5 and the text "-0.05". The negation would overflow for
  // INT64_MIN, so this helper is for card values, not for any sum.
  const std::lldiv_t d = std::lldiv(units < 0 ? -units : units, 100);
  char text[40];
  std::snprintf(text, sizeof text, "%s%lld.%02lld", units < 0 ? "-" : "", d.quot, d.rem);
  return text;
}

// Trailing blanks off, a-z to A-Z: the text as the key groups it.
std::string folded(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  // Compares against a-z directly rather than through toupper, so the locale has no say in the
  // grouping.
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Keeps the case, unlike folded(): a header shows a card's own spelling, while the group is found
// by the folded one.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// What a group should add up to, made from the cards alone.
struct Expected {
  std::string header;
  // A count of zero also marks a group whose header has not been set yet.
  std::int64_t cards = 0, units = 0;
};

// The groups of `field` over `cards`: text folded, numbers as numbers; a
// blank text or a zero is no group (std::nullopt).
std::optional<std::variant<std::int64_t, std::string>> group_of(const TestCard& c, const Field& field) {
  // Fields are told apart by address, so callers must pass the field objects themselves and not
  // copies.
  if (&field == &kCarYear)
    return c.year == 0 ? std::nullopt : std::optional<std::variant<std::int64_t, std::string>>(c.year);
  // Just zero is no group; a negative value such as -125 has a group of its own.
  if (&field == &kCarValue)
    return c.value == 0 ? std::nullopt : std::optional<std::variant<std::int64_t, std::string>>(c.value);
  const std::string& text = &field == &kCarSport      ? c.sport
                            : &field == &kCarName     ? c.name
                            : &field == &kCarTeam     ? c.team
                            : &field == &kCarPosition ? c.position
                                                      : c.brand;
  const std::string key = folded(text);
  // A text of blanks alone folds to nothing and counts as blank too.
  if (key.empty()) return std::nullopt;
  return key;
}

std::string header_of(const TestCard& c, const Field& field) {
  if (&field == &kCarYear) return std::to_string(c.year);
  if (&field == &kCarValue) return hundredths(c.value);
  return trimmed(&field == &kCarSport      ? c.sport
                 : &field == &kCarName     ? c.name
                 : &field == &kCarTeam     ? c.team
                 : &field == &kCarPosition ? c.position
                                           : c.brand);
}

// A few hundred cards from a seeded generator: each field drawn from a few
// spellings that differ in case only, with blanks and zeros among them, and
// values up to 999.99 (negative ones too), so the sums pass 1000.00.
std::vector<TestCard> many_cards() {
  const char* sports[] = {"Baseball", "BASEBALL", "baseball", "Golf", "golf", "", "Hockey"};
  const char* names[] = {"Ruth, Babe", "RUTH, BABE", "Aaron", "aaron", "", "Zed", "Mays, Willie"};
  const char* teams[] = {"Yankees", "yankees", "Cubs", "", "Red Sox", "RED SOX"};
  const char* positions[] = {"OF", "of", "P", "", "1B"};
  const char* brands[] = {"Topps", "TOPPS", "Goudey", "", "Fleer"};
  const std::int64_t years[] = {1933, 0, 1952, 2001, 1888};
  // In hundredths: 99999 is 999.99. It is listed twice so that it is drawn more often and the sums
  // grow large.
  const std::int64_t values[] = {99999, 1250, 0, -125, 5, 50000, 99999};
  // The fixed seed gives the same cards on every run, so a failure can be repeated.
  std::uint64_t state = 20261231;
  auto pick = [&](std::size_t n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Unsigned arithmetic makes the step above wrap modulo 2^64, and the low bits of such a
    // generator repeat after short periods, so the choice is made from the upper 31 bits.
    return static_cast<std::size_t>((state >> 33) % n);
  };
  std::vector<TestCard> cards;
  // Initialisers inside braces are evaluated from left to right, so the draws fall to the same
  // fields with every compiler. Reordering the fields or adding a draw changes all the cards that
  // follow.
  for (int i = 0; i < 400; ++i)
    cards.push_back({.sport = sports[pick(std::size(sports))],
                     .name = names[pick(std::size(names))],
                     .team = teams[pick(std::size(teams))],
                     .position = positions[pick(std::size(positions))],
                     .year = years[pick(std::size(years))],
                     .brand = brands[pick(std::size(brands))],
                     .value = values[pick(std::size(values))]});
  return cards;
}

TEST(Totals, EveryKeysGroupsAddUpAsTheCardsDo) {
  const std::vector<TestCard> cards = many_cards();
  Collection c(cards);
  std::int64_t all_units = 0;
  for (const TestCard& card : cards) all_units += card.value;
  // Guards the test data: a single VALUE field ends at 999.99, and the sums are meant to need more
  // digits than that.
  ASSERT_GT(all_units, 100000) << "the sums must pass 1000.00";
  for (const Key* key : kCardKeys) {
    const Field& field = *key->component;
    // The map's order is part of the check: numbers ascend as numbers and folded texts by their
    // bytes, and the groups of sum_cards must come in that same order. One key's groups all hold
    // the same alternative of the variant.
    std::map<std::variant<std::int64_t, std::string>, Expected> expected;
    Expected left_out;
    for (const TestCard& card : cards) {
      const auto group = group_of(card, field);
      // A reference, so the lines below add to the group in the map, created empty on first use,
      // or to the cards left out.
      Expected& e = group ? expected[*group] : left_out;
      // Cards are visited in the order they were added, so the header is the first spelling met;
      // later spellings of the group don't change it.
      if (e.cards == 0) e.header = header_of(card, field);
      ++e.cards;
      e.units += card.value;
    }
    const Totals t = sum_cards(c.file, c.buffer, key);
    // The overall count and sum include the cards that the key leaves out; those are then checked
    // separately as well.
    EXPECT_EQ(t.cards, static_cast<std::int64_t>(cards.size())) << key->name;
    EXPECT_EQ(t.units, all_units) << key->name;
    EXPECT_EQ(t.left_out_cards, left_out.cards) << key->name;
    EXPECT_GT(t.left_out_cards, 0) << key->name << ": every field has blank or zero cards";
    EXPECT_EQ(t.left_out_units, left_out.units) << key->name;
    // Must stop the test on a mismatch, because the loop below indexes t.groups by the expected
    // groups.
    ASSERT_EQ(t.groups.size(), expected.size()) << key->name;
    std::size_t i = 0;
    for (const auto& [value, e] : expected) {
      const TotalsGroup& g = t.groups[i++];
      EXPECT_EQ(g.header, e.header) << key->name << ": the header from the group's first card";
      EXPECT_EQ(g.cards, e.cards) << key->name << " " << e.header;
      EXPECT_EQ(g.units, e.units) << key->name << " " << e.header;
    }
  }
  // With no key there are no groups, just the overall count and sum.
  const Totals overall = sum_cards(c.file, c.buffer, nullptr);
  EXPECT_EQ(overall.cards, static_cast<std::int64_t>(cards.size()));
  EXPECT_EQ(overall.units, all_units);
  EXPECT_TRUE(overall.groups.empty());
}

// A small collection whose table and CSV are written out in full.
std::vector<TestCard> small_cards() {
  // The values add up to 99999 - 125 + 99999 + 5 + 0 = 199878 hundredths, the 1998.78 of each
  // total below. The three spellings of baseball make one group of 199998, or 1999.98. Blank has
  // neither sport nor year and Zero has no value, so each key but the name has one card to leave
  // out.
  return {
      {.sport = "baseball", .name = "Ruth, Babe", .year = 1933, .value = 99999},
      {.sport = "Golf", .name = "Amy", .year = 1990, .value = -125},
      {.sport = "BASEBALL", .name = "aaron", .year = 1933, .value = 99999},
      {.name = "Blank", .value = 5},
      {.sport = "Baseball", .name = "Zero", .year = 1933},
  };
}

TEST(Totals, TheTableAndTheCsvByteForByte) {
  Collection c(small_cards());
  struct Case {
    const Key* by;
    std::string table, csv;
  };
  // The table names the cards left out (none) and ends with a TOTAL row; the CSV gives them an
  // empty first column and has no total row. Names are ordered by their folded text, so aaron
  // comes before Amy although a lower-case a sorts after A as a byte. The comma in Ruth, Babe
  // makes the CSV quote it.
  const Case cases[] = {
      {nullptr,
       "CARDS    VALUE\n"
       "    5  1998.78\n",
       "CARDS,VALUE\r\n5,1998.78\r\n"},
      {&kCarBySport,
       "SPORT     CARDS    VALUE\n"
       "baseball      3  1999.98\n"
       "Golf          1    -1.25\n"
       "(none)        1     0.05\n"
       "TOTAL         5  1998.78\n",
       "SPORT,CARDS,VALUE\r\nbaseball,3,1999.98\r\nGolf,1,-1.25\r\n,1,0.05\r\n"},
      {&kCarByName,
       "NAME        CARDS    VALUE\n"
       "aaron           1   999.99\n"
       "Amy             1    -1.25\n"
       "Blank           1     0.05\n"
       "Ruth, Babe      1   999.99\n"
       "Zero            1     0.00\n"
       "TOTAL           5  1998.78\n",
       "NAME,CARDS,VALUE\r\naaron,1,999.99\r\nAmy,1,-1.25\r\nBlank,1,0.05\r\n\"Ruth, "
       "Babe\",1,999.99\r\nZero,1,0.00\r\n"},
      {&kCarByYear,
       "YEAR    CARDS    VALUE\n"
       "  1933      3  1999.98\n"
       "  1990      1    -1.25\n"
       "(none)      1     0.05\n"
       "TOTAL       5  1998.78\n",
       "YEAR,CARDS,VALUE\r\n1933,3,1999.98\r\n1990,1,-1.25\r\n,1,0.05\r\n"},
      {&kCarByValue,
       "VALUE   CARDS    VALUE\n"
       " -1.25      1    -1.25\n"
       "  0.05      1     0.05\n"
       "999.99      2  1999.98\n"
       "(none)      1     0.00\n"
       "TOTAL       5  1998.78\n",
       "VALUE,CARDS,VALUE\r\n-1.25,1,-1.25\r\n0.05,1,0.05\r\n999.99,2,1999.98\r\n,1,0.00\r\n"},
  };
  for (const Case& k : cases) {
    const Totals t = sum_cards(c.file, c.buffer, k.by);
    const char* name = k.by ? k.by->name : "overall";
    EXPECT_EQ(totals_table(t, k.by), k.table) << name;
    EXPECT_EQ(totals_csv(t, k.by), k.csv) << name;
  }
}

TEST(Totals, AmountsHaveEveryDigitTheSumNeeds) {
  // The LL suffix keeps the product, a million cards at 999.99, from overflowing an int. INT64_MIN
  // has no positive counterpart in 64 bits, so negating it to print its digits would not work.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0.00"},
      {5, "0.05"},
      {-5, "-0.05"},
      {100000, "1000.00"},
      {-123456, "-1234.56"},
      {99999LL * 1000000, "999990000.00"},
      {INT64_MIN, "-92233720368547758.08"},
  };
  for (const auto& [units, text] : cases) EXPECT_EQ(amount_text(units), text) << units;
}

TEST(Totals, AnEmptyCollectionHasNoGroups) {
  // With no card at all there is no (none) row either: the table keeps its heading and a TOTAL of
  // zero, the CSV its heading alone.
  Collection c({});
  const Totals t = sum_cards(c.file, c.buffer, &kCarByTeam);
  EXPECT_EQ(totals_table(t, &kCarByTeam), "TEAM   CARDS  VALUE\nTOTAL      0   0.00\n");
  EXPECT_EQ(totals_csv(t, &kCarByTeam), "TEAM,CARDS,VALUE\r\n");
}

// A card the record-number walk cannot reach (a number of 0 or below) is
// not left out of the totals unsaid: they are refused as the export is,
// in its words, and nothing is written.
TEST(Totals, ACardOutOfRangeIsNotLeftOutUnsaid) {
  // The numbers are kept as text because they go unchanged into both the SQL statement and the
  // expected message.
  for (const char* number : {"0", "-1", "-9223372036854775808"}) {
    TempDir dir;
    const std::string path = dir.file("CARD.DAT");
    gs::testing::make_card_file(path, 10);
    // Card 4 takes the unreachable number, so the file still holds 10 cards while the walk reads
    // 9.
    gs::testing::poke(path, std::string("UPDATE card SET recno = ") + number + " WHERE recno = 4");
    std::string said[2];
    // The first pass runs the totals, the second the export, each with streams of its own.
    for (int export_it = 0; export_it < 2; ++export_it) {
      char *out = nullptr, *err = nullptr;
      std::size_t out_size = 0, err_size = 0;
      std::FILE* out_stream = open_memstream(&out, &out_size);
      std::FILE* err_stream = open_memstream(&err, &err_size);
      int code = -1;
      {
        CardRecord buffer;
        CardFile file(buffer, path);
        file.open();
        // Both runs write to the same error stream, so a refusal by each leaves its line there
        // twice.
        for (const Key* by : {static_cast<const Key*>(nullptr), &kCarByTeam}) {
          code = export_it ? export_to(file, buffer, "", by, out_stream, err_stream)
                           : totals_to(file, buffer, by, false, out_stream, err_stream);
          EXPECT_EQ(code, 1) << number << (export_it ? ": export" : ": totals");
        }
      }
      // The buffer and size of a memory stream are current only after a flush or a close, so both
      // streams are closed before their texts are read; the buffers are then freed by hand.
      std::fclose(out_stream);
      std::fclose(err_stream);
      if (!export_it) {
        EXPECT_EQ(std::string(out, out_size), "") << number;
      }
      said[export_it] = std::string(err, err_size);
      std::free(out);
      std::free(err);
    }
    const std::string line = "grandstand: " + path + ": the file holds 10 cards, 9 could be read; card " + number +
                             " could not be read; run grandstand check\n";
    EXPECT_EQ(said[0], line + line) << "totals, plain and by a key";
    // Only the start of the export's message is compared, so whatever it says after this line is
    // left open.
    EXPECT_EQ(said[1].substr(0, line.size()), line) << "the export says the same";
  }
}

}  // namespace
}  // namespace gs::transfer
