// The CUPS sink prints one job on a queue of the CUPS server that libcups finds
// (CUPS_SERVER, the client configuration, the local server), and streams its
// one document to the spooler as it is written.
//
// libcups, and the many libraries it pulls in (TLS, Kerberos, Avahi, D-Bus),
// is loaded only when the first job on a CUPS queue starts, so that a
// program that never prints through CUPS does not pay for loading them at
// start-up.  Its header gives the types; the calls go through the table of
// functions found in the library when it is loaded.
#include <cups/cups.h>
#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "base/escaped_names.h"
#include "printer/byte_sink.h"

namespace gs::printer {

namespace {

// This is the library's name as the system's loader finds it (its soname).
constexpr const char* kCupsLibrary = "libcups.so.2";

// Holds the CUPS calls the sink makes, found by name in the loaded library.
struct CupsCalls {
  decltype(&::cupsServer) cupsServer = nullptr;
  decltype(&::ippPort) ippPort = nullptr;
  decltype(&::cupsEncryption) cupsEncryption = nullptr;
  decltype(&::httpConnect2) httpConnect2 = nullptr;
  decltype(&::httpClose) httpClose = nullptr;
  decltype(&::cupsLastError) cupsLastError = nullptr;
  decltype(&::cupsLastErrorString) cupsLastErrorString = nullptr;
  decltype(&::cupsGetNamedDest) cupsGetNamedDest = nullptr;
  decltype(&::cupsFreeDests) cupsFreeDests = nullptr;
  decltype(&::cupsCreateJob) cupsCreateJob = nullptr;
  decltype(&::cupsStartDocument) cupsStartDocument = nullptr;
  decltype(&::cupsWriteRequestData) cupsWriteRequestData = nullptr;
  decltype(&::cupsFinishDocument) cupsFinishDocument = nullptr;
  decltype(&::cupsCancelJob2) cupsCancelJob2 = nullptr;
};

// Holds the library to load and, once it has been looked for, what was found.
struct CupsLibrary {
  std::string name = kCupsLibrary;
  bool looked = false;
  bool loaded = false;
  CupsCalls calls;
};

CupsLibrary& cups_library() {
  static CupsLibrary library;
  return library;
}

// Finds `symbol` in `handle` as the function type of `slot`; false when the
// library lacks it.
template <typename F>
bool find_call(void* handle, const char* symbol, F& slot) {
  void* address = ::dlsym(handle, symbol);
  if (!address) return false;
  slot = reinterpret_cast<F>(address);
  return true;
}

// Gives the CUPS calls, with the library loaded at the first use; nullptr when
// it cannot be loaded or lacks one of them (then it is not looked for again).
const CupsCalls* cups_calls() {
  CupsLibrary& library = cups_library();
  if (library.looked) return library.loaded ? &library.calls : nullptr;
  library.looked = true;
  // The library is kept loaded for the rest of the run: later jobs use it
  // again.
  void* handle = ::dlopen(library.name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  CupsCalls& c = library.calls;
  library.loaded = find_call(handle, "cupsServer", c.cupsServer) && find_call(handle, "ippPort", c.ippPort) &&
                   find_call(handle, "cupsEncryption", c.cupsEncryption) &&
                   find_call(handle, "httpConnect2", c.httpConnect2) && find_call(handle, "httpClose", c.httpClose) &&
                   find_call(handle, "cupsLastError", c.cupsLastError) &&
                   find_call(handle, "cupsLastErrorString", c.cupsLastErrorString) &&
                   find_call(handle, "cupsGetNamedDest", c.cupsGetNamedDest) &&
                   find_call(handle, "cupsFreeDests", c.cupsFreeDests) &&
                   find_call(handle, "cupsCreateJob", c.cupsCreateJob) &&
                   find_call(handle, "cupsStartDocument", c.cupsStartDocument) &&
                   find_call(handle, "cupsWriteRequestData", c.cupsWriteRequestData) &&
                   find_call(handle, "cupsFinishDocument", c.cupsFinishDocument) &&
                   find_call(handle, "cupsCancelJob2", c.cupsCancelJob2);
  return library.loaded ? &c : nullptr;
}

// Gives the CUPS calls of a job that has started: the library is then loaded,
// with every call found.  Called before that, it ends the program at once.
const CupsCalls& cups() {
  const CupsCalls* calls = cups_calls();
  if (!calls) std::abort();
  return *calls;
}

// Gives the fault when the CUPS library is not on the system: no CUPS
// destination can be printed to.
std::string no_library(const std::string& name) {
  return "CUPS LIBRARY NOT FOUND: " + base::escaped_name(name) +
         " cannot be loaded; install CUPS to print to a printer";
}

constexpr std::size_t kBufferBytes = std::size_t{64} * 1024;
// This is how long the check that the print service answers waits for it.
constexpr int kProbeMsec = 5000;

// Gives the server libcups talks to, as a user names it: a local socket's path,
// or host:port.
std::string server_text() {
  const std::string server = base::escaped_name(cups().cupsServer());
  if (!server.empty() && server[0] == '/') return server;
  return server + ":" + std::to_string(cups().ippPort());
}

// Gives a queue in a message: "printer NAME".
std::string printer_words(const std::string& queue) { return "printer " + base::escaped_name(queue); }

// Gives the fault when the print service itself cannot be reached (no cupsd
// running, a CUPS_SERVER where nothing listens), whatever the destination, with
// the way to print without it.
std::string unreachable(const std::string& queue) {
  return "PRINT SERVICE CANNOT BE REACHED" + (queue.empty() ? std::string() : " (" + printer_words(queue) + ")") +
         ": no answer from CUPS at " + server_text() + "; to print without CUPS: --printer pdf:FILE";
}

// Tells whether the print service answers at all: a connection to it opens.
bool service_answers() {
  const CupsCalls& c = cups();
  http_t* http = c.httpConnect2(c.cupsServer(), c.ippPort(), nullptr, AF_UNSPEC, c.cupsEncryption(), 1, kProbeMsec,
                                nullptr);
  if (!http) return false;
  c.httpClose(http);
  return true;
}

// Gives the last CUPS call's fault, after `what`; a fault of the connection to
// the print service says that the service cannot be reached.
std::string last_cups_error(const std::string& what, const std::string& queue) {
  if (cups().cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) return unreachable(queue);
  const char* text = cups().cupsLastErrorString();
  return what + (text && *text ? std::string(": ") + text : std::string());
}

// Gives a fault of CUPS, told by `text`: CUPS gives no error number of the
// system.
base::Outcome cups_fault(std::string text, base::SourceLocation origin = base::SourceLocation::current()) {
  return base::Outcome::failure(kPrintServiceFault, std::move(text), origin);
}

class CupsSink final : public ByteSink {
 public:
  CupsSink(std::string queue, std::string title, std::string format)
      : queue_(std::move(queue)), title_(std::move(title)), format_(std::move(format)) {}
  ~CupsSink() override { cancel(); }

  base::Outcome write(std::string_view bytes) override {
    if (!document_open_) {
      if (base::Outcome started = start(); !started) return started;
    }
    if (buffer_.size() + bytes.size() > kBufferBytes) {
      if (base::Outcome flushed = flush(); !flushed) return flushed;
    }
    buffer_.append(bytes);
    return {};
  }

  base::Outcome finish() override {
    if (!document_open_) return {};
    if (base::Outcome flushed = flush(); !flushed) return flushed;
    if (cups().cupsFinishDocument(http_, name_.c_str()) != IPP_STATUS_OK)
      return cups_fault(last_cups_error(printer_words(name_), name_));
    close_connection();
    went_to_ = printer_words(name_) + " as job " + std::to_string(job_);
    job_ = 0;
    document_open_ = false;
    return {};
  }

  void cancel() override {
    buffer_.clear();
    went_to_.clear();
    // Closing the connection in the middle of the document abandons it; the
    // cancel then takes the job off the queue.
    close_connection();
    if (job_ != 0) cups().cupsCancelJob2(CUPS_HTTP_DEFAULT, name_.c_str(), job_, 0);
    job_ = 0;
    document_open_ = false;
  }

  bool started() const override { return document_open_; }
  std::string where() const override { return went_to_; }

 private:
  // Finds the destination (the default one as lp picks it: LPDEST, PRINTER,
  // the user's and the server's default), creates the job and opens its
  // document.
  base::Outcome start() {
    if (!cups_calls()) return cups_fault(no_library(cups_library().name));
    cups_dest_t* dest = cups().cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue_.empty() ? nullptr : queue_.c_str(), nullptr);
    if (!dest) {
      // libcups says "not found" both when the printer is not there and
      // when no server answered the question: a connection tells them apart.
      // Its words are taken before the connection is tried.
      std::string error = queue_.empty() ? last_cups_error("NO DEFAULT PRINTER", queue_)
                                         : last_cups_error(printer_words(queue_), queue_);
      if (!service_answers()) error = unreachable(queue_);
      return cups_fault(std::move(error));
    }
    name_ = dest->name;
    const CupsCalls& c = cups();
    http_ = c.httpConnect2(c.cupsServer(), c.ippPort(), nullptr, AF_UNSPEC, c.cupsEncryption(), 1, 30000, nullptr);
    if (!http_) {
      cups().cupsFreeDests(1, dest);
      return cups_fault(unreachable(name_));
    }
    job_ = cups().cupsCreateJob(http_, name_.c_str(), title_.c_str(), dest->num_options, dest->options);
    cups().cupsFreeDests(1, dest);
    if (job_ == 0) {
      base::Outcome refused = cups_fault(last_cups_error(printer_words(name_), name_));
      close_connection();
      return refused;
    }
    if (cups().cupsStartDocument(http_, name_.c_str(), job_, title_.c_str(), format_.c_str(), 1) !=
        HTTP_STATUS_CONTINUE) {
      base::Outcome refused = cups_fault(last_cups_error(printer_words(name_), name_));
      cancel();
      return refused;
    }
    document_open_ = true;
    return {};
  }

  base::Outcome flush() {
    if (buffer_.empty()) return {};
    if (cups().cupsWriteRequestData(http_, buffer_.data(), buffer_.size()) != HTTP_STATUS_CONTINUE)
      return cups_fault(last_cups_error(printer_words(name_), name_));
    buffer_.clear();
    return {};
  }

  void close_connection() {
    if (http_) cups().httpClose(http_);
    http_ = nullptr;
  }

  std::string queue_, title_, format_, name_;
  http_t* http_ = nullptr;
  int job_ = 0;
  bool document_open_ = false;
  std::string buffer_;
  std::string went_to_;  // the queue and the number of the last job finished
};

}  // namespace

void use_cups_library(std::string name) {
  CupsLibrary& library = cups_library();
  library.name = name.empty() ? std::string(kCupsLibrary) : std::move(name);
  library.looked = false;
  library.loaded = false;
  library.calls = CupsCalls{};
}

std::unique_ptr<ByteSink> cups_sink(std::string queue, std::string title, std::string format) {
  return std::make_unique<CupsSink>(std::move(queue), std::move(title), std::move(format));
}

}  // namespace gs::printer
