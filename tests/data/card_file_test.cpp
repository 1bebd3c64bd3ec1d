// The card file's operations against the model of their contracts, and the
// edge cases that the procedures lean on.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "data/card_file.h"
#include "storage/error_codes.h"
#include "support/card_model.h"
#include "support/card_walk.h"
#include "support/temp_dir.h"

namespace gs::data {
namespace {

using gs::testing::CardModel;
using gs::testing::TempDir;

CardRecord card(const char* sport, const char* name, const char* team, const char* pos, std::int64_t year,
                const char* brand, std::int64_t value) {
  CardRecord r;
  r.set_text(kCarSport, sport);
  r.set_text(kCarName, name);
  r.set_text(kCarTeam, team);
  r.set_text(kCarPosition, pos);
  r.set_units(kCarYear, year);
  r.set_text(kCarBrand, brand);
  r.set_units(kCarValue, value);
  return r;
}

// A card file made fresh in a temporary directory.
struct Fixture {
  TempDir dir;
  CardRecord buffer;
  CardFile file{buffer, dir.file("CARD.DAT")};
  Fixture() {
    file.create();
    EXPECT_EQ(file.error_code(), 0);
  }
  std::int64_t add(const CardRecord& r) {
    buffer = r;
    file.add();
    EXPECT_EQ(file.error_code(), 0);
    return file.current_record();
  }
  // Record numbers of a whole walk of the key, in order.
  std::vector<std::int64_t> walk(const Key& key) { return gs::testing::walk_key(file, key); }
};

// ---------------------------------------------------------------------------
// The differential run: random operations on the real file and on the model.

class RandomCards {
 public:
  // All choices come from this one generator, so a seed gives the same run again. The standard
  // does not fix how uniform_int_distribution uses the generator, so that holds for one standard
  // library, not across different ones.
  explicit RandomCards(unsigned seed) : rng_(seed) {}

  // Gives 0 to n - 1. n must be at least 1, since the distribution needs a range that isn't empty.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  // Picks an element of the pool with equal chance for each place, so a value listed twice comes
  // up twice as often.
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[pick(static_cast<int>(N))];
  }

  // Changes one field of the record to a value from small pools, so that
  // equal keys, letter-case twins, blanks and zeros come up often.
  void change_field(CardRecord& r) {
    static const char* const sports[] = {"Baseball", "baseball", "BASEBALL", "Baseball", "Baseball", "Hockey", "hockey",
                                         "Golf",     "Z",        "_",        "",         "ABC",      "ABCD"};
    static const char* const names[] = {"Ruth, Babe", "ruth, babe", "Aaron, Hank", "", "Gretzky"};
    static const char* const teams[] = {"Yankees", "yankees", "Yankees", "Cubs", "", "", "Re", "RE"};
    static const char* const positions[] = {"P", "p", "SS", "1B", "", "C"};
    static const char* const brands[] = {"Topps", "TOPPS", "Fleer", "", "Donruss"};
    static const std::int64_t years[] = {0, 1987, 1987, -5, 2001, 99999, -99999};
    static const std::int64_t values[] = {0, 0, 125, -125, 1250, 99999, -99999, 125};
    switch (pick(7)) {
      case 0: r.set_text(kCarSport, pick(sports)); break;
      case 1: r.set_text(kCarName, pick(names)); break;
      case 2: r.set_text(kCarTeam, pick(teams)); break;
      case 3: r.set_text(kCarPosition, pick(positions)); break;
      case 4: r.set_units(kCarYear, pick(years)); break;
      case 5: r.set_text(kCarBrand, pick(brands)); break;
      default: r.set_units(kCarValue, pick(values)); break;
    }
  }

 private:
  std::mt19937 rng_;
};

void run_differential(unsigned seed, int steps) {
  TempDir dir;
  CardRecord buffer;
  auto file = std::make_unique<CardFile>(buffer, dir.file("CARD.DAT"));
  file->create();
  ASSERT_EQ(file->error_code(), 0);
  CardModel model;
  RandomCards random(seed);

  for (int step = 0; step < steps; ++step) {
    const Key& key = *kCardKeys[static_cast<std::size_t>(random.pick(7))];
    const int op = random.pick(100);
    std::string what;
    auto both = [&](const char* name, auto&& real, auto&& modelled) {
      what = name;
      real();
      modelled();
    };
    if (op < 18) {
      for (int i = random.pick(4); i >= 0; --i) random.change_field(buffer);
      model.buffer = buffer;
      both(
          "ADD", [&] { file->add(); }, [&] { model.add(); });
    } else if (op < 26) {
      random.change_field(buffer);
      model.buffer = buffer;
      both(
          "PUT", [&] { file->put(); }, [&] { model.put(); });
    } else if (op < 31) {
      both(
          "DELETE", [&] { file->remove(); }, [&] { model.remove(); });
    } else if (op < 38) {
      const std::int64_t n = random.pick(5) == 0
                                 ? -random.pick(3)
                                 : random.pick(static_cast<int>(model.records.size() + model.freed.size()) + 3);
      both(
          "GET", [&] { file->get(n); }, [&] { model.get(n); });
    } else if (op < 42) {
      both(
          "SET(key)", [&] { file->start_walk(key); }, [&] { model.start_walk(key); });
    } else if (op < 48) {
      if (random.pick(2)) random.change_field(buffer);
      model.buffer = buffer;
      both(
          "SET(key, key)", [&] { file->start_walk(key, key); }, [&] { model.start_walk(key, 0); });
    } else if (op < 53) {
      const std::int64_t n = random.pick(static_cast<int>(model.records.size()) + 3);
      if (random.pick(2)) random.change_field(buffer);
      model.buffer = buffer;
      both(
          "SET(key, key, n)", [&] { file->start_walk(key, key, n); }, [&] { model.start_walk(key, n); });
    } else if (op < 72) {
      both(
          "NEXT", [&] { file->next(); }, [&] { model.next(); });
    } else if (op < 88) {
      both(
          "PREVIOUS", [&] { file->previous(); }, [&] { model.previous(); });
    } else if (op < 95) {
      const std::int64_t count = random.pick(7) - 3;
      both(
          "SKIP", [&] { file->skip(count); }, [&] { model.skip(count); });
    } else if (op < 98) {
      const auto to = static_cast<ClearTo>(random.pick(3) - 1);
      both(
          "CLEAR", [&] { file->clear_record(to); }, [&] { model.buffer.clear(to); });
    } else {
      // Closing and opening again: the records and the freed numbers stay.
      what = "reopen";
      file.reset();
      file = std::make_unique<CardFile>(buffer, dir.file("CARD.DAT"));
      file->open();
      model.reopen();
    }
    SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + " " + what);
    ASSERT_EQ(file->error_code(), model.code);
    ASSERT_EQ(buffer, model.buffer);
    // The indicators are not asked for after every step, so that the file
    // must keep them right across the operations in between.
    if (random.pick(3) != 0) {
      ASSERT_EQ(file->at_end(), model.at_end());
      ASSERT_EQ(file->at_start(), model.at_start());
    }
    ASSERT_EQ(file->current_record(), model.current_record());
  }

  // Every key's walk holds exactly the model's entries.
  for (const Key* key : kCardKeys) {
    std::vector<std::int64_t> want;
    for (const auto& e : model.entries_of(*key)) want.push_back(e.recno);
    EXPECT_EQ(gs::testing::walk_key(*file, *key), want) << key->name;
  }
}

TEST(CardFileDifferential, AgreesWithTheModel) {
  // GS_SEED replays one seed; otherwise a fixed set of seeds runs.
  if (const char* s = std::getenv("GS_SEED")) {
    // A replay runs 4000 steps against 2500 in the fixed set. The same seed takes the same steps
    // first, so it passes through any step at which the fixed set failed. A GS_SEED that isn't a
    // number reads as 0 and runs seed 0.
    run_differential(static_cast<unsigned>(std::strtoul(s, nullptr, 10)), 4000);
    return;
  }
  for (unsigned seed = 1; seed <= 12; ++seed) {
    run_differential(seed, 2500);
    if (HasFatalFailure()) return;
  }
}

// ---------------------------------------------------------------------------
// Edge cases, one behaviour each.

// Whether EOF or BOF can be asked of a const card file, and whether what
// only reads (the error code, the current record, the reason, whether it is
// open) can.
template <class File>
concept tells_indicators_when_const = requires(const File& f) {
  f.at_end();
}
|| requires(const File& f) { f.at_start(); };
template <class File>
concept reads_when_const = requires(const File& f) {
  f.error_code();
  f.current_record();
  f.reason();
  f.is_open();
};

// The walk changes only in non-const operations: EOF and BOF may work out
// the walk's position, so they are not for a const card file; what only
// reads is.
TEST(CardFile, IndicatorsWhichMayMoveTheWalkAreNotConst) {
  EXPECT_FALSE(tells_indicators_when_const<CardFile>);
  EXPECT_TRUE(reads_when_const<CardFile>);
}

TEST(CardFile, EmptyFileIsAtBothEndsAndNextLeavesTheBuffer) {
  Fixture f;
  f.buffer = card("Golf", "X", "Y", "P", 1990, "B", 100);
  const CardRecord before = f.buffer;
  f.file.start_walk(kCarBySport);
  EXPECT_EQ(f.file.at_end(), 1);
  EXPECT_EQ(f.file.at_start(), 1);
  f.file.next();
  EXPECT_EQ(f.file.error_code(), kRecordNotAvailable);
  EXPECT_EQ(f.file.error_message(), "RECORD NOT AVAILABLE");
  EXPECT_EQ(f.buffer, before);
  // EOF and POINTER leave the error code as it was.
  EXPECT_EQ(f.file.at_end(), 1);
  EXPECT_EQ(f.file.current_record(), 0);
  EXPECT_EQ(f.file.error_code(), kRecordNotAvailable);
}

TEST(CardFile, OneRecordIsAtTheEndAtOnce) {
  Fixture f;
  f.add(card("Golf", "X", "Y", "P", 1990, "B", 100));
  f.file.start_walk(kCarBySport);
  EXPECT_EQ(f.file.at_end(), 0);
  f.file.next();
  EXPECT_EQ(f.file.error_code(), 0);
  EXPECT_EQ(f.file.at_end(), 1);
}

TEST(CardFile, SetWithAValueBeyondEveryEntryIsAtTheEnd) {
  Fixture f;
  f.add(card("Golf", "X", "Y", "P", 1990, "B", 100));
  f.buffer.set_text(kCarSport, "Hockey");
  f.file.start_walk(kCarBySport, kCarBySport);
  EXPECT_EQ(f.file.at_end(), 1);
  EXPECT_EQ(f.file.at_start(), 0);
  f.file.next();
  EXPECT_EQ(f.file.error_code(), kRecordNotAvailable);
}

TEST(CardFile, BlankTeamIsLeftOutOfTheTeamKeyUntilPutGivesOne) {
  Fixture f;
  const auto a = f.add(card("Golf", "A", "", "P", 1990, "B", 100));
  const auto b = f.add(card("Golf", "B", "Cubs", "P", 1990, "B", 100));
  EXPECT_EQ(f.walk(kCarByTeam), (std::vector<std::int64_t>{b}));
  EXPECT_EQ(f.walk(kCarByName), (std::vector<std::int64_t>{a, b}));
  f.file.get(a);
  f.buffer.set_text(kCarTeam, "Angels");
  f.file.put();
  EXPECT_EQ(f.file.error_code(), 0);
  EXPECT_EQ(f.walk(kCarByTeam), (std::vector<std::int64_t>{a, b}));
}

TEST(CardFile, ZeroYearAndValueAreLeftOutOfTheirKeys) {
  Fixture f;
  const auto a = f.add(card("Golf", "A", "T", "P", 0, "B", 0));
  const auto b = f.add(card("Golf", "B", "T", "P", -3, "B", -125));
  EXPECT_EQ(f.walk(kCarByYear), (std::vector<std::int64_t>{b}));
  EXPECT_EQ(f.walk(kCarByValue), (std::vector<std::int64_t>{b}));
  EXPECT_EQ(f.walk(kCarBySport), (std::vector<std::int64_t>{a, b}));
}

TEST(CardFile, CaseTwinsShareAKeyValueInRecordNumberOrder) {
  Fixture f;
  const auto a = f.add(card("hockey", "A", "T", "P", 1, "B", 1));
  const auto b = f.add(card("Golf", "B", "T", "P", 1, "B", 1));
  const auto c = f.add(card("HOCKEY", "C", "T", "P", 1, "B", 1));
  EXPECT_EQ(f.walk(kCarBySport), (std::vector<std::int64_t>{b, a, c}));
  // A seek typed in small letters finds the first of them.
  f.buffer.set_text(kCarSport, "ho");
  f.file.start_walk(kCarBySport, kCarBySport);
  f.file.next();
  EXPECT_EQ(f.file.current_record(), a);
  EXPECT_EQ(f.buffer.text(kCarSport), "hockey    ");
}

TEST(CardFile, GetZeroLeavesNoCurrentRecordSoPutReports33) {
  Fixture f;
  f.add(card("Golf", "A", "T", "P", 1, "B", 1));
  const CardRecord before = f.buffer;
  f.file.get(0);
  EXPECT_EQ(f.file.error_code(), kRecordNotFound);
  EXPECT_EQ(f.file.error_message(), "RECORD NOT FOUND");
  EXPECT_EQ(f.buffer, before);
  EXPECT_EQ(f.file.current_record(), 0);
  f.file.put();
  EXPECT_EQ(f.file.error_code(), kRecordNotAvailable);
  f.file.remove();
  EXPECT_EQ(f.file.error_code(), kRecordNotAvailable);
}

TEST(CardFile, RecordsAreStoredAsTheirSixtyBytes) {
  Fixture f;
  const auto n = f.add(card("Baseball", "Ruth", "Yankees", "RF", 1987, "Topps", -125));
  const CardRecord written = f.buffer;
  // The file is closed first because it is locked while open, and the read-only connection below
  // is a separate one.
  f.file.close();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(f.dir.file("CARD.DAT").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rec FROM card WHERE recno = ?", -1, &s, nullptr), SQLITE_OK);
  sqlite3_bind_int64(s, 1, n);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  // The length is asserted before the bytes are compared, so that the comparison can't run past
  // the end of the blob.
  ASSERT_EQ(sqlite3_column_bytes(s, 0), 60);
  const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, 0));
  EXPECT_TRUE(std::equal(written.bytes.begin(), written.bytes.end(), bytes));
  // The year takes bytes 44 to 46, two decimal digits to a byte: 1987 is 00 19 87.
  EXPECT_EQ(bytes[44], 0x00);
  EXPECT_EQ(bytes[45], 0x19);
  EXPECT_EQ(bytes[46], 0x87);
  // The value takes the last three bytes. A leading 8 marks it as negative and the digits follow,
  // so -125 is 80 01 25.
  EXPECT_EQ(bytes[57], 0x80);
  EXPECT_EQ(bytes[58], 0x01);
  EXPECT_EQ(bytes[59], 0x25);
  // The statement has to go before the connection, since sqlite3_close refuses while one is left.
  // The blob's bytes are no longer valid after this.
  sqlite3_finalize(s);
  sqlite3_close(db);
}

TEST(CardFile, DeletedNumbersAreReusedLastFirstAcrossRuns) {
  Fixture f;
  for (int i = 0; i < 5; ++i) f.add(card("Golf", "A", "T", "P", 1, "B", 1));
  for (std::int64_t n : {2, 4}) {
    f.file.get(n);
    f.file.remove();
    EXPECT_EQ(f.file.error_code(), 0);
    EXPECT_EQ(f.file.current_record(), 0);
  }
  f.file.close();
  CardFile again(f.buffer, f.dir.file("CARD.DAT"));
  again.open();
  ASSERT_EQ(again.error_code(), 0);
  std::vector<std::int64_t> given;
  for (int i = 0; i < 3; ++i) {
    again.add();
    given.push_back(again.current_record());
  }
  EXPECT_EQ(given, (std::vector<std::int64_t>{4, 2, 6}));
}

TEST(CardFile, SkipBackThenNextReadsTheSameCardAgain) {
  Fixture f;
  for (const char* s : {"A", "B", "C"}) f.add(card(s, "N", "T", "P", 1, "B", 1));
  f.file.start_walk(kCarBySport);
  f.file.next();
  f.file.next();
  const auto here = f.file.current_record();
  f.file.get(1);  // another card, as the reports do between groups
  f.file.skip(-1);
  EXPECT_EQ(f.file.current_record(), 1);  // SKIP reads nothing
  f.file.next();
  EXPECT_EQ(f.file.current_record(), here);
  // At the last card EOF is on; stepping back turns it off again.
  f.file.next();
  EXPECT_EQ(f.file.at_end(), 1);
  f.file.skip(-1);
  EXPECT_EQ(f.file.at_end(), 0);
}

// Scripts of the steps the reports and browses take around a SKIP back and a
// GET, with writes, seeks and the indicators asked for in between, each run
// on the real file and on the model from the same six cards (sports A, B, b,
// C, D, E: B and b are one key value).  Words of a script:
//   T       SET(BY_SPORT)           Vx   SET(BY_SPORT, BY_SPORT), sport x
//   N, P    NEXT, PREVIOUS          S-1  SKIP(-1), S+2 SKIP(2), ...
//   Gn      GET(n)                  ?    EOF and BOF compared
//   Ax      ADD of a card of sport x over the buffer
//   Ux      PUT of the buffer with sport x;   D  DELETE
// After every word the error code, the buffer and POINTER must agree.
TEST(CardFile, StepsBackAndReadsAgainAgreeWithTheModelAcrossWrites) {
  struct Script {
    const char* name;
    const char* words;
  };
  const std::vector<Script> scripts = {
      {"a group break: GET of the card before, SKIP back, NEXT", "T N N N G2 S-1 N ? N ? G3 S-1 ? N ?"},
      {"a group break read twice, the indicators asked between", "T N N G1 S-1 ? N G2 S-1 N ?"},
      {"SKIP back, then a card added between the two entries", "T N N N G2 S-1 AB N ? N ?"},
      {"SKIP back, then the card it stands on changed to lie ahead", "T N N N G3 S-1 UZ N ? N ? N ?"},
      {"SKIP back, then the card read last deleted", "T N N N S-1 D N ? P ?"},
      {"SKIP back, then the card before it deleted", "T N N N S-1 G3 D N ? P ?"},
      {"SKIP back, then PREVIOUS", "T N N N S-1 P ? P ? N ?"},
      {"SKIP back twice, then NEXT", "T N N N S-1 S-1 N ? N ?"},
      {"SKIP back, then BOF, then reads both ways", "T N N S-1 ? N ? S-1 ? P ? N ?"},
      {"SKIP back from the first card", "T N S-1 ? N ? S-1 P ? N ?"},
      {"SKIP back from the first card, a card added before it", "T N S-1 A0 N ? P ?"},
      {"SKIP back from the last card", "T N N N N N N ? S-1 ? N ? N ?"},
      {"SKIP forward after PREVIOUS, both ways", "T P P P S+1 ? P ? S+1 N ? S-1 ? P ?"},
      {"SKIP forward after PREVIOUS, then a card added", "T P P S+1 AD P ? N ?"},
      {"SKIP along the walk and past its ends", "T N S+2 ? N ? S+9 ? P ? S-3 ? N ? S-9 ? N ?"},
      {"PREVIOUS right after SET with a value", "VB P ? P ? N ? VC P ? VB N ? VZ P ? Vb P ?"},
      {"PREVIOUS after SET with a value, a card added first", "VC AC P ? P ? N ?"},
      {"GET of the rows read last, after a PUT of one of them", "T N N G1 UZ G2 G1 N ? G1 N ?"},
      {"GET of the rows read last, the buffer changed without PUT", "T N N G1 Ux G1 G2 S-1 Ux N ?"},
  };
  for (const auto& script : scripts) {
    SCOPED_TRACE(script.name);
    Fixture f;
    CardModel model;
    for (const char* sport : {"A", "B", "b", "C", "D", "E"}) {
      f.buffer = card(sport, "N", "T", "P", 1, "B", 1);
      model.buffer = f.buffer;
      f.file.add();
      model.add();
    }
    std::string words = script.words;
    std::size_t at = 0;
    while (at < words.size()) {
      std::size_t end = words.find(' ', at);
      if (end == std::string::npos) end = words.size();
      const std::string w = words.substr(at, end - at);
      at = end + 1;
      SCOPED_TRACE(w);
      const std::string arg = w.substr(1);
      auto with_sport = [&](const std::string& sport) {
        f.buffer.set_text(kCarSport, sport);
        model.buffer = f.buffer;
      };
      switch (w[0]) {
        case 'T': f.file.start_walk(kCarBySport), model.start_walk(kCarBySport); break;
        case 'V': with_sport(arg), f.file.start_walk(kCarBySport, kCarBySport), model.start_walk(kCarBySport, 0); break;
        case 'N': f.file.next(), model.next(); break;
        case 'P': f.file.previous(), model.previous(); break;
        case 'S': f.file.skip(std::stoll(arg)), model.skip(std::stoll(arg)); break;
        case 'G': f.file.get(std::stoll(arg)), model.get(std::stoll(arg)); break;
        case 'A': with_sport(arg), f.file.add(), model.add(); break;
        case 'U': with_sport(arg), f.file.put(), model.put(); break;
        case 'D': f.file.remove(), model.remove(); break;
        case '?':
          ASSERT_EQ(f.file.at_end(), model.at_end());
          ASSERT_EQ(f.file.at_start(), model.at_start());
          break;
        default: FAIL() << "no such word";
      }
      ASSERT_EQ(f.file.error_code(), model.code);
      ASSERT_EQ(f.buffer, model.buffer);
      ASSERT_EQ(f.file.current_record(), model.current_record());
    }
  }
}

TEST(CardFile, SetWithRecordNumberStartsAmongEqualValues) {
  Fixture f;
  std::vector<std::int64_t> n;
  for (int i = 0; i < 4; ++i) n.push_back(f.add(card("Golf", "N", "T", "P", 1, "B", 1)));
  f.buffer.set_text(kCarSport, "GOLF");
  f.file.start_walk(kCarBySport, kCarBySport, n[2]);
  f.file.next();
  EXPECT_EQ(f.file.current_record(), n[2]);
  f.file.start_walk(kCarBySport, kCarBySport, n[2]);
  f.file.previous();
  EXPECT_EQ(f.file.current_record(), n[2]);
  f.file.previous();
  EXPECT_EQ(f.file.current_record(), n[1]);
  // Without a number, PREVIOUS reads the first equal entry itself.
  f.file.start_walk(kCarBySport, kCarBySport);
  f.file.previous();
  EXPECT_EQ(f.file.current_record(), n[0]);
  EXPECT_EQ(f.file.at_start(), 1);
}

TEST(CardFile, CardsOutsideEveryEntryOfAKeyAreNotAnEmptyFile) {
  Fixture f;
  f.add(card("", "N", "T", "P", 1, "B", 1));
  f.file.start_walk(kCarBySport);
  EXPECT_EQ(f.file.at_end(), 0);  // the file holds a card
  f.file.next();
  EXPECT_EQ(f.file.error_code(), kRecordNotAvailable);
  EXPECT_EQ(f.file.at_end(), 1);
}

TEST(CardFile, AClosedFileReadsNothing) {
  TempDir dir;
  CardRecord buffer;
  CardFile file(buffer, dir.file("CARD.DAT"));
  file.next();
  EXPECT_EQ(file.error_code(), kRecordNotAvailable);
  file.previous();
  EXPECT_EQ(file.error_code(), kRecordNotAvailable);
  file.skip(3);
  EXPECT_EQ(file.at_end(), 1);
  EXPECT_EQ(file.at_start(), 1);
  EXPECT_EQ(file.current_record(), 0);
  file.put();
  EXPECT_EQ(file.error_code(), kRecordNotAvailable);
}

TEST(CardFile, ErrorTextsOfEveryCode) {
  const std::vector<std::pair<int, const char*>> texts = {
      {0, ""},
      {2, "FILE NOT FOUND"},
      {3, "PATH NOT FOUND"},
      {4, "TOO MANY OPEN FILES"},
      {5, "ACCESS DENIED"},
      {27, "DATA FILE DOES NOT MATCH PROGRAM"},
      {32, "FILE IS ALREADY LOCKED"},
      {33, "RECORD NOT AVAILABLE"},
      {35, "RECORD NOT FOUND"},
      {36, "INVALID DATA FILE"},
      {37, "FILE NOT OPEN"},
      {38, "INVALID KEY FILE"},
      {40, "CREATES DUPLICATE KEY"},
      {42, "INVALID KEY DECLARATION"},
      {43, "RECORD IS ALREADY HELD"},
      {46, "KEY FILE MUST BE REBUILT"},
      {51, "FILE ALREADY OPEN"},
      {54, "NO CREATE ATTRIBUTE"},
      {63, "EXCLUSIVE ACCESS REQUIRED"},
      {67, "FILE OPENED READ-ONLY"},
      {73, "UNKNOWN ERROR"},
      {500, "UNKNOWN ERROR"},
  };
  // Code 0 must give an empty text, and 73 and 500 both give UNKNOWN ERROR. The code is added to
  // the message so that a failing pair can be found in the table.
  for (const auto& [code, text] : texts) EXPECT_EQ(error_text(code), text) << code;
}

}  // namespace
}  // namespace gs::data
