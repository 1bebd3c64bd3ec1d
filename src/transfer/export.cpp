#include "transfer/export.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/program_end.h"
#include "data/error_codes.h"
#include "transfer/card_text.h"

namespace gs::transfer {

using namespace gs::data;

namespace {

// The rows on their way to the output, written CHUNK_BYTES at a time.
class RowWriter final : public CardSink {
 public:
  static constexpr std::size_t CHUNK_BYTES = 64 * 1024;

  explicit RowWriter(std::FILE* out) : out_(out) {
    chunk_.reserve(CHUNK_BYTES + 16 * 1024);  // room for the row that crosses CHUNK_BYTES
    chunk_ += CSV_HEADER;
    chunk_ += "\r\n";
  }

  // Appends the card's row; false once a write has failed.
  bool add(const CardRecord& card) override {
    append_card_row(chunk_, card);
    if (chunk_.size() >= CHUNK_BYTES) flush();
    return ok_;
  }

  // Writes what is left and flushes the stream; false when any write failed.
  bool finish() {
    flush();
    return ok_ && std::fflush(out_) == 0 && !std::ferror(out_);
  }

 private:
  void flush() {
    if (ok_ && !chunk_.empty() && std::fwrite(chunk_.data(), 1, chunk_.size(), out_) != chunk_.size()) ok_ = false;
    chunk_.clear();
  }

  std::FILE* out_;
  std::string chunk_;
  bool ok_ = true;
};

// The clean-up of an export stopped half-way (a fatal read error): the
// output file, cut short, is removed.  `context` is its path.
void remove_partial_output(void* context) { std::remove(static_cast<const std::string*>(context)->c_str()); }

}  // namespace

bool export_cards(CardFile& file, CardRecord& buffer, std::FILE* out, const Key* by, std::FILE* err,
                  const ExportSort& sort) {
  RowWriter rows(out);
  if (by) {
    if (!sort_cards(file, buffer, *by, sort, rows, err)) {
      rows.finish();  // what was written so far reaches the output, which the caller removes
      return false;
    }
    return rows.finish();
  }
  for (std::int64_t recno = 0;;) {
    file.GET_AFTER(recno);
    if (file.ERRORCODE() != NO_ERROR) break;
    recno = file.POINTER();
    if (!rows.add(buffer)) break;
  }
  return rows.finish();
}

bool export_by_walk(CardFile& file, CardRecord& buffer, std::FILE* out, const Key& by) {
  RowWriter rows(out);
  bool ok = true;
  file.SET(by);
  while (ok && !file.EOF_()) {
    file.NEXT();
    if (file.ERRORCODE() != NO_ERROR) break;
    ok = rows.add(buffer);
  }
  // Then the cards that the key leaves out, in record-number order.
  for (std::int64_t recno = 0; ok;) {
    file.GET_AFTER(recno);
    if (file.ERRORCODE() != NO_ERROR) break;
    recno = file.POINTER();
    if (key_excludes(by, buffer)) ok = rows.add(buffer);
  }
  return rows.finish() && ok;
}

int export_to(CardFile& file, CardRecord& buffer, const std::string& path, const Key* by, std::FILE* out,
              std::FILE* err, const ExportSort& sort) {
  std::FILE* to = path.empty() ? out : std::fopen(path.c_str(), "wb");
  if (!to) {
    std::fprintf(err, "grandstand: %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  // Until the export has ended one way or the other, a stop of the program
  // removes the file (0: the table of clean-ups is full, nothing to undo).
  std::string partial = path;
  const int clean_up = path.empty() ? 0 : base::add_clean_up(remove_partial_output, &partial);
  bool ok = export_cards(file, buffer, to, by, err, sort);
  if (clean_up != 0) base::remove_clean_up(clean_up);
  if (!path.empty()) {
    ok = std::fclose(to) == 0 && ok;
    if (!ok) std::remove(path.c_str());
  }
  if (!ok) {
    std::fprintf(err, "grandstand: %s: the cards could not all be written\n",
                 path.empty() ? "standard output" : path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace gs::transfer
