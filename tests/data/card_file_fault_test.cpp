// Every fault point: each I/O call that an operation makes (the card file's
// and the journal's) is failed in turn, and the operation must end in the
// orderly stop, or in a code it reports, with the file exactly as it was
// before and whole.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/card_file.h"
#include "storage/error_codes.h"
#include "storage/sqlite_driver.h"
#include "support/card_files.h"
#include "support/faulty_vfs.h"
#include "support/program_end.h"
#include "support/temp_dir.h"

namespace gs::data {
namespace {

using gs::testing::TempDir;

// Everything the file holds, as text: its schema, every record and the
// freed list; "" with a test failure when the engine's integrity check
// finds the file damaged.  A journal left by the failed operation is put
// back first, as the next start would.
std::string contents(const std::string& path) {
  if (!gs::testing::file_exists(path)) return "(no file)";
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    ADD_FAILURE() << "cannot open " << path;
    return "";
  }
  std::string text;
  auto collect = [](void* out, int n, char** values, char**) {
    auto& s = *static_cast<std::string*>(out);
    for (int i = 0; i < n; ++i) s += std::string(values[i] ? values[i] : "NULL") + "|";
    s += "\n";
    return 0;
  };
  std::string check;
  sqlite3_exec(db, "PRAGMA integrity_check", collect, &check, nullptr);
  sqlite3_exec(db,
               "SELECT type, name, sql FROM sqlite_schema ORDER BY name; "
               "SELECT recno, hex(rec), k1, k2, k3, k4, k5, k6, k7 FROM card ORDER BY recno; "
               "SELECT seq, recno FROM freed ORDER BY seq; SELECT * FROM layout",
               collect, &text, nullptr);
  sqlite3_close(db);
  if (check == "ok|\n" && text.empty()) return "(empty file)";
  EXPECT_EQ(check, "ok|\n") << path;
  return check == "ok|\n" ? text : "";
}

struct Operation {
  const char* name;
  int fixture_cards;        // -1: no file at all
  const char* fixture_sql;  // run on the fixture after it is made
  // Steps before the operation, with no fault (the card file is open after
  // them unless the operation opens it itself).
  std::function<void(CardFile&, CardRecord&)> before;
  std::function<void(CardFile&, CardRecord&)> run;
  bool reports_a_code;  // OPEN and CREATE report; the others stop
};

// Runs `op` on a fresh copy of `fixture` with the n-th I/O call failing
// (n = 0: none).  Gives the exit code of the stop that ended it (-1: none),
// and the error code of the operation.
struct Outcome {
  int stop = -1;
  int code = 0;
  long calls = 0;
  bool injected = false;
};

Outcome run_with_fault(const Operation& op, const std::string& path, long n) {
  Outcome out;
  out.stop = gs::testing::program_end_code([&] {
    CardRecord buffer;
    CardFile file(buffer, path, std::make_unique<SqliteDriver>(gs::testing::faulty_vfs_name()));
    op.before(file, buffer);
    gs::testing::fail_call(n);
    op.run(file, buffer);
    out.code = file.error_code();
    out.calls = gs::testing::io_calls();
    out.injected = gs::testing::fault_injected();
    gs::testing::fail_call(0);
  });
  if (out.stop >= 0) out.injected = gs::testing::fault_injected();
  gs::testing::fail_call(0);
  return out;
}

TEST(CardFileFaults, EveryFailingCallLeavesTheFileAsItWas) {
  const auto open = [](CardFile& f, CardRecord&) {
    f.open();
    ASSERT_EQ(f.error_code(), 0);
  };
  const auto nothing = [](CardFile&, CardRecord&) {};
  const std::vector<Operation> operations = {
      {"ADD", 6, "", open,
       [](CardFile& f, CardRecord& b) {
         b.set_text(kCarName, "Added");
         f.add();
       },
       false},
      {"ADD reusing a number", 6, "",
       [](CardFile& f, CardRecord&) {
         f.get(3);
         f.remove();
       },
       [](CardFile& f, CardRecord& b) {
         b.set_text(kCarName, "Added");
         f.add();
       },
       false},
      {"PUT", 6, "",
       [](CardFile& f, CardRecord& b) {
         f.get(2);
         b.set_text(kCarName, "Changed");
       },
       [](CardFile& f, CardRecord&) { f.put(); }, false},
      {"DELETE", 6, "", [](CardFile& f, CardRecord&) { f.get(2); }, [](CardFile& f, CardRecord&) { f.remove(); },
       false},
      {"BUILD", 6, "DROP INDEX card_by_team", nothing, [](CardFile& f, CardRecord&) { f.build_keys(); }, false},
      {"OPEN", 6, "", nothing, [](CardFile& f, CardRecord&) { f.open(); }, true},
      {"CREATE", -1, "", nothing, [](CardFile& f, CardRecord&) { f.create(); }, true},
  };
  long tried = 0, injected = 0, completed_then_stopped = 0, completed_unnoticed = 0;
  for (const Operation& op : operations) {
    TempDir dir;
    const std::string fixture = dir.file("FIXTURE.DAT");
    if (op.fixture_cards >= 0) {
      gs::testing::make_card_file(fixture, op.fixture_cards);
      if (*op.fixture_sql) gs::testing::poke(fixture, op.fixture_sql);
    }
    const std::string bytes = op.fixture_cards >= 0 ? gs::testing::read_file(fixture) : "";
    const std::string path = dir.file("CARD.DAT");
    base::set_error_log_path(dir.file("CARD.ERR"));
    auto fresh_copy = [&] {
      std::remove(dir.file("CARD.ERR").c_str());
      std::remove(path.c_str());
      std::remove((path + "-journal").c_str());
      if (op.fixture_cards >= 0) gs::testing::write_file(path, bytes);
    };
    // The steps before the operation, alone, give the state to return to.
    fresh_copy();
    const Operation nothing_else{op.name, 0, "", op.before, [](CardFile&, CardRecord&) {}, false};
    ASSERT_EQ(run_with_fault(nothing_else, path, 0).stop, -1) << op.name;
    const std::string before = contents(path);
    fresh_copy();
    const Outcome clean = run_with_fault(op, path, 0);
    ASSERT_EQ(clean.stop, -1) << op.name;
    ASSERT_EQ(clean.code, 0) << op.name;
    ASSERT_GT(clean.calls, 0) << op.name;
    const std::string after = contents(path);
    if (std::string(op.name) != "OPEN") {
      ASSERT_NE(after, before) << op.name;
    }
    for (long n = 1; n <= clean.calls; ++n) {
      fresh_copy();
      const Outcome o = run_with_fault(op, path, n);
      ++tried;
      ASSERT_TRUE(o.injected) << op.name << " call " << n;
      ++injected;
      // A call after the commit point (the sync that makes the finished
      // commit durable): failing there, the write is in the file all the
      // same, and the stop says so (a failing disk still stops the program:
      // the write may not survive a power loss).  Before it, the file is as
      // it was, and the stop does not claim a write.  Only the very last
      // call, the look at the file's change counter that the finished
      // commit leaves, may fail without a stop: the write is made and
      // durable, and the next write looks again.
      const std::string now = contents(path);
      const std::string log = gs::testing::file_exists(dir.file("CARD.ERR"))
                                  ? gs::testing::read_file(dir.file("CARD.ERR"))
                                  : "";
      const bool told_written = log.find(": 31 WRITTEN, MAY NOT BE DURABLE") != std::string::npos;
      const bool written = after != before && now == after;
      if (written && o.stop == -1 && o.code == 0) {
        EXPECT_EQ(n, clean.calls) << op.name << " call " << n << " failed unnoticed";
        ++completed_unnoticed;
      } else if (op.reports_a_code) {
        EXPECT_TRUE(o.stop == base::kFatalExitCode || o.code != 0) << op.name << " call " << n;
      } else {
        EXPECT_EQ(o.stop, base::kFatalExitCode) << op.name << " call " << n;
      }
      if (written && o.stop != -1) {
        ++completed_then_stopped;
        EXPECT_TRUE(told_written) << op.name << " call " << n << ": " << log;
      } else if (!written) {
        EXPECT_EQ(now, before) << op.name << " call " << n << ", stop " << o.stop << ", code " << o.code;
        EXPECT_FALSE(told_written) << op.name << " call " << n << ": " << log;
      }
      if (HasFailure()) return;
    }
    // One call more than the operation makes: none fails, it completes.
    fresh_copy();
    const Outcome beyond = run_with_fault(op, path, clean.calls + 1);
    EXPECT_FALSE(beyond.injected) << op.name;
    EXPECT_EQ(contents(path), after) << op.name;
  }
  // ADD, the ADD that reuses a number, PUT, DELETE and BUILD each have one.
  EXPECT_GE(completed_then_stopped, 5);
  RecordProperty("operations_run_with_a_fault", static_cast<int>(tried));
  RecordProperty("faults_injected", static_cast<int>(injected));
  std::printf("fault sweep: %ld runs, %ld faults injected, %ld after the commit, %ld after it was durable\n", tried,
              injected, completed_then_stopped, completed_unnoticed);
}

}  // namespace
}  // namespace gs::data
