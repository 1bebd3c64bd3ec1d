// The daily backup of the collection of 1,000,000 cards, side by side with
// its bare side in the same run: what `sqlite3 CARD.DAT ".backup x"` does,
// done by the engine's C API alone (the online backup of the whole file in
// one step, into a new file beside the backup folder's), followed by the
// same check of the copy as the backup makes (SqliteDriver::verify).
//
// "backup/1M/side_by_side": each round makes the backup as the program does
// (make_backup: the copy under a temporary name, synced, checked, named, the
// rotation of its folder) and then the bare side, or the bare side first in
// every other round, so that neither always runs on a warmer page cache;
// each copy is removed, untimed, before the next.  Counters over the rounds:
// backup_ms_min/_med/_max, bare_ms_min/_med/_max, ratio_min/_med/_max
// (backup / bare, each round's pair).  The iteration time is the backup's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backups.h"
#include "collection_generator.h"
#include "side_process.h"
#include "storage/error_codes.h"
#include "storage/sqlite_driver.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Seconds for the backup as the program makes it.
double program_backup(const std::string& card, const std::string& folder) {
  gs::app::BackupMade made;
  const auto t0 = Clock::now();
  const gs::base::Outcome st = gs::app::make_backup(card, "", folder, gs::app::Rotation{}, std::time(nullptr), nullptr,
                                                    made);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!st.ok()) throw std::runtime_error("the backup failed: " + st.text());
  fs::remove(made.path);
  return seconds;
}

// The copy's check, as the backup checks its copy.
void check_copy(const std::string& path) {
  gs::data::SqliteDriver copy;
  if (copy.open(path, gs::data::OpenMode::Inspect).code() != gs::data::kFileOpenedReadOnly)
    throw std::runtime_error("the bare copy does not open");
  std::vector<std::string> problems;
  if (!copy.verify(problems).ok() || !problems.empty()) throw std::runtime_error("the bare copy does not check clean");
}

// Seconds for the bare side: the online backup in one step, then the check.
double bare_backup(const std::string& card, const std::string& copy) {
  const auto t0 = Clock::now();
  sqlite3* from = nullptr;
  sqlite3* to = nullptr;
  int rc = sqlite3_open_v2(card.c_str(), &from, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_open_v2(copy.c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) {
      rc = sqlite3_errcode(to);
    } else {
      rc = sqlite3_backup_step(backup, -1);
      const int finished = sqlite3_backup_finish(backup);
      rc = rc == SQLITE_DONE ? finished : rc;
    }
  }
  sqlite3_close(to);
  sqlite3_close(from);
  if (rc != SQLITE_OK) throw std::runtime_error(std::string("the bare backup failed: ") + sqlite3_errstr(rc));
  check_copy(copy);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  fs::remove(copy);
  return seconds;
}

void BM_backup_side_by_side(benchmark::State& st) {
  const gs::bench::Collection& c = gs::bench::collection(1'000'000);
  const std::string dir = gs::bench::bench_dir() + "/backup";
  fs::create_directories(dir);
  fs::remove(dir + "/CARD.DAT");
  fs::create_hard_link(c.path, dir + "/CARD.DAT");  // only read by either side
  const std::string card = dir + "/CARD.DAT";
  const std::string folder = dir + "/backups";
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::vector<double> program, bare, ratio;
  try {
    // One of each, untimed: the collection in the page cache.
    program_backup(card, folder);
    bare_backup(card, folder + "/bare.DAT");
    bool program_first = true;
    for (auto _ : st) {
      double p = 0, b = 0;
      if (program_first) {
        p = program_backup(card, folder);
        b = bare_backup(card, folder + "/bare.DAT");
      } else {
        b = bare_backup(card, folder + "/bare.DAT");
        p = program_backup(card, folder);
      }
      program_first = !program_first;
      program.push_back(p * 1e3);
      bare.push_back(b * 1e3);
      ratio.push_back(p / b);
      st.SetIterationTime(p);
    }
  } catch (const std::exception& e) {
    st.SkipWithError(e.what());
    return;
  }
  gs::bench::put_spread(st, "backup_ms", program);
  gs::bench::put_spread(st, "bare_ms", bare);
  gs::bench::put_spread(st, "ratio", ratio);
}

}  // namespace

BENCHMARK(BM_backup_side_by_side)
    ->Name("backup/1M/side_by_side")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(6);
