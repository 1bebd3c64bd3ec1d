#include "transfer/transfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <queue>
#include <vector>

#include "transfer/csv.h"
#include "base/program_end.h"
#include "data/error_codes.h"
#include "data/packed_decimal.h"
#include "terminal/cp437.h"

namespace gs::transfer {

using namespace gs::data;

namespace {

std::int64_t power_of_ten(int n) {
  std::int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// The field's value as its row writes it: text in UTF-8 without its trailing
// blanks, a number with exactly its decimals, "" when blank or zero.
void append_value(std::string& out, const CardRecord& card, const Field& f) {
  if (f.type == FieldType::String) {
    const auto* bytes = card.bytes.data() + f.offset;
    int n = f.width;
    while (n > 0 && bytes[n - 1] == ' ') --n;
    char text[3 * 20];  // the widest field, each byte up to three in UTF-8
    std::size_t size = 0;
    for (int i = 0; i < n; ++i) {
      const std::string_view glyph = gs::terminal::cp437_utf8(bytes[i]);
      for (char c : glyph) text[size++] = c;
    }
    append_csv_field(out, {text, size});
    return;
  }
  const std::int64_t units = card.units(f);
  if (units == 0) return;
  const std::int64_t scale = power_of_ten(f.decimals);
  const std::int64_t magnitude = units < 0 ? -units : units;
  if (units < 0) out += '-';
  out += std::to_string(magnitude / scale);
  if (f.decimals > 0) {
    out += '.';
    const std::string fraction = std::to_string(magnitude % scale);
    out.append(static_cast<std::size_t>(f.decimals) - fraction.size(), '0');
    out += fraction;
  }
}

// Decodes one UTF-8 character at `i`; false when the bytes are not valid
// UTF-8 (a stray continuation byte, a cut sequence, an overlong form, a
// surrogate or a value beyond U+10FFFF).
bool decode_utf8(std::string_view s, std::size_t& i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  int more = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    cp = b0;
    ++i;
    return true;
  }
  if ((b0 & 0xE0) == 0xC0) {
    cp = b0 & 0x1F;
    more = 1;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    cp = b0 & 0x0F;
    more = 2;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    cp = b0 & 0x07;
    more = 3;
    min = 0x10000;
  } else {
    return false;
  }
  if (i + static_cast<std::size_t>(more) >= s.size()) return false;
  for (int k = 1; k <= more; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  i += static_cast<std::size_t>(more) + 1;
  return true;
}

std::string code_point_name(char32_t cp) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
  return name;
}

std::string quoted(std::string_view text) {
  std::string q(1, '"');
  q += text;
  q += '"';
  return q;
}

std::string set_text(CardRecord& card, const Field& f, std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    if (!decode_utf8(text, i, cp)) return "not valid UTF-8";
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return "control character " + code_point_name(cp);
    const auto byte = gs::terminal::unicode_to_cp437(cp);
    if (!byte) return code_point_name(cp) + " is not in code page 437";
    bytes += static_cast<char>(*byte);
  }
  // Trailing blanks are the field's own padding.
  while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
  if (bytes.size() > static_cast<std::size_t>(f.width))
    return std::to_string(bytes.size()) + " characters, " + f.name + " holds " + std::to_string(f.width);
  card.set_text(f, bytes);
  return "";
}

std::string set_number(CardRecord& card, const Field& f, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::size_t end = text.size();
  while (end > i && text[end - 1] == ' ') --end;
  const std::string_view number = text.substr(i, end - i);
  if (number.empty()) {
    card.set_units(f, 0);
    return "";
  }
  const std::int64_t max = packed_max_units(f.width);
  const std::int64_t scale = power_of_ten(f.decimals);
  std::string range(1, '-');
  range += std::to_string(max / scale);
  if (f.decimals > 0) {
    range += '.';
    range.append(static_cast<std::size_t>(f.decimals), '9');
  }
  range = range + " to " + range.substr(1);
  std::size_t p = 0;
  bool negative = false;
  if (number[p] == '+' || number[p] == '-') negative = number[p++] == '-';
  std::int64_t units = 0;
  bool digits = false, too_big = false, lost = false;
  for (; p < number.size() && number[p] >= '0' && number[p] <= '9'; ++p) {
    digits = true;
    units = units * 10 + (number[p] - '0');
    if (units > max) too_big = true, units = max;
  }
  int decimals = 0;
  if (p < number.size() && number[p] == '.') {
    for (++p; p < number.size() && number[p] >= '0' && number[p] <= '9'; ++p) {
      digits = true;
      if (decimals < f.decimals) {
        ++decimals;
        units = units * 10 + (number[p] - '0');
      } else if (number[p] != '0') {
        lost = true;  // a digit the field cannot hold; trailing zeros lose nothing
      }
    }
  }
  if (!digits || p != number.size()) return quoted(number) + " is not a number";
  if (lost)
    return quoted(number) + (f.decimals == 0 ? std::string(" is not a whole number")
                                             : " has more than " + std::to_string(f.decimals) + " decimals");
  for (; decimals < f.decimals; ++decimals) units *= 10;
  if (too_big || units > max) return quoted(number) + " does not fit (" + range + ")";
  card.set_units(f, negative ? -units : units);
  return "";
}

// The upper-case form of a header name, for matching.
std::string folded(std::string_view s) { return fold_case(std::string(s)); }

class Reporter {
 public:
  Reporter(std::FILE* err, const std::string& name) : err_(err), name_(name) {}

  void error(long line, int column, const Field* field, const std::string& reason) {
    if (++errors_ > MAX_LISTED_ERRORS) return;
    std::fprintf(err_, "grandstand: %s, line %ld", name_.c_str(), line);
    if (column > 0) std::fprintf(err_, ", column %d", column);
    if (field) std::fprintf(err_, " (%s)", field->name);
    std::fprintf(err_, ": %s\n", reason.c_str());
  }
  int errors() const { return errors_; }
  void finish() {
    if (errors_ > MAX_LISTED_ERRORS)
      std::fprintf(err_, "grandstand: %s: %d more errors not listed\n", name_.c_str(), errors_ - MAX_LISTED_ERRORS);
  }

 private:
  std::FILE* err_;
  const std::string& name_;
  int errors_ = 0;
};


// ---- the export ---------------------------------------------------------

// The rows on their way to the output, written 64 KB at a time.
class RowWriter {
 public:
  explicit RowWriter(std::FILE* out) : out_(out) {
    chunk_.reserve(80 * 1024);
    chunk_ += CSV_HEADER;
    chunk_ += "\r\n";
  }

  // Appends the card's row; false once a write has failed.
  bool add(const CardRecord& card) {
    append_card_row(chunk_, card);
    if (chunk_.size() >= 64 * 1024) flush();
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

// Where a card goes in an export by `key`: the cards the key holds in its
// order (the value, then the record number), then those it leaves out in
// record-number order.  Record numbers are unique, so no two cards tie.
struct SortKey {
  bool excluded = false;
  KeyValue value;  // only when not excluded
  std::int64_t recno = 0;
};

SortKey sort_key(const Key& key, const CardRecord& card, std::int64_t recno) {
  SortKey k;
  k.excluded = key_excludes(key, card);
  if (!k.excluded) k.value = key_value(key, card);
  k.recno = recno;
  return k;
}

// True when `a` goes before `b`.
bool goes_before(const SortKey& a, const SortKey& b) {
  if (a.excluded != b.excluded) return !a.excluded;
  if (!a.excluded) {
    const auto order = a.value <=> b.value;
    if (order != 0) return order < 0;
  }
  return a.recno < b.recno;
}

// One card as a run holds it in the temporary file: the record's bytes, then
// its record number in this machine's byte order (the file lives only as
// long as the export).
constexpr std::size_t ENTRY_BYTES = RECORD_LENGTH + sizeof(std::int64_t);

void put_entry(char* at, const CardRecord& card, std::int64_t recno) {
  std::memcpy(at, card.bytes.data(), RECORD_LENGTH);
  std::memcpy(at + RECORD_LENGTH, &recno, sizeof recno);
}

void get_entry(const char* at, CardRecord& card, std::int64_t& recno) {
  std::memcpy(card.bytes.data(), at, RECORD_LENGTH);
  std::memcpy(&recno, at + RECORD_LENGTH, sizeof recno);
}

// The sort's temporary file: made with O_EXCL and mode 0600 and its name
// removed at once, so that only this process can reach it and nothing of it
// is left on disk once the descriptor closes, whichever way the program ends
// (the normal end, a fatal stop, a signal, kill -9).  Every failure is kept
// as a message naming the directory and the system's reason.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool is_open() const { return fd_ >= 0; }
  const std::string& failure() const { return failure_; }
  std::uint64_t size() const { return size_; }

  // Makes the file in `dir` ("": $TMPDIR, else /tmp); false on failure.
  bool create(const std::string& dir) {
    dir_ = dir;
    if (dir_.empty()) {
      const char* tmpdir = std::getenv("TMPDIR");
      dir_ = tmpdir && *tmpdir ? tmpdir : "/tmp";
    }
    std::string name = dir_ + "/grandstand-sort-XXXXXX";
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) return fail();
    if (::unlink(name.c_str()) != 0) {
      const int e = errno;
      ::close(fd_);
      fd_ = -1;
      errno = e;
      return fail();
    }
    return true;
  }

  // Appends `n` bytes; false on failure (a full disk, a file too large).
  bool append(const char* data, std::size_t n) {
    while (n > 0) {
      const ssize_t wrote = ::write(fd_, data, n);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        if (wrote == 0) errno = ENOSPC;
        return fail();
      }
      data += wrote;
      n -= static_cast<std::size_t>(wrote);
      size_ += static_cast<std::uint64_t>(wrote);
    }
    return true;
  }

  // Reads exactly `n` bytes from `offset`; false on failure.
  bool read(std::uint64_t offset, char* data, std::size_t n) {
    while (n > 0) {
      const ssize_t got = ::pread(fd_, data, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        if (got == 0) errno = EIO;  // the file is shorter than what was written
        return fail();
      }
      data += got;
      n -= static_cast<std::size_t>(got);
      offset += static_cast<std::uint64_t>(got);
    }
    return true;
  }

 private:
  bool fail() {
    failure_ = "temporary file in " + dir_ + ": " + std::strerror(errno);
    return false;
  }

  int fd_ = -1;
  std::string dir_;
  std::string failure_;
  std::uint64_t size_ = 0;
};

// One sorted run in memory: the cards as they were read, and the order to
// write them in.
class Run {
 public:
  bool empty() const { return order_.empty(); }
  std::size_t size() const { return order_.size(); }

  void add(const Key& key, const CardRecord& card, std::int64_t recno) {
    order_.push_back({sort_key(key, card, recno), static_cast<std::uint32_t>(cards_.size())});
    cards_.push_back(card);
  }

  void sort() {
    std::sort(order_.begin(), order_.end(),
              [](const Slot& a, const Slot& b) { return goes_before(a.key, b.key); });
  }

  // Writes the sorted run's rows; false when a write failed.
  bool write_rows(RowWriter& rows) const {
    for (const Slot& s : order_)
      if (!rows.add(cards_[s.index])) return false;
    return true;
  }

  // Appends the sorted run to `file`; false when a write failed.
  bool append_to(TempFile& file) const {
    constexpr std::size_t ENTRIES = 4096;
    std::vector<char> block(ENTRIES * ENTRY_BYTES);
    std::size_t used = 0;
    for (const Slot& s : order_) {
      put_entry(block.data() + used, cards_[s.index], s.key.recno);
      used += ENTRY_BYTES;
      if (used == block.size()) {
        if (!file.append(block.data(), used)) return false;
        used = 0;
      }
    }
    return file.append(block.data(), used);
  }

  void clear() {
    order_.clear();
    cards_.clear();
  }

  // Gives the memory back (the merge does not need it).
  void release() {
    std::vector<Slot>().swap(order_);
    std::vector<CardRecord>().swap(cards_);
  }

 private:
  struct Slot {
    SortKey key;
    std::uint32_t index;
  };
  std::vector<Slot> order_;
  std::vector<CardRecord> cards_;
};

// The reading end of one run in the temporary file, a block at a time.
class RunReader {
 public:
  RunReader(std::uint64_t begin, std::uint64_t end, std::size_t block_entries)
      : next_(begin), end_(end), block_(block_entries * ENTRY_BYTES) {}

  // Steps to the run's next card; false at the end of the run or when the
  // file could not be read (`file.failure()` tells which).
  bool advance(const Key& key, TempFile& file) {
    if (used_ == filled_) {
      if (next_ == end_) return false;
      const std::uint64_t left = end_ - next_;
      filled_ = left < block_.size() ? static_cast<std::size_t>(left) : block_.size();
      if (!file.read(next_, block_.data(), filled_)) return false;
      next_ += filled_;
      used_ = 0;
    }
    std::int64_t recno = 0;
    get_entry(block_.data() + used_, card_, recno);
    used_ += ENTRY_BYTES;
    key_ = sort_key(key, card_, recno);
    return true;
  }

  const CardRecord& card() const { return card_; }
  const SortKey& key() const { return key_; }

 private:
  std::uint64_t next_, end_;
  std::vector<char> block_;
  std::size_t filled_ = 0, used_ = 0;
  CardRecord card_;
  SortKey key_;
};

// The merge's read buffers together, however many runs there are: the
// memory of an export stays the same for any size of collection.
constexpr std::size_t MERGE_BUFFER_BYTES = 4u << 20;

// Merges the runs of `file` (each `bounds[i]` to `bounds[i + 1]`) into
// `rows`.  Returns false when a read or a write failed; a read failure is
// told on `err`.
bool merge_runs(const Key& key, TempFile& file, const std::vector<std::uint64_t>& bounds, RowWriter& rows,
                std::FILE* err) {
  const std::size_t runs = bounds.size() - 1;
  const std::size_t block_entries = std::max<std::size_t>(16, MERGE_BUFFER_BYTES / ENTRY_BYTES / runs);
  std::vector<RunReader> readers;
  readers.reserve(runs);
  for (std::size_t i = 0; i < runs; ++i) readers.emplace_back(bounds[i], bounds[i + 1], block_entries);
  // The heap's top is the reader whose card goes first.
  auto later = [&](std::size_t a, std::size_t b) { return goes_before(readers[b].key(), readers[a].key()); };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> heap(later);
  auto step = [&](std::size_t i) {
    if (readers[i].advance(key, file)) {
      heap.push(i);
      return true;
    }
    return file.failure().empty();
  };
  for (std::size_t i = 0; i < runs; ++i)
    if (!step(i)) {
      std::fprintf(err, "grandstand: %s\n", file.failure().c_str());
      return false;
    }
  while (!heap.empty()) {
    const std::size_t i = heap.top();
    heap.pop();
    if (!rows.add(readers[i].card())) return false;
    if (!step(i)) {
      std::fprintf(err, "grandstand: %s\n", file.failure().c_str());
      return false;
    }
  }
  return true;
}

// The export in the key's order: every card read once in record-number
// order, sorted a run at a time, the runs merged.  Returns false when a row
// could not be written or the temporary file failed (told on `err`).
bool export_sorted(CardFile& file, CardRecord& buffer, RowWriter& rows, const Key& key, std::FILE* err,
                   const ExportSort& sort) {
  const std::size_t run_cards = std::max<std::size_t>(1, sort.run_cards);
  Run run;
  TempFile temp;
  std::vector<std::uint64_t> bounds{0};  // where each run starts in `temp`, then its end
  auto spill = [&] {
    run.sort();
    if ((!temp.is_open() && !temp.create(sort.temp_dir)) || !run.append_to(temp)) {
      std::fprintf(err, "grandstand: %s\n", temp.failure().c_str());
      return false;
    }
    bounds.push_back(temp.size());
    run.clear();
    return true;
  };
  for (std::int64_t recno = 0;;) {
    file.GET_AFTER(recno);
    if (file.ERRORCODE() != NO_ERROR) break;
    recno = file.POINTER();
    if (run.size() == run_cards && !spill()) return false;
    run.add(key, buffer, recno);
  }
  if (!temp.is_open()) {  // one run: straight from memory
    run.sort();
    return run.write_rows(rows);
  }
  if (!run.empty() && !spill()) return false;
  run.release();
  return merge_runs(key, temp, bounds, rows, err);
}

}  // namespace

void append_card_row(std::string& out, const CardRecord& card) {
  bool first = true;
  for (const Field* f : CARD_FIELDS) {
    if (!first) out += ',';
    first = false;
    append_value(out, card, *f);
  }
  out += "\r\n";
}

std::string set_field_from_csv(CardRecord& card, const Field& field, std::string_view text) {
  return field.type == FieldType::String ? set_text(card, field, text) : set_number(card, field, text);
}

bool open_for_transfer(CardFile& file, bool create, bool for_writing, std::FILE* err) {
  file.OPEN();
  int code = file.ERRORCODE();
  if (code == KEY_FILE_MUST_BE_REBUILT) {
    std::fprintf(err, "grandstand: REBUILDING KEY FILES FOR CARD\n");
    file.BUILD();  // a failure of BUILD is fatal
    code = NO_ERROR;
  } else if (code == FILE_NOT_FOUND && create) {
    file.CREATE();
    code = file.ERRORCODE();
  }
  if (code == FILE_OPENED_READ_ONLY && !for_writing) code = NO_ERROR;
  if (code == NO_ERROR) return true;
  std::fprintf(err, "grandstand: CARD: %s\n", error_text(code).c_str());
  file.close();
  return false;
}

void ProgressBar::update(std::uint64_t bytes_read, bool done) {
  if (total_ == 0 || !out_) return;
  if (done) {
    if (shown_ >= 0) std::fprintf(out_, "\r%*s\r", 60, "");
    std::fflush(out_);
    shown_ = -1;
    return;
  }
  const int percent = static_cast<int>(bytes_read >= total_ ? 100 : bytes_read * 100 / total_);
  if (percent == shown_) return;
  shown_ = percent;
  constexpr int WIDTH = 40;
  char bar[WIDTH + 1];
  for (int i = 0; i < WIDTH; ++i) bar[i] = i < percent * WIDTH / 100 ? '#' : '-';
  bar[WIDTH] = '\0';
  std::fprintf(out_, "\rimporting [%s] %3d%%", bar, percent);
  std::fflush(out_);
}

int import_cards(CardFile& file, CardRecord& buffer, std::FILE* in, const std::string& name, std::FILE* out,
                 std::FILE* err, ImportProgress* progress) {
  CsvReader reader(in);
  Reporter report(err, name);
  auto cannot_read = [&] {
    std::fprintf(err, "grandstand: %s: the file cannot be read\n", name.c_str());
    return 1;
  };

  // The header: which field each column holds (nullptr: none).
  CsvReader::Result r = reader.next();
  if (r == CsvReader::Result::End) {
    if (reader.failed()) return cannot_read();
    std::fprintf(err, "grandstand: %s: the file is empty; its first row must name the columns\n", name.c_str());
    return 1;
  }
  if (r == CsvReader::Result::Fault) {
    report.error(reader.fault().line, reader.fault().column, nullptr, reader.fault().reason);
    return 1;
  }
  std::vector<const Field*> columns(reader.field_count(), nullptr);
  bool any_known = false, header_bad = false;
  for (std::size_t i = 0; i < reader.field_count() && i < reader.fields().size(); ++i) {
    const std::string column = folded(reader.fields()[i]);
    for (const Field* f : CARD_FIELDS)
      if (column == f->name) columns[i] = f;
    if (!columns[i]) {
      std::fprintf(err, "grandstand: %s: column %zu \"%s\" is not a card field; it is ignored\n", name.c_str(), i + 1,
                   reader.fields()[i].c_str());
      continue;
    }
    for (std::size_t j = 0; j < i; ++j)
      if (columns[j] == columns[i]) {
        report.error(reader.line(), static_cast<int>(i + 1), columns[i], "the field is named twice");
        header_bad = true;
      }
    any_known = true;
  }
  if (!any_known) {
    report.error(reader.line(), 0, nullptr, "the first row names none of the fields SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE");
    return 1;
  }
  if (header_bad) return 1;

  file.BEGIN_BATCH();
  if (file.ERRORCODE() != NO_ERROR) {
    std::fprintf(err, "grandstand: CARD: %s\n", file.ERROR().c_str());
    return 1;
  }
  std::int64_t added = 0, bad_rows = 0, rows = 0;
  CardRecord card;
  while ((r = reader.next()) != CsvReader::Result::End) {
    if (progress && (++rows & 1023) == 0) progress->update(reader.bytes_read(), false);
    if (r == CsvReader::Result::Fault) {
      const CsvFault& fault = reader.fault();
      const Field* field = static_cast<std::size_t>(fault.column) <= columns.size()
                               ? columns[static_cast<std::size_t>(fault.column - 1)]
                               : nullptr;
      report.error(fault.line, fault.column, field, fault.reason);
      ++bad_rows;
      continue;
    }
    if (reader.field_count() != columns.size()) {
      report.error(reader.line(), 0, nullptr,
                   std::to_string(reader.field_count()) + (reader.field_count() == 1 ? " field" : " fields") +
                       ", the first row has " + std::to_string(columns.size()));
      ++bad_rows;
      continue;
    }
    card.clear();
    bool row_bad = false;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (!columns[i]) continue;
      const std::string reason = set_field_from_csv(card, *columns[i], reader.fields()[i]);
      if (reason.empty()) continue;
      report.error(reader.line(), static_cast<int>(i + 1), columns[i], reason);
      row_bad = true;
    }
    if (row_bad) {
      ++bad_rows;
      continue;
    }
    if (bad_rows > 0) continue;  // nothing will be added: the rest is only checked
    buffer = card;
    file.ADD();
    if (file.ERRORCODE() != NO_ERROR) {
      report.error(reader.line(), 0, nullptr, "CARD: " + file.ERROR());
      ++bad_rows;
      continue;
    }
    ++added;
  }
  if (progress) progress->update(reader.bytes_read(), true);
  if (reader.failed()) {
    file.ROLLBACK_BATCH();
    return cannot_read();
  }
  if (bad_rows > 0) {
    file.ROLLBACK_BATCH();
    report.finish();
    std::fprintf(err, "grandstand: %s: %lld bad %s; no card added\n", name.c_str(), static_cast<long long>(bad_rows),
                 bad_rows == 1 ? "row" : "rows");
    return 1;
  }
  file.COMMIT_BATCH();
  std::fprintf(out, "%lld %s added\n", static_cast<long long>(added), added == 1 ? "card" : "cards");
  return 0;
}

bool export_cards(CardFile& file, CardRecord& buffer, std::FILE* out, const Key* by, std::FILE* err,
                  const ExportSort& sort) {
  RowWriter rows(out);
  if (by) {
    if (!export_sorted(file, buffer, rows, *by, err, sort)) {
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

namespace {

// The clean-up of an export stopped half-way (a fatal read error): the
// output file, cut short, is removed.  `context` is its path.
void remove_partial_output(void* context) { std::remove(static_cast<const std::string*>(context)->c_str()); }

}  // namespace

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
