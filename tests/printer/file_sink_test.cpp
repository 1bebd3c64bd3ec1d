// A report to a file: destination that is a regular file goes out in a few
// large writes, byte for byte what a printer taking each band at once gets;
// a band that the file cannot take (its size limit) is still the band the
// device-error prompt comes for, at once; a job cancelled leaves the file
// as it was, and no job keeps room it did not fill.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/own_files.h"
#include "printer/printer.h"
#include "reports/report_model.h"
#include "support/outcomes.h"
#include "support/temp_dir.h"
#include "terminal/cp437.h"

namespace gs::reports::test {
namespace {

// Detail bands of the test report.  Their lengths go round kShortLengths,
// and every kHugeEvery-th band is longer than the sink's whole buffer, so
// that bands end on both sides of the buffer's end again and again.
constexpr int kBands = 2000;
constexpr std::size_t kShortLengths[] = {30, 95, 2, 1500, 61, 130, 7};
constexpr int kHugeEvery = 50;
constexpr std::size_t kHugeLength = 70000;
constexpr int kPageLines = 60;

// What the device-error prompts of one report were: the detail band being
// printed at each, and the error each showed.
struct Prompts {
  std::vector<int> bands;
  std::vector<std::string> errors;
};

// The prompts' record, their answer and what a Retry does first (makes room
// for the band); the prompt is a plain function.
Prompts g_prompts;
DeviceAnswer g_answer = DeviceAnswer::Fail;
void (*g_make_room)() = nullptr;
int g_band = 0;
// Called before each detail band is printed, with its number (nullptr: nothing).
void (*g_before_band)(int band) = nullptr;

DeviceAnswer record_prompt(const base::Outcome& fault) {
  g_prompts.bands.push_back(g_band);
  g_prompts.errors.push_back(fault.text());
  if (g_answer == DeviceAnswer::Retry && g_make_room) g_make_room();
  return g_answer;
}

// The detail band `i`: its number, then a letter repeated to its length.
Band detail_band(int i) {
  const std::size_t length = i % kHugeEvery == kHugeEvery - 1 ? kHugeLength
                                                              : kShortLengths[i % std::size(kShortLengths)];
  Band band;
  band.text(std::to_string(i) + ":").text(std::string(length, static_cast<char>('a' + i % 26))).cr().lf();
  return band;
}

// The test report on `printer`, the prompt answering g_answer: a heading
// and a numbered footing on pages of kPageLines lines, and kBands detail
// bands.  The prompts it met are in g_prompts.
void print_report(std::unique_ptr<printer::Printer> printer) {
  g_prompts = {};
  ReportOutput out(std::move(printer), record_prompt);
  Band head, foot;
  head.text("THE TEST REPORT").cr().lf().cr().lf();
  foot.cr().lf().text("PAGE ").line(3, {{1, 3}}).cr().lf().ff();
  std::int16_t counter = 0;
  ReportDefinition report(out, kPageLines, &head, &foot, &counter);
  EXPECT_EQ(report.open(), ReportStep::GoesOn);
  for (g_band = 0; g_band < kBands; ++g_band) {
    if (g_before_band) g_before_band(g_band);
    Band band = detail_band(g_band);
    EXPECT_EQ(report.print(band), ReportStep::GoesOn);
  }
  EXPECT_EQ(report.close(), ReportStep::GoesOn);
  out.finish();
}

// The report as a printer taking each band at once gets it: in memory,
// `capacity` bytes of paper at most (a band that would go past it fails).
std::string report_in_memory(std::size_t capacity, Prompts& prompts) {
  printer::MemoryPaper paper;
  paper.capacity = capacity;
  static printer::MemoryPaper* s_paper;
  s_paper = &paper;
  g_make_room = [] { s_paper->capacity = SIZE_MAX; };
  print_report(
      printer::open_printer({printer::Destination::Kind::Memory, "", &paper}, "t", terminal::cp437_table(), "T"));
  prompts = g_prompts;
  return paper.bytes;
}

std::unique_ptr<printer::Printer> file_printer(const std::string& path) {
  return printer::open_printer({printer::Destination::Kind::File, path, nullptr}, "t", terminal::cp437_table(), "T");
}

// The write system calls this process has made so far.
long writes_made() {
  std::ifstream io("/proc/self/io");
  std::string name;
  long value = -1;
  while (io >> name >> value)
    if (name == "syscw:") return value;
  return -1;
}

// A directory of its own on a disk's file system (where reserving room
// does not look at the size limit), as the tests' directories on /dev/shm
// are not; removed with what it holds.
class DiskDir {
 public:
  DiskDir() {
    std::string name = "/var/tmp/gs-file-sink-XXXXXX";
    if (::mkdtemp(name.data()) != nullptr) path_ = name;
  }
  ~DiskDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  DiskDir(const DiskDir&) = delete;
  DiskDir& operator=(const DiskDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs `check` with a report's path and its prompts' path in a directory in
// memory (/dev/shm) and then in one on the disk: reserving room looks at the
// size limit on the one and not on the other, so only the disk catches a
// sink that forgets the limit.
template <class Check>
void in_memory_and_on_disk(const Check& check) {
  gs::testing::TempDir shm;
  DiskDir disk;
  ASSERT_FALSE(disk.path().empty());
  for (const std::string& dir : {shm.path(), disk.path()}) {
    SCOPED_TRACE(dir);
    check(dir + "/report.txt", dir + "/prompts");
  }
}

// Where two texts first differ, for a message short enough to read.
std::string first_difference(const std::string& a, const std::string& b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first differing at byte " +
         std::to_string(at) + ": \"" + a.substr(at, 40) + "\" against \"" + b.substr(at, 40) + "\"";
}

struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(FileSink, ARegularFileGetsTheBytesOfABandAtATimePrinterInFewWrites) {
  Prompts none;
  const std::string expected = report_in_memory(SIZE_MAX, none);
  ASSERT_TRUE(none.bands.empty());
  ASSERT_GT(expected.size(), 10 * 64 * 1024u);
  gs::testing::TempDir dir;
  // A file: destination appends the report to what the file holds.
  const std::string path = dir.file("report.txt");
  gs::testing::write_file(path, "printed before\r\n");
  const long before = writes_made();
  ASSERT_GE(before, 0) << "/proc/self/io gives no count of writes";
  print_report(file_printer(path));
  const long writes = writes_made() - before;
  EXPECT_TRUE(g_prompts.bands.empty());
  const std::string printed = gs::testing::read_file(path);
  EXPECT_TRUE(printed == "printed before\r\n" + expected) << first_difference(printed, "printed before\r\n" + expected);
  // One write for a buffer of bands, or for a band longer than the buffer.
  EXPECT_LT(writes, kBands / 10) << "the bands were written one by one";
  // Its blocks are those of the same bytes written plainly: the room
  // reserved ahead and not filled was given back.
  const std::string plain = dir.file("plain.txt");
  gs::testing::write_file(plain, "printed before\r\n" + expected);
  EXPECT_EQ(stat_of(path).st_blocks, stat_of(plain).st_blocks);
}

// A device still takes each band at once, with a write of its own.
TEST(FileSink, ADeviceGetsEachBandAtOnce) {
  const long before = writes_made();
  ASSERT_GE(before, 0) << "/proc/self/io gives no count of writes";
  print_report(file_printer("/dev/null"));
  EXPECT_TRUE(g_prompts.bands.empty());
  EXPECT_GE(writes_made() - before, kBands);
}

// The soft file-size limit of this process set to `limit`.
void set_size_limit(rlim_t limit) {
  rlimit r{};
  ::getrlimit(RLIMIT_FSIZE, &r);
  r.rlim_cur = limit;
  if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(3);
}

// Where the child prints, and the band before which it lowers its limit to
// what the file holds then (-1: never).
std::string g_path;
int g_lower_at = -1;

// The report printed in a child process to `path`, its file-size limit
// `limit` (SIGXFSZ ignored, as a full disk sends none), lowered before band
// `lower_at` to the file's length then (-1: never); a Retry lifts the limit.
// Its prompts are written to `record`, one line each: the band and the
// error.  The child's exit status: 0 when it ran the report through.
int report_under_limit(const std::string& path, rlim_t limit, const std::string& record, int lower_at = -1) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    set_size_limit(limit);
    g_path = path;
    g_lower_at = lower_at;
    g_before_band = [](int band) {
      struct stat st {};
      if (band == g_lower_at && ::stat(g_path.c_str(), &st) == 0) set_size_limit(static_cast<rlim_t>(st.st_size));
    };
    g_make_room = [] { set_size_limit(RLIM_INFINITY); };
    print_report(file_printer(path));
    // The record is written with the limit lifted.
    set_size_limit(RLIM_INFINITY);
    std::ofstream out(record);
    for (std::size_t i = 0; i < g_prompts.bands.size(); ++i)
      out << g_prompts.bands[i] << ' ' << g_prompts.errors[i] << '\n';
    out.close();
    ::_exit(out ? 0 : 4);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A regular file under a size limit: the prompt comes at exactly each band
// that would go past it, as on a printer that runs out of paper at the same
// byte; Fail drops that band (its lines not counted, the later page breaks
// moving), Ignore counts it, Retry with room writes it.
TEST(FileSink, UnderASizeLimitThePromptComesForTheBandThatGoesPastIt) {
  struct Case {
    rlim_t limit;
    DeviceAnswer answer;
  };
  // Within the first room reserved, and past it.
  const Case cases[] = {{300000, DeviceAnswer::Fail},
                        {1500001, DeviceAnswer::Fail},
                        {300000, DeviceAnswer::Ignore},
                        {1500001, DeviceAnswer::Retry}};
  for (const Case& c : cases) {
    SCOPED_TRACE("limit " + std::to_string(c.limit) + ", answer " + std::to_string(static_cast<int>(c.answer)));
    g_answer = c.answer;
    Prompts expected;
    const std::string bytes = report_in_memory(c.limit, expected);
    ASSERT_FALSE(expected.bands.empty());
    if (c.answer == DeviceAnswer::Retry) {
      EXPECT_EQ(expected.bands.size(), 1u);
    } else {
      EXPECT_GT(expected.bands.size(), 1u) << "the bands after the first that fails fail too";
    }
    in_memory_and_on_disk([&](const std::string& path, const std::string& record) {
      ASSERT_EQ(report_under_limit(path, c.limit, record), 0);
      const std::string printed = gs::testing::read_file(path);
      EXPECT_TRUE(printed == bytes) << first_difference(printed, bytes);
      std::string lines;
      for (const int band : expected.bands) lines += std::to_string(band) + " " + path + ": FILE TOO LARGE\n";
      const std::string prompts = gs::testing::read_file(record);
      EXPECT_TRUE(prompts == lines) << "the prompts: " << first_difference(prompts, lines);
    });
  }
  g_answer = DeviceAnswer::Fail;
}

// Bands the buffer took, whose room the limit takes away before they are
// written out (the limit lowered to the file's length): the write of the
// band being sent fails, the bands in the buffer are kept, and Retry, with
// room, writes the buffer and the band; the report is whole, and only one
// prompt came.
TEST(FileSink, ABufferThatCannotBeWrittenFailsTheBandBeingSentAndRetryWritesItAll) {
  Prompts none;
  const std::string whole = report_in_memory(SIZE_MAX, none);
  g_answer = DeviceAnswer::Retry;
  in_memory_and_on_disk([&](const std::string& path, const std::string& record) {
    ASSERT_EQ(report_under_limit(path, RLIM_INFINITY, record, 1001), 0);
    const std::string printed = gs::testing::read_file(path);
    EXPECT_TRUE(printed == whole) << first_difference(printed, whole);
    const std::string prompts = gs::testing::read_file(record);
    const std::size_t blank = prompts.find(' ');
    ASSERT_NE(blank, std::string::npos) << "no prompt";
    EXPECT_GE(std::atoi(prompts.c_str()), 1001);
    EXPECT_EQ(prompts.substr(blank), " " + path + ": FILE TOO LARGE\n");
  });
  g_answer = DeviceAnswer::Fail;
}

// A job cancelled with bands written out and bands in the buffer: the file
// that was there holds what it held, with the blocks it had; a file the
// job made is gone.  A job kept holds what it took, and no room beyond it.
TEST(FileSink, AJobCancelledLeavesTheFileAsItWasAndOneKeptHoldsWhatItTook) {
  Prompts none;
  const std::string report = report_in_memory(SIZE_MAX, none);
  const std::string taken = report.substr(0, 700000);
  std::string controls(taken.size(), '\0');
  gs::testing::TempDir dir;
  const std::string old = dir.file("old.txt");
  const std::string made = dir.file("made.txt");
  gs::testing::write_file(old, "printed before\r\n");
  const struct stat before = stat_of(old);
  for (const std::string& path : {old, made}) {
    SCOPED_TRACE(path);
    auto job = file_printer(path);
    for (std::size_t at = 0; at < taken.size(); at += 100)
      ASSERT_TRUE(gs::testing::succeeded(
          job->write(std::string_view(taken).substr(at, 100), std::string_view(controls).substr(at, 100))));
    job->cancel();
  }
  EXPECT_EQ(gs::testing::read_file(old), "printed before\r\n");
  EXPECT_EQ(stat_of(old).st_size, before.st_size);
  EXPECT_EQ(stat_of(old).st_blocks, before.st_blocks);
  EXPECT_FALSE(gs::testing::file_exists(made));
  // Kept: what was taken, the buffer's last bands with it.
  {
    auto job = file_printer(made);
    for (std::size_t at = 0; at < taken.size(); at += 100)
      ASSERT_TRUE(gs::testing::succeeded(
          job->write(std::string_view(taken).substr(at, 100), std::string_view(controls).substr(at, 100))));
    job->keep();
  }
  const std::string kept = gs::testing::read_file(made);
  EXPECT_TRUE(kept == taken) << first_difference(kept, taken);
  const std::string plain = dir.file("plain.txt");
  gs::testing::write_file(plain, taken);
  EXPECT_EQ(stat_of(made).st_blocks, stat_of(plain).st_blocks);
}

// A link to the card file put at a file: destination's name after the
// start (when the destination was checked) is found once the file is open,
// and nothing is written to it, for either kind of file destination.
TEST(FileSink, ADestinationThatTurnsOutToBeOneOfTheProgramsOwnFilesTakesNothing) {
  gs::testing::TempDir dir;
  const std::string card = dir.file("CARD.DAT");
  gs::testing::write_file(card, "the collection");
  base::set_own_files({{"the card file", card}});
  for (const printer::Destination::Kind kind : {printer::Destination::Kind::File, printer::Destination::Kind::Pdf}) {
    const std::string link = dir.file("report.out");
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink(card.c_str(), link.c_str()), 0);
    auto job = printer::open_printer({kind, link, nullptr}, "t", terminal::cp437_table(), "T");
    base::Outcome taken = job->write("a line\r\n", std::string("\0\0\0\0\0\0\1\1", 8));
    if (taken) taken = job->finish();
    if (kind == printer::Destination::Kind::File) {
      EXPECT_FALSE(taken);
      EXPECT_EQ(taken.code(), printer::kOwnFileDestination);
      EXPECT_EQ(taken.text(), link + ": the card file " + card + "; no report prints there");
    } else {
      // A document made anew is written to a file of its own, which takes
      // the link's place.
      EXPECT_TRUE(gs::testing::succeeded(taken));
      EXPECT_TRUE(gs::testing::read_file(link).starts_with("%PDF-"));
    }
    job->cancel();
    EXPECT_EQ(gs::testing::read_file(card), "the collection");
  }
  base::set_own_files({});
}

}  // namespace
}  // namespace gs::reports::test
