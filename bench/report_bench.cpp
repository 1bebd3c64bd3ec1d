// Report benchmarks: the seven reports of the collection of 1,000,000 cards
// printed to a file: destination, side by side with a bare program that
// reads the same order straight from SQLite and writes the same bytes
// through stdio; and the PDF of the report of 10,000 cards.
//
// Names: "report_<variant>/1M/side_by_side".  Each round runs three sides,
// each in a process of its own (side_process.h), one after the other, the
// side that goes first moving on by one from round to round:
//   terminal  the report procedure with the run time on the real terminal
//             console, on a pseudo-terminal whose far end a thread reads
//             (the key check between bands is the real one);
//   headless  the same on the headless console (no terminal at all);
//   bare      the bare program.
// The first round checks that the bare bytes are the report's.  Counters,
// over the rounds: <side>_ms_min/_med/_max, ratio_min/_med/_max (terminal /
// bare, each round's pair), rss_<side>_peak_KB (the largest peak resident
// set of that side's processes), file_MB.  The iteration time is the
// terminal side's.
//
// "report_pdf/10k/layer" prints the PDF of the report of 10,000 cards in
// this process, on the headless console.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <poll.h>
#include <pty.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "collection_generator.h"
#include "data/card_globals.h"
#include "printer/printer.h"
#include "reports/report_procedure.h"
#include "reports/report_procedures.h"
#include "reports/report_variants.h"
#include "screen/runtime.h"
#include "side_process.h"
#include "terminal/headless_console.h"
#include "terminal/terminal_console.h"

namespace {

using benchmark::State;
using gs::reports::ReportVariant;
namespace fs = std::filesystem;

// The card file of the collection as CARD.DAT of a directory of its own,
// the program's run time on a headless console, and the output's path.
struct Stage {
  gs::terminal::HeadlessConsole console;
  std::string dir, out;
  explicit Stage(const gs::bench::Collection& c, const char* name) {
    dir = gs::bench::bench_dir() + "/report-" + name;
    fs::create_directories(dir);
    fs::remove(dir + "/CARD.DAT");
    fs::create_hard_link(c.path, dir + "/CARD.DAT");  // read only: the card file takes no symbolic link
    out = dir + "/printed";
    gs::screen::reset_runtime(&console);
  }
  ~Stage() {
    gs::data::card_file.close();
    gs::screen::reset_runtime(nullptr);
    gs::printer::set_destination({});
  }
};

void print_report(State& st, const gs::bench::Collection& c, const char* name, void (*procedure)(), bool pdf) {
  Stage stage(c, name);
  const std::string old = fs::current_path();
  fs::current_path(stage.dir);
  gs::data::open_card_file(gs::data::card_file);
  if (gs::data::error_code() != 0) {
    st.SkipWithError(("OPEN: " + gs::data::error_message()).c_str());
    fs::current_path(old);
    return;
  }
  gs::printer::set_destination(*gs::printer::parse_destination((pdf ? "pdf:" : "file:") + stage.out));
  malloc_trim(0);
  const long before = gs::bench::resident_kb();
  for (auto _ : st) {
    st.PauseTiming();
    fs::remove(stage.out);
    st.ResumeTiming();
    procedure();
  }
  st.counters["rss_before_KB"] = static_cast<double>(before);
  st.counters["rss_after_KB"] = static_cast<double>(gs::bench::resident_kb());
  st.counters["file_MB"] = static_cast<double>(fs::file_size(stage.out)) / 1e6;
  fs::current_path(old);
}

// ---- The bare program --------------------------------------------------

// Writes the report of `v` from the rows of `sql` with stdio: the same page
// logic and the same bytes as the report procedure, nothing else.
class BareReport {
 public:
  BareReport(const ReportVariant& v, FILE* f) : v_(v), f_(f) {}

  void run(sqlite3_stmt* rows) {
    const std::string_view t = "GRANDSTAND FILER", b = gs::reports::kReportByline, n = gs::reports::kReportNotice;
    std::fprintf(f_, "%*s%.*s\n\r%*s%.*s\n\r%*s%.*s\r\n\n\n\r", 32, "", 16, t.data(), 34, "",
                 static_cast<int>(b.size()), b.data(), 33, "", static_cast<int>(n.size()), n.data());
    heading();
    std::fputc('\r', f_);  // BREAK_HEAD
    // A group is the cards of one value of the report's key as the card
    // file keeps it (column 1: text folded as the key folds it, numbers as
    // numbers), as the report compares them.
    std::string group;
    bool first = true;
    long long sub = 0, total = 0;
    while (sqlite3_step(rows) == SQLITE_ROW) {
      const auto* rec = static_cast<const unsigned char*>(sqlite3_column_blob(rows, 0));
      const auto* value_bytes = static_cast<const char*>(sqlite3_column_blob(rows, 1));
      const std::string_view key_value(value_bytes ? value_bytes : "",
                                       static_cast<std::size_t>(sqlite3_column_bytes(rows, 1)));
      if (!first && key_value != group) {
        total_block(sub);
        band("\r", 1, 0);
        sub = 0;
      }
      if (first || key_value != group) group.assign(key_value);
      first = false;
      detail(rec);
      const long long value = unpack(rec + 57, 3);
      sub += value;
      total += value;
    }
    total_block(sub);
    total_block(total);
    footing();
  }

 private:
  static long long unpack(const unsigned char* p, int w) {
    long long v = p[0] & 0x0F;
    for (int i = 1; i < w; ++i) v = v * 100 + (p[i] >> 4) * 10 + (p[i] & 0x0F);
    return (p[0] & 0x80) ? -v : v;
  }
  // zz9.99 (decimals 2) or zzz9 (decimals 0) into `out`, right-aligned.
  static void number(char* out, int width, long long v, int decimals) {
    char buf[32];
    const long long m = v < 0 ? -v : v;
    int n = decimals ? std::snprintf(buf, sizeof buf, "%s%lld.%02lld", v < 0 ? "-" : "", m / 100, m % 100)
                     : std::snprintf(buf, sizeof buf, "%lld", v);
    if (n > width) {
      std::memset(out, '*', static_cast<std::size_t>(width));
      return;
    }
    std::memset(out, ' ', static_cast<std::size_t>(width - n));
    std::memcpy(out + width - n, buf, static_cast<std::size_t>(n));
  }
  void band(const char* bytes, std::size_t size, int lines) {
    if (lines_ + lines > v_.page_length) {
      footing();
      heading();
    }
    std::fwrite(bytes, 1, size, f_);
    lines_ += lines;
  }
  void heading() {
    ++page_;
    if (v_.numbered) std::fputs("\n\r", f_);
    std::fprintf(f_, "%*s%s\n\n\r%s\r\n\n\r", v_.title_column - 1, "", v_.title, v_.column_heading);
    lines_ = 0;
  }
  void footing() {
    std::fputc('\r', f_);
    for (int i = lines_; i < v_.page_length; ++i) std::fputc('\n', f_);
    if (v_.numbered) {
      char p[4] = {};
      number(p, 3, page_, 0);
      std::fprintf(f_, "\n\r%36sPAGE %.3s\r\n\r\f\r", "", p);
    } else {
      std::fputs("\r\n\n\r\f\r", f_);
    }
  }
  void detail(const unsigned char* rec) {
    char line[84];
    std::memset(line, ' ', static_cast<std::size_t>(v_.width));
    const int offsets[] = {0, 10, 30, 41}, widths[] = {10, 20, 11, 3};
    for (int i = 0; i < 4; ++i)
      std::memcpy(line + v_.columns[static_cast<std::size_t>(i)] - 1, rec + offsets[i],
                  static_cast<std::size_t>(widths[i]));
    number(line + v_.columns[4] - 1, 4, unpack(rec + 44, 3), 0);
    std::memcpy(line + v_.columns[5] - 1, rec + 47, 10);
    number(line + v_.columns[6] - 1, 6, unpack(rec + 57, 3), 2);
    std::memcpy(line + v_.width, "\r\n\r", 3);
    band(line, static_cast<std::size_t>(v_.width) + 3, 1);
  }
  void total_block(long long units) {
    char block[200];
    const int w = v_.width, c = v_.columns[6] - 1;
    std::memset(block, ' ', static_cast<std::size_t>(c));
    std::memcpy(block + c, "======\n\r", 8);
    char* line = block + c + 8;
    std::memset(line, ' ', static_cast<std::size_t>(w));
    number(line + c, 6, units, 2);
    std::memcpy(line + w, "\r\n\r", 3);
    band(block, static_cast<std::size_t>(c + 8 + w + 3), 2);
  }

  const ReportVariant& v_;
  FILE* f_;
  int lines_ = 0, page_ = 0;
};

// Files of different length show up as unequal counts, and two counts of 0 mean the end was
// reached without a difference. A file that cannot be opened makes the result false.
bool same_file(const std::string& a, const std::string& b) {
  FILE* fa = std::fopen(a.c_str(), "rb");
  FILE* fb = std::fopen(b.c_str(), "rb");
  bool same = fa && fb;
  static char ba[1 << 16], bb[1 << 16];
  while (same) {
    const std::size_t na = std::fread(ba, 1, sizeof ba, fa), nb = std::fread(bb, 1, sizeof bb, fb);
    same = na == nb && std::memcmp(ba, bb, na) == 0;
    if (na == 0) break;
  }
  if (fa) std::fclose(fa);
  if (fb) std::fclose(fb);
  return same;
}

// ---- The sides, each in a process of its own ---------------------------

using Procedure = void (*)();
constexpr Procedure kProcedures[] = {gs::reports::report_by_sport, gs::reports::report_by_name,
                                     gs::reports::report_by_team,  gs::reports::report_by_position,
                                     gs::reports::report_by_year,  gs::reports::report_by_brand,
                                     gs::reports::report_by_value};
static_assert(std::size(kProcedures) == gs::reports::kReportVariants.size(), "one procedure per report layout");
constexpr const char* kVariantNames[] = {"sport", "name", "team", "position", "year", "brand", "value"};
static_assert(std::size(kVariantNames) == gs::reports::kReportVariants.size(), "one name per report layout");

// A pseudo-terminal of 25 x 80 whose far end (what a terminal emulator
// would read) a thread reads and drops.
class DrainedPty {
 public:
  DrainedPty() {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ::ioctl(master_, TIOCSWINSZ, &ws);
    reader_ = std::thread([this] {
      char buffer[4096];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0 && ::read(master_, buffer, sizeof buffer) <= 0) break;
      }
    });
  }
  ~DrainedPty() {
    stop_ = true;
    reader_.join();
    ::close(slave_);
    ::close(master_);
  }
  DrainedPty(const DrainedPty&) = delete;
  DrainedPty& operator=(const DrainedPty&) = delete;
  int slave() const { return slave_; }

 private:
  int master_ = -1, slave_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

// args: report index, card count, directory.  Prints the report into
// <directory>/printed through the run time on a console of `terminal`
// (true: the terminal console on a pseudo-terminal; false: headless).
double report_side(const std::vector<std::string>& args, bool terminal) {
  const std::size_t index = std::stoul(args.at(0));
  const std::string dir = args.at(2);
  std::optional<DrainedPty> pty;
  std::unique_ptr<gs::terminal::TerminalConsole> console;
  gs::terminal::HeadlessConsole headless;
  if (terminal) {
    pty.emplace();
    auto opened = gs::terminal::TerminalConsole::open({.fd = pty->slave(),
                                                       .term = "xterm-256color",
                                                       .colorterm = "",
                                                       .escdelay = "",
                                                       .charset = gs::terminal::Charset::utf8});
    if (!opened) throw std::runtime_error("terminal console: " + opened.text());
    console = std::move(*opened);
    gs::screen::reset_runtime(console.get());
  } else {
    gs::screen::reset_runtime(&headless);
  }
  fs::current_path(dir);
  gs::data::open_card_file(gs::data::card_file);
  if (gs::data::error_code() != 0) throw std::runtime_error("OPEN: " + gs::data::error_message());
  gs::printer::set_destination(*gs::printer::parse_destination("file:" + dir + "/printed"));
  fs::remove(dir + "/printed");
  const auto t0 = std::chrono::steady_clock::now();
  kProcedures[index]();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  gs::data::card_file.close();
  gs::screen::reset_runtime(nullptr);
  console.reset();
  return seconds;
}

// args: report index, card count, directory.  The bare program reads
// <directory>/CARD.DAT and writes the same report into <directory>/bare.
double bare_side(const std::vector<std::string>& args) {
  const ReportVariant& v = gs::reports::kReportVariants.at(std::stoul(args.at(0)));
  const std::string card_file = args.at(2) + "/CARD.DAT", out = args.at(2) + "/bare";
  const auto t0 = std::chrono::steady_clock::now();
  sqlite3* db = nullptr;
  sqlite3_open_v2(card_file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_exec(db, "PRAGMA cache_size=-16384", nullptr, nullptr, nullptr);
  const std::string k = "k" + std::to_string(v.key->number);
  sqlite3_stmt* rows = nullptr;
  sqlite3_prepare_v2(db, ("SELECT rec, " + k + " FROM card WHERE " + k + " IS NOT NULL ORDER BY " + k + ", rn").c_str(),
                     -1, &rows, nullptr);
  FILE* f = std::fopen(out.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + out);
  BareReport(v, f).run(rows);
  std::fclose(f);
  sqlite3_finalize(rows);
  sqlite3_close(db);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

const bool kRegistered =
    gs::bench::register_side("report_terminal",
                             [](const std::vector<std::string>& a) { return report_side(a, true); }) &&
    gs::bench::register_side("report_headless",
                             [](const std::vector<std::string>& a) { return report_side(a, false); }) &&
    gs::bench::register_side("report_bare", bare_side);

void BM_report_side_by_side(State& st, std::size_t index, std::int64_t cards) {
  const gs::bench::Collection& c = gs::bench::collection(cards);  // made here, before the sides use it
  const std::string dir = gs::bench::bench_dir() + "/report-" + kVariantNames[index];
  fs::create_directories(dir);
  fs::remove(dir + "/CARD.DAT");
  fs::create_hard_link(c.path, dir + "/CARD.DAT");  // read only: the card file takes no symbolic link
  const std::vector<std::string> args = {std::to_string(index), std::to_string(cards), dir};
  std::vector<double> terminal, headless, bare, ratio;
  long terminal_kb = 0, headless_kb = 0, bare_kb = 0;
  bool checked = false;
  // The three sides run in turn, the one that goes first moving on by one
  // from round to round (terminal, bare, headless; then bare, headless,
  // terminal; ...).
  const char* const sides[] = {"report_terminal", "report_bare", "report_headless"};
  int round = 0;
  for (auto _ : st) {
    try {
      gs::bench::SideFigure figures[3];
      for (int i = 0; i < 3; ++i) {
        const int side = (round + i) % 3;
        figures[side] = gs::bench::run_side(sides[side], args);
      }
      ++round;
      const gs::bench::SideFigure& t = figures[0];
      const gs::bench::SideFigure& b = figures[1];
      const gs::bench::SideFigure& h = figures[2];
      if (!checked) {
        checked = true;
        if (!same_file(dir + "/bare", dir + "/printed")) {
          st.SkipWithError("the bare bytes differ from the report's");
          break;
        }
      }
      terminal.push_back(t.seconds * 1e3);
      headless.push_back(h.seconds * 1e3);
      bare.push_back(b.seconds * 1e3);
      ratio.push_back(t.seconds / b.seconds);
      terminal_kb = std::max(terminal_kb, t.peak_kb);
      headless_kb = std::max(headless_kb, h.peak_kb);
      bare_kb = std::max(bare_kb, b.peak_kb);
      st.SetIterationTime(t.seconds);
    } catch (const std::exception& e) {
      st.SkipWithError(e.what());
      break;
    }
  }
  if (terminal.empty()) return;
  gs::bench::put_spread(st, "terminal_ms", terminal);
  gs::bench::put_spread(st, "headless_ms", headless);
  gs::bench::put_spread(st, "bare_ms", bare);
  gs::bench::put_spread(st, "ratio", ratio);
  st.counters["rss_terminal_peak_KB"] = static_cast<double>(terminal_kb);
  st.counters["rss_headless_peak_KB"] = static_cast<double>(headless_kb);
  st.counters["rss_bare_peak_KB"] = static_cast<double>(bare_kb);
  st.counters["file_MB"] = static_cast<double>(fs::file_size(dir + "/printed")) / 1e6;
}

void BM_report_pdf_10k(State& st) {
  print_report(st, gs::bench::collection(10'000), "pdf", gs::reports::report_by_sport, true);
}

// Three rounds of each report, each round its sides one after the other.
constexpr int kRounds = 3;

const bool kReportsRegistered = [] {
  for (std::size_t i = 0; i < std::size(kVariantNames); ++i)
    benchmark::RegisterBenchmark(("report_" + std::string(kVariantNames[i]) + "/1M/side_by_side").c_str(),
                                 [i](State& st) { BM_report_side_by_side(st, i, 1'000'000); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(kRounds);
  return true;
}();

}  // namespace

BENCHMARK(BM_report_pdf_10k)->Name("report_pdf/10k/layer")->Unit(benchmark::kMillisecond)->Iterations(5);
