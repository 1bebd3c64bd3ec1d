// Makes a card file for the end-to-end tests: DIR/CARD.DAT with N cards,
// card n holding sport "S" and n in three digits, name "Player n", team
// "Team n", position n, year 1700 + n, brand "Brand n" and value n.05, so
// that every key orders the cards by n.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/card_file.h"
#include "data/card_record.h"

// With --sql FILE SQL instead, runs SQL on FILE as another program would:
// its own connection, taking no lock, while the program may have it open.
int run_sql(const char* file, const char* sql) {
  sqlite3* db = nullptr;
  const std::string uri = std::string("file:") + file + "?nolock=1";
  int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
  sqlite3_close(db);
  return rc == SQLITE_OK ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--sql") return run_sql(argv[2], argv[3]);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DIR N | --sql FILE SQL\n", argv[0]);
    return 2;
  }
  using namespace gs::data;
  CardRecord buffer;
  CardFile file(buffer, std::string(argv[1]) + "/CARD.DAT");
  file.CREATE();
  const int n = std::atoi(argv[2]);
  for (int i = 1; i <= n; ++i) {
    char d[8];
    std::snprintf(d, sizeof d, "%03d", i % 1000);
    buffer.clear();
    buffer.set_text(CAR_SPORT, std::string("S") + d);
    buffer.set_text(CAR_NAME, std::string("Player ") + d);
    buffer.set_text(CAR_TEAM, std::string("Team ") + d);
    buffer.set_text(CAR_POSITION, d);
    buffer.set_units(CAR_YEAR, 1700 + i);
    buffer.set_text(CAR_BRAND, std::string("Brand ") + d);
    buffer.set_units(CAR_VALUE, 100 * i + 5);
    file.ADD();
    if (file.ERRORCODE() != 0) return 1;
  }
  return 0;
}
