// The maintenance commands, run from the command line instead of the
// program's screens: `grandstand check` verifies a card file from end to end
// and tells what is wrong with it; `grandstand rebuild` makes every key index
// anew from the records, as BUILD does at start-up when an index is missing.
//
// Each takes the card file's lock as the program does, so neither runs while
// the program (or the other command) has the file open: that is reported as
// "FILE IS ALREADY LOCKED".
#pragma once

#include <cstdio>

namespace gs::app {

inline constexpr const char* kCheckUsage = "grandstand check [FILE]";
inline constexpr const char* kCheckSummary = "verify the card file (CARD.DAT unless FILE is named) and list any damage";
inline constexpr const char* kRebuildUsage = "grandstand rebuild [FILE]";
inline constexpr const char* kRebuildSummary = "make the key indexes of the card file anew from its cards";

// `argv[0]` is the command's own name ("check"), `argv[1]` the card file
// (when absent the program's own, CARD.DAT in the collection's directory:
// collection_directory.h).  Lists what is wrong on
// `out`, one line each, and failures to open on `err`.  Returns 0 when the
// file is whole, 1 when it is damaged or cannot be opened, 2 for a wrong
// command line (the usage line on `err`).
int check_command(int argc, char** argv, std::FILE* out, std::FILE* err);
int check_command(int argc, char** argv);

// As check_command; makes the card file anew from its card table alone
// (SqliteDriver::rebuild_file): the old file is kept beside it as FILE.bak
// (or a dated name), byte for byte as it was, its name told on `out`.
// Every card that was not kept as it was (given a new number, or set aside
// because the rebuild cannot vouch for it: those are written to a rescue
// file beside the card file, named on `out`, which `grandstand import
// --ignore-column RECNO --ignore-column REASON` takes back), every stored
// key that differed from its record and whatever else was made anew (the
// freed list) is listed on `err` and in the error log beside the file, and
// counted on `out`.  Cards missing from the card table that the file counts
// are listed too, with what the key indexes still hold of them, and set
// aside in the rescue file as far as the indexes know them.  The rebuild's
// work directory that could not be removed is named on `err` and in the
// error log.  Returns 0 when every card of the old file is in the new
// one, unchanged, under its own number; kRebuiltWithChangesExit (3) when
// the file was rebuilt but some cards were set aside, renumbered or found
// missing (the last line on `out` says kRebuiltWithChanges); 1 when the
// file could not be rebuilt (then nothing was changed); 2 for a wrong
// command line.
inline constexpr int kRebuiltWithChangesExit = 3;
inline constexpr const char* kRebuiltWithChanges = "rebuilt; some cards set aside or missing";
int rebuild_command(int argc, char** argv, std::FILE* out, std::FILE* err);
int rebuild_command(int argc, char** argv);

}  // namespace gs::app
