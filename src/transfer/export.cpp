#include "transfer/export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/escaped_names.h"
#include "base/file_names.h"
#include "base/file_system.h"
#include "base/new_file.h"
#include "storage/error_codes.h"
#include "transfer/card_text.h"
#include "transfer/cards_met.h"

namespace gs::transfer {

using namespace gs::data;

namespace {

// Writes the rows on their way to the output kChunkBytes at a time.
class RowWriter final : public CardSink {
 public:
  static constexpr std::size_t kChunkBytes = std::size_t{64} * 1024;

  explicit RowWriter(std::FILE* out) : out_(out) {
    chunk_.reserve(kChunkBytes + std::size_t{16} * 1024);  // room for the row that crosses kChunkBytes
    chunk_ += kCsvHeader;
    chunk_ += "\r\n";
  }

  // Appends the card's row; false once a write has failed.
  bool add(const CardRecord& card) override {
    ++cards_;
    append_card_row(chunk_, card);
    if (chunk_.size() >= kChunkBytes) flush();
    return ok_;
  }

  // Writes what is left and flushes the stream; false when any write failed.
  bool finish() {
    flush();
    return ok_ && std::fflush(out_) == 0 && !std::ferror(out_);
  }

  // Tells how many cards were given to add().
  std::int64_t cards() const { return cards_; }

 private:
  void flush() {
    if (ok_ && !chunk_.empty() && std::fwrite(chunk_.data(), 1, chunk_.size(), out_) != chunk_.size()) ok_ = false;
    chunk_.clear();
  }

  std::FILE* out_;
  std::string chunk_;
  bool ok_ = true;
  std::int64_t cards_ = 0;
};

// Closes a stream the export abandons; a finished export closes its stream
// itself and checks that close, so a failure here changes nothing.
struct CloseStream {
  void operator()(std::FILE* stream) const { (void)std::fclose(stream); }
};

// An Output is where an export to `path` writes: a regular file (or a name not
// there yet) is written to a new file of the program's own beside the file the
// name leads to ("cards.csv.<random>"), put in its place when complete;
// anything else (a device, a FIFO) is written to directly and never removed.
// An Output dropped before it was closed (an export stopped half-way by a fatal
// read error) closes its stream and removes the new file: the file it was to
// replace is as it was.
struct Output {
  std::FILE* stream = nullptr;                    // standard output, or owned's
  std::string target;                             // the file the name leads to, links followed
  base::NewFile temporary;                        // not held when written directly
  std::unique_ptr<std::FILE, CloseStream> owned;  // the stream the export opened
};

bool open_output(const std::string& path, Output& out, std::FILE* err) {
  struct stat st {};
  const bool there = ::stat(path.c_str(), &st) == 0;
  if (there && !S_ISREG(st.st_mode)) {
    out.owned.reset(std::fopen(path.c_str(), "wb"));
    out.stream = out.owned.get();
    if (!out.stream) {
      std::fprintf(err, "grandstand: %s: %s\n", base::escaped_name(path).c_str(), std::strerror(errno));
      return false;
    }
    return true;
  }
  out.target = base::resolved_path(path);
  const auto slash = out.target.rfind('/');
  const std::string directory = out.target.substr(0, slash + 1);
  if (!out.temporary.create(directory, out.target.substr(slash + 1) + ".", "", 0600)) {
    if (out.temporary.own_file().empty())
      std::fprintf(err, "grandstand: %s: %s\n", base::escaped_name(path).c_str(), std::strerror(out.temporary.error()));
    else
      std::fprintf(err, "grandstand: %s is %s; nothing written\n", base::escaped_name(path).c_str(),
                   out.temporary.own_file().c_str());
    return false;
  }
  // The new file gets the old one's permissions, or those a new file gets.
  mode_t mode = 0;
  if (there) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(out.temporary.fd(), mode) != 0) {
    // The file keeps its owner-only permissions; the export goes on.
  }
  out.owned.reset(::fdopen(out.temporary.fd(), "wb"));
  out.stream = out.owned.get();
  if (!out.stream) {
    std::fprintf(err, "grandstand: %s: %s\n", base::escaped_name(path).c_str(), std::strerror(errno));
    out.temporary.remove();
    return false;
  }
  static_cast<void>(out.temporary.release_fd());  // the stream closes it
  return true;
}

// Ends the output: a complete temporary file is synced and renamed over the
// file it replaces, an incomplete one removed.  False when the output could
// not be completed.
bool close_output(Output& out, bool complete) {
  bool ok = std::fflush(out.stream) == 0 && complete;
  if (ok && out.temporary.held()) ok = out.temporary.sync().ok();
  out.stream = nullptr;
  ok = std::fclose(out.owned.release()) == 0 && ok;
  if (!out.temporary.held()) return ok;
  if (ok) ok = out.temporary.place_over(out.target).ok();
  if (!ok) {
    out.temporary.remove();
    return false;
  }
  // The rename itself reaches the disk with its directory.  When that sync
  // fails the file is complete in its place; only its name may not last yet.
  base::sync_directory_of(out.target).ignore();
  return true;
}

}  // namespace

bool export_cards(CardFile& file, CardRecord& buffer, std::FILE* out, const Key* by, std::FILE* err,
                  const ExportSort& sort, std::int64_t* written) {
  RowWriter rows(out);
  bool ok = true;
  if (by) {
    ok = sort_cards(file, buffer, *by, sort, rows, err);
  } else {
    for (std::int64_t recno = 0;;) {
      file.get_after(recno);
      if (file.error_code() != kNoError) break;
      recno = file.current_record();
      if (!rows.add(buffer)) {
        ok = false;
        break;
      }
    }
  }
  if (written) *written = rows.cards();
  // What was written so far reaches the output, which the caller removes
  // when the export failed.
  return rows.finish() && ok;
}

bool export_by_walk(CardFile& file, CardRecord& buffer, std::FILE* out, const Key& by) {
  RowWriter rows(out);
  bool ok = true;
  file.start_walk(by);
  while (ok && !file.at_end()) {
    file.next();
    if (file.error_code() != kNoError) break;
    ok = rows.add(buffer);
  }
  // Then the cards that the key leaves out are written, in record-number order.
  for (std::int64_t recno = 0; ok;) {
    file.get_after(recno);
    if (file.error_code() != kNoError) break;
    recno = file.current_record();
    if (key_excludes(by, buffer)) ok = rows.add(buffer);
  }
  return rows.finish() && ok;
}

int export_to(CardFile& file, CardRecord& buffer, const std::string& path, const Key* by, std::FILE* out,
              std::FILE* err, const ExportSort& sort) {
  Output output;
  if (path.empty()) {
    output.stream = out;
  } else if (!open_output(path, output, err)) {
    return 1;
  }
  // A stop of the program before the export has ended unwinds through
  // here: the output dropped removes the temporary file.
  std::int64_t written = 0;
  bool ok = export_cards(file, buffer, output.stream, by, err, sort, &written);
  if (ok) ok = every_card_met(file, written, err);
  if (!path.empty()) ok = close_output(output, ok);
  if (!ok) {
    std::fprintf(err, "grandstand: %s: the cards could not all be written\n",
                 path.empty() ? "standard output" : base::escaped_name(path).c_str());
    return 1;
  }
  return 0;
}

}  // namespace gs::transfer
