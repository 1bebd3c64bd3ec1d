/*
 * Runs the history, undo and redo subcommands on the shared card file and applies the
 * environment's limit on the changes kept. Each subcommand checks its arguments before it opens
 * the file, and closes it again once the transfer function has given the exit code. The limit and
 * the undo count are read by the same strict parser, whose 0 means refusal.
 */
#include "app/history_commands.h"

#include <cstdint>
#include <cstdlib>

#include "app/backups.h"
#include "app/command_line.h"
#include "base/escaped_names.h"
#include "data/card_globals.h"
#include "storage/sqlite_driver.h"
#include "transfer/history_list.h"
#include "transfer/transfer.h"

namespace gs::app {

namespace {

// A whole number from 1 up, all of `text`; 0 when it is none.
std::int64_t count_in(const std::string& text) {
  // Nine digits at most, so the value cannot overflow: "999999999" passes and a tenth digit is
  // refused. Signs and spaces are refused too; "007" gives 7, while "0" gives the same 0 as a
  // refusal.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::strtoll(text.c_str(), nullptr, 10);
}

}  // namespace

void apply_history_setting(std::FILE* err) {
  const char* keep = std::getenv(kHistoryKeepVariable);
  // Unset leaves the limit alone without a word; a variable set to nothing goes on and gets the
  // message below.
  if (!keep) return;
  const std::int64_t changes = count_in(keep);
  if (changes > 0) {
    data::card_file.set_history_limit(changes);
    return;
  }
  std::fprintf(err, "grandstand: %s=%s is not a number of changes from 1 up; the history keeps the last %lld\n",
               kHistoryKeepVariable, base::escaped_name(keep).c_str(),
               static_cast<long long>(data::SqliteDriver::kHistoryChanges));
}

int run_history(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  bool csv = false;
  for (const std::string& a : arguments) {
    if (a != "--csv") {
      std::fprintf(err, "grandstand history: %s: history takes only --csv\n", base::escaped_name(a).c_str());
      return kUsageError;
    }
    csv = true;
  }
  if (!transfer::open_for_transfer(data::card_file, /*create=*/false, /*for_writing=*/false, err)) return 1;
  const int code = transfer::history_to(data::card_file, csv, out, err);
  data::card_file.close();
  return code;
}

namespace {

int undo_or_redo(const char* command, bool redo, const std::vector<std::string>& arguments, std::FILE* out,
                 std::FILE* err) {
  std::int64_t count = 1;
  if (arguments.size() > 1) {
    std::fprintf(err, "grandstand %s: two counts named; %s takes one N\n", command, command);
    return kUsageError;
  }
  // The assignment inside the condition runs only when an argument is there, so a bare undo or
  // redo keeps the count of 1.
  if (!arguments.empty() && (count = count_in(arguments[0])) == 0) {
    std::fprintf(err, "grandstand %s: %s is not a number of changes from 1 up\n", command,
                 base::escaped_name(arguments[0]).c_str());
    return kUsageError;
  }
  // This comes after the argument checks, so a mistyped count starts no backup, and before the
  // file is opened for writing.
  daily_backup_before_writing(err);
  if (!transfer::open_for_transfer(data::card_file, /*create=*/false, /*for_writing=*/true, err)) return 1;
  const int code = transfer::undo_changes(data::card_file, count, redo, out, err);
  data::card_file.close();
  return code;
}

}  // namespace

int run_undo(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  return undo_or_redo("undo", false, arguments, out, err);
}

int run_redo(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  return undo_or_redo("redo", true, arguments, out, err);
}

}  // namespace gs::app
