// An export to a file lasts: its new file is synced before it takes the old
// file's name, and its directory after; a sync or a rename that fails is an
// export that failed, the old file as it was and nothing left beside it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/card_file.h"
#include "storage/error_codes.h"
#include "support/card_files.h"
#include "support/recorded_file_system.h"
#include "support/temp_dir.h"
#include "transfer/export.h"

namespace gs::transfer {
namespace {

using gs::testing::call_text;
using gs::testing::RecordedFileSystem;

// The names in `dir`, sorted.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class ExportFile : public ::testing::Test {
 protected:
  void SetUp() override {
    gs::testing::make_card_file(card_path_, 30);
    std::filesystem::create_directory(sort_dir_);
    gs::testing::write_file(out_, "the old export\r\n");
  }

  // Exports the cards to out.csv, in record-number order (`by` nullptr) or a
  // key's, through `files`; the exit code, and what was said in `said`.
  int export_through(RecordedFileSystem& files, const data::Key* by, std::string& said) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* err = open_memstream(&text, &size);
    int code = -1;
    {
      data::CardRecord buffer;
      data::CardFile file(buffer, card_path_);
      file.open();
      EXPECT_EQ(file.error_code(), data::kNoError);
      code = export_to(file, buffer, out_, by, stdout, err, {8, sort_dir_});
      EXPECT_FALSE(files.calls().empty());
    }
    std::fclose(err);
    said.assign(text, size);
    std::free(text);
    return code;
  }

  gs::testing::TempDir dir_;
  const std::string directory_ = std::filesystem::canonical(dir_.path()).string();
  const std::string card_path_ = dir_.file("CARD.DAT");
  const std::string out_ = directory_ + "/out.csv";
  const std::string sort_dir_ = directory_ + "/sort";
};

// The new file beside out.csv is synced, then renamed over it, then the
// directory that holds the name is synced; nothing else is synced or named
// but the sort's file (in a key's order), whose name goes at once.
TEST_F(ExportFile, TheNewFileIsSyncedThenTakesTheNameThenItsDirectoryIsSynced) {
  for (const data::Key* by : {static_cast<const data::Key*>(nullptr), &data::kCarByTeam}) {
    SCOPED_TRACE(by ? by->name : "record-number order");
    RecordedFileSystem files;
    std::string said;
    ASSERT_EQ(export_through(files, by, said), 0) << said;
    EXPECT_EQ(said, "");
    std::vector<RecordedFileSystem::Call> calls = files.calls();
    std::string all;
    for (const auto& call : calls) all += call_text(call) + "\n";
    if (by) {
      ASSERT_FALSE(calls.empty());
      EXPECT_TRUE(call_text(calls[0]).starts_with("unlink " + sort_dir_ + "/grandstand-sort-")) << all;
      calls.erase(calls.begin());
      EXPECT_EQ(names_in(sort_dir_), std::vector<std::string>{});
    }
    ASSERT_EQ(calls.size(), 3u) << all;
    const std::string made = calls[0].path;
    EXPECT_TRUE(made.starts_with(out_ + ".") && made.size() == out_.size() + 13) << all;
    EXPECT_EQ(call_text(calls[0]), "sync " + made) << all;
    EXPECT_EQ(call_text(calls[1]), "rename " + made + " -> " + out_) << all;
    EXPECT_EQ(call_text(calls[2]), "sync directory " + directory_) << all;
    EXPECT_TRUE(gs::testing::read_file(out_).starts_with("SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE\r\n"));
  }
}

// Each of those calls failing in turn: the sync of the new file or its
// rename fails the export and leaves the old file as it was, with nothing
// beside it; the directory's sync failing leaves the export in its place.
TEST_F(ExportFile, ASyncOrRenameThatFailsIsAnExportThatFailed) {
  struct Case {
    const char* what;
    int failing;  // the call that fails, numbered as the test above finds them
    int error;
    int code;
  };
  const Case cases[] = {
      {"the new file's sync", 0, EIO, 1},
      {"the new file's sync, the disk full", 0, ENOSPC, 1},
      {"the rename", 1, EIO, 1},
      {"the directory's sync", 2, EIO, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gs::testing::write_file(out_, "the old export\r\n");
    RecordedFileSystem files;
    files.fail_call(c.failing, c.error);
    std::string said;
    EXPECT_EQ(export_through(files, nullptr, said), c.code);
    EXPECT_EQ(names_in(directory_), (std::vector<std::string>{"CARD.DAT", "out.csv", "sort"}));
    if (c.code == 0) {
      EXPECT_EQ(said, "");
      EXPECT_TRUE(gs::testing::read_file(out_).starts_with("SPORT,"));
    } else {
      EXPECT_EQ(said, "grandstand: " + out_ + ": the cards could not all be written\n");
      EXPECT_EQ(gs::testing::read_file(out_), "the old export\r\n");
    }
  }
}

}  // namespace
}  // namespace gs::transfer
