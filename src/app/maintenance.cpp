#include "app/maintenance.h"

#include <string>
#include <vector>

#include "app/own_files.h"
#include "base/escaped_names.h"
#include "base/outcome.h"
#include "base/program_end.h"
#include "data/card_file.h"
#include "data/card_globals.h"
#include "storage/error_codes.h"
#include "storage/sqlite_driver.h"
#include "transfer/rescue_file.h"

namespace gs::app {

namespace {

// Gives the card file named on the command line, or the program's own (CARD.DAT
// in the collection's directory); false (and the usage line on `err`) for
// anything else.
bool file_argument(int argc, char** argv, const char* usage, std::FILE* err, std::string& path) {
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fprintf(err, "usage: %s\n", usage);
    return false;
  }
  path = argc == 2 ? argv[1] : data::card_file.path();
  return true;
}

// Reports the failure as "grandstand check: CARD.DAT: INVALID DATA FILE (a
// trigger t ...)".  A locked file is told in the program's words alone: what
// the engine says about the lock it met adds nothing for the user, who is to
// end the program that holds the file.
void report_failure(std::FILE* err, const char* command, const std::string& path, const base::Outcome& failure) {
  std::fprintf(err, "grandstand %s: %s: %s", command, base::escaped_name(path).c_str(),
               data::error_text(failure.code()).c_str());
  if (!failure.text().empty() && failure.code() != data::kFileLocked)
    std::fprintf(err, " (%s)", failure.text().c_str());
  std::fputc('\n', err);
}

// Tells the cards a rebuild found missing from the card table, on `err` and in
// the error log beside the file: each one the old key indexes still hold
// entries of, with what they hold, and how many they know nothing of.
void tell_missing_cards(std::FILE* err, const std::string& path, const data::SqliteDriver::Rebuilt& rebuilt) {
  base::set_error_log_path(data::error_log_beside(path));
  const std::string name = base::escaped_name(path);
  for (const std::string& line : data::SqliteDriver::missing_cards_lines(rebuilt.missing, rebuilt.missing_count)) {
    std::fprintf(err, "grandstand rebuild: %s: %s\n", name.c_str(), line.c_str());
    base::append_error_log({"REBUILD", data::kInvalidDataFile, data::error_text(data::kInvalidDataFile), line});
  }
}

}  // namespace

int check_command(int argc, char** argv, std::FILE* out, std::FILE* err) {
  std::string path;
  if (!file_argument(argc, argv, kCheckUsage, err, path)) return 2;
  std::string shown;
  // A journal beside the file is never finished by a check, which changes
  // nothing: an interrupted change is the program's to put back.
  bool hot = false;
  base::Outcome opened = data::SqliteDriver::inspect_journal(path, hot, shown);
  const std::string name = base::escaped_name(path);
  if (opened.ok() && hot) {
    std::fprintf(err,
                 "grandstand check: %s: an interrupted change awaits recovery in its journal; nothing was checked "
                 "or changed. Keep a copy of both files, then start grandstand or run grandstand rebuild to finish "
                 "it, and check again\n",
                 name.c_str());
    return 1;
  }
  data::SqliteDriver driver;
  // The file is opened as BUILD opens it, but only to read: a missing or odd
  // index is one more thing to list, not a reason to stop looking.
  if (opened.ok()) opened = driver.open(path, data::OpenMode::Inspect);
  if (!opened.ok() && opened.code() != data::kFileOpenedReadOnly) {
    report_failure(err, "check", path, opened);
    return 1;
  }
  std::vector<std::string> problems;
  const base::Outcome st = driver.verify(problems);
  if (!st.ok()) {
    report_failure(err, "check", path, st);
    return 1;
  }
  for (const std::string& p : problems) std::fprintf(out, "%s: %s\n", name.c_str(), p.c_str());
  if (problems.empty()) {
    std::fprintf(out, "%s: no damage found\n", name.c_str());
    return 0;
  }
  std::fprintf(out, "%s: %zu problem%s found\n", name.c_str(), problems.size(), problems.size() == 1 ? "" : "s");
  return 1;
}

int rebuild_command(int argc, char** argv, std::FILE* out, std::FILE* err) {
  std::string path;
  if (!file_argument(argc, argv, kRebuildUsage, err, path)) return 2;
  name_own_files(path);
  data::SqliteDriver::Rebuilt rebuilt;
  const base::Outcome st = data::SqliteDriver::rebuild_file(path, rebuilt, transfer::write_rescue_file);
  if (!st.ok()) {
    report_failure(err, "rebuild", path, st);
    return 1;
  }
  // Every card not kept as it was, every stored key made anew from its record
  // and whatever else was made anew is told on standard error and in the error
  // log beside the file.
  base::set_error_log_path(data::error_log_beside(path));
  const std::string log = base::escaped_name(base::error_log_path());
  const std::string name = base::escaped_name(path);
  const std::string rescue = base::escaped_name(rebuilt.rescue_file);
  bool logged = true;
  auto tell = [&](const std::string& line, int code) {
    std::fprintf(err, "grandstand rebuild: %s: %s\n", name.c_str(), line.c_str());
    logged = base::append_error_log({"REBUILD", code, data::error_text(code), line}) && logged;
  };
  if (rebuilt.missing_count > 0) tell_missing_cards(err, path, rebuilt);
  for (const std::string& line : rebuilt.unread) tell(line, data::kInvalidDataFile);
  for (const data::RescuedCard& card : rebuilt.rescued)
    tell("card " + std::to_string(card.recno) + ": set aside in " + rescue + ": " + base::escaped_name(card.reason),
         data::kInvalidDataFile);
  for (const std::string& line : rebuilt.resolved) tell(line, data::kKeyFileMustBeRebuilt);
  for (const std::string& line : rebuilt.repaired) tell(line, data::kInvalidDataFile);
  if (!rebuilt.left_behind) tell(rebuilt.left_behind.text(), rebuilt.left_behind.code());
  std::fprintf(out, "%s: key files rebuilt from the card table: %lld card%s kept; the old file is kept as %s\n",
               name.c_str(), static_cast<long long>(rebuilt.cards), rebuilt.cards == 1 ? "" : "s",
               base::escaped_name(rebuilt.backup).c_str());
  const std::string listed = logged ? log : std::string("the lines above");
  if (rebuilt.resolved.size() == 1)
    std::fprintf(out, "%s: 1 stored key differed from its record and was made anew from it (listed in %s)\n",
                 name.c_str(), listed.c_str());
  else if (!rebuilt.resolved.empty())
    std::fprintf(out, "%s: %zu stored keys differed from their records and were made anew from them (listed in %s)\n",
                 name.c_str(), rebuilt.resolved.size(), listed.c_str());
  if (rebuilt.unkeyed > 0)
    std::fprintf(out, "%s: %lld card%s no stored keys; they were made from the card%s\n", name.c_str(),
                 static_cast<long long>(rebuilt.unkeyed), rebuilt.unkeyed == 1 ? " had" : "s had",
                 rebuilt.unkeyed == 1 ? "" : "s");
  if (!rebuilt.repaired.empty())
    std::fprintf(out, "%s: the freed numbers were put right (listed in %s)\n", name.c_str(), listed.c_str());
  if (!rebuilt.unread.empty())
    std::fprintf(out, "%s: %zu card%s not kept as it was in the old file (listed in %s)\n", name.c_str(),
                 rebuilt.unread.size(), rebuilt.unread.size() == 1 ? " was" : "s were", listed.c_str());
  if (rebuilt.missing_count > 0)
    std::fprintf(out, "%s: %lld card%s missing from the card table (listed in %s)\n", name.c_str(),
                 static_cast<long long>(rebuilt.missing_count), rebuilt.missing_count == 1 ? " was" : "s were",
                 listed.c_str());
  if (!rebuilt.rescued.empty()) {
    const bool one = rebuilt.rescued.size() == 1;
    std::fprintf(out,
                 "%s: %zu card%s not in the rebuilt file; %s in %s (listed in %s): mend %s there, then "
                 "grandstand import --ignore-column RECNO --ignore-column REASON %s takes %s back\n",
                 name.c_str(), rebuilt.rescued.size(), one ? " is" : "s are", one ? "it is" : "they are",
                 rescue.c_str(), listed.c_str(), one ? "it" : "them", rescue.c_str(), one ? "it" : "them");
  }
  if (!rebuilt.every_card_kept()) {
    std::fprintf(out, "%s: %s\n", name.c_str(), kRebuiltWithChanges);
    return kRebuiltWithChangesExit;
  }
  return 0;
}

int check_command(int argc, char** argv) { return check_command(argc, argv, stdout, stderr); }

int rebuild_command(int argc, char** argv) { return rebuild_command(argc, argv, stdout, stderr); }

}  // namespace gs::app
