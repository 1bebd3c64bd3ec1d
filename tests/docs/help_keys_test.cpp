// The keys the help pages and README's key table name are keys the program
// knows: each name is one of a table of key names, and the table holds only
// names whose key, sent as a terminal sends it, the key decoder turns into
// that key's code.  A page that names a key the program cannot read (a
// Ctrl-Up, a Ctrl-X) fails, and so does a table entry that the decoder does
// not take.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "terminal/key_codes.h"
#include "terminal/key_decoder.h"

namespace {

using namespace gs::terminal;

struct KnownKey {
  const char* name;   // as the help pages and README write it
  std::string bytes;  // what a terminal (xterm) sends for it
  int code;           // the code the program reads
};

const std::vector<KnownKey>& known_keys() {
  static const std::vector<KnownKey> keys = {
      {"Up", "\033[A", kKeyUp},
      {"Down", "\033[B", kKeyDown},
      {"Right", "\033[C", kKeyRight},
      {"Left", "\033[D", kKeyLeft},
      {"Home", "\033[H", kKeyHome},
      {"End", "\033[F", kKeyEnd},
      {"PgUp", "\033[5~", kKeyPgup},
      {"PgDn", "\033[6~", kKeyPgdn},
      {"Ins", "\033[2~", kKeyIns},
      {"Del", "\033[3~", kKeyDel},
      {"Esc", "\033", kKeyEsc},
      {"Enter", "\r", kKeyEnter},
      {"Tab", "\t", kKeyTab},
      {"Backspace", "\x7f", kKeyBackspace},
      {"F1", "\033OP", kKeyF1},
      {"F3", "\033OR", kKeyF3},
      {"Shift-F1", "\033[1;2P", kKeyShiftF1},
      {"Shift-Tab", "\033[Z", kKeyShiftTab},
      {"Ctrl-PgUp", "\033[5;5~", kKeyCtrlPgup},
      {"Ctrl-PgDn", "\033[6;5~", kKeyCtrlPgdn},
      {"Ctrl-Home", "\033[1;5H", kKeyCtrlHome},
      {"Ctrl-End", "\033[1;5F", kKeyCtrlEnd},
      {"Ctrl-Esc", "\033[27;5;27~", kKeyCtrlEsc},
      {"Ctrl-Enter", "\033[27;5;13~", kKeyCtrlEnter},
      {"Ctrl-]", "\x1d", kKeyCtrlEsc},
      {"Ctrl-J", "\n", kKeyCtrlEnter},
      {"Ctrl-N", "\x0e", kKeyIns},
      {"Ctrl-C", "\x03", kKeyCtrlBreak},
      {"Ctrl-Break", "\x03", kKeyCtrlBreak},
      {"Ctrl-Z", "\x1a", key_ctrl('Z')},
      {"Ctrl-F", "\x06", key_ctrl('F')},
      {"Ctrl-G", "\x07", key_ctrl('G')},
  };
  return keys;
}

bool is_known(const std::string& name) {
  for (const KnownKey& k : known_keys())
    if (name == k.name) return true;
  return false;
}

// The key names in a text: a name with Shift-, Ctrl- or Alt- before a word
// or a single character (Ctrl-PgUp, Ctrl-]), or a bare key word.  Single
// characters (q, S, P) are characters, which every field takes as typed.
std::vector<std::string> key_names(const std::string& text) {
  static const std::regex name(
      R"(((Shift|Ctrl|Alt)-)+([A-Za-z0-9]+|[^\s\w])|\b(Up|Down|Left|Right|Home|End|PgUp|PgDn|Ins|Del|Esc|Enter|Tab|Backspace|Space|F[0-9]+)\b)");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), name); it != std::sregex_iterator(); ++it)
    names.push_back(it->str());
  return names;
}

TEST(HelpKeys, EveryKnownKeyIsOneTheDecoderReads) {
  for (const KnownKey& k : known_keys()) {
    SCOPED_TRACE(k.name);
    KeyDecoder decoder;
    decoder.feed(k.bytes);
    if (decoder.pending()) decoder.timeout();  // a lone Esc
    std::vector<int> codes;
    while (auto key = decoder.next_key()) codes.push_back(*key);
    EXPECT_EQ(codes, std::vector<int>{k.code});
  }
}

TEST(HelpKeys, TheNamesPickedFromATextAreItsKeyNames) {
  EXPECT_EQ(key_names("Esc, Ctrl-Esc or Ctrl-] keep it; Up does nothing (fallback Ctrl-J)."),
            (std::vector<std::string>{"Esc", "Ctrl-Esc", "Ctrl-]", "Up", "Ctrl-J"}));
  EXPECT_EQ(key_names("Ctrl-PgUp     the first page; Shift-F1, F10 and Ctrl-Up"),
            (std::vector<std::string>{"Ctrl-PgUp", "Shift-F1", "F10", "Ctrl-Up"}));
  EXPECT_FALSE(is_known("Ctrl-Up"));
}

// The pages of CARD.HLP: each topic's name and its lines.
struct Page {
  std::string topic;
  std::string text;
};

std::vector<Page> help_pages() {
  std::istringstream in(gs::testing::read_file(std::string(GS_SOURCE_DIR) + "/help/CARD.HLP"));
  std::vector<Page> pages;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("@", 0) == 0) {
      pages.push_back({line.substr(1, line.find(' ') - 1), ""});
      continue;
    }
    if (!pages.empty()) pages.back().text += line + "\n";
  }
  return pages;
}

TEST(HelpKeys, EveryKeyAHelpPageNamesIsOneTheProgramKnows) {
  const std::vector<Page> pages = help_pages();
  ASSERT_EQ(pages.size(), 9u);  // the main menu, the seven lists, the form
  std::set<std::string> named;
  for (const Page& page : pages) {
    SCOPED_TRACE(page.topic);
    for (const std::string& key : key_names(page.text)) {
      named.insert(key);
      EXPECT_TRUE(is_known(key)) << key << " is named on help page " << page.topic
                                 << ", but is no key the program knows";
    }
  }
  EXPECT_GE(named.size(), 25u);
}

TEST(HelpKeys, EveryKeyOfReadmesKeySectionIsOneTheProgramKnows) {
  const std::string readme = gs::testing::read_file(std::string(GS_SOURCE_DIR) + "/README.md");
  const std::size_t from = readme.find("\n## Keys\n");
  ASSERT_NE(from, std::string::npos);
  const std::size_t to = readme.find("\n## ", from + 1);
  const std::vector<std::string> names = key_names(readme.substr(from, to - from));
  for (const std::string& key : names)
    EXPECT_TRUE(is_known(key)) << key << " is in README's keys, but is no key the program knows";
  EXPECT_GE(names.size(), 25u);
}

}  // namespace
