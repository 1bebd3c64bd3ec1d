// An import whose batch the disk fails: every I/O call of the import is
// failed in turn, once and for good.  Before the commit point nothing is
// added, the batch is rolled back before the program says so, and what it
// says is true: the collection as it was with nothing left to put back, or,
// where the disk kept the rollback from finishing, that the change awaits
// recovery in the journal and what to do.  After the commit point the cards
// are in the file, and the import says that they were written but may not
// be kept, with how many cards the file holds now, so that nobody repeats
// it blindly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "data/card_file.h"
#include "storage/error_codes.h"
#include "storage/sqlite_driver.h"
#include "support/card_files.h"
#include "support/faulty_vfs.h"
#include "support/program_end.h"
#include "support/temp_dir.h"
#include "transfer/transfer.h"

namespace gs::transfer {
namespace {

using namespace gs::data;
using gs::testing::TempDir;

// Whether the journal beside the card file at `path` holds a change for the
// next opening to put back: there, not empty, its first byte not zero.
bool journal_holds_change(const std::string& path) {
  const std::string journal = gs::testing::read_file(path + "-journal");
  return !journal.empty() && journal[0] != 0;
}

struct ImportRun {
  int stop = -1;  // the exit code of a stop, -1 none
  int code = -1;  // the import's exit code
  std::string err;
  bool injected = false;
  long calls = 0;
  bool reported = false;           // a stop showed its report
  bool pending_at_report = false;  // the journal held a change when it did
  bool pending_after = false;      // the journal holds a change after the import
};

// The card file of the import being run, for the report's look at its journal.
std::string g_card_path;
bool g_reported = false, g_pending_at_report = false;

// Imports `csv` into the card file at `path` with the n-th I/O call from the
// start of the import failing (0: none), and with `for_good` every one after
// it too.
ImportRun import_with_fault(const std::string& path, const std::string& csv_path, long n, bool for_good = false) {
  ImportRun run;
  char* err = nullptr;
  std::size_t err_size = 0;
  std::FILE* err_stream = open_memstream(&err, &err_size);
  std::FILE* out_stream = std::tmpfile();
  std::FILE* in = std::fopen(csv_path.c_str(), "rb");
  g_card_path = path;
  g_reported = g_pending_at_report = false;
  base::set_halt_presenter([](const base::FatalReport&) {
    g_reported = true;
    g_pending_at_report = journal_holds_change(g_card_path);
  });
  run.stop = gs::testing::program_end_code([&] {
    CardRecord buffer;
    CardFile file(buffer, path, std::make_unique<SqliteDriver>(gs::testing::faulty_vfs_name()));
    file.open();
    ASSERT_EQ(file.error_code(), 0);
    if (for_good)
      gs::testing::fail_calls_from(n);
    else
      gs::testing::fail_call(n);
    run.code = import_cards(file, buffer, in, "cards.csv", out_stream, err_stream);
    run.calls = gs::testing::io_calls();
  });
  run.injected = gs::testing::fault_injected();
  gs::testing::fail_call(0);
  base::set_halt_presenter(nullptr);
  run.reported = g_reported;
  run.pending_at_report = g_pending_at_report;
  run.pending_after = journal_holds_change(path);
  std::fclose(in);
  std::fclose(out_stream);
  std::fclose(err_stream);
  run.err.assign(err, err_size);
  std::free(err);
  return run;
}

int cards_in(const std::string& path) {
  CardRecord buffer;
  CardFile file(buffer, path);
  file.open();
  int n = 0;
  for (file.get_after(0); file.error_code() == 0; file.get_after(file.current_record())) ++n;
  return n;
}

// A card file of three cards and the CSV of two more, each run of the
// import on a fresh copy of the file.
class ImportCommit : public ::testing::Test {
 protected:
  void SetUp() override {
    gs::testing::make_card_file(fixture, 3);
    bytes = gs::testing::read_file(fixture);
    gs::testing::write_file(csv,
                            "SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE\n"
                            "Golf,One,,,1990,,1.00\nGolf,Two,,,1991,,2.00\n");
    base::set_error_log_path(dir.file("CARD.ERR"));
    fresh_copy();
    const ImportRun clean = import_with_fault(path, csv, 0);
    ASSERT_EQ(clean.code, 0) << clean.err;
    ASSERT_EQ(cards_in(path), 5);
    calls = clean.calls;
  }

  void fresh_copy() {
    std::remove((path + "-journal").c_str());
    gs::testing::write_file(path, bytes);
  }

  TempDir dir;
  const std::string fixture = dir.file("FIXTURE.DAT"), path = dir.file("CARD.DAT"), csv = dir.file("cards.csv");
  std::string bytes;
  long calls = 0;
};

constexpr const char* kWrittenTold =
    "grandstand: CARD: WRITTEN, MAY NOT BE DURABLE: the file holds 5 cards now; check it before repeating the change\n";
constexpr const char* kAsItWasTold = "grandstand: cards.csv: no card added; the collection is as it was\n";
constexpr const char* kPendingTold =
    ": the change awaits recovery in its journal; keep a copy of both files, then start grandstand or run grandstand "
    "rebuild to finish it, and check again\n";

// A commit that failed after which the card file would not open again.
constexpr const char* kCouldNotTell =
    "grandstand: cards.csv: whether its cards were added could not be told; run grandstand check\n";

bool says(const ImportRun& r, const char* text) { return r.err.find(text) != std::string::npos; }

TEST_F(ImportCommit, AFailureAfterTheCommitTellsHowManyCardsTheFileHolds) {
  int written_told = 0;
  for (long n = 1; n <= calls; ++n) {
    fresh_copy();
    const ImportRun r = import_with_fault(path, csv, n);
    ASSERT_TRUE(r.injected) << n;
    // The disk failed once: the rollback that follows it always finishes.
    EXPECT_FALSE(r.pending_at_report) << n << ": the stop reported before the batch was rolled back";
    EXPECT_FALSE(r.pending_after) << n << ": " << r.err;
    EXPECT_FALSE(says(r, kPendingTold)) << n << ": " << r.err;
    const int cards = cards_in(path);
    const bool told = says(r, kWrittenTold);
    if (cards == 5 && r.stop == -1 && r.code == 0) {
      EXPECT_EQ(n, calls) << "only the look at the file after a finished commit may fail unnoticed";
      continue;
    }
    if (cards == 5) {
      // In the file: said so, without a stop, exit code 1.
      EXPECT_TRUE(told) << n << ": " << r.err;
      EXPECT_EQ(r.stop, -1) << n;
      EXPECT_EQ(r.code, 1) << n;
      ++written_told;
    } else {
      EXPECT_EQ(cards, 3) << n;
      EXPECT_FALSE(told) << n;
      EXPECT_TRUE(r.stop == base::kFatalExitCode || r.code != 0) << n;
      // A stop says after its report that nothing was added.
      if (r.stop == base::kFatalExitCode) {
        EXPECT_TRUE(says(r, kAsItWasTold)) << n << ": " << r.err;
      }
    }
  }
  EXPECT_GE(written_told, 1);
}

TEST_F(ImportCommit, ADiskThatFailsForGoodLeavesNoChangePendingUntold) {
  int pending_told = 0;
  for (long n = 1; n <= calls; ++n) {
    fresh_copy();
    const ImportRun r = import_with_fault(path, csv, n, /*for_good=*/true);
    ASSERT_TRUE(r.injected) << n;
    // What the import says of the journal is what the journal holds.
    EXPECT_EQ(says(r, kPendingTold), r.pending_after) << n << ": " << r.err;
    pending_told += r.pending_after ? 1 : 0;
    // With the disk mended the next opening puts the journal back.
    const int cards = cards_in(path);
    EXPECT_FALSE(journal_holds_change(path)) << n;
    // Every outcome is told, and what is told is true.
    const bool as_it_was = says(r, kAsItWasTold), untold = says(r, kCouldNotTell);
    const bool written = says(r, kWrittenTold) || (r.code == 0 && r.stop == -1);
    EXPECT_EQ(as_it_was + untold + written + r.pending_after, 1) << n << ": " << r.err;
    EXPECT_TRUE(!(as_it_was || r.pending_after) || cards == 3) << n << ": " << cards << " cards; " << r.err;
    EXPECT_TRUE(!written || cards == 5) << n << ": " << cards << " cards; " << r.err;
  }
  EXPECT_GE(pending_told, 1) << "some failure must leave the change in the journal";
}

}  // namespace
}  // namespace gs::transfer
