// Printing through a real CUPS server: a private cupsd of the test's own
// (its configuration, spool and state in a temporary directory, a local
// socket as CUPS_SERVER) with one queue that holds every job, so that the
// document the spooler received can be read back from its spool directory.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "reports/report_fixture.h"
#include "reports/report_procedures.h"
#include "terminal/key_codes.h"

namespace gs::reports::test {
namespace {

// What the prompt says for each destination; the report is given up with Esc.
struct PromptCase {
  const char* destination;
  std::string error;
};

// A report test whose cases print the sport report to CUPS destinations.
class CupsPromptTest : public ReportTest {
 protected:
  // Prints report_by_sport to each case's destination, gives it up with Esc at the
  // device-error prompt, and checks what the prompt said.
  template <std::size_t N>
  void expect_prompt_errors(const PromptCase (&cases)[N]) {
    for (const PromptCase& c : cases) {
      SCOPED_TRACE(c.destination);
      print_to(c.destination);
      console.keep_history = true;
      console.history.clear();
      console.type({terminal::kKeyEsc});
      report_by_sport();
      EXPECT_EQ(last_prompt_error(console), c.error);
    }
  }
};

class Cups : public CupsPromptTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    const std::string root = spool_.path();
    for (const char* d : {"/spool", "/tmp", "/cache", "/state", "/log"}) ::mkdir((root + d).c_str(), 0777);
    ::chmod(root.c_str(), 0777);
    for (const char* d : {"/spool", "/tmp", "/cache", "/state", "/log"}) ::chmod((root + d).c_str(), 0777);
    socket_ = root + "/cups.sock";
    std::ofstream(root + "/cupsd.conf") << "Listen " << socket_ << "\nLogLevel warn\nBrowsing No\nWebInterface No\n"
                                        << "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
                                        << "</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                        << "  </Limit>\n</Policy>\n";
    std::ofstream(root + "/cups-files.conf")
        << "ServerRoot " << root << "\nRequestRoot " << root << "/spool\nTempDir " << root << "/tmp\nCacheDir " << root
        << "/cache\nStateDir " << root << "/state\nErrorLog " << root << "/log/error_log\nAccessLog " << root
        << "/log/access_log\nPageLog " << root << "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
        << "FileDevice Yes\nUser lp\nGroup lp\nSystemGroup root\n";
    if (::access("/usr/sbin/cupsd", X_OK) != 0)
      GTEST_SKIP() << "cupsd is not installed here (scripts/setup.sh installs it)";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (root + "/cupsd.conf").c_str(), "-s",
              (root + "/cups-files.conf").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
    cupsSetServer(nullptr);  // libcups reads CUPS_SERVER again
    struct stat st {};
    for (int i = 0; i < 200 && ::stat(socket_.c_str(), &st) != 0; ++i) ::usleep(25000);
    if (::stat(socket_.c_str(), &st) != 0) GTEST_SKIP() << "cupsd could not start here: see " << root << "/log";
    ASSERT_EQ(lp_command("lpadmin -p q -E -v file:/dev/null -m raw -o job-hold-until-default=indefinite"), 0);
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    ::unsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
    ReportTest::TearDown();
  }
  int lp_command(const std::string& command) {
    return std::system(("CUPS_SERVER=" + socket_ + " " + command + " >/dev/null 2>&1").c_str());
  }
  // The documents in the spool directory, oldest job first.
  std::vector<std::string> spooled() {
    std::vector<std::string> names;
    if (DIR* d = ::opendir((spool_.path() + "/spool").c_str())) {
      while (dirent* e = ::readdir(d))
        if (e->d_name[0] == 'd') names.push_back(e->d_name);
      ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> documents;
    for (const auto& n : names) documents.push_back(gs::testing::read_file(spool_.path() + "/spool/" + n));
    return documents;
  }
  gs::testing::TempDir spool_;
  std::string socket_;
  pid_t pid_ = -1;
};

TEST_F(Cups, ARawQueueReceivesTheExactBytesAsOneJob) {
  make_cards(kAab);
  print_to("raw:q");
  report_by_sport();
  const auto documents = spooled();
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0], golden_file("aab.txt"));
}

// The printing line names the queue and the number the spooler gave the
// job, as its spool file is named (d00001-001: job 1).
TEST_F(Cups, TheLineAtTheEndNamesTheQueueAndTheJob) {
  make_cards(kAab);
  for (const char* destination : {"raw:q", "q"}) {
    SCOPED_TRACE(destination);
    print_to(destination);
    report_by_sport();
    std::vector<int> jobs;
    if (DIR* d = ::opendir((spool_.path() + "/spool").c_str())) {
      while (dirent* e = ::readdir(d))
        if (e->d_name[0] == 'd') jobs.push_back(std::atoi(e->d_name + 1));
      ::closedir(d);
    }
    ASSERT_FALSE(jobs.empty());
    const std::string end = " Print Card By Sport: 1 page printed to printer q as job " +
                            std::to_string(*std::max_element(jobs.begin(), jobs.end()));
    EXPECT_EQ(text_at(24, 1, 80), end + std::string(80 - end.size(), ' '));
  }
}

TEST_F(Cups, TheDefaultPrinterAndANamedQueueReceiveThePdfDocument) {
  make_cards(kAab);
  ASSERT_EQ(lp_command("lpadmin -d q"), 0);
  print_to("");
  report_by_sport();
  print_to("pdf:" + dir_.file("same.pdf"));
  report_by_sport();
  print_to("q");
  report_by_name();
  const auto documents = spooled();
  ASSERT_EQ(documents.size(), 2u);
  EXPECT_EQ(documents[0], gs::testing::read_file(dir_.file("same.pdf")));
  EXPECT_EQ(documents[0].substr(0, 8), "%PDF-1.4");
  EXPECT_NE(documents[1].find("(                               Print Card By Name) Tj"), std::string::npos);
}

TEST_F(Cups, AQueueThatRefusesJobsShowsTheDeviceErrorPrompt) {
  make_cards(kAab);
  ASSERT_EQ(lp_command("cupsreject q"), 0);
  print_to("raw:q");
  console.keep_history = true;
  bool typed = false;
  console.on_wait = [&] {
    if (!typed) console.type({terminal::kKeyEsc});
    typed = true;
  };
  report_by_sport();
  EXPECT_TRUE(typed);
  std::string prompt;  // the prompt's title and error rows, as last shown
  for (const auto& f : console.history) {
    std::string rows;
    for (int r = 10; r <= 11; ++r)
      for (int c = 17; c < 65; ++c) rows += static_cast<char>(f.at(r, c).ch);
    if (rows.find("Printer Error") != std::string::npos) prompt = rows;
  }
  EXPECT_NE(prompt.find("printer q"), std::string::npos) << prompt;
  EXPECT_TRUE(spooled().empty());
}

// With the print service there, a printer that is not there is named as
// such, and so is a missing default.
TEST_F(Cups, APrinterThatIsNotThereIsNamedSo) {
  make_cards(kAab);
  const PromptCase cases[] = {
      {"", "NO DEFAULT PRINTER: No default destination."},
      {"raw:nosuch", "printer nosuch: The printer or class does not exist."},
  };
  expect_prompt_errors(cases);
}

// No print service at all (no cupsd, or CUPS_SERVER where nothing listens):
// every CUPS destination says that the print service cannot be reached,
// where it was looked for, and how to print without one, all of it shown.
constexpr const char* kWithoutCups = "; to print without CUPS: --printer pdf:FILE";

class NoPrintService : public CupsPromptTest {
 protected:
  void SetUp() override {
    CupsPromptTest::SetUp();
    server_ = dir_.file("none.sock");  // a socket nothing listens on
    ::setenv("CUPS_SERVER", server_.c_str(), 1);
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
    cupsSetServer(nullptr);
  }
  void TearDown() override {
    ::unsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
    ReportTest::TearDown();
  }
  std::string server_;
};

TEST_F(NoPrintService, EveryCupsDestinationSaysThePrintServiceCannotBeReached) {
  make_cards(kAab);
  const PromptCase cases[] = {
      {"", "PRINT SERVICE CANNOT BE REACHED: no answer from CUPS at " + server_ + kWithoutCups},
      {"raw:q", "PRINT SERVICE CANNOT BE REACHED (printer q): no answer from CUPS at " + server_ + kWithoutCups},
      {"q", "PRINT SERVICE CANNOT BE REACHED (printer q): no answer from CUPS at " + server_ + kWithoutCups},
  };
  expect_prompt_errors(cases);
}

}  // namespace
}  // namespace gs::reports::test
