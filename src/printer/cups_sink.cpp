// The CUPS sink: one job on a queue of the CUPS server that libcups finds
// (CUPS_SERVER, the client configuration, the local server), its one
// document streamed to the spooler as it is written.
#include <cups/cups.h>

#include <string>
#include <utility>

#include "printer/byte_sink.h"

namespace gs::printer {

namespace {

constexpr std::size_t BUFFER_BYTES = 64 * 1024;
// How long the check that the print service answers waits for it.
constexpr int PROBE_MSEC = 5000;

// The server libcups talks to, as a user names it: a local socket's path,
// or host:port.
std::string server_text() {
  const std::string server = cupsServer();
  if (!server.empty() && server[0] == '/') return server;
  return server + ":" + std::to_string(ippPort());
}

// The fault when the print service itself cannot be reached (no cupsd
// running, a CUPS_SERVER where nothing listens), whatever the destination.
std::string unreachable(const std::string& queue) {
  return "PRINT SERVICE CANNOT BE REACHED" + (queue.empty() ? std::string() : " (printer " + queue + ")") +
         ": no answer from CUPS at " + server_text();
}

// True when the print service answers at all: a connection to it opens.
bool service_answers() {
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, PROBE_MSEC, nullptr);
  if (!http) return false;
  httpClose(http);
  return true;
}

// The last CUPS call's fault, after `what`; a fault of the connection to the
// print service says that the service cannot be reached.
std::string last_cups_error(const std::string& what, const std::string& queue) {
  if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) return unreachable(queue);
  const char* text = cupsLastErrorString();
  return what + (text && *text ? std::string(": ") + text : std::string());
}

class CupsSink final : public ByteSink {
 public:
  CupsSink(std::string queue, std::string title, std::string format)
      : queue_(std::move(queue)), title_(std::move(title)), format_(std::move(format)) {}
  ~CupsSink() override { cancel(); }

  bool write(std::string_view bytes, std::string& error) override {
    if (!document_open_ && !start(error)) return false;
    if (buffer_.size() + bytes.size() > BUFFER_BYTES && !flush(error)) return false;
    buffer_.append(bytes);
    return true;
  }

  bool finish(std::string& error) override {
    if (!document_open_) return true;
    if (!flush(error)) return false;
    if (cupsFinishDocument(http_, name_.c_str()) != IPP_STATUS_OK) {
      error = last_cups_error("printer " + name_, name_);
      return false;
    }
    close_connection();
    job_ = 0;
    document_open_ = false;
    return true;
  }

  void cancel() override {
    buffer_.clear();
    // Closing the connection in the middle of the document abandons it; the
    // cancel then takes the job off the queue.
    close_connection();
    if (job_ != 0) cupsCancelJob2(CUPS_HTTP_DEFAULT, name_.c_str(), job_, 0);
    job_ = 0;
    document_open_ = false;
  }

  bool started() const override { return document_open_; }

 private:
  // Finds the destination (the default one as lp picks it: LPDEST, PRINTER,
  // the user's and the server's default), creates the job and opens its
  // document.
  bool start(std::string& error) {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue_.empty() ? nullptr : queue_.c_str(), nullptr);
    if (!dest) {
      // libcups says "not found" both when the printer is not there and
      // when no server answered the question: a connection tells them apart.
      // Its words are taken before the connection is tried.
      error = queue_.empty() ? last_cups_error("NO DEFAULT PRINTER", queue_) : last_cups_error("printer " + queue_, queue_);
      if (!service_answers()) error = unreachable(queue_);
      return false;
    }
    name_ = dest->name;
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
    if (!http_) {
      cupsFreeDests(1, dest);
      error = unreachable(name_);
      return false;
    }
    job_ = cupsCreateJob(http_, name_.c_str(), title_.c_str(), dest->num_options, dest->options);
    cupsFreeDests(1, dest);
    if (job_ == 0) {
      error = last_cups_error("printer " + name_, name_);
      close_connection();
      return false;
    }
    if (cupsStartDocument(http_, name_.c_str(), job_, title_.c_str(), format_.c_str(), 1) != HTTP_STATUS_CONTINUE) {
      error = last_cups_error("printer " + name_, name_);
      cancel();
      return false;
    }
    document_open_ = true;
    return true;
  }

  bool flush(std::string& error) {
    if (buffer_.empty()) return true;
    if (cupsWriteRequestData(http_, buffer_.data(), buffer_.size()) != HTTP_STATUS_CONTINUE) {
      error = last_cups_error("printer " + name_, name_);
      return false;
    }
    buffer_.clear();
    return true;
  }

  void close_connection() {
    if (http_) httpClose(http_);
    http_ = nullptr;
  }

  std::string queue_, title_, format_, name_;
  http_t* http_ = nullptr;
  int job_ = 0;
  bool document_open_ = false;
  std::string buffer_;
};

}  // namespace

std::unique_ptr<ByteSink> cups_sink(std::string queue, std::string title, std::string format) {
  return std::make_unique<CupsSink>(std::move(queue), std::move(title), std::move(format));
}

}  // namespace gs::printer
