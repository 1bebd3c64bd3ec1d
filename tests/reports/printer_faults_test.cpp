// A printer's fault reaches the Printer Error window as it was met: its code,
// its words and the place in the printer where it was captured, and the
// window shows those words.
#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "reports/device_error_prompt.h"
#include "reports/report_fixture.h"
#include "reports/report_model.h"
#include "terminal/cp437.h"
#include "terminal/key_codes.h"

namespace gs::reports::test {
namespace {

// The fault the prompt was asked about, and how often it was asked.
base::Outcome g_fault;
int g_prompts = 0;

// Keeps the fault, then asks the user in the real window.
DeviceAnswer keep_and_ask(const base::Outcome& fault) {
  g_fault = fault;
  ++g_prompts;
  return device_error_prompt(fault);
}

// Whether `path` names the source file `file` ("printer/file_sink.cpp").
bool names_source(std::string_view path, std::string_view file) { return path.ends_with("src/" + std::string(file)); }

class PrinterFaults : public ReportTest {
 protected:
  void TearDown() override {
    ::unsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
    ReportTest::TearDown();
  }
};

TEST_F(PrinterFaults, AFaultsCodeAndWordsReachThePrinterErrorWindowAsTheyWereMet) {
  // A FIFO's reader goes away after the first band; the write to it then
  // fails with a broken pipe, as the program sees it with SIGPIPE ignored.
  const std::string fifo = dir_.file("reader.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int reader = -1;
  const std::string no_service = dir_.file("none.sock");  // a socket nothing listens on
  struct Case {
    const char* name;
    printer::Destination destination;
    std::function<void()> after_first_band;  // what happens once the first band went out
    int code;
    std::string text;
    const char* origin;  // the source file the fault was captured in
  };
  const Case cases[] = {
      {"a full disk",
       {printer::Destination::Kind::File, "/dev/full", nullptr},
       [] {},
       ENOSPC,
       "/dev/full: NO SPACE LEFT ON DEVICE",
       "printer/file_sink.cpp"},
      {"a FIFO whose reader went away",
       {printer::Destination::Kind::File, fifo, nullptr},
       [&] {
         ::close(reader);
         reader = -1;
       },
       EPIPE,
       fifo + ": BROKEN PIPE",
       "printer/file_sink.cpp"},
      {"a print service that cannot be reached",
       {printer::Destination::Kind::RawQueue, "q", nullptr},
       [] {},
       printer::kPrintServiceFault,
       "PRINT SERVICE CANNOT BE REACHED (printer q): no answer from CUPS at " + no_service +
           "; to print without CUPS: --printer pdf:FILE",
       "printer/cups_sink.cpp"},
  };
  const auto old_pipe_action = std::signal(SIGPIPE, SIG_IGN);
  ::setenv("CUPS_SERVER", no_service.c_str(), 1);
  cupsSetServer(nullptr);  // libcups reads CUPS_SERVER again
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    g_fault = {};
    g_prompts = 0;
    console.keep_history = true;
    console.history.clear();
    console.type({terminal::kKeyEsc});  // gives the report up at the window
    Band band;
    band.text("a band").cr().lf();
    {
      ReportOutput out(printer::open_printer(c.destination, "t", terminal::cp437_table(), "T"), keep_and_ask);
      Sent sent = out.send(band.bytes(), band.controls());
      if (sent == Sent::Printed) {
        c.after_first_band();
        sent = out.send(band.bytes(), band.controls());
      }
      EXPECT_EQ(sent, Sent::GivenUp);
    }
    if (reader >= 0) ::close(reader);
    EXPECT_EQ(g_prompts, 1);
    EXPECT_EQ(g_fault.code(), c.code);
    EXPECT_EQ(g_fault.text(), c.text);
    EXPECT_TRUE(names_source(g_fault.origin().file_name(), c.origin)) << g_fault.origin().file_name();
    EXPECT_EQ(last_prompt_error(console), c.text);
  }
  (void)std::signal(SIGPIPE, old_pipe_action);
}

}  // namespace
}  // namespace gs::reports::test
