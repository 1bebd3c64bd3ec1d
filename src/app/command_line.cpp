#include "app/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/backups.h"
#include "app/collection_directory.h"
#include "app/history_commands.h"
#include "app/maintenance.h"
#include "app/own_files.h"
#include "app/printer_setting.h"
#include "app/stop_signals.h"
#include "base/build_settings.h"
#include "base/escaped_names.h"
#include "base/file_descriptor.h"
#include "base/file_names.h"
#include "base/nearest_word.h"
#include "base/program_end.h"
#include "data/card_globals.h"
#include "transfer/transfer.h"

namespace gs::app {

namespace {

using gs::data::card_buffer;
using gs::data::card_file;
using namespace gs::transfer;
using gs::base::escaped_name;

// A lone "-" does not count as an option, so it passes as a file name.
bool looks_like_option(const std::string& a) { return a.size() > 1 && a[0] == '-'; }

// Opens a file to read without blocking, and only when it is a regular file
// once its links are followed; gives nullptr otherwise, with `kind` saying what
// it is ("a FIFO") or, when it cannot be opened, empty and errno set.
std::FILE* open_regular_file(const std::string& path, std::string& kind) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    kind = base::file_kind_text(st.st_mode);
    return nullptr;
  }
  base::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return nullptr;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    kind = base::file_kind_text(st.st_mode);
    return nullptr;
  }
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  std::FILE* in = ::fdopen(fd.get(), "rb");
  if (in) static_cast<void>(fd.release());  // the stream closes it
  return in;
}

// Says on `err` what is wrong with a subcommand's arguments, one line that
// the line pointing to --help follows; returns kUsageError.
int wrong_arguments(std::FILE* err, const char* subcommand, const std::string& what) {
  std::fprintf(err, "grandstand %s: %s\n", subcommand, what.c_str());
  return kUsageError;
}

// `"word"` as a message quotes a word the user typed.
std::string quoted(std::string_view word) { return "\"" + escaped_name(word) + "\""; }

// Says that `given` is none of a subcommand's options: the nearest of them
// when it is near, else what the subcommand takes (`takes`); returns
// kUsageError.
int no_such_option(std::FILE* err, const char* subcommand, const std::string& given,
                   const std::vector<std::string>& options, const std::string& takes) {
  const std::optional<std::string> nearest = base::nearest_word(given, options);
  return wrong_arguments(err, subcommand,
                         escaped_name(given) + ": no such option; " +
                             (nearest ? "did you mean " + quoted(*nearest) + "?" : takes));
}

int run_help(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  if (!arguments.empty())
    return wrong_arguments(err, "--help", escaped_name(arguments.front()) + ": --help takes no argument");
  print_usage(command_table(), out);
  return 0;
}

int run_version(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  if (!arguments.empty())
    return wrong_arguments(err, "--version", escaped_name(arguments.front()) + ": --version takes no argument");
  std::fprintf(out, "grandstand (GRANDSTAND FILER) %s\n", GS_VERSION);
  return 0;
}

// Gives "one of SPORT, NAME, TEAM, POSITION, YEAR, BRAND, VALUE": the fields an
// export can be ordered by, those of the card file's keys.
std::string key_fields() {
  std::string list = "one of ";
  for (const data::Key* key : data::kCardKeys) {
    if (key != data::kCardKeys.front()) list += ", ";
    list += key->component->name;
  }
  return list;
}

// Reads the FIELD after --by at arguments[i], which is moved past it, and gives
// the key of that field.  It gives nullptr after saying on `err` what is wrong,
// which also stands when --by was given before (`by` already set).
const data::Key* key_after_by(const std::vector<std::string>& arguments, std::size_t& i, const data::Key* by,
                              const char* subcommand, std::FILE* err) {
  if (by) {
    wrong_arguments(err, subcommand, "--by is given twice");
    return nullptr;
  }
  if (i + 1 == arguments.size()) {
    wrong_arguments(err, subcommand, "--by needs a FIELD, " + key_fields());
    return nullptr;
  }
  const std::string& given = arguments[++i];
  const std::string field = data::fold_case(given);
  for (const data::Key* key : data::kCardKeys)
    if (field == key->component->name) return key;
  wrong_arguments(err, subcommand, "--by " + escaped_name(given) + ": no such field; FIELD is " + key_fields());
  return nullptr;
}

int run_import(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  std::string path;
  IgnoredColumns ignored;
  Unmatched unmatched = Unmatched::kRefused;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--ignore-column") {
      if (i + 1 == arguments.size())
        return wrong_arguments(err, "import", "--ignore-column needs the NAME of a column");
      const std::string& column = arguments[++i];
      for (const data::Field* f : data::kCardFields)
        if (data::fold_case(column) == f->name)
          return wrong_arguments(err, "import",
                                 "--ignore-column " + escaped_name(column) + ": " + f->name +
                                     " is a card field; only a column that is none can be ignored");
      ignored.names.push_back(column);
    } else if (a == "--ignore-unknown-columns") {
      ignored.all_unknown = true;
    } else if (a == "--transliterate") {
      unmatched = Unmatched::kNearest;
    } else if (looks_like_option(a)) {
      return no_such_option(err, "import", a, {"--ignore-column", "--ignore-unknown-columns", "--transliterate"},
                            "import takes --ignore-column NAME, --ignore-unknown-columns and --transliterate");
    } else if (!path.empty()) {
      return wrong_arguments(
          err, "import", "two files named, " + escaped_name(path) + " and " + escaped_name(a) + "; import reads one");
    } else {
      path = a;
    }
  }
  if (path.empty()) return wrong_arguments(err, "import", "no FILE.csv named");
  std::string not_regular;
  std::FILE* in = open_regular_file(path, not_regular);
  if (!in) {
    if (!not_regular.empty())
      std::fprintf(err, "grandstand: %s is %s, not a regular file; nothing imported\n", escaped_name(path).c_str(),
                   not_regular.c_str());
    else
      std::fprintf(err, "grandstand: %s: %s\n", escaped_name(path).c_str(), std::strerror(errno));
    return 1;
  }
  struct stat st {};
  const std::uint64_t size = ::fstat(::fileno(in), &st) == 0 && S_ISREG(st.st_mode)
                                 ? static_cast<std::uint64_t>(st.st_size)
                                 : 0;
  // Ctrl-C stops the import between its rows, with no card added; the
  // program then ends as Ctrl-C ends it, once the files are closed.
  StopSignals stop;
  int code = 1;
  daily_backup_before_writing(err);
  if (open_for_transfer(card_file, /*create=*/true, /*for_writing=*/true, err)) {
    // The bar is shown only where someone watches: standard error on a
    // terminal.
    ProgressBar bar(err, ::isatty(::fileno(err)) ? size : 0);
    code = import_cards(card_file, card_buffer, in, path, out, err, &bar, ignored, &StopSignals::requested, unmatched);
    card_file.close();
  }
  (void)std::fclose(in);  // a stream read to its end: closing it tells nothing more
  stop.end();
  return code;
}

// Tells whether two paths name the same file.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int run_export(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  std::string path;
  const data::Key* by = nullptr;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--by") {
      by = key_after_by(arguments, i, by, "export", err);
      if (!by) return kUsageError;
    } else if (looks_like_option(a)) {
      return no_such_option(err, "export", a, {"--by"}, "export takes --by FIELD");
    } else if (!path.empty()) {
      return wrong_arguments(
          err, "export", "two files named, " + escaped_name(path) + " and " + escaped_name(a) + "; export writes one");
    } else {
      path = a;
    }
  }
  if (!open_for_transfer(card_file, /*create=*/false, /*for_writing=*/false, err)) return 1;
  if (!path.empty() && same_file(path, card_file.path())) {
    std::fprintf(err, "grandstand: %s is the card file itself; nothing written\n", escaped_name(path).c_str());
    card_file.close();
    return 1;
  }
  if (const std::string own = path.empty() ? "" : own_file_at(path); !own.empty()) {
    std::fprintf(err, "grandstand: %s is %s; nothing written\n", escaped_name(path).c_str(), own.c_str());
    card_file.close();
    return 1;
  }
  const int code = export_to(card_file, card_buffer, path, by, out, err);
  card_file.close();
  return code;
}

// totals [--by FIELD] [--csv] tells the number of cards and their value.
int run_totals(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  const data::Key* by = nullptr;
  bool csv = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--by") {
      by = key_after_by(arguments, i, by, "totals", err);
      if (!by) return kUsageError;
    } else if (a == "--csv") {
      csv = true;
    } else if (looks_like_option(a)) {
      return no_such_option(err, "totals", a, {"--by", "--csv"}, "totals takes --by FIELD and --csv");
    } else {
      return wrong_arguments(err, "totals", escaped_name(a) + ": totals names no file; it adds up the card file");
    }
  }
  if (!open_for_transfer(card_file, /*create=*/false, /*for_writing=*/false, err)) return 1;
  const int code = totals_to(card_file, card_buffer, by, csv, out, err);
  card_file.close();
  return code;
}

// check and rebuild take their arguments as a command line of their own.
int run_maintenance(int (*command)(int, char**, std::FILE*, std::FILE*), const char* name,
                    const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  // words owns the characters that argv points into, so it is filled completely before any pointer
  // is taken; growing it afterwards could move the strings. `check X.DAT` becomes {"check",
  // "X.DAT", nullptr} with a count of 2.
  std::vector<std::string> words{name};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return command(static_cast<int>(words.size()), argv.data(), out, err);
}

int run_check(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  return run_maintenance(check_command, "check", arguments, out, err);
}

int run_rebuild(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  return run_maintenance(rebuild_command, "rebuild", arguments, out, err);
}

constexpr std::array<Subcommand, 12> kSubcommands{{
    {"import", "FILE.csv [--ignore-column NAME]... [--ignore-unknown-columns] [--transliterate]",
     "add every row of FILE.csv as a card to CARD.DAT; a column that is no card field stops it, unless "
     "--ignore-column NAME names it or --ignore-unknown-columns is given; so does a character that the card's "
     "character set lacks, unless --transliterate stores its nearest letter",
     run_import},
    {"export", "[FILE.csv] [--by FIELD]",
     "write every card of CARD.DAT to FILE.csv (standard output without it), in the order of FIELD's browse",
     run_export},
    {"totals", "[--by FIELD] [--csv]",
     "the number of cards in CARD.DAT and their total value, for each group of FIELD and overall; --csv writes "
     "them as CSV",
     run_totals},
    {"check", "[FILE]", kCheckSummary, run_check},
    {"rebuild", "[FILE]", kRebuildSummary, run_rebuild},
    {"backup", kBackupArguments, kBackupSummary, run_backup},
    {"restore", kRestoreArguments, kRestoreSummary, run_restore},
    {"history", kHistoryArguments, kHistorySummary, run_history},
    {"undo", kUndoArguments, kUndoSummary, run_undo},
    {"redo", kUndoArguments, kRedoSummary, run_redo},
    {"--help", "", "show this text", run_help},
    {"--version", "", "show the program's version", run_version},
}};

// Holds the value of --printer, when it was given.
std::optional<std::string> g_printer_option;

bool apply_printer(const std::string& value, std::FILE* err) {
  if (const base::Result<printer::Destination> destination = printer_destination(value); !destination) {
    std::fprintf(err, "grandstand: %s\n", destination.text().c_str());
    return false;
  }
  g_printer_option = value;
  return true;
}

// Holds the directory given with -C, when it was given.
std::optional<std::string> g_directory_option;

bool apply_directory(const std::string& value, std::FILE*) {
  g_directory_option = value;
  return true;
}

constexpr std::array<Option, 3> kOptions{{
    {"--printer", "DEST",
     "where reports print: QUEUE, raw:QUEUE, file:PATH or pdf:PATH; file:DIR/ or pdf:DIR/, a file per report (else "
     "GRANDSTAND_PRINTER)",
     apply_printer},
    {"-C", "DIR",
     "use the collection in DIR: its CARD.DAT and CARD.ERR (else GRANDSTAND_DIR, else the current directory); "
     "other files named stay relative to the current directory",
     apply_directory},
    {"--no-mouse", nullptr, "leave the mouse to the terminal (as GRANDSTAND_MOUSE=0)",
     [](const std::string&, std::FILE* err) {
       if (::setenv("GRANDSTAND_MOUSE", "0", 1) == 0) return true;
       std::fprintf(err, "grandstand: --no-mouse: no memory left to set GRANDSTAND_MOUSE=0\n");
       return false;
     }},
}};

// Once the options are read, settles the card file (and its error log) in the
// directory that -C or GRANDSTAND_DIR names, which must be one. The program's
// own files are named for the card file where it is then.
bool settle_directory(std::FILE* err) {
  const auto dir = chosen_directory(g_directory_option, std::getenv(kDirectoryVariable));
  if (dir) {
    const std::string fault = directory_fault(*dir, g_directory_option ? "-C" : kDirectoryVariable);
    if (!fault.empty()) {
      std::fprintf(err, "grandstand: %s\n", fault.c_str());
      return false;
    }
    card_file.set_path(card_file_in(*dir));
    base::set_error_log_path(data::error_log_beside(card_file.path()));
  }
  name_own_files(card_file.path());
  apply_history_setting(err);
  return true;
}

const CommandTable kTable{kOptions, kSubcommands, settle_directory};

// Gives the parts of a usage text that a line holds whole: the text is broken
// at its spaces, but never inside brackets ("[--by FIELD]") nor between an
// option and the argument it is followed by ("--ignore-column NAME").
std::vector<std::string> unbroken_parts(std::string_view text) {
  std::vector<std::string> parts;
  std::string part;
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '[') ++depth;
    if (c == ']') --depth;
    if (c != ' ') {
      part += c;
      continue;
    }
    const std::size_t space = part.find_last_of(' ');
    const std::size_t dash = part.find_first_not_of('[', space == std::string::npos ? 0 : space + 1);
    const bool option_before = dash < part.size() && part[dash] == '-';
    const bool argument_after = i + 1 < text.size() && text[i + 1] >= 'A' && text[i + 1] <= 'Z';
    if (depth > 0 || (option_before && argument_after)) {
      part += c;
    } else if (!part.empty()) {
      parts.push_back(part);
      part.clear();
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// Writes `text` after `first` (and a space, unless `first` is blank), in
// lines of at most kUsageWidth columns, each line after the first begun
// with `indent` spaces.  A part longer than a line has a line of its own.
void print_wrapped(std::FILE* to, const std::string& first, std::size_t indent, std::string_view text) {
  std::string line = first;
  bool line_begun = first.find_first_not_of(' ') != std::string::npos;  // something is on the line
  for (const std::string& part : unbroken_parts(text)) {
    if (line_begun && line.size() + 1 + part.size() > kUsageWidth) {
      std::fprintf(to, "%s\n", line.c_str());
      line.assign(indent, ' ');
      line_begun = false;
    }
    if (line_begun) line += ' ';
    line += part;
    line_begun = true;
  }
  std::fprintf(to, "%s\n", line.c_str());
}

// Writes on `err` that `word` is no command, or no option when it looks
// like one, with the table's nearest name when one is near.
void tell_unknown_word(const CommandTable& table, std::string_view word, std::FILE* err) {
  std::vector<std::string> names;
  for (const Subcommand& s : table.subcommands) names.emplace_back(s.name);
  for (const Option& o : table.options) names.emplace_back(o.name);
  const std::optional<std::string> nearest = base::nearest_word(word, names);
  const bool option = word.size() > 1 && word[0] == '-';
  std::fprintf(err, "grandstand: no %s %s%s\n", option ? "option" : "command", quoted(word).c_str(),
               nearest ? ("; did you mean " + quoted(*nearest) + "?").c_str() : "");
}

// Tells a fatal error in a subcommand on standard error, as there is no screen
// to show it on.
void report_to_stderr(const base::FatalReport& report) {
  (void)std::fflush(stdout);  // what was written before the report comes before it
  std::fprintf(stderr, "grandstand: %s: %s\n", report.words.c_str(), base::fault_line(report).c_str());
}

}  // namespace

const CommandTable& command_table() { return kTable; }

const std::optional<std::string>& printer_option() { return g_printer_option; }

void print_usage(const CommandTable& table, std::FILE* to) {
  // A command or an option stands 7 columns in, its arguments after it (and
  // lined up under the first of them when they take more than a line), and
  // its summary 11 columns in below it.
  const std::string summary_indent(11, ' ');
  std::fprintf(to, "usage: grandstand%s            run the catalogue on the screen\n",
               table.options.empty() ? "" : " [OPTION...]");
  for (const Subcommand& s : table.subcommands) {
    const std::string command = "       grandstand " + std::string(s.name);
    print_wrapped(to, command, command.size() + 1, s.arguments);
    print_wrapped(to, summary_indent, summary_indent.size(), s.summary);
  }
  if (!table.options.empty()) std::fprintf(to, "options:\n");
  for (const Option& o : table.options) {
    const std::string option = "       " + std::string(o.name);
    print_wrapped(to, option, option.size() + 1, o.argument ? o.argument : "");
    print_wrapped(to, summary_indent, summary_indent.size(), o.summary);
  }
}

std::optional<int> dispatch(const CommandTable& table, int argc, const char* const* argv, std::FILE* out,
                            std::FILE* err) {
  auto usage_error = [&] {
    std::fprintf(err, "%s\n", kHelpHint);
    return kUsageError;
  };
  int i = 1;
  // The options are read first.
  while (i < argc) {
    const std::string_view a = argv[i];
    const Option* option = nullptr;
    for (const Option& o : table.options)
      if (a == o.name) option = &o;
    if (!option) break;
    std::string argument;
    if (option->argument) {
      if (i + 1 >= argc) {
        std::fprintf(err, "grandstand: %s needs a %s\n", option->name, option->argument);
        return usage_error();
      }
      argument = argv[i + 1];
    }
    if (!option->apply(argument, err)) return usage_error();
    i += option->argument ? 2 : 1;
  }
  if (table.settle && !table.settle(err)) return usage_error();
  if (i == argc) return std::nullopt;
  // Then the subcommand runs.
  const std::string_view name = argv[i];
  for (const Subcommand& s : table.subcommands) {
    if (name != s.name) continue;
    const std::vector<std::string> arguments(argv + i + 1, argv + argc);
    const int code = s.run(arguments, out, err);
    if (code == kUsageError) return usage_error();
    return code;
  }
  tell_unknown_word(table, name, err);
  return usage_error();
}

std::optional<int> run_command_line(int argc, char** argv) {
  base::set_halt_presenter(report_to_stderr);
  base::set_error_log_path(data::error_log_beside(data::card_file.path()));
  // A fatal error ends the subcommand through the orderly stop, which
  // unwinds to here with its exit code.
  bool returned = false;
  std::optional<int> code;
  const int end = base::run_program([&]() -> int {
    code = dispatch(command_table(), argc, argv, stdout, stderr);
    returned = true;
    return code.value_or(0);
  });
  if (!returned) code = end;
  if (code && std::fflush(stdout) != 0) return 1;
  if (!code) base::set_halt_presenter(nullptr);  // the screen installs its own
  return code;
}

}  // namespace gs::app
