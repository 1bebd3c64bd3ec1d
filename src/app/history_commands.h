// The subcommands `history [--csv]`, `undo [N]` and `redo [N]`, and the setting of how
// many changes the history keeps.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace gs::app {

// The setting: how many changes the history keeps (else 1000).
inline constexpr const char* kHistoryKeepVariable = "GRANDSTAND_HISTORY_KEEP";

// Gives the card file the setting's limit, or tells on `err` that the setting
// is no number of changes (the history then keeps the default).
void apply_history_setting(std::FILE* err);

inline constexpr const char* kHistoryArguments = "[--csv]";
inline constexpr const char* kHistorySummary =
    "list the changes CARD.DAT keeps, the oldest first: when, what, which card, before and after; --csv writes "
    "them as CSV";
inline constexpr const char* kUndoArguments = "[N]";
inline constexpr const char* kUndoSummary = "undo the last change (the last N) not yet undone, and say what it undid";
inline constexpr const char* kRedoSummary = "redo the last change (the last N) undone, and say what it redid";
int run_history(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);
int run_undo(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);
int run_redo(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);

}  // namespace gs::app
