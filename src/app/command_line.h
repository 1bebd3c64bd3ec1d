// The command line reads `grandstand [OPTION...] [SUBCOMMAND ARGUMENT...]`.
//
// Options come first and set something for what follows (the interactive
// program when no subcommand is named); a subcommand does one job without
// the screen and ends the program with its exit code.  Both are tables, so
// that an option or a subcommand is one more row and one function.
// A wrong argument is named on standard error, with the nearest command or
// option when the word is a near miss of one, and followed by a line that
// points to --help rather than by the whole usage, so that what is wrong
// stays on the screen; it gives exit code 2.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gs::app {

inline constexpr int kUsageError = 2;

// An option is `NAME` or `NAME ARGUMENT`.
struct Option {
  const char* name;      // "--printer"
  const char* argument;  // "DEST"; nullptr when it takes none
  const char* summary;   // a sentence for the usage
  // Applies the option; false when the argument is not acceptable (a usage
  // error), having written on `err` at most one line that says why.
  bool (*apply)(const std::string& argument, std::FILE* err);
};

// A subcommand is `NAME ARGUMENTS`.
struct Subcommand {
  const char* name;       // "import"
  const char* arguments;  // "FILE.csv", shown in the usage
  const char* summary;    // a sentence for the usage
  // Runs with the arguments after the name; returns the exit code, and
  // kUsageError when the arguments are wrong, having written on `err` at most
  // one line that says what is wrong (the line that points to --help follows
  // it).
  int (*run)(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);
};

struct CommandTable {
  std::span<const Option> options;
  std::span<const Subcommand> subcommands;
  // Run once the options are applied, before the subcommand or the screen:
  // settles what the options together decide.  False when that is not
  // acceptable, having written on `err` one line that says why (a usage
  // error).  nullptr for nothing to settle.
  bool (*settle)(std::FILE* err) = nullptr;
};

// Gives the program's options and subcommands.
const CommandTable& command_table();

// Writes the usage: each subcommand and each option with its arguments, and
// below it a summary, each in lines of at most kUsageWidth columns.
void print_usage(const CommandTable& table, std::FILE* to);

// The usage fits a terminal of this many columns.
inline constexpr std::size_t kUsageWidth = 80;

// This line follows every usage error on `err`.
inline constexpr const char* kHelpHint = "grandstand: \"grandstand --help\" lists every command and option";

// Reads the arguments (argv[1] on) against the table: the options, each
// applied in turn, then the table's settle, then at most one subcommand,
// which is run.  Returns its exit code, or nothing when no subcommand is
// named: the program goes on to the screen.  A wrong argument gives
// kUsageError, having written on `err` what is wrong and then kHelpHint: an
// option without its argument ("grandstand: -C needs a DIR"), an option's or
// the table's refusal, a subcommand's, or a word that is neither an option
// nor a subcommand, named with the nearest of their names when one is near
// (`grandstand: no command "total"; did you mean "totals"?`).
std::optional<int> dispatch(const CommandTable& table, int argc, const char* const* argv, std::FILE* out,
                            std::FILE* err);

// Runs the program's command line, for main(), also when it has no argument (the
// collection's directory is settled then too): with no screen in a
// subcommand, a fatal error's report goes to standard error (and the error
// log).
std::optional<int> run_command_line(int argc, char** argv);

// Gives the value given with --printer, when the command line had the option.
const std::optional<std::string>& printer_option();

}  // namespace gs::app
