/*
 * Builds repeatable SQLite card files for the benchmarks and hands them out by size. collection()
 * reuses a kept file when reusable() accepts it, and otherwise has generate() fill a partial file
 * with the cards of card_for(), rename it into place and stamp it. A card depends only on its
 * record number and the collection's size, so a benchmark can call card_for() to learn what a
 * record holds without reading the file. use_collection() gives a hard link to the kept file and
 * so suits reading, while fresh_copy() and working_copy() give files that may be written to.
 * SQLite errors while a file is being made end the process through die().
 */
#include "collection_generator.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "data/card_file.h"
#include "data/card_globals.h"
#include "storage/card_checksum.h"
#include "storage/error_codes.h"
#include "storage/sqlite_driver.h"

namespace gs::bench {

namespace fs = std::filesystem;
using data::CardRecord;

namespace {

// Bumped whenever the content of the file changes (2: the counts filled
// in; 3: every card's checksum): a kept file made by another version is
// made again.
constexpr int kMakerVersion = 3;
// Goes into the starting state of every card's stream, so another value changes every card.
// kMakerVersion has to go up with it, or kept files with the old cards would still pass
// reusable().
constexpr std::uint64_t kSeed = 0x4753'4346'2025'0001ULL;

// splitmix64: a small, fast generator whose output depends only on its
// state, so each card draws from a stream seeded by its own record number.
struct Draw {
  // Every draw moves this on, so the number and order of draws decide all the later fields of a
  // card. Adding, dropping or moving a draw in card_for() changes the file's content and calls for
  // a higher kMakerVersion.
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1; n must not be 0.
  std::uint64_t below(std::uint64_t n) { return next() % n; }
  // The odds are in ten-thousandths: chance(2000) is true for draws of 0 to 1999, about one time
  // in five.
  bool chance(unsigned per_ten_thousand) { return below(10000) < per_ten_thousand; }
};

// Takes one draw, with each place in the array equally likely; an entry listed twice comes up
// twice as often, as "PG" does for basketball.
template <std::size_t N>
std::string_view pick(Draw& d, const std::array<std::string_view, N>& from) {
  return from[d.below(N)];
}

struct Sport {
  std::string_view name;
  // The weights of kSports add up to 100, the range that pick_sport() rolls in; a change to one
  // has to be balanced by another.
  unsigned weight;  // out of 100
  std::array<std::string_view, 12> teams;
  std::array<std::string_view, 10> positions;
};

// Team names never include kRunTeam: only the run holds it.
const std::array<Sport, 5> kSports{{
    {"BASEBALL",
     35,
     {"Red Sox", "Dodgers", "Cardinals", "Cubs", "Giants", "Braves", "Tigers", "White Sox", "Orioles", "Mets",
      "Pirates", "Reds"},
     {"P", "C", "1B", "2B", "3B", "SS", "LF", "CF", "RF", "DH"}},
    {"FOOTBALL",
     25,
     {"Packers", "Bears", "Steelers", "Cowboys", "49ers", "Raiders", "Dolphins", "Giants", "Browns", "Colts", "Eagles",
      "Chiefs"},
     {"QB", "RB", "WR", "TE", "OL", "DL", "LB", "CB", "S", "K"}},
    {"BASKETBALL",
     20,
     {"Celtics", "Lakers", "Bulls", "Knicks", "Warriors", "Pistons", "76ers", "Spurs", "Rockets", "Suns", "Hawks",
      "Jazz"},
     {"PG", "SG", "SF", "PF", "C", "G", "F", "G-F", "F-C", "PG"}},
    {"HOCKEY",
     12,
     {"Canadiens", "Maple Leafs", "Red Wings", "Bruins", "Rangers", "Oilers", "Penguins", "Flyers", "Blackhawks",
      "Kings", "Islanders", "Avalanche"},
     {"C", "LW", "RW", "D", "G", "C", "LW", "RW", "D", "G"}},
    {"SOCCER",
     8,
     {"Galaxy", "Sounders", "Timbers", "Fire", "Union", "Crew", "Revolution", "Dynamo", "Rapids", "Earthquake",
      "United", "City"},
     {"GK", "DF", "MF", "FW", "DF", "MF", "FW", "CB", "LB", "RB"}},
}};

const std::array<std::string_view, 40> kFirstNames{
    "Mickey",  "Willie", "Hank",    "Roberto", "Ted",  "Babe",   "Lou",    "Jackie", "Sandy", "Nolan",
    "Derek",   "Ken",    "Cal",     "Johnny",  "Joe",  "Walter", "Jim",    "Dan",    "Jerry", "Barry",
    "Michael", "Larry",  "Magic",   "Kareem",  "Wilt", "Bill",   "Oscar",  "Julius", "Wayne", "Gordie",
    "Bobby",   "Mario",  "Maurice", "Guy",     "Pele", "Mia",    "Landon", "Abby",   "Alex",  "Sam"};

const std::array<std::string_view, 60> kLastNames{
    "Mantle",   "Mays",     "Aaron",   "Clemente", "Williams", "Ruth",         "Gehrig",      "Robinson",   "Koufax",
    "Ryan",     "Jeter",    "Griffey", "Ripken",   "Bench",    "DiMaggio",     "Payton",      "Brown",      "Marino",
    "Rice",     "Sanders",  "Jordan",  "Bird",     "Johnson",  "Abdul-Jabbar", "Chamberlain", "Russell",    "Robertson",
    "Erving",   "Gretzky",  "Howe",    "Orr",      "Lemieux",  "Richard",      "Lafleur",     "Nascimento", "Hamm",
    "Donovan",  "Wambach",  "Morgan",  "Kerr",     "Banks",    "Musial",       "Cobb",        "Wagner",     "Young",
    "Gibson",   "Seaver",   "Maddux",  "Unitas",   "Montana",  "Namath",       "Butkus",      "West",       "Baylor",
    "Havlicek", "Beliveau", "Plante",  "Hull",     "Esposito", "Dryden"};

const std::array<std::string_view, 16> kBrands{"Topps",  "Fleer", "Donruss",    "Upper Deck", "Bowman", "Score",
                                               "Panini", "Leaf",  "O-Pee-Chee", "Pinnacle",   "Skybox", "Pacific",
                                               "Goudey", "Hoops", "Stadium",    "Select"};

std::string upper(std::string_view s) { return data::fold_case(std::string(s)); }

// Most cards are stored as typed in mixed case, some in capitals: the keys
// fold case, so both spellings sort together.
std::string styled(Draw& d, std::string_view s) { return d.chance(2000) ? upper(s) : std::string(s); }

// Walks the table taking each weight off the roll until the rest falls inside one. A roll of 65
// leaves 30 after baseball (35) and 5 after football (25), which is below basketball's 20, so
// basketball is picked.
const Sport& pick_sport(Draw& d) {
  unsigned roll = static_cast<unsigned>(d.below(100));
  for (const Sport& s : kSports) {
    if (roll < s.weight) return s;
    roll -= s.weight;
  }
  return kSports[0];
}

// Ends the whole process with status 2. A partial file stays on disk, and the next generate() for
// that path removes it.
void die(const std::string& what) {
  std::fprintf(stderr, "collection: %s\n", what.c_str());
  std::exit(2);
}

void exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // SQLite allocated the message, so it is copied before being freed and the copy goes into the
    // report.
    const std::string m = message ? message : "?";
    sqlite3_free(message);
    die(sql + ": " + m);
  }
}

std::int64_t count_cards(const std::string& path) {
  sqlite3* db = nullptr;
  // Stays -1 when the file cannot be opened or has no card table, which matches no real count, so
  // reusable() turns the file down.
  std::int64_t n = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM card", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
      n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
  }
  // Needed after a failed open too, since SQLite can hand back a connection along with the error.
  sqlite3_close(db);
  return n;
}

std::string stamp_path(const std::string& path) { return path + ".made"; }

std::string stamp_text(std::int64_t cards) {
  return "grandstand bench collection v" + std::to_string(kMakerVersion) + " cards " + std::to_string(cards);
}

// A kept file is reused when its stamp matches, its card count is right and
// the card file's own OPEN accepts it (layout and indexes as CREATE makes them).
bool reusable(const std::string& path, std::int64_t cards) {
  std::ifstream in(stamp_path(path));
  std::string line;
  if (!in || !std::getline(in, line) || line != stamp_text(cards)) return false;
  if (!fs::exists(path) || count_cards(path) != cards) return false;
  CardRecord buffer;
  data::CardFile f(buffer, path);
  f.open();
  const bool ok = f.error_code() == data::kNoError;
  f.close();
  return ok;
}

void generate(const std::string& path, std::int64_t cards) {
  const std::string partial = path + ".partial";
  // The stamp goes along with the old file, so a run that is cut short leaves nothing that
  // reusable() would accept.
  for (const std::string& p : {partial, partial + "-journal", path, path + "-journal", stamp_path(path)}) fs::remove(p);
  {
    // The card file's own CREATE makes the tables, the indexes and the
    // layout signature that OPEN checks.
    CardRecord buffer;
    data::CardFile f(buffer, partial);
    f.create();
    if (f.error_code() != data::kNoError) die("CREATE of " + partial + " failed: " + f.error_message());
    f.close();
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(partial.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) die("cannot open " + partial);
  // The file is new and disposable until it is renamed into place: no
  // journal and no syncs while it fills; a large cache for the index sorts.
  exec(db, "PRAGMA journal_mode=OFF");
  exec(db, "PRAGMA synchronous=OFF");
  // A negative size is in KiB: 262144 KiB is 256 MiB.
  exec(db, "PRAGMA cache_size=-262144");
  exec(db, "BEGIN");
  // The indexes are made after the rows, from the same text CREATE uses.
  for (const data::Key* key : data::kCardKeys) {
    // Rebuilds the index's name from the key's, in lower case. It has to match the name CREATE
    // gave it, or DROP INDEX fails and the process ends.
    std::string name = "card_";
    for (const char* c = key->name; *c; ++c) name += static_cast<char>(std::tolower(*c));
    exec(db, "DROP INDEX " + name);
  }
  sqlite3_stmt* ins = nullptr;
  // Parameter 1 is the record number, 2 the record's bytes, 3 to 9 the keys k1 to k7, and 10 the
  // checksum.
  const char* insert_sql =
      "INSERT INTO card(recno, rec, k1, k2, k3, k4, k5, k6, k7, ck) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
  if (sqlite3_prepare_v2(db, insert_sql, -1, &ins, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db));
  for (std::int64_t recno = 1; recno <= cards; ++recno) {
    const CardRecord card = card_for(recno, cards);
    sqlite3_bind_int64(ins, 1, recno);
    sqlite3_bind_blob(ins, 2, card.bytes.data(), data::kRecordLength, SQLITE_TRANSIENT);
    // Key 1 goes to parameter 3 and key 7 to parameter 9. sqlite3_reset() keeps old bindings, so
    // an excluded key must be bound as null here or the row would carry the previous card's value.
    for (const data::Key* key : data::kCardKeys) bind_key_value(ins, 2 + key->number, *key, card);
    sqlite3_bind_int64(ins, 10, data::card_checksum(recno, card));
    if (sqlite3_step(ins) != SQLITE_DONE) die(std::string("insert: ") + sqlite3_errmsg(db));
    sqlite3_reset(ins);
  }
  // An open statement would make sqlite3_close() below report busy.
  sqlite3_finalize(ins);
  for (const data::Key* key : data::kCardKeys) exec(db, data::SqliteDriver::index_sql(*key));
  // The counts that the card file keeps with every write, as CREATE's empty
  // file has them at 0: the records (0) and the entries of each key (its
  // number), so that a walk from one end to the other tallies right.
  exec(db, "DELETE FROM counts");
  exec(db, "INSERT INTO counts(what, n) SELECT 0, count(*) FROM card");
  for (const data::Key* key : data::kCardKeys) {
    const std::string k = "k" + std::to_string(key->number);
    // count() of a column passes over nulls, so cards excluded from a key are not counted as its
    // entries.
    exec(db, "INSERT INTO counts(what, n) SELECT " + std::to_string(key->number) + ", count(" + k + ") FROM card");
  }
  exec(db, "COMMIT");
  if (sqlite3_close(db) != SQLITE_OK) die("close of " + partial);
  {
    // SQLite was told not to sync, so the file is flushed here, before it takes its final name.
    const int fd = ::open(partial.c_str(), O_RDONLY);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }
  fs::rename(partial, path);
  // Written last: a stamp means that the file beside it was finished and renamed.
  std::ofstream(stamp_path(path)) << stamp_text(cards) << "\n";
}

// Gives 1000000 as "1m", 10000 as "10k" and 1500 as "1500", so different sizes get different file
// names.
std::string label(std::int64_t cards) {
  if (cards % 1000000 == 0) return std::to_string(cards / 1000000) + "m";
  if (cards % 1000 == 0) return std::to_string(cards / 1000) + "k";
  return std::to_string(cards);
}

}  // namespace

// Settled at the first call and kept, so later changes to the environment have no effect. An empty
// variable counts as unset.
std::string bench_dir() {
  static const std::string dir = [] {
    std::string d;
    if (const char* e = std::getenv("GS_BENCH_DIR"); e && *e)
      d = e;
    else if (const char* t = std::getenv("TMPDIR"); t && *t)
      d = std::string(t) + "/grandstand-bench";
    else
      d = "/tmp/grandstand-bench";
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

CardRecord card_for(std::int64_t recno, std::int64_t cards) {
  // The size is mixed in as well, so record 7 of the 10,000 cards is not record 7 of the
  // 1,000,000. Callers must pass the size of the collection they mean.
  Draw d{kSeed ^ (static_cast<std::uint64_t>(recno) * 0x2545F4914F6CDD1DULL) ^ static_cast<std::uint64_t>(cards)};
  CardRecord c;
  const bool run = in_run(recno);
  const Sport& sport = run ? kSports[0] : pick_sport(d);

  // The sport in capitals, a quarter of the cards as typed in mixed case
  // ("Baseball"); one card in two thousand has none.
  std::string sport_text(sport.name);
  if (d.chance(2500))
    for (std::size_t i = 1; i < sport_text.size(); ++i) sport_text[i] = static_cast<char>(std::tolower(sport_text[i]));
  // Cards of the run always get a sport, and for them the draw is not made at all.
  if (run || !d.chance(5)) c.set_text(data::kCarSport, sport_text);

  std::string name = std::string(pick(d, kFirstNames));
  if (d.chance(4000)) name += std::string(" ") + static_cast<char>('A' + d.below(26)) + ".";
  name += " ";
  name += pick(d, kLastNames);
  if (d.chance(300)) name += " Jr";
  // The pieces of the name are drawn first and the capitals last, for the name as a whole.
  if (!d.chance(10)) c.set_text(data::kCarName, styled(d, name));  // 0.1% blank names

  if (run)
    c.set_text(data::kCarTeam, d.chance(2000) ? upper(kRunTeam) : std::string(kRunTeam));
  else if (!d.chance(20))  // 0.2% blank teams
    c.set_text(data::kCarTeam, styled(d, pick(d, sport.teams)));

  if (!d.chance(100)) c.set_text(data::kCarPosition, pick(d, sport.positions));  // 1% blank

  // Years 1887 to 2024, most of them recent; 0.2% unknown (zero).
  std::int64_t year = 2024 - static_cast<std::int64_t>(d.below(40) + d.below(40) * d.below(3) + d.below(20));
  if (year < 1887) year = 1887;
  if (!d.chance(20)) c.set_units(data::kCarYear, year);

  if (!d.chance(30)) c.set_text(data::kCarBrand, styled(d, pick(d, kBrands)));  // 0.3% blank

  // Values 1.00 to 999.99, most cards cheap; 0.5% without a value (zero).
  std::int64_t value = 100 + static_cast<std::int64_t>(d.below(900));
  // The base is 100 to 999 hundredths; three cards in ten multiply it by 1 to 20, so 250 times 8
  // gives 2000, or 20.00.
  if (d.chance(3000)) value *= 1 + static_cast<std::int64_t>(d.below(20));
  // Replaces the value outright for 3% of the cards, with 100.00 to 999.99.
  if (d.chance(300)) value = 10000 + static_cast<std::int64_t>(d.below(90000));
  if (value > 99999) value = 99999;
  if (!d.chance(50)) c.set_units(data::kCarValue, value);
  return c;
}

// Must give the same column values as the card file's own writes, since OPEN and the browses then
// use these indexes. Excluded keys become null, numbers integers, and text a blob, which SQLite
// compares byte by byte without a collation.
void bind_key_value(sqlite3_stmt* stmt, int index, const data::Key& key, const CardRecord& record) {
  if (data::key_excludes(key, record)) {
    sqlite3_bind_null(stmt, index);
    return;
  }
  const data::KeyValue v = data::key_value(key, record);
  if (v.numeric)
    sqlite3_bind_int64(stmt, index, v.number);
  else
    sqlite3_bind_blob(stmt, index, v.text.data(), static_cast<int>(v.text.size()), SQLITE_TRANSIENT);
}

const Collection& collection(std::int64_t cards) {
  // Holds each collection through a pointer for the life of the process, so the references handed
  // out stay valid as other sizes are added.
  static std::map<std::int64_t, std::unique_ptr<Collection>> made;
  auto& slot = made[cards];
  if (slot) return *slot;
  auto c = std::make_unique<Collection>();
  c->cards = cards;
  c->path = bench_dir() + "/cards-" + label(cards) + ".dat";
  c->run_first = 5;
  // The run is every tenth record from 5. For 10,000 cards the last is 9995, which makes 1000
  // cards, and the middle one is 5 + 500 * 10 = 5005.
  c->run_last = (cards - 5) / 10 * 10 + 5;
  c->run_cards = (c->run_last - c->run_first) / 10 + 1;
  c->run_middle = c->run_first + (c->run_cards / 2) * 10;
  if (!reusable(c->path, cards)) {
    std::fprintf(stderr, "collection: generating %lld cards in %s ...\n", static_cast<long long>(cards),
                 c->path.c_str());
    const auto t0 = std::chrono::steady_clock::now();
    generate(c->path, cards);
    // Set only when this process made the file, not when a kept one is reused.
    c->seconds_to_make = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::fprintf(stderr, "collection: %lld cards made in %.1f s (%.0f MB)\n", static_cast<long long>(cards),
                 c->seconds_to_make, static_cast<double>(fs::file_size(c->path)) / 1e6);
    if (!reusable(c->path, cards)) die("the generated file " + c->path + " does not open as a card file");
  }
  slot = std::move(c);
  return *slot;
}

std::string fresh_copy(const Collection& c, const std::string& purpose) {
  const std::string path = bench_dir() + "/" + purpose + "-" + label(c.cards) + ".dat";
  // A journal left by an earlier run belongs to the old content, and SQLite could roll it back
  // into the new copy.
  fs::remove(path + "-journal");
  fs::copy_file(c.path, path, fs::copy_options::overwrite_existing);
  return path;
}

// Changes the working directory of the whole process. The link shares its data with the kept file,
// so a write through it would alter the collection for later runs.
void use_collection(const Collection& c, const std::string& purpose) {
  const fs::path dir = fs::path(bench_dir()) / (purpose + "-" + std::to_string(c.cards));
  fs::create_directories(dir);
  const fs::path link = dir / "CARD.DAT";
  std::error_code ec;
  // False when the link is absent, and also when the collection was made again: the rename put a
  // new file at the path while the link still holds the old one.
  if (!fs::equivalent(link, c.path, ec)) {
    fs::remove(link, ec);
    fs::create_hard_link(c.path, link);
  }
  // Closed before the move, so that the shared card file does not stay open on the previous
  // collection.
  data::card_file.close();
  if (::chdir(dir.c_str()) != 0) std::perror("chdir");
}

// Copies once per process for each purpose and size; later calls return the same file with
// whatever was written to it since. fresh_copy() uses the same path, so calling it with the same
// purpose resets this copy.
std::string working_copy(const Collection& c, const std::string& purpose) {
  static std::map<std::string, std::string> copies;
  const std::string path = bench_dir() + "/" + purpose + "-" + label(c.cards) + ".dat";
  if (copies.count(path)) return path;
  fresh_copy(c, purpose);
  copies[path] = path;
  return path;
}

// Reads the second field of Linux's statm, which counts pages: 2500 pages of 4096 bytes give
// 10000. The result is 0 when the file cannot be read.
long resident_kb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace gs::bench
