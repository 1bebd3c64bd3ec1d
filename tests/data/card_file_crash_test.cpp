// Never losing a card: a writer killed at random moments, a full disk and a
// failing disk each leave every reported write in place, and nothing else.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/card_file.h"
#include "storage/error_codes.h"
#include "storage/sqlite_driver.h"
#include "support/card_walk.h"
#include "support/faulty_vfs.h"
#include "support/program_end.h"
#include "support/temp_dir.h"

namespace gs::data {
namespace {

using gs::testing::TempDir;
using Cards = std::map<std::int64_t, CardRecord>;

// Writes each byte as two lower-case digits, high half first, so 0x4a gives "4a". The text has no
// spaces, which lets a whole record pass as one word through the pipe and the list of done adds.
std::string hex(const CardRecord& r) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (auto b : r.bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// The reverse of hex(). It stops at the end of the shorter of the two: five digits fill two bytes,
// the odd digit is dropped, and the bytes not reached stay as a new CardRecord has them.
CardRecord unhex(const std::string& s) {
  CardRecord r;
  for (std::size_t i = 0; i < r.bytes.size() && 2 * i + 1 < s.size(); ++i)
    r.bytes[i] = static_cast<std::uint8_t>(std::stoi(s.substr(2 * i, 2), nullptr, 16));
  return r;
}

// The short lists make equal, empty and case-differing key values common, so the key walks meet
// ties and cards that a key may leave out.
CardRecord random_card(std::mt19937& rng) {
  static const char* const sports[] = {"Baseball", "Hockey", "golf", ""};
  static const char* const teams[] = {"Yankees", "Cubs", "", "yankees"};
  CardRecord r;
  r.set_text(kCarSport, sports[rng() % 4]);
  r.set_text(kCarName, "Player " + std::to_string(rng() % 1000));
  r.set_text(kCarTeam, teams[rng() % 4]);
  r.set_text(kCarPosition, rng() % 2 ? "P" : "SS");
  r.set_units(kCarYear, static_cast<std::int64_t>(rng() % 3) == 0 ? 0 : 1900 + static_cast<std::int64_t>(rng() % 120));
  r.set_text(kCarBrand, "Topps");
  // Gives -5000 to 14999 units. The cast comes before the subtraction to keep it signed: a draw of
  // 1200 gives -3800.
  r.set_units(kCarValue, static_cast<std::int64_t>(rng() % 20000) - 5000);
  return r;
}

// Every record of the file, read through the file's own operations: by
// record number, and by each key's walk, which must agree with the records.
Cards read_all_and_check_keys(const std::string& path, std::int64_t highest) {
  CardRecord buffer;
  CardFile file(buffer, path);
  file.open();
  EXPECT_EQ(file.error_code(), 0);
  Cards cards;
  // Reads eight numbers past the highest one expected, so that a card nobody reported is found
  // too. A number that gives an error counts as holding no card.
  for (std::int64_t n = 1; n <= highest + 8; ++n) {
    file.get(n);
    if (file.error_code() == 0) cards[n] = buffer;
  }
  for (const Key* key : kCardKeys) {
    std::vector<std::pair<KeyValue, std::int64_t>> want;
    for (const auto& [n, r] : cards)
      if (!key_excludes(*key, r)) want.push_back({key_value(*key, r), n});
    // Equal key values are ordered by record number: cards 2 and 5 of the same team must come as
    // 2, 5.
    std::sort(want.begin(), want.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    std::vector<std::int64_t> want_order;
    for (const auto& w : want) want_order.push_back(w.second);
    const auto got_order = gs::testing::walk_key(file, *key, [&] { EXPECT_EQ(buffer, cards[file.current_record()]); });
    EXPECT_EQ(got_order, want_order) << key->name;
  }
  return cards;
}

// The writer: random ADD, PUT and DELETE, announcing each before it starts
// ("I ...") and reporting it as soon as it has returned ("D recno").
[[noreturn]] void writer(const std::string& path, Cards cards, unsigned seed, int out) {
  std::mt19937 rng(seed);
  CardRecord buffer;
  CardFile file(buffer, path);
  file.open();
  if (file.error_code() != 0) std::_Exit(3);
  // Each line goes straight to the pipe with one write and no buffer of the program's own, so a
  // kill cannot take back a report already made.
  auto say = [out](const std::string& line) {
    const std::string l = line + "\n";
    if (::write(out, l.data(), l.size()) != static_cast<ssize_t>(l.size())) std::_Exit(4);
  };
  for (;;) {
    // Of ten draws, 0 to 4 add, 5 to 7 put and 8 to 9 delete. With no cards left there is nothing
    // to change, so it adds.
    const auto op = static_cast<unsigned>(rng() % 10);
    if (op < 5 || cards.empty()) {
      buffer = random_card(rng);
      // The number is 0 because an ADD's record number is known only once it has returned; the "D"
      // line then gives it.
      say("I A 0 " + hex(buffer));
      file.add();
      say("D " + std::to_string(file.current_record()));
      cards[file.current_record()] = buffer;
    } else {
      auto it = cards.begin();
      std::advance(it, static_cast<long>(rng() % cards.size()));
      // Makes the chosen card the current one, which the PUT or DELETE below then works on. For a
      // PUT the buffer is filled anew after this read, not before, or the read would overwrite it.
      file.get(it->first);
      if (op < 8) {
        buffer = random_card(rng);
        say("I P " + std::to_string(it->first) + " " + hex(buffer));
        file.put();
        say("D " + std::to_string(it->first));
        it->second = buffer;
      } else {
        say("I X " + std::to_string(it->first) + " -");
        file.remove();
        say("D " + std::to_string(it->first));
        cards.erase(it);
      }
    }
  }
}

// One announced write, as read back from an "I" line. For 'X' the record is not set and may still
// be that of an earlier write.
struct Intent {
  char op = 0;
  std::int64_t recno = 0;
  CardRecord record;
};

// The number is passed apart from the intent, since that of an ADD comes from elsewhere.
void apply(Cards& cards, const Intent& i, std::int64_t recno) {
  if (i.op == 'X')
    cards.erase(recno);
  else
    cards[recno] = i.record;
}

TEST(CardFileCrash, EveryReportedWriteSurvivesAKill) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  {
    CardRecord buffer;
    CardFile file(buffer, path);
    file.create();
    ASSERT_EQ(file.error_code(), 0);
  }
  // What the file must hold by the reports so far; it is carried from round to round, and each new
  // writer starts with a copy.
  Cards cards;
  std::int64_t highest = 0;
  std::mt19937 rng(20261222);
  int kills_mid_write = 0;
  for (int round = 0; round < 12; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      // The seed is drawn in the child, from its own copy of the generator. The parent's generator
      // moves on with the draw for the deadline, so the next round's child starts from another
      // state.
      writer(path, cards, static_cast<unsigned>(rng()), fds[1]);
    }
    ::close(fds[1]);
    // Let it write for a random while, reading its reports, then kill it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(5 + rng() % 60);
    std::string text;
    char chunk[4096];
    bool killed = false;
    for (;;) {
      if (!killed && std::chrono::steady_clock::now() >= deadline) {
        ::kill(child, SIGKILL);
        killed = true;
      }
      // Waits at most 1 ms, so the deadline is looked at even when the writer is silent.
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 1) > 0) {
        const ssize_t got = ::read(fds[0], chunk, sizeof chunk);
        // The end comes only when no process holds the writing end any more: the parent has closed
        // its own, and the kill closes the child's. Reports still in the pipe are read before
        // that.
        if (got <= 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
      }
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A writer that left through an exit code, such as 3 for a failed open or 4 for a failed
    // report, was not killed and proves nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;

    // Replay the reports: done writes must be there; the one in flight may
    // or may not be.
    std::istringstream lines(text);
    std::string line;
    Intent pending;
    bool in_flight = false;
    while (std::getline(lines, line)) {
      // A "D 12" cut to "D 1" would name the wrong card. Dropping it leaves the write in flight; a
      // cut "I" line belongs to a write that had not begun.
      if (lines.eof() && !text.empty() && text.back() != '\n') break;  // a torn last line
      std::istringstream words(line);
      std::string tag;
      words >> tag;
      if (tag == "I") {
        std::string op, rec;
        words >> op >> pending.recno >> rec;
        pending.op = op[0];
        if (pending.op != 'X') pending.record = unhex(rec);
        in_flight = true;
      } else if (tag == "D") {
        std::int64_t recno = 0;
        words >> recno;
        apply(cards, pending, recno);
        highest = std::max(highest, recno);
        in_flight = false;
      }
    }
    const Cards found = read_all_and_check_keys(path, highest + 1);
    // When both are equal, a write in flight simply did not take effect.
    if (found != cards) {
      ASSERT_TRUE(in_flight) << "round " << round << ": the file lost or gained a reported write";
      // The write in flight took effect: an ADD under a number of its own.
      Cards with = cards;
      // No report gave this ADD its number, so it is taken from the file: a number found there
      // that the reports do not know, which must hold the announced record.
      if (pending.op == 'A') {
        for (const auto& [n, r] : found)
          if (!cards.count(n)) with[n] = pending.record, highest = std::max(highest, n);
      } else {
        apply(with, pending, pending.recno);
      }
      ASSERT_EQ(found, with) << "round " << round << ": the file differs by more than the write in flight";
      // The next round builds on what the file really holds, the unreported write included.
      cards = with;
      ++kills_mid_write;
    }
    if (HasFatalFailure()) return;
  }
  EXPECT_FALSE(gs::testing::file_exists(path + "-journal")) << gs::testing::read_file(path + "-journal").size();
  RecordProperty("kills_with_a_write_in_flight", kills_mid_write);
}

// Makes a file of `n` cards and gives back its records.
Cards make_file(const std::string& path, int n) {
  CardRecord buffer;
  CardFile file(buffer, path);
  file.create();
  std::mt19937 rng(7);
  Cards cards;
  for (int i = 0; i < n; ++i) {
    buffer = random_card(rng);
    file.add();
    cards[file.current_record()] = buffer;
  }
  return cards;
}

TEST(CardFileCrash, AFullDiskStopsTheProgramAndKeepsTheFileAsItWas) {
  TempDir dir;
  const std::string path = dir.file("CARD.DAT");
  Cards cards = make_file(path, 20);
  const std::string done_path = dir.file("done.txt");
  // Runs in the child process of EXPECT_EXIT, so the signal setting and the size limit do not
  // touch the test itself.
  auto add_until_the_disk_is_full = [&] {
    // The file-size signal as a shell leaves it: its default action ends the
    // program unless the storage layer has it ignored.
    ::signal(SIGXFSZ, SIG_DFL);
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Leaves room for 12288 bytes of growth, so that some adds succeed before one fails. The limit
    // stands for the full disk.
    const rlimit lim{static_cast<rlim_t>(st.st_size + 3 * 4096), static_cast<rlim_t>(st.st_size + 3 * 4096)};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    CardRecord buffer;
    CardFile file(buffer, path);
    file.open();
    std::FILE* done = std::fopen(done_path.c_str(), "w");
    std::mt19937 rng(11);
    for (;;) {
      buffer = random_card(rng);
      file.add();
      std::fprintf(done, "%lld %s\n", static_cast<long long>(file.current_record()), hex(buffer).c_str());
      // Puts each line in the file before the next add, which may end the program with the line
      // still in the buffer.
      std::fflush(done);
    }
  };
  base::set_error_log_path(error_log_beside(path));
  EXPECT_EXIT(gs::testing::exit_like_the_program(add_until_the_disk_is_full), ::testing::ExitedWithCode(255), "");
  const std::string log = gs::testing::read_file(dir.file("CARD.ERR"));
  EXPECT_NE(log.find("ERROR IN ADD: 39 DISK FULL"), std::string::npos) << log;
  std::istringstream done(gs::testing::read_file(done_path));
  long long n;
  std::string rec;
  int added = 0;
  while (done >> n >> rec) {
    cards[n] = unhex(rec);
    ++added;
  }
  // Without one add that succeeded under the limit, the comparison below would say nothing about
  // keeping reported writes.
  EXPECT_GT(added, 0);
  // The failed add must have left no trace: a card of its own would show up as one more than the
  // list gives.
  EXPECT_EQ(read_all_and_check_keys(path, static_cast<std::int64_t>(cards.size()) + 4), cards);
}

TEST(CardFileCrash, AWriteErrorStopsTheProgramAndKeepsTheFileAsItWas) {
  struct Case {
    const char* words;
    void (*write)(CardFile&, CardRecord&);
  };
  const Case cases[] = {
      {"ERROR IN ADD",
       [](CardFile& f, CardRecord& b) {
         b.set_text(kCarName, "New");
         f.add();
       }},
      {"ERROR IN PUT",
       [](CardFile& f, CardRecord& b) {
         f.get(2);
         b.set_text(kCarName, "Changed");
         f.put();
       }},
      {"ERROR IN DELETE",
       [](CardFile& f, CardRecord&) {
         f.get(2);
         f.remove();
       }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.file("CARD.DAT");
    const Cards cards = make_file(path, 12);
    auto write_on_a_failing_disk = [&] {
      CardRecord buffer;
      // Only this child uses the faulty file layer; the file is made before, and read back after,
      // through the usual one.
      CardFile file(buffer, path, std::make_unique<SqliteDriver>(gs::testing::faulty_vfs_name()));
      file.open();
      if (file.error_code() != 0) std::_Exit(3);
      // Turned on after OPEN, so that the fault meets the write under test and not the opening.
      gs::testing::fail_writes(true);
      c.write(file, buffer);
      std::_Exit(0);  // not reached: the failed write stops the program
    };
    base::set_error_log_path(error_log_beside(path));
    EXPECT_EXIT(gs::testing::exit_like_the_program(write_on_a_failing_disk), ::testing::ExitedWithCode(255), "")
        << c.words;
    const std::string log = gs::testing::read_file(dir.file("CARD.ERR"));
    EXPECT_NE(log.find(std::string(c.words) + ": 29 WRITE FAULT"), std::string::npos) << log;
    EXPECT_EQ(read_all_and_check_keys(path, 16), cards) << c.words;
  }
}

}  // namespace
}  // namespace gs::data
