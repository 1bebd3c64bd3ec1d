// Makes a card file for the end-to-end tests, DIR/CARD.DAT.
//
//   make_cards DIR N        N cards, card n holding sport "S" and n in three
//                           digits, name "Player n", team "Team n", position
//                           n, year 1700 + n, brand "Brand n" and value n.05,
//                           so that every key orders the cards by n
//   make_cards DIR N needle as DIR N, but card N's sport, name, team and
//                           brand are "ZZ NEEDLE", so that it is the last
//                           card in those four orders
//   make_cards DIR FIXTURE  the named collection of kFixtures below
//   make_cards --sql FILE SQL
//                           runs SQL on FILE as another program would: its
//                           own connection, taking no lock, while the
//                           program may have the file open; the rows
//                           a query gives are printed, one a line, their
//                           columns between '|'
// The cards go in as one batch, so that a large file is made quickly.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/card_file.h"
#include "storage/card_record.h"

namespace {

using namespace gs::data;

struct FixtureCard {
  const char* sport;
  const char* name;
  const char* team;
  const char* position;
  int year;
  const char* brand;
  int value;  // in hundredths
};

struct Fixture {
  const char* name;
  FixtureCard cards[4];
  int count;
};

// Collections that a browse or a report meets in a way of its own.
constexpr Fixture kFixtures[] = {
    // No card in the team order: every team blank.
    {"blank-teams",
     {{"Baseball", "Aaron, Hank", "", "RF", 1954, "Topps", 5000},
      {"Hockey", "Orr, Bobby", "", "D", 1966, "Topps", 2500},
      {"Golf", "Woods, Tiger", "", "G", 1997, "Fleer", 1250}},
     3},
    // One card in the team order, the Cubs' (the second in every other order).
    {"one-team",
     {{"Baseball", "Aaron, Hank", "", "RF", 1954, "Topps", 5000},
      {"Baseball", "Banks, Ernie", "Cubs", "SS", 1954, "Topps", 4000},
      {"Golf", "Woods, Tiger", "", "G", 1997, "Fleer", 1250}},
     3},
    // No card in the value order: every value 0.
    {"zero-values",
     {{"Baseball", "Aaron, Hank", "Braves", "RF", 1954, "Topps", 0},
      {"Hockey", "Orr, Bobby", "Bruins", "D", 1966, "Topps", 0},
      {"Golf", "Woods, Tiger", "None", "G", 1997, "Fleer", 0}},
     3},
    // One sport written four ways: the sport order keeps them together.
    {"sport-cases",
     {{"BASEBALL", "Aaron, Hank", "Braves", "RF", 1954, "Topps", 5000},
      {"Baseball", "Banks, Ernie", "Cubs", "SS", 1954, "Topps", 4000},
      {"BASEBALL", "Clemente, R.", "Pirates", "RF", 1955, "Topps", 3000},
      {"baseball", "Dean, Dizzy", "Cardinals", "P", 1934, "Goudey", 2000}},
     4},
};

// The text of the needle card, longer than no field it is put in.
constexpr const char* kNeedle = "ZZ NEEDLE";

int make_numbered(CardFile& file, CardRecord& buffer, int n, bool needle) {
  file.begin_batch();
  for (int i = 1; i <= n; ++i) {
    char d[8];
    std::snprintf(d, sizeof d, "%03d", i % 1000);
    buffer.clear();
    buffer.set_text(kCarSport, std::string("S") + d);
    buffer.set_text(kCarName, std::string("Player ") + d);
    buffer.set_text(kCarTeam, std::string("Team ") + d);
    buffer.set_text(kCarPosition, d);
    buffer.set_units(kCarYear, 1700 + i);
    buffer.set_text(kCarBrand, std::string("Brand ") + d);
    buffer.set_units(kCarValue, 100 * i + 5);
    if (needle && i == n)
      for (const Field* f : {&kCarSport, &kCarName, &kCarTeam, &kCarBrand}) buffer.set_text(*f, kNeedle);
    file.add();
    if (file.error_code() != 0) return 1;
  }
  file.commit_batch();
  return file.error_code() != 0 ? 1 : 0;
}

int make_fixture(CardFile& file, CardRecord& buffer, const Fixture& fixture) {
  for (int i = 0; i < fixture.count; ++i) {
    const FixtureCard& c = fixture.cards[i];
    buffer.clear();
    buffer.set_text(kCarSport, c.sport);
    buffer.set_text(kCarName, c.name);
    buffer.set_text(kCarTeam, c.team);
    buffer.set_text(kCarPosition, c.position);
    buffer.set_units(kCarYear, c.year);
    buffer.set_text(kCarBrand, c.brand);
    buffer.set_units(kCarValue, c.value);
    file.add();
    if (file.error_code() != 0) return 1;
  }
  return 0;
}

// Prints one row of a query: its columns between '|'.
int print_row(void*, int columns, char** values, char**) {
  for (int i = 0; i < columns; ++i) std::printf("%s%s", i ? "|" : "", values[i] ? values[i] : "");
  std::printf("\n");
  return 0;
}

int run_sql(const char* file, const char* sql) {
  sqlite3* db = nullptr;
  const std::string uri = std::string("file:") + file + "?nolock=1";
  int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql, print_row, nullptr, nullptr);
  if (rc != SQLITE_OK) std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
  sqlite3_close(db);
  return rc == SQLITE_OK ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--sql") return run_sql(argv[2], argv[3]);
  const bool needle = argc == 4 && std::strcmp(argv[3], "needle") == 0;
  if (argc != 3 && !needle) {
    std::fprintf(stderr, "usage: %s DIR N [needle]\n       %s DIR FIXTURE\n       %s --sql FILE SQL\n", argv[0],
                 argv[0], argv[0]);
    return 2;
  }
  const Fixture* fixture = nullptr;
  for (const Fixture& f : kFixtures)
    if (std::strcmp(f.name, argv[2]) == 0) fixture = &f;
  char* end = nullptr;
  const long n = std::strtol(argv[2], &end, 10);
  if ((!fixture && (end == argv[2] || *end != '\0' || n < 0)) || (fixture && needle)) {
    std::fprintf(stderr, "%s: no fixture %s\n", argv[0], argv[2]);
    return 2;
  }
  CardRecord buffer;
  CardFile file(buffer, std::string(argv[1]) + "/CARD.DAT");
  file.create();
  return fixture ? make_fixture(file, buffer, *fixture) : make_numbered(file, buffer, static_cast<int>(n), needle);
}
