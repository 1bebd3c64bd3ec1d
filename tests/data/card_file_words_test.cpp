// The words of the orderly stop: every operation whose engine fails ends the
// program naming itself, "ERROR IN <operation>" ("ERROR FROM GET" for the
// reads by record number), byte for byte, in the report and in the log.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/program_end.h"
#include "data/card_file.h"
#include "storage/error_codes.h"
#include "support/program_end.h"
#include "support/temp_dir.h"

namespace gs::data {
namespace {

using gs::testing::TempDir;

// A storage engine of one record (number 1) that fails every verb with
// `fault` once told to, except opening and making the file; opening fails
// too when told so.
class FailingEngine final : public StorageDriver {
 public:
  bool failing = false;
  bool open_fails = false;
  base::Outcome fault = base::Outcome::failure(kEngineFailure, "the engine fails");
  CardRecord record;

  base::Outcome open(const std::string&, OpenMode) override {
    if (open_fails) return fault;
    open_ = true;
    return {};
  }
  base::Outcome create(const std::string&) override {
    open_ = true;
    return {};
  }
  base::Outcome build() override { return result(); }
  void close() override { open_ = false; }
  bool is_open() const override { return open_; }
  bool read_only() const override { return false; }
  base::Outcome has_records(bool& any) override {
    any = true;
    return result();
  }
  base::Outcome read(std::int64_t recno, Row& row, bool& found) override {
    found = recno == 1;
    row = {1, record};
    return result();
  }
  base::Outcome insert(const CardRecord&, std::int64_t& recno) override {
    recno = 2;
    return result();
  }
  base::Outcome update(std::int64_t, const CardRecord&, bool& found) override {
    found = true;
    return result();
  }
  base::Outcome remove(std::int64_t, bool& found) override {
    found = true;
    return result();
  }
  // A walk meets the one record.
  base::Outcome cursor_start(const Key& key, Direction, From, const Entry&) override {
    key_ = &key;
    left_ = 1;
    return result();
  }
  base::Outcome cursor_step(bool& has, Row& row, Entry& entry) override {
    has = false;
    if (failing) return result();
    has = left_-- > 0;
    if (has) {
      row = {1, record};
      entry = {key_value(*key_, record), 1};
    }
    return {};
  }
  void cursor_end() override { left_ = 0; }
  base::Outcome entry_exists(const Key&, Direction, From, const Entry&, bool& exists) override {
    exists = false;
    return result();
  }
  base::Outcome read_after(std::int64_t after, Row& row, bool& found) override {
    found = after < 1;
    row = {1, record};
    return result();
  }
  base::Outcome begin_batch() override {
    batch_ = !failing;
    return result();
  }
  base::Outcome commit_batch() override {
    batch_ = false;
    return result();
  }
  base::Outcome rollback_batch() override {
    batch_ = false;
    return {};
  }
  bool in_batch() const override { return batch_; }

 private:
  base::Outcome result() const { return failing ? fault : base::Outcome{}; }

  bool open_ = false;
  bool batch_ = false;
  const Key* key_ = &kCarByName;
  int left_ = 0;
};

std::string g_shown;  // the words of the report the stop showed

TEST(CardFileWords, EveryOperationNamesItselfWhenItsEngineFails) {
  struct Case {
    const char* words;
    void (*before)(CardFile&);  // with the engine working
    void (*failing)(CardFile&);
    bool open_fails;
  };
  const Case cases[] = {
      {"ERROR IN OPEN", [](CardFile&) {}, [](CardFile& f) { f.open(); }, false},
      {"ERROR IN CREATE", [](CardFile&) {}, [](CardFile& f) { f.create(); }, false},
      {"ERROR IN BUILD", [](CardFile& f) { f.open(); }, [](CardFile& f) { f.build_keys(); }, false},
      {"ERROR IN SET", [](CardFile& f) { f.open(); }, [](CardFile& f) { f.start_walk(kCarByName, kCarByName, 0); },
       false},
      {"ERROR IN SET", [](CardFile&) {}, [](CardFile& f) { f.start_walk(kCarByName); }, true},
      {"ERROR IN NEXT", [](CardFile& f) { f.open(), f.start_walk(kCarByName); }, [](CardFile& f) { f.next(); }, false},
      {"ERROR IN PREVIOUS", [](CardFile& f) { f.open(), f.start_walk(kCarByName); }, [](CardFile& f) { f.previous(); },
       false},
      {"ERROR IN SKIP", [](CardFile& f) { f.open(), f.start_walk(kCarByName); }, [](CardFile& f) { f.skip(2); }, false},
      {"ERROR FROM GET", [](CardFile& f) { f.open(); }, [](CardFile& f) { f.get(1); }, false},
      {"ERROR FROM GET", [](CardFile& f) { f.open(); }, [](CardFile& f) { f.get_after(0); }, false},
      {"ERROR IN ADD", [](CardFile& f) { f.open(); }, [](CardFile& f) { f.add(); }, false},
      {"ERROR IN ADD", [](CardFile&) {}, [](CardFile& f) { f.add(); }, true},
      {"ERROR IN PUT", [](CardFile& f) { f.open(), f.get(1); }, [](CardFile& f) { f.put(); }, false},
      {"ERROR IN DELETE", [](CardFile& f) { f.open(), f.get(1); }, [](CardFile& f) { f.remove(); }, false},
      // After a NEXT from a seek, the indicator behind the row is worked out
      // when first asked for; after a PREVIOUS, the one ahead of it.
      {"ERROR IN BOF", [](CardFile& f) { f.open(), f.start_walk(kCarByName, kCarByName, 0), f.next(); },
       [](CardFile& f) { f.at_start(); }, false},
      {"ERROR IN EOF", [](CardFile& f) { f.open(), f.start_walk(kCarByName, kCarByName, 0), f.previous(); },
       [](CardFile& f) { f.at_end(); }, false},
      {"ERROR IN CACHE", [](CardFile&) {}, [](CardFile& f) { f.cache(kCarByName, 1.0); }, true},
      {"ERROR IN BEGIN BATCH", [](CardFile& f) { f.open(); }, [](CardFile& f) { f.begin_batch(); }, false},
      {"ERROR IN COMMIT BATCH", [](CardFile& f) { f.open(), f.begin_batch(); }, [](CardFile& f) { f.commit_batch(); },
       false},
      {"ERROR IN ROLLBACK BATCH", [](CardFile& f) { f.open(), f.begin_batch(); },
       [](CardFile& f) { f.rollback_batch(); }, false},
  };
  TempDir dir;
  base::set_error_log_path(dir.file("CARD.ERR"));
  base::set_halt_presenter([](const base::FatalReport& report) { g_shown = report.words; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    CardRecord buffer;
    buffer.set_text(kCarName, "Ruth");
    auto engine = std::make_unique<FailingEngine>();
    engine->record = buffer;
    FailingEngine& e = *engine;
    CardFile file(buffer, dir.file("CARD.DAT"), std::move(engine));
    ASSERT_EQ(gs::testing::program_end_code([&] { c.before(file); }), -1);
    e.failing = true;
    e.open_fails = c.open_fails;
    g_shown.clear();
    gs::testing::write_file(dir.file("CARD.ERR"), "");
    EXPECT_EQ(gs::testing::program_end_code([&] { c.failing(file); }), 255);
    EXPECT_EQ(g_shown, c.words);
    const std::string log = gs::testing::read_file(dir.file("CARD.ERR"));
    EXPECT_NE(log.find(std::string(c.words) + ": 99 "), std::string::npos) << log;
  }
  base::set_halt_presenter(nullptr);
}

base::FatalReport g_report;  // the report the stop showed

// A fault the engine met reaches the user as it was captured there: its
// code as the program's error code, or, for a fatal one, its code, the
// code's text and the engine's own words in the Program Halt's report and
// in the error log, none of them changed on the way.
TEST(CardFileWords, AnEngineFaultReachesTheUserWithTheCodeAndWordsItWasMetWith) {
  struct Case {
    const char* what;
    int code;
    const char* text;
    void (*failing)(CardFile&);
    const char* words;  // of the orderly stop; nullptr: the code is handed to the procedure
  };
  const Case cases[] = {
      {"a full disk in ADD", kDiskFull, "CARD.DAT-journal: 4096 bytes find no room", [](CardFile& f) { f.add(); },
       "ERROR IN ADD"},
      {"a read fault in GET", kReadFault, "record 1: the disk failed the read", [](CardFile& f) { f.get(1); },
       "ERROR FROM GET"},
      {"damage met by a walk", kInvalidDataFile, "the index of BY_NAME holds 3 entries, the file counts 4",
       [](CardFile& f) { f.start_walk(kCarByName), f.next(); }, "ERROR IN NEXT"},
      {"another program's write", kFileChangedElsewhere, "change counter 7, now 8", [](CardFile& f) { f.put(); },
       "ERROR IN PUT"},
      {"no record number left", kRecordNumbersExhausted, "every record number is in use", [](CardFile& f) { f.add(); },
       nullptr},
  };
  TempDir dir;
  base::set_error_log_path(dir.file("CARD.ERR"));
  base::set_halt_presenter([](const base::FatalReport& report) { g_report = report; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CardRecord buffer;
    auto engine = std::make_unique<FailingEngine>();
    FailingEngine& e = *engine;
    CardFile file(buffer, dir.file("CARD.DAT"), std::move(engine));
    ASSERT_EQ(gs::testing::program_end_code([&] { file.open(), file.get(1); }), -1);
    e.failing = true;
    e.fault = base::Outcome::failure(c.code, c.text);
    g_report = {};
    gs::testing::write_file(dir.file("CARD.ERR"), "");
    const int end = gs::testing::program_end_code([&] { c.failing(file); });
    const std::string log = gs::testing::read_file(dir.file("CARD.ERR"));
    if (!c.words) {
      EXPECT_EQ(end, -1);
      EXPECT_EQ(file.error_code(), c.code);
      EXPECT_EQ(file.error_message(), error_text(c.code));
      EXPECT_EQ(log, "");
      continue;
    }
    EXPECT_EQ(end, 255);
    EXPECT_EQ(g_report.words, c.words);
    EXPECT_EQ(g_report.code, c.code);
    EXPECT_EQ(g_report.text, error_text(c.code));
    EXPECT_EQ(g_report.detail, c.text);
    const std::string line = std::string(c.words) + ": " + std::to_string(c.code) + " " + error_text(c.code) + " (" +
                             c.text + ")\n";
    EXPECT_TRUE(log.ends_with(line)) << log;
  }
  base::set_halt_presenter(nullptr);
}

}  // namespace
}  // namespace gs::data
