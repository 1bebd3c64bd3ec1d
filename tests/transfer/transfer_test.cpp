// The collection in and out as CSV: the round trip, the rows refused, and a
// file as a spreadsheet writes it.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/card_file.h"
#include "storage/error_codes.h"
#include "storage/sqlite_driver.h"
#include "support/card_files.h"
#include "support/faulty_vfs.h"
#include "support/program_end.h"
#include "support/temp_dir.h"
#include "support/test_card.h"
#include "transfer/totals.h"
#include "transfer/transfer.h"

namespace gs::transfer {
namespace {

using namespace gs::data;
using gs::testing::TempDir;

using gs::testing::TestCard;

// What a stream received, and the exit code.
struct Outcome {
  int code = -1;
  std::string out, err;
};

// A card file of its own in a fresh directory.
class Collection {
 public:
  TempDir dir;
  CardRecord buffer;
  CardFile file{buffer, dir.file("CARD.DAT")};

  Collection() { file.create(); }

  void add(const CardRecord& r) {
    buffer = r;
    file.add();
  }

  Outcome import(const std::string& csv, const std::string& name = "cards.csv", const IgnoredColumns& ignored = {}) {
    const std::string path = dir.file(name);
    gs::testing::write_file(path, csv);
    std::FILE* in = std::fopen(path.c_str(), "rb");
    Outcome o;
    char *out = nullptr, *err = nullptr;
    std::size_t out_size = 0, err_size = 0;
    std::FILE* out_stream = open_memstream(&out, &out_size);
    std::FILE* err_stream = open_memstream(&err, &err_size);
    o.code = import_cards(file, buffer, in, name, out_stream, err_stream, nullptr, ignored);
    std::fclose(in);
    std::fclose(out_stream);
    std::fclose(err_stream);
    o.out.assign(out, out_size);
    o.err.assign(err, err_size);
    std::free(out);
    std::free(err);
    return o;
  }

  std::string export_csv(const Key* by = nullptr, const ExportSort& sort = {}) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&text, &size);
    const bool ok = export_cards(file, buffer, stream, by, stderr, sort);
    std::fclose(stream);
    std::string s(text, size);
    std::free(text);
    EXPECT_TRUE(ok);
    return s;
  }

  // The export by `by` as the walk of its key makes it.
  std::string walk_csv(const Key& by) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&text, &size);
    const bool ok = export_by_walk(file, buffer, stream, by);
    std::fclose(stream);
    std::string s(text, size);
    std::free(text);
    EXPECT_TRUE(ok);
    return s;
  }

  // Every card in record-number order.
  std::vector<CardRecord> cards() {
    std::vector<CardRecord> all;
    for (std::int64_t n = 0;;) {
      file.get_after(n);
      if (file.error_code() != 0) break;
      n = file.current_record();
      all.push_back(buffer);
    }
    return all;
  }
};

// Every awkward value: commas, quotes, leading blanks, code-page-437
// letters and symbols, negative and zero values, blank fields, equal keys
// in different letter case, the widest texts and the largest numbers.
// Each row: sport, name, team, position, year, brand, value.
const std::vector<TestCard> kAwkward = {
    {"Baseball", "Ruth, Babe", "Yankees", "OF", 1933, "Goudey", 1250},
    {"golf", "He said \"hi\"", "", "", 0, "", 0},
    {"Hockey", "  Leading", "Bruins", "C", -5, "O-Pee-Chee", -125},
    {"Soccer", "M\x81ller \xA4 \xAB\x01\xDB", "K\x94ln", "MF", 1999, "Panini\xFF", 99999},
    {"BASEBALL", "Gehrig", "yankees", "1B", 99999, "Goudey", -99999},
    {"", "", "", "", 0, "", 0},
    {"Baseball", "Abcdefghijklmnopqrst", "A,B", "\"", -99999, "Topps", 1},
};

const char* kAwkwardCsv =
    "SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE\r\n"
    "Baseball,\"Ruth, Babe\",Yankees,OF,1933,Goudey,12.50\r\n"
    "Hockey,\"  Leading\",Bruins,C,-5,O-Pee-Chee,-1.25\r\n"
    "Soccer,M\xC3\xBCller \xC3\xB1 \xC2\xBD\xE2\x98\xBA\xE2\x96\x88,K\xC3\xB6ln,MF,1999,Panini\xC2\xA0,999.99\r\n"
    "BASEBALL,Gehrig,yankees,1B,99999,Goudey,-999.99\r\n"
    ",,,,,,\r\n"
    "Baseball,Abcdefghijklmnopqrst,\"A,B\",\"\"\"\",-99999,Topps,0.01\r\n";

TEST(Transfer, RoundTripGivesTheSameBytesAndTheSameCards) {
  Collection original;
  for (const TestCard& c : kAwkward) original.add(c.record());
  original.file.get(2);  // a gap in the record numbers
  original.file.remove();
  const std::string csv = original.export_csv();
  EXPECT_EQ(csv, kAwkwardCsv);

  Collection copy;
  const Outcome o = copy.import(csv);
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "6 cards added\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(copy.export_csv(), csv);
  EXPECT_EQ(copy.cards(), original.cards());
}

// Without a key the export follows the card numbers, not the order the
// cards were added in: a card added after a delete takes the number freed.
TEST(Transfer, ExportWithoutAKeyIsInCardNumberOrderAndAFreedNumberIsReused) {
  Collection c;
  for (const char* name : {"First", "Second", "Third"}) c.add(TestCard{.sport = "Golf", .name = name}.record());
  c.file.get(2);
  c.file.remove();
  c.add(TestCard{.sport = "Golf", .name = "Fourth"}.record());
  EXPECT_EQ(c.file.current_record(), 2);
  EXPECT_EQ(c.export_csv(), std::string(kCsvHeader) + "\r\nGolf,First,,,,,\r\nGolf,Fourth,,,,,\r\nGolf,Third,,,,,\r\n");
}

TEST(Transfer, ExportByAFieldFollowsItsKeyThenTheCardsItLeavesOut) {
  Collection c;
  for (const TestCard& card : kAwkward) c.add(card.record());
  // The rows in the order of the given cards (1-based, as kAwkward lists them).
  auto rows = [](std::initializer_list<int> order) {
    std::string csv = std::string(kCsvHeader) + "\r\n";
    for (int n : order) append_card_row(csv, kAwkward[static_cast<std::size_t>(n - 1)].record());
    return csv;
  };
  // By team: case folded (Yankees and yankees equal, by record number),
  // then the cards with no team (2 and 6) by record number.
  EXPECT_EQ(c.export_csv(&kCarByTeam), rows({7, 3, 4, 1, 5, 2, 6}));
  // By value: negative values first; the zero values (2 and 6) last.
  EXPECT_EQ(c.export_csv(&kCarByValue), rows({5, 3, 7, 1, 4, 2, 6}));
  // By sport: BASEBALL and Baseball are one value, in record-number order.
  EXPECT_EQ(c.export_csv(&kCarBySport), rows({1, 5, 7, 2, 3, 4, 6}));
}

// `count` cards drawn from few values of each field, so that every key has
// long runs of equal values: the same name in three letter cases, blank
// texts and zero numbers, negative years and values, the widest name; then
// every seventh card deleted, for gaps in the record numbers.
void add_many(Collection& c, int count) {
  const std::vector<const char*> texts = {"amy",       "Amy", "AMY", "", "  lead", "Zed", "b", "Abcdefghijklmnopqrst",
                                          "M\x81ller", "a,b"};
  const std::vector<std::int64_t> numbers = {0, -5, 1, 99999, -99999, 1933, 0, -125};
  std::uint32_t seed = 12345;
  auto pick = [&seed](std::size_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::size_t>((seed >> 16) % n);
  };
  c.file.begin_batch();
  for (int i = 0; i < count; ++i) {
    // Drawn in record order: a braced list is evaluated left to right.
    const TestCard card{.sport = texts[pick(texts.size())],
                        .name = texts[pick(texts.size())],
                        .team = texts[pick(texts.size())],
                        .position = texts[pick(4)],
                        .year = numbers[pick(numbers.size())],
                        .brand = texts[pick(texts.size())],
                        .value = numbers[pick(numbers.size())]};
    c.add(card.record());
  }
  c.file.commit_batch();
  for (int n = 7; n <= count; n += 7) {
    c.file.get(n);
    c.file.remove();
  }
}

// The names left in a directory.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

TEST(Transfer, TheSortedExportGivesTheWalksBytesForEveryFieldAndRunSize) {
  Collection c;
  add_many(c, 300);  // 258 cards after the deletions
  const std::string temp = c.dir.file("sort");
  std::filesystem::create_directory(temp);
  // One card a run, a few, a run size that does not divide the count, one
  // run exactly (no temporary file), more than every card.
  for (const std::size_t run_cards : {1u, 2u, 5u, 64u, 258u, 10000u}) {
    for (const Key* key : kCardKeys) {
      const std::string walk = c.walk_csv(*key);
      EXPECT_EQ(c.export_csv(key, {run_cards, temp}), walk) << key->name << ", runs of " << run_cards;
    }
    EXPECT_TRUE(entries(temp).empty()) << "runs of " << run_cards;
  }
}

// Keeps files below `bytes` until it goes out of scope; a write beyond
// fails with EFBIG rather than raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = nullptr;
};

struct SortPlace {
  const char* what;
  std::size_t run_cards;
  std::function<std::string(const TempDir&)> make;  // makes the place, returns its path
  rlim_t file_limit;                                // 0: none
  int code;
  const char* reason;  // strerror's text in the message; "" when none
};

TEST(Transfer, ASortThatCannotWriteItsTemporaryFileFailsAndLeavesNothing) {
  auto directory = [](const TempDir& d) {
    std::filesystem::create_directory(d.file("sort"));
    return d.file("sort");
  };
  const std::vector<SortPlace> places = {
      {"a file, not a directory", 4,
       [](const TempDir& d) {
         gs::testing::write_file(d.file("plain"), "x");
         return d.file("plain");
       },
       0, 1, "Not a directory"},
      {"no such directory", 4, [](const TempDir& d) { return d.file("gone"); }, 0, 1, "No such file or directory"},
      {"full after 2,000 bytes", 4, directory, 2000, 1, "File too large"},
      {"one run needs no file", 1000, [](const TempDir& d) { return d.file("gone"); }, 0, 0, ""},
  };
  Collection c;
  add_many(c, 120);
  const std::string walk = c.walk_csv(kCarByTeam);
  for (const SortPlace& p : places) {
    const std::string place = p.make(c.dir);
    const std::string out = c.dir.file("out.csv");
    char* err = nullptr;
    std::size_t err_size = 0;
    std::FILE* err_stream = open_memstream(&err, &err_size);
    int code = -1;
    {
      std::unique_ptr<FileSizeLimit> limit = p.file_limit ? std::make_unique<FileSizeLimit>(p.file_limit) : nullptr;
      code = export_to(c.file, c.buffer, out, &kCarByTeam, stdout, err_stream, {p.run_cards, place});
    }
    std::fclose(err_stream);
    const std::string message(err, err_size);
    std::free(err);
    EXPECT_EQ(code, p.code) << p.what;
    if (p.code == 0) {
      EXPECT_EQ(message, "") << p.what;
      EXPECT_EQ(gs::testing::read_file(out), walk) << p.what;
    } else {
      EXPECT_EQ(message, "grandstand: temporary file in " + place + ": " + p.reason + "\ngrandstand: " + out +
                             ": the cards could not all be written\n")
          << p.what;
      EXPECT_FALSE(gs::testing::file_exists(out)) << p.what << ": the partial output is removed";
    }
    if (std::filesystem::is_directory(place)) {
      EXPECT_TRUE(entries(place).empty()) << p.what << ": the temporary file is gone";
    }
    std::filesystem::remove(out);
  }
}

TEST(Transfer, AFatalReadHalfWayRemovesThePartialOutputAndLeavesNoTemporaryFile) {
  TempDir dir;
  {
    Collection c;
    add_many(c, 3000);
    c.file.close();
    std::filesystem::copy_file(c.dir.file("CARD.DAT"), dir.file("CARD.DAT"));
  }
  const std::string temp = dir.file("sort"), out = dir.file("out.csv");
  std::filesystem::create_directory(temp);
  const std::string log = base::error_log_path();
  base::set_error_log_path(dir.file("CARD.ERR"));
  // Counts the export's I/O calls with no fault (n = 0), then fails the
  // one half-way through it.
  auto run = [&](long n, int& code) {
    return gs::testing::program_end_code([&] {
      CardRecord buffer;
      CardFile file(buffer, dir.file("CARD.DAT"), std::make_unique<SqliteDriver>(gs::testing::faulty_vfs_name()));
      file.open();
      gs::testing::fail_call(n);
      code = export_to(file, buffer, out, &kCarByName, stdout, stderr, {16, temp});
    });
  };
  int code = -1;
  EXPECT_EQ(run(0, code), -1);
  EXPECT_EQ(code, 0);
  const long calls = gs::testing::io_calls();
  const std::string whole = gs::testing::read_file(out);
  ASSERT_GT(calls, 10);
  code = -1;
  EXPECT_EQ(run(calls / 2, code), base::kFatalExitCode);
  EXPECT_TRUE(gs::testing::fault_injected());
  gs::testing::fail_call(0);
  base::set_error_log_path(log);
  EXPECT_EQ(code, -1) << "the export did not return";
  EXPECT_EQ(gs::testing::read_file(out), whole) << "the file the export was to replace is as it was";
  for (const std::string& name : entries(dir.path()))
    EXPECT_FALSE(name.starts_with("out.csv.")) << name << ": the partial output is removed";
  EXPECT_TRUE(entries(temp).empty()) << "no temporary file is left";
}

TEST(Transfer, ASpreadsheetFileIsReadAsItIs) {
  Collection c;
  const Outcome o = c.import(
      "\xEF\xBB\xBF Value ,name,SPORT,Notes,team,year\r\n"
      " 12.5 ,\"Ruth, Babe\",Baseball,anything,Yankees,1933\r\n"
      "+3,Gehrig  ,baseball,,,\" 1987.0 \"\r\n"
      "\r\n"
      "-.5,,Golf,\"a \"\"note\"\"\",, -12\r\n",
      "sheet.csv", {.names = {"NOTES"}, .all_unknown = false});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "3 cards added\n");
  EXPECT_EQ(o.err, "grandstand: sheet.csv: column 4 \"Notes\" is not a card field; it is ignored\n");
  EXPECT_EQ(
      c.cards(),
      (std::vector<CardRecord>{
          TestCard{.sport = "Baseball", .name = "Ruth, Babe", .team = "Yankees", .year = 1933, .value = 1250}.record(),
          TestCard{.sport = "baseball", .name = "Gehrig", .year = 1987, .value = 300}.record(),
          TestCard{.sport = "Golf", .year = -12, .value = -50}.record()}));
}

// The numbers a row may hold: a sign only right before the digits, a point
// with or without digits on either side, zeros before and after that lose
// nothing.
TEST(Transfer, NumbersAreReadWithTheirSignPointAndZeros) {
  Collection c;
  const Outcome o = c.import(
      "YEAR,VALUE\r\n"
      "+1987,+.5\r\n"
      "-0001987,5.\r\n"
      "00007,-999.990000000000000000000\r\n"
      "-99999,999.99\r\n",
      "numbers.csv");
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(c.cards(), (std::vector<CardRecord>{TestCard{.year = 1987, .value = 50}.record(),
                                                TestCard{.year = -1987, .value = 500}.record(),
                                                TestCard{.year = 7, .value = -99999}.record(),
                                                TestCard{.year = -99999, .value = 99999}.record()}));
}

// Text a spreadsheet would run as a formula goes out with an apostrophe
// before it and comes back without it; a text that begins with apostrophes
// before such a character gets one more; numbers are never marked.
TEST(Transfer, FormulaLikeTextIsExportedAsTextAndComesBackExactly) {
  struct Case {
    std::string name;  // the card's NAME
    std::string cell;  // NAME as the row writes it
  };
  const Case cases[] = {
      {"=1+1", "'=1+1"},    {"+SUM(A1)", "'+SUM(A1)"}, {"-Smith", "'-Smith"},
      {"@home", "'@home"},  {"'=kept", "''=kept"},     {"''+two", "'''+two"},
      {"'plain", "'plain"}, {"Ruth", "Ruth"},          {"a=b", "a=b"},
      {"'", "'"},
  };
  Collection c;
  std::string expected = std::string(kCsvHeader) + "\r\n";
  for (const Case& k : cases) {
    c.add(TestCard{.sport = "=cmd", .name = k.name, .team = "-", .year = -5, .value = -125}.record());
    expected += "'=cmd," + k.cell + ",'-,,-5,,-1.25\r\n";
  }
  const std::string exported = c.export_csv();
  EXPECT_EQ(exported, expected);
  Collection again;
  const Outcome o = again.import(exported);
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(again.cards(), c.cards());
  EXPECT_EQ(again.export_csv(), exported);
}

struct BadInput {
  const char* what;
  std::string csv;
  std::string err;  // everything that must come out on standard error
  IgnoredColumns ignored = {};
};

const std::string H = "SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE\n";
const std::string P = "grandstand: cards.csv, ";
const std::string kOne = "grandstand: cards.csv: 1 bad row; no card added\n";
const std::string kUnknown =
    "grandstand: cards.csv: no card added; to import without such a column give --ignore-column NAME, or "
    "--ignore-unknown-columns for all of them\n";
// A text longer than the reader keeps of a field, in UTF-8 characters of
// two bytes each, its trailing blanks inside the quotes.
const std::string kLongText = [] {
  std::string t;
  for (int i = 0; i < 3000; ++i) t += "\xC3\xBC";  // u-umlaut
  return "\"" + t + "   \"";
}();

std::vector<BadInput> bad_inputs() {
  std::vector<BadInput> cases = {
      {"too many decimals", H + "Golf,A,,,,,1.255\n",
       P + "line 2, column 7 (VALUE): \"1.255\" has more than 2 decimals\n" + kOne},
      {"year too large", H + "Golf,A,,,123456,,\n",
       P + "line 2, column 5 (YEAR): \"123456\" does not fit (-99999 to 99999)\n" + kOne},
      {"value too large", H + "Golf,A,,,,,-1000\n",
       P + "line 2, column 7 (VALUE): \"-1000\" does not fit (-999.99 to 999.99)\n" + kOne},
      {"year with a fraction", H + "Golf,A,,,1987.5,,\n",
       P + "line 2, column 5 (YEAR): \"1987.5\" is not a whole number\n" + kOne},
      {"not a number", H + "Golf,A,,,19x7,,\n", P + "line 2, column 5 (YEAR): \"19x7\" is not a number\n" + kOne},
      {"a sign alone", H + "Golf,A,,,,,-\n", P + "line 2, column 7 (VALUE): \"-\" is not a number\n" + kOne},
      {"a minus after the digits", H + "Golf,A,,,,,5-\n",
       P + "line 2, column 7 (VALUE): \"5-\" is not a number\n" + kOne},
      {"a minus inside", H + "Golf,A,,,1-2,,\n", P + "line 2, column 5 (YEAR): \"1-2\" is not a number\n" + kOne},
      {"a blank after the sign", H + "Golf,A,,,,,- 5\n",
       P + "line 2, column 7 (VALUE): \"- 5\" is not a number\n" + kOne},
      {"two signs", H + "Golf,A,,,+-5,,\n", P + "line 2, column 5 (YEAR): \"+-5\" is not a number\n" + kOne},
      {"two points", H + "Golf,A,,,,,1.2.3\n", P + "line 2, column 7 (VALUE): \"1.2.3\" is not a number\n" + kOne},
      {"a number beyond 64 bits", H + "Golf,A,,,123456789012345678901234567890,,\n",
       P + "line 2, column 5 (YEAR): \"123456789012345678901234567890\" does not fit (-99999 to 99999)\n" + kOne},
      {"a value beyond 64 bits, with decimals", H + "Golf,A,,,,,-99999999999999999999.5\n",
       P + "line 2, column 7 (VALUE): \"-99999999999999999999.5\" does not fit (-999.99 to 999.99)\n" + kOne},
      {"text too long", H + "Golf,Abcdefghijklmnopqrstu,,,,,\n",
       P + "line 2, column 2 (NAME): 21 characters, NAME holds 20\n" + kOne},
      {"not in code page 437", H + "Golf,A,,,,\xE2\x82\xAC,\n",
       P + "line 2, column 6 (BRAND): \xE2\x82\xAC cannot be stored: the card's character set has no such character\n" +
           kOne},
      {"control character", H + "\"Go\tlf\",A,,,,,\n",
       P + "line 2, column 1 (SPORT): control character U+0009\n" + kOne},
      {"not UTF-8", H + "Golf,\xC3(,,,,,\n", P + "line 2, column 2 (NAME): not valid UTF-8\n" + kOne},
      {"too few fields", H + "Golf,A\n", P + "line 2: 2 fields, the first row has 7\n" + kOne},
      {"too many fields", H + "Golf,A,,,,,,x\n", P + "line 2: 8 fields, the first row has 7\n" + kOne},
      {"a quote inside", H + "Go\"lf,A,,,,,\n",
       P + "line 2, column 1 (SPORT): a quote inside an unquoted field\n" + kOne},
      {"text after the quote", H + "Golf,\"A\"x,,,,,\n",
       P + "line 2, column 2 (NAME): text after the closing quote\n" + kOne},
      {"quote not closed", H + "Golf,A,,,,,\n\"Golf,B,,,,,\n",
       P + "line 3, column 1 (SPORT): a quoted field is not closed\n" + kOne},
      {"good rows are not added either", H + "Golf,A,,,,,\nGolf,B,,,,,1.001\nGolf,C,,,,,\n",
       P + "line 3, column 7 (VALUE): \"1.001\" has more than 2 decimals\n" + kOne},
      {"every bad row, lines counted across quoted line ends",
       H + "Golf,\"two\nlines\",,,,,\nGolf,A,,,,,\nGolf,A,,,x,,9999\n",
       P + "line 2, column 2 (NAME): control character U+000A\n" + P +
           "line 5, column 5 (YEAR): \"x\" is not a number\n" + P +
           "line 5, column 7 (VALUE): \"9999\" does not fit (-999.99 to 999.99)\n" +
           "grandstand: cards.csv: 2 bad rows; no card added\n"},
      {"a field named twice", "SPORT,Name,sport\nGolf,A,B\n",
       P + "line 1, column 3 (SPORT): the field is named twice\n"},
      {"text far too long", H + "Golf," + std::string(5000, 'x') + ",,,,,\n",
       P + "line 2, column 2 (NAME): 5000 characters, NAME holds 20\n" + kOne},
      {"text far too long, in characters of two bytes", H + "Golf," + kLongText + ",,,,,\n",
       P + "line 2, column 2 (NAME): 3000 characters, NAME holds 20\n" + kOne},
      {"no field named, every column ignored",
       "a,b\nGolf,A\n",
       "grandstand: cards.csv: column 1 \"a\" is not a card field; it is ignored\n"
       "grandstand: cards.csv: column 2 \"b\" is not a card field; it is ignored\n" +
           P + "line 1: the first row names none of the fields SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE\n",
       {.names = {}, .all_unknown = true}},
      {"no field named", "a,b\nGolf,A\n",
       P +
           "line 1, column 1: \"a\" is not a card field; the fields are SPORT, NAME, TEAM, POSITION, YEAR, BRAND, "
           "VALUE\n" +
           P +
           "line 1, column 2: \"b\" is not a card field; the fields are SPORT, NAME, TEAM, POSITION, YEAR, BRAND, "
           "VALUE\n" +
           P + "line 1: the first row names none of the fields SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE\n" + kUnknown},
      {"a header typo", "SPORTS,NAME,TEAM\nGolf,A,B\n",
       P + "line 1, column 1: \"SPORTS\" is not a card field; the nearest is SPORT\n" + kUnknown},
      {"a column without a name, and one ignored by name",
       "Sport,Notes,,Name\nGolf,x,,A\n",
       "grandstand: cards.csv: column 2 \"Notes\" is not a card field; it is ignored\n" + P +
           "line 1, column 3: the column has no name\n" + kUnknown,
       {.names = {"notes"}, .all_unknown = false}},
      {"an empty file", "", "grandstand: cards.csv: the file is empty; its first row must name the columns\n"},
      {"a file of NUL bytes and text", std::string("SQLite format 3\0\x10\0SPORT,NAME\n", 29),
       "grandstand: cards.csv is not a text file; nothing imported\n"},
      {"a file in UTF-16", std::string("\xFF\xFES\0,\0N\0\n\0", 10),
       "grandstand: cards.csv is text in UTF-16; save it as CSV in UTF-8 to import it\n"},
  };
  // More bad rows than are listed.
  BadInput many{"more errors than are listed", H, ""};
  for (int i = 0; i < kMaxListedErrors + 2; ++i) {
    many.csv += "Golf,A\n";
    if (i < kMaxListedErrors) many.err += P + "line " + std::to_string(i + 2) + ": 2 fields, the first row has 7\n";
  }
  many.err += "grandstand: cards.csv: 2 more errors not listed\n";
  many.err += "grandstand: cards.csv: " + std::to_string(kMaxListedErrors + 2) + " bad rows; no card added\n";
  cases.push_back(many);
  return cases;
}

TEST(Transfer, EveryBadInputIsNamedAndLeavesTheCollectionUnchanged) {
  Collection c;
  c.add(kAwkward[0].record());
  c.add(kAwkward[2].record());
  const std::string before = c.export_csv();
  for (const BadInput& bad : bad_inputs()) {
    const Outcome o = c.import(bad.csv, "cards.csv", bad.ignored);
    EXPECT_EQ(o.code, 1) << bad.what;
    EXPECT_EQ(o.err, bad.err) << bad.what;
    EXPECT_EQ(o.out, "") << bad.what;
    EXPECT_EQ(c.export_csv(), before) << bad.what;
  }
  // Closed and opened again, the file holds the same two cards.
  c.file.close();
  c.file.open();
  ASSERT_EQ(c.file.error_code(), 0);
  EXPECT_EQ(c.export_csv(), before);
}

TEST(Transfer, AnUnknownColumnIsTakenForTheFieldItIsNear) {
  const std::pair<const char*, const Field*> cases[] = {
      {"SPORTS", &kCarSport}, {"sprot", &kCarSport}, {"Nmae", &kCarName},        {"NAMES", &kCarName},
      {"teams", &kCarTeam},   {"POS", nullptr},      {"Positon", &kCarPosition}, {"YR", nullptr},
      {"Years", &kCarYear},   {"brnd", &kCarBrand},  {"VALEU", &kCarValue},      {"Value$", &kCarValue},
      {"a", nullptr},  // three letters from NAME, TEAM or YEAR: more than a third of the word
      {"Notes", nullptr},     {"", nullptr},
  };
  for (const auto& [column, field] : cases) EXPECT_EQ(nearest_field(column), field) << column;
}

TEST(Transfer, AColumnIgnoredByNameOrAsUnknownIsPassedOverAndTheRestImported) {
  const std::string csv = "SPORTS,Name,Notes\nGolf,Amy,x\n";
  Collection refused;
  const Outcome none = refused.import(csv, "cards.csv", {.names = {"sports"}, .all_unknown = false});
  EXPECT_EQ(none.code, 1) << "Notes is not ignored";
  EXPECT_EQ(none.err, "grandstand: cards.csv: column 1 \"SPORTS\" is not a card field; it is ignored\n" + P +
                          "line 1, column 3: \"Notes\" is not a card field; the fields are SPORT, NAME, TEAM, "
                          "POSITION, YEAR, BRAND, VALUE\n" +
                          kUnknown);
  EXPECT_TRUE(refused.cards().empty());
  const std::string told =
      "grandstand: cards.csv: column 1 \"SPORTS\" is not a card field; it is ignored\n"
      "grandstand: cards.csv: column 3 \"Notes\" is not a card field; it is ignored\n";
  const IgnoredColumns ways[] = {{.names = {"sports", "NOTES"}, .all_unknown = false},
                                 {.names = {}, .all_unknown = true}};
  for (const IgnoredColumns& ignored : ways) {
    Collection c;
    const Outcome o = c.import(csv, "cards.csv", ignored);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, "1 card added\n");
    EXPECT_EQ(o.err, told);
    EXPECT_EQ(c.cards(), std::vector<CardRecord>{TestCard{.name = "Amy"}.record()});
  }
}

// A card the record-number walk cannot reach (a number of 0, -1 or the
// lowest there is) or cannot read: the export, plain and by a key, fails,
// names the card, and leaves the file it was to replace as it was.
TEST(Transfer, AnExportThatMissesACardFailsAndSaysWhich) {
  struct Case {
    const char* what;
    const char* sql;
    const char* told;
  };
  const Case cases[] = {
      {"record number 0", "UPDATE card SET recno = 0 WHERE recno = 5", "card 0 could not be read"},
      {"record number -1", "UPDATE card SET recno = -1 WHERE recno = 5", "card -1 could not be read"},
      {"the lowest number", "UPDATE card SET recno = -9223372036854775808 WHERE recno = 5",
       "card -9223372036854775808 could not be read"},
  };
  for (const Case& c : cases) {
    for (const Key* by : {static_cast<const Key*>(nullptr), &kCarByName}) {
      TempDir dir;
      const std::string path = dir.file("CARD.DAT"), out = dir.file("out.csv");
      gs::testing::make_card_file(path, 58);
      gs::testing::poke(path, c.sql);
      gs::testing::write_file(out, "the old export\n");
      char* err = nullptr;
      std::size_t err_size = 0;
      std::FILE* err_stream = open_memstream(&err, &err_size);
      int code = -1;
      {
        CardRecord buffer;
        CardFile file(buffer, path);
        file.open();
        code = export_to(file, buffer, out, by, stdout, err_stream);
      }
      std::fclose(err_stream);
      const std::string message(err, err_size);
      std::free(err);
      const std::string name = std::string(c.what) + (by ? " by name" : "");
      EXPECT_EQ(code, 1) << name;
      EXPECT_NE(message.find("the file holds 58 cards, 57 could be read; " + std::string(c.told)), std::string::npos)
          << name << "\n"
          << message;
      EXPECT_EQ(gs::testing::read_file(out), "the old export\n") << name;
      EXPECT_EQ(entries(dir.path()).size(), 2u) << name << ": nothing is left beside the old export";
    }
  }
}

// What a stream gets written to it by `write`, as a text.
std::string written_to(const std::function<void(std::FILE*)>& write) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&text, &size);
  write(stream);
  std::fclose(stream);
  std::string s(text, size);
  std::free(text);
  return s;
}

// The count of its cards that the file keeps is believed: in a file too
// large to be counted when it opens, an export (plain or by a key) or the
// totals (plain or by a key) that meet fewer cards than the file counts
// fail and say how many are missing, as they do for a card the walk cannot
// reach; the totals give nothing, the export leaves the old file as it was.
TEST(Transfer, ExportAndTotalsMeetEveryCardTheFileCounts) {
  constexpr int kCards = 1500;
  struct Case {
    const char* what;
    std::function<void(const std::string&)> damage;
    bool missing;  // else one card is there but cannot be read
  };
  const Case cases[] = {
      {"a row deleted by another program",
       [](const std::string& p) { gs::testing::poke(p, "DELETE FROM card WHERE recno = 3"); }, true},
      {"the last leaf's cell count lowered",
       [](const std::string& p) { gs::testing::lower_cell_count(p, gs::testing::last_card_leaf(p), 1); }, true},
      {"the card table's root swapped with its last leaf",
       [](const std::string& p) {
         gs::testing::swap_pages(p, gs::testing::root_page(p, "card"), gs::testing::last_card_leaf(p));
       },
       true},
      {"a card at number 0",
       [](const std::string& p) { gs::testing::poke(p, "UPDATE card SET recno = 0 WHERE recno = 5"); }, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.file("CARD.DAT"), out = dir.file("out.csv");
    gs::testing::make_card_file(path, kCards);
    ASSERT_GT(gs::testing::pages_of(path), 64u);
    c.damage(path);
    CardRecord buffer;
    CardFile file(buffer, path);
    file.open();
    ASSERT_EQ(file.error_code(), 0) << c.what;
    std::int64_t held = 0;
    std::vector<std::int64_t> unread;
    file.cards_not_read(0, held, unread);
    const std::int64_t gone = kCards - held;
    const std::string told =
        "grandstand: " + path + ": " +
        (c.missing ? "the card table holds " + std::to_string(held) + " cards, the file counts 1500: " +
                         std::to_string(gone) + (gone == 1 ? " card is missing" : " cards are missing")
                   : std::string("the file holds 1500 cards, 1499 could be read; card 0 could not be read")) +
        "; run grandstand check\n";
    for (const Key* by : {static_cast<const Key*>(nullptr), &kCarBySport}) {
      const std::string name = std::string(c.what) + (by ? " by sport" : "");
      gs::testing::write_file(out, "the old export\n");
      int code = -1;
      std::string err = written_to([&](std::FILE* e) { code = export_to(file, buffer, out, by, stdout, e); });
      EXPECT_EQ(code, 1) << name;
      EXPECT_EQ(err, told + "grandstand: " + out + ": the cards could not all be written\n") << name;
      EXPECT_EQ(gs::testing::read_file(out), "the old export\n") << name;
      std::string totals;
      err = written_to([&](std::FILE* e) {
        totals = written_to([&](std::FILE* o) { code = totals_to(file, buffer, by, false, o, e); });
      });
      EXPECT_EQ(code, 1) << name;
      EXPECT_EQ(err, told) << name;
      EXPECT_EQ(totals, "") << name;
    }
  }
}

}  // namespace
}  // namespace gs::transfer
