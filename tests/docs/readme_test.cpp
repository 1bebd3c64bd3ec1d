// README.md against the program it describes: the command lines it shows
// run as shown; the commands, options and print destinations it names are
// the ones `grandstand --help` lists, and each destination form is taken;
// every key of its key table is one the help file documents, and the
// fallback keys are the ones the keyboard layer names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "data/card_file.h"
#include "support/card_files.h"
#include "support/temp_dir.h"
#include "terminal/key_codes.h"

namespace {

using gs::testing::read_file;
using gs::testing::TempDir;

std::string readme() { return read_file(std::string(GS_SOURCE_DIR) + "/README.md"); }

// What one run of the program left: its exit status and both streams.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs the program with `arguments` (words without shell quoting) in `dir`,
// standard input empty, with HOME at `dir` so that a path under `~` lies in it.
Outcome run_program(const std::string& dir, const std::string& arguments) {
  const std::string out = dir + "/run.out", err = dir + "/run.err";
  const std::string command = "cd '" + dir + "' && HOME='" + dir + "' && export HOME && unset GRANDSTAND_DIR && '" +
                              GS_PROGRAM + "' " + arguments + " </dev/null >'" + out + "' 2>'" + err + "'";
  const int raw = std::system(command.c_str());
  Outcome r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = read_file(out);
  r.err = read_file(err);
  return r;
}

std::string help_text() {
  TempDir dir;
  const Outcome r = run_program(dir.path(), "--help");
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// README's code: the lines of its fenced blocks and its inline `spans`.
struct Code {
  std::vector<std::string> block_lines;
  std::vector<std::string> spans;
};

Code code_of(const std::string& text) {
  Code code;
  std::istringstream in(text);
  bool in_block = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("```", 0) == 0) {
      in_block = !in_block;
      continue;
    }
    if (in_block) {
      code.block_lines.push_back(line);
      continue;
    }
    for (std::size_t open = line.find('`'); open != std::string::npos; open = line.find('`', open)) {
      const std::size_t close = line.find('`', open + 1);
      if (close == std::string::npos) break;
      code.spans.push_back(line.substr(open + 1, close - open - 1));
      open = close + 1;
    }
  }
  return code;
}

// The program's command lines in README that name a subcommand: the words
// after `grandstand` (or `build/grandstand`), a block line's comment left out.
std::vector<std::string> readme_commands() {
  const Code code = code_of(readme());
  std::vector<std::string> lines = code.spans;
  for (const std::string& line : code.block_lines) lines.push_back(line.substr(0, line.find('#')));
  std::vector<std::string> commands;
  for (const std::string& line : lines) {
    const std::vector<std::string> w = words_of(line);
    if (w.size() < 2 || (w[0] != "grandstand" && w[0] != "build/grandstand")) continue;
    commands.push_back(line.substr(line.find(w[1])));
    while (!commands.back().empty() && commands.back().back() == ' ') commands.back().pop_back();
  }
  return commands;
}

// The subcommands `--help` lists: the word after "grandstand" on each
// usage line but the first.
std::vector<std::string> help_subcommands(const std::string& help) {
  std::vector<std::string> names;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = words_of(line);
    if (w.size() >= 2 && w[0] == "grandstand") names.push_back(w[1]);
  }
  return names;
}

// The options `--help` lists, each with whether it takes an argument: the
// lines after "options:" that name one ("       -C DIR").
std::vector<std::pair<std::string, bool>> help_options(const std::string& help) {
  std::vector<std::pair<std::string, bool>> options;
  std::istringstream in(help);
  bool in_options = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "options:") in_options = true;
    const std::vector<std::string> w = words_of(line);
    if (in_options && !w.empty() && w[0].rfind("-", 0) == 0 && w.size() <= 2) options.emplace_back(w[0], w.size() == 2);
  }
  return options;
}

// The subcommand of a command line: its first word after the options (and
// their arguments); "" when none follows them (the program on the screen).
std::string subcommand_of(const std::string& command, const std::vector<std::pair<std::string, bool>>& options) {
  const std::vector<std::string> w = words_of(command);
  std::size_t i = 0;
  for (bool skipped = true; skipped && i < w.size();) {
    skipped = false;
    for (const auto& [name, takes_argument] : options)
      if (w[i] == name) {
        i += takes_argument ? 2 : 1;
        skipped = true;
        break;
      }
  }
  return i < w.size() ? w[i] : "";
}

// Gives the collection a history beyond its import, for the lines that undo
// and redo: a change, and a delete undone.
void made_changes(const std::string& path) {
  gs::data::CardRecord buffer;
  gs::data::CardFile file(buffer, path);
  file.open();
  file.get(1);
  buffer.set_text(gs::data::kCarTeam, "Changed");
  file.put();
  file.get(2);
  file.remove();
  gs::data::Change undone;
  ASSERT_TRUE(file.undo(undone));
  ASSERT_EQ(file.error_code(), 0);
}

TEST(Readme, ItsCommandLinesRunAsShown) {
  const std::vector<std::string> commands = readme_commands();
  // import, export (two ways), --help, check (two ways), rebuild.
  ASSERT_GE(commands.size(), 7u);
  const std::string help = help_text();
  const std::vector<std::string> listed = help_subcommands(help);
  const auto options = help_options(help);
  ASSERT_GE(options.size(), 2u) << "--printer DEST and -C DIR";
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const std::string name = subcommand_of(command, options);
    if (name.empty()) continue;  // the catalogue on the screen, not run here
    EXPECT_TRUE(std::find(listed.begin(), listed.end(), name) != listed.end()) << "--help lists no " << name;
    // A directory holding what the lines name: the collection, a CSV file
    // to import and a card file under a path of its own.
    TempDir dir;
    gs::testing::make_card_file(dir.file("CARD.DAT"), 3);
    made_changes(dir.file("CARD.DAT"));
    gs::testing::write_file(dir.file("cards.csv"), "SPORT,NAME,YEAR,VALUE\nGolf,\"Woods, Tiger\",1997,12.50\n");
    ::mkdir(dir.file("path").c_str(), 0700);
    ::mkdir(dir.file("path/to").c_str(), 0700);
    gs::testing::make_card_file(dir.file("path/to/CARD.DAT"), 3);
    ::mkdir(dir.file("cards").c_str(), 0700);  // ~/cards, with HOME at dir
    gs::testing::make_card_file(dir.file("cards/CARD.DAT"), 3);
    const Outcome r = run_program(dir.path(), command);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("usage:"), std::string::npos) << r.err;
  }
}

TEST(Readme, NamesEveryCommandTheUsageLists) {
  const Code code = code_of(readme());
  std::string all_code;
  for (const std::string& s : code.spans) all_code += s + "\n";
  for (const std::string& s : code.block_lines) all_code += s + "\n";
  const std::vector<std::string> listed = help_subcommands(help_text());
  ASSERT_GE(listed.size(), 6u);
  for (const std::string& name : listed) {
    const bool named = all_code.find("grandstand " + name) != std::string::npos ||
                       (name.rfind("--", 0) == 0 && all_code.find(name) != std::string::npos);
    EXPECT_TRUE(named) << "README shows no command line with " << name;
  }
}

TEST(Readme, EveryOptionItNamesIsInTheUsage) {
  const std::string help = help_text();
  int options = 0;
  for (const std::string& span : code_of(readme()).spans) {
    if (span.rfind("--", 0) != 0) continue;
    ++options;
    EXPECT_TRUE(help.find(span) != std::string::npos) << "--help names no " << span;
  }
  EXPECT_GE(options, 3);  // --printer DEST, --by, --by FIELD
}

// The rows of the markdown table that follows `heading`: the cells of each.
std::vector<std::vector<std::string>> table_after(const std::string& text, const std::string& heading) {
  std::vector<std::vector<std::string>> rows;
  const std::size_t at = text.find("\n" + heading + "\n");
  if (at == std::string::npos) return rows;
  std::istringstream in(text.substr(at + heading.size() + 2));
  bool in_table = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("|", 0) != 0) {
      if (in_table) break;
      continue;
    }
    in_table = true;
    if (line.rfind("|---", 0) == 0) continue;
    std::vector<std::string> cells;
    std::size_t from = 1;
    for (std::size_t bar = line.find(" | ", from); bar != std::string::npos; bar = line.find(" | ", from)) {
      cells.push_back(line.substr(from, bar - from));
      from = bar + 3;
    }
    cells.push_back(line.substr(from, line.size() - from - 1));
    for (std::string& c : cells) {
      while (!c.empty() && c.front() == ' ') c.erase(0, 1);
      while (!c.empty() && c.back() == ' ') c.pop_back();
    }
    rows.push_back(cells);
  }
  if (!rows.empty()) rows.erase(rows.begin());  // the header row
  return rows;
}

TEST(Readme, ItsPrintDestinationsAreTheOnesTheProgramTakes) {
  const auto rows = table_after(readme(), "## Printing");
  ASSERT_EQ(rows.size(), 7u);
  const std::string help = help_text();
  TempDir dir;
  for (const auto& row : rows) {
    std::string dest = row[0];
    if (dest == "(none)") continue;
    ASSERT_GE(dest.size(), 2u);
    dest = dest.substr(1, dest.size() - 2);  // the `code` quotes
    SCOPED_TRACE(dest);
    EXPECT_TRUE(help.find(dest) != std::string::npos) << "--help names no " << dest;
    // The form as given, with a queue name or a path in it, is taken.
    std::string given = dest;
    for (const auto& [word, example] :
         {std::pair{"QUEUE", "office"}, std::pair{"PATH", "report.out"}, std::pair{"DIR", "."}})
      if (const std::size_t w = given.find(word); w != std::string::npos)
        given.replace(w, std::string(word).size(), example);
    const Outcome r = run_program(dir.path(), "--printer " + given + " --version");
    EXPECT_EQ(r.status, 0) << r.err;
  }
  // The same forms with the queue or path left out are refused, so the
  // runs above were taken on their merits.
  for (const char* empty : {"raw:", "file:", "pdf:"})
    EXPECT_EQ(run_program(dir.path(), std::string("--printer ") + empty + " --version").status, 2) << empty;
}

// Whether `name` stands in `text` as a word of its own: not inside a longer
// key name ("F1" in "Shift-F1" or "F10", "Esc" in "Ctrl-Esc").
bool names_key(const std::string& text, const std::string& name) {
  auto part_of_name = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const bool starts = at == 0 || !part_of_name(text[at - 1]);
    const std::size_t end = at + name.size();
    const bool ends = end == text.size() || !part_of_name(text[end]) ||
                      (text[end] == '-' && (end + 1 == text.size() || !part_of_name(text[end + 1])));
    if (starts && ends) return true;
  }
  return false;
}

TEST(Readme, EveryKeyOfItsTableIsOneTheHelpFileDocuments) {
  const auto rows = table_after(readme(), "## Keys");
  ASSERT_GE(rows.size(), 10u);
  const std::string help_file = read_file(std::string(GS_SOURCE_DIR) + "/help/CARD.HLP");
  ASSERT_FALSE(help_file.empty());
  int keys = 0;
  for (const auto& row : rows) {
    std::string names = row[0];
    for (std::size_t comma = names.find(", "); comma != std::string::npos; comma = names.find(", "))
      names.replace(comma, 2, "\n");
    std::istringstream in(names);
    for (std::string key; std::getline(in, key); ++keys)
      EXPECT_TRUE(names_key(help_file, key)) << key << " is in README's key table, not in CARD.HLP";
  }
  EXPECT_GE(keys, 20);
}

TEST(Readme, TheFallbackKeysAreTheOnesTheKeyboardTakes) {
  const auto rows = table_after(readme(), "## Keys");
  auto row_of = [&](const std::string& key) {
    for (const auto& row : rows)
      if (row[0] == key) return row[1];
    ADD_FAILURE() << "no row for " << key;
    return std::string();
  };
  using namespace gs::terminal;
  EXPECT_NE(row_of("Ctrl-Esc").find("(fallback: **" + std::string(kCtrlEscFallbackName) + "**)"), std::string::npos);
  EXPECT_NE(row_of("Ctrl-Enter").find("(fallback: **" + std::string(kCtrlEnterFallbackName) + "**)"),
            std::string::npos);
  EXPECT_EQ(row_of(std::string(kCtrlBreakKeyName)).rfind("Ctrl-Break:", 0), 0u);
  EXPECT_NE(row_of("Ins, Del").find("(fallback for Ins: **" + std::string(kInsFallbackName) + "**)"),
            std::string::npos);
  // The sentence that names them all, its lines joined.
  std::string text = readme();
  std::replace(text.begin(), text.end(), '\n', ' ');
  EXPECT_NE(text.find(std::string(kCtrlEscFallbackName) + ", " + std::string(kCtrlEnterFallbackName) + " and " +
                      std::string(kInsFallbackName) + " always work in their place"),
            std::string::npos);
  // The help pages name Ins's fallback too: in each list and in the form.
  const std::string help_file = read_file(std::string(GS_SOURCE_DIR) + "/help/CARD.HLP");
  std::size_t times = 0;
  for (std::size_t at = help_file.find(kInsFallbackName); at != std::string::npos;
       at = help_file.find(kInsFallbackName, at + 1))
    ++times;
  EXPECT_EQ(times, 9u) << "seven lists, the form's add and its insert switch";
}

}  // namespace
