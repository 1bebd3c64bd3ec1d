// An import whose batch the disk fails at its commit: every I/O call of the
// import is failed in turn.  Before the commit point nothing is added and the
// import says so by its stop; after it the cards are in the file, and the
// import says that they were written but may not be kept, with how many
// cards the file holds now, so that nobody repeats it blindly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "data/card_file.h"
#include "data/error_codes.h"
#include "data/sqlite_driver.h"
#include "support/card_files.h"
#include "support/faulty_vfs.h"
#include "support/program_end.h"
#include "support/temp_dir.h"
#include "transfer/transfer.h"

namespace gs::transfer {
namespace {

using namespace gs::data;
using gs::testing::TempDir;

struct ImportRun {
  int stop = -1;  // the exit code of a stop, -1 none
  int code = -1;  // the import's exit code
  std::string err;
  bool injected = false;
  long calls = 0;
};

// Imports `csv` into the card file at `path` with the n-th I/O call from the
// start of the import failing (0: none).
ImportRun import_with_fault(const std::string& path, const std::string& csv_path, long n) {
  ImportRun run;
  char* err = nullptr;
  std::size_t err_size = 0;
  std::FILE* err_stream = open_memstream(&err, &err_size);
  std::FILE* out_stream = std::tmpfile();
  std::FILE* in = std::fopen(csv_path.c_str(), "rb");
  run.stop = gs::testing::program_end_code([&] {
    CardRecord buffer;
    CardFile file(buffer, path, std::make_unique<SqliteDriver>(gs::testing::faulty_vfs_name()));
    file.OPEN();
    ASSERT_EQ(file.ERRORCODE(), 0);
    gs::testing::fail_call(n);
    run.code = import_cards(file, buffer, in, "cards.csv", out_stream, err_stream);
    run.calls = gs::testing::io_calls();
  });
  run.injected = gs::testing::fault_injected();
  gs::testing::fail_call(0);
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
  file.OPEN();
  int n = 0;
  for (file.GET_AFTER(0); file.ERRORCODE() == 0; file.GET_AFTER(file.POINTER())) ++n;
  return n;
}

TEST(ImportCommit, AFailureAfterTheCommitTellsHowManyCardsTheFileHolds) {
  TempDir dir;
  const std::string fixture = dir.file("FIXTURE.DAT"), path = dir.file("CARD.DAT");
  gs::testing::make_card_file(fixture, 3);
  const std::string bytes = gs::testing::read_file(fixture);
  const std::string csv = dir.file("cards.csv");
  gs::testing::write_file(csv, "SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE\n"
                               "Golf,One,,,1990,,1.00\nGolf,Two,,,1991,,2.00\n");
  base::set_error_log_path(dir.file("CARD.ERR"));
  auto fresh_copy = [&] {
    std::remove((path + "-journal").c_str());
    gs::testing::write_file(path, bytes);
  };
  fresh_copy();
  const ImportRun clean = import_with_fault(path, csv, 0);
  ASSERT_EQ(clean.code, 0) << clean.err;
  ASSERT_EQ(cards_in(path), 5);
  int written_told = 0;
  for (long n = 1; n <= clean.calls; ++n) {
    fresh_copy();
    const ImportRun r = import_with_fault(path, csv, n);
    ASSERT_TRUE(r.injected) << n;
    const int cards = cards_in(path);
    const bool told = r.err.find("grandstand: CARD: WRITTEN, MAY NOT BE DURABLE: the file holds 5 cards now; "
                                 "check it before repeating the change\n") != std::string::npos;
    if (cards == 5 && r.stop == -1 && r.code == 0) {
      EXPECT_EQ(n, clean.calls) << "only the look at the file after a finished commit may fail unnoticed";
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
      EXPECT_TRUE(r.stop == base::FATAL_EXIT_CODE || r.code != 0) << n;
    }
  }
  EXPECT_GE(written_told, 1);
}

}  // namespace
}  // namespace gs::transfer
