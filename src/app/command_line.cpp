#include "app/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/build_settings.h"
#include "base/program_end.h"
#include "app/maintenance.h"
#include "app/printer_setting.h"
#include "transfer/transfer.h"
#include "data/card_globals.h"

namespace gs::app {

namespace {

using gs::data::CAR;
using gs::data::CARD;
using namespace gs::transfer;

bool looks_like_option(const std::string& a) { return a.size() > 1 && a[0] == '-'; }

int run_help(const std::vector<std::string>& arguments, std::FILE* out, std::FILE*) {
  if (!arguments.empty()) return USAGE_ERROR;
  print_usage(command_table(), out);
  return 0;
}

int run_version(const std::vector<std::string>& arguments, std::FILE* out, std::FILE*) {
  if (!arguments.empty()) return USAGE_ERROR;
  std::fprintf(out, "grandstand (GRANDSTAND FILER) %s\n", GS_VERSION);
  return 0;
}

int run_import(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  if (arguments.size() != 1 || looks_like_option(arguments[0])) return USAGE_ERROR;
  const std::string& path = arguments[0];
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    std::fprintf(err, "grandstand: %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  struct stat st{};
  const std::uint64_t size =
      ::fstat(::fileno(in), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  int code = 1;
  if (open_for_transfer(CARD, /*create=*/true, /*for_writing=*/true, err)) {
    // The bar only where someone watches: standard error on a terminal.
    ProgressBar bar(err, ::isatty(::fileno(err)) ? size : 0);
    code = import_cards(CARD, CAR, in, path, out, err, &bar);
    CARD.close();
  }
  std::fclose(in);
  return code;
}

// Whether two paths name the same file.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa{}, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

int run_export(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  std::string path;
  const data::Key* by = nullptr;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--by") {
      if (by || i + 1 == arguments.size()) return USAGE_ERROR;
      const std::string field = data::fold_case(arguments[++i]);
      for (const data::Key* key : data::CARD_KEYS)
        if (field == key->component->name) by = key;
      if (!by) return USAGE_ERROR;
    } else if (looks_like_option(a) || !path.empty()) {
      return USAGE_ERROR;
    } else {
      path = a;
    }
  }
  if (!open_for_transfer(CARD, /*create=*/false, /*for_writing=*/false, err)) return 1;
  if (!path.empty() && same_file(path, CARD.path())) {
    std::fprintf(err, "grandstand: %s is the card file itself; nothing written\n", path.c_str());
    CARD.close();
    return 1;
  }
  const int code = export_to(CARD, CAR, path, by, out, err);
  CARD.close();
  return code;
}

// check and rebuild take their arguments as a command line of their own.
int run_maintenance(int (*command)(int, char**, std::FILE*, std::FILE*), const char* name,
                    const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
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

constexpr std::array<Subcommand, 6> SUBCOMMANDS{{
    {"import", "FILE.csv", "add every row of FILE.csv as a card to CARD.DAT", run_import},
    {"export", "[FILE.csv] [--by FIELD]",
     "write every card of CARD.DAT to FILE.csv (standard output without it), in the order of FIELD's browse",
     run_export},
    {"check", "[FILE]", CHECK_SUMMARY, run_check},
    {"rebuild", "[FILE]", REBUILD_SUMMARY, run_rebuild},
    {"--help", "", "show this text", run_help},
    {"--version", "", "show the program's version", run_version},
}};

// The value of --printer, when it was given.
std::optional<std::string> g_printer_option;

bool apply_printer(const std::string& value) {
  std::string error;
  if (!printer_destination(value, error)) return false;
  g_printer_option = value;
  return true;
}

constexpr std::array<Option, 2> OPTIONS{{
    {"--printer", "DEST", "where reports print: QUEUE, raw:QUEUE, file:PATH or pdf:PATH (else GRANDSTAND_PRINTER)",
     apply_printer},
    {"--no-mouse", nullptr, "leave the mouse to the terminal (as GRANDSTAND_MOUSE=0)",
     [](const std::string&) { return ::setenv("GRANDSTAND_MOUSE", "0", 1) == 0; }},
}};

const CommandTable TABLE{OPTIONS, SUBCOMMANDS};

// A fatal error in a subcommand: no screen to show it on, so standard error.
void report_to_stderr(const base::FatalReport& report) {
  std::fflush(stdout);
  std::fprintf(stderr, "grandstand: %s: %d %s\n", report.words.c_str(), report.code, report.text.c_str());
}

}  // namespace

const CommandTable& command_table() { return TABLE; }

const std::optional<std::string>& printer_option() { return g_printer_option; }

void print_usage(const CommandTable& table, std::FILE* to) {
  std::fprintf(to, "usage: grandstand%s            run the catalogue on the screen\n",
               table.options.empty() ? "" : " [OPTION...]");
  for (const Subcommand& s : table.subcommands)
    std::fprintf(to, "       grandstand %s%s%s\n           %s\n", s.name, *s.arguments ? " " : "", s.arguments,
                 s.summary);
  if (!table.options.empty()) std::fprintf(to, "options:\n");
  for (const Option& o : table.options)
    std::fprintf(to, "       %s%s%s\n           %s\n", o.name, o.argument ? " " : "", o.argument ? o.argument : "",
                 o.summary);
}

std::optional<int> dispatch(const CommandTable& table, int argc, const char* const* argv, std::FILE* out,
                            std::FILE* err) {
  auto usage_error = [&] {
    print_usage(table, err);
    return USAGE_ERROR;
  };
  int i = 1;
  // The options.
  while (i < argc) {
    const std::string_view a = argv[i];
    const Option* option = nullptr;
    for (const Option& o : table.options)
      if (a == o.name) option = &o;
    if (!option) break;
    std::string argument;
    if (option->argument) {
      if (i + 1 >= argc) return usage_error();
      argument = argv[i + 1];
    }
    if (!option->apply(argument)) return usage_error();
    i += option->argument ? 2 : 1;
  }
  if (i == argc) return std::nullopt;
  // The subcommand.
  const std::string_view name = argv[i];
  for (const Subcommand& s : table.subcommands) {
    if (name != s.name) continue;
    const std::vector<std::string> arguments(argv + i + 1, argv + argc);
    const int code = s.run(arguments, out, err);
    if (code == USAGE_ERROR) return usage_error();
    return code;
  }
  return usage_error();
}

std::optional<int> run_command_line(int argc, char** argv) {
  base::set_halt_presenter(report_to_stderr);
  base::set_error_log_path(data::error_log_beside(data::CARD.path()));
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
