/*
 * Moves cards between the card file and CSV text, in both directions. An import maps the header's
 * columns to fields, opens a batch, then turns each row into a record through set_field_from_csv
 * and adds it; one bad row makes the whole batch roll back. An export walks the card file, builds
 * rows with append_card_row and writes them in large chunks. Both exchange records with the
 * CardFile through the buffer passed beside it, and both expect a file that is already open, which
 * open_for_transfer sees to.
 */
#include "app/transfer.h"

#include <vector>

#include "app/csv.h"
#include "data/error_codes.h"
#include "data/packed_decimal.h"
#include "screen/cp437.h"

namespace gs::app {

using namespace gs::data;

namespace {

// Gives 1 when n is 0 or less; n may be at most 18, as 10 to the 19th does not fit in 64 signed
// bits.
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
      const std::string_view glyph = gs::screen::cp437_utf8(bytes[i]);
      for (char c : glyph) text[size++] = c;
    }
    append_csv_field(out, {text, size});
    return;
  }
  const std::int64_t units = card.units(f);
  if (units == 0) return;
  const std::int64_t scale = power_of_ten(f.decimals);
  const std::int64_t magnitude = units < 0 ? -units : units;
  // The sign is written apart from the digits: a value of -5 units with two decimals has a whole
  // part of 0, which would lose it.
  if (units < 0) out += '-';
  out += std::to_string(magnitude / scale);
  if (f.decimals > 0) {
    out += '.';
    const std::string fraction = std::to_string(magnitude % scale);
    // The remainder loses its leading zeros as a number, so they are put back: 1205 units with two
    // decimals give "12", then "5" padded to "05", so "12.05".
    out.append(static_cast<std::size_t>(f.decimals) - fraction.size(), '0');
    out += fraction;
  }
}

// Decodes one UTF-8 character at `i`; false when the bytes are not valid
// UTF-8 (a stray continuation byte, a cut sequence, an overlong form, a
// surrogate or a value beyond U+10FFFF).
bool decode_utf8(std::string_view s, std::size_t& i, char32_t& cp) {
  // The caller must pass an `i` inside `s`. It moves past the character only on success; on
  // failure it stays where it was, though `cp` may have changed.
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
    // The smallest value that needs this length; anything below it is an overlong form, such as C0
    // 80, which decodes to 0.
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
  // The last continuation byte stands at i + more, so that index must lie inside the text.
  if (i + static_cast<std::size_t>(more) >= s.size()) return false;
  for (int k = 1; k <= more; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) return false;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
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

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Returns "" on success, otherwise the reason for the report. The card is changed only after the
// whole text has passed, so a refused text leaves the field as it was.
std::string set_text(CardRecord& card, const Field& f, std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    if (!decode_utf8(text, i, cp)) return "not valid UTF-8";
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return "control character " + code_point_name(cp);
    const auto byte = gs::screen::unicode_to_cp437(cp);
    if (!byte) return code_point_name(cp) + " is not in code page 437";
    bytes += static_cast<char>(*byte);
  }
  // Trailing blanks are the field's own padding.
  while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
  // The width is compared after conversion, when each character is one byte, so an accented letter
  // counts once however long its UTF-8 form is.
  if (bytes.size() > static_cast<std::size_t>(f.width))
    return std::to_string(bytes.size()) + " characters, " + f.name + " holds " + std::to_string(f.width);
  card.set_text(f, bytes);
  return "";
}

// Reads an optional sign, digits and an optional fraction into whole units of the field's last
// decimal. Returns "" or the reason, and sets the field only on success. ".5" and "5." are both
// numbers; a sign or a point alone is not.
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
  // Builds the limits for the message from the largest value: a max of 99999 with two decimals
  // gives "-999.99 to 999.99".
  std::string range = "-" + std::to_string(max / scale);
  if (f.decimals > 0) range += "." + std::string(static_cast<std::size_t>(f.decimals), '9');
  range = range + " to " + range.substr(1);
  std::size_t p = 0;
  bool negative = false;
  if (number[p] == '+' || number[p] == '-') negative = number[p++] == '-';
  std::int64_t units = 0;
  bool digits = false, too_big = false, lost = false;
  for (; p < number.size() && number[p] >= '0' && number[p] <= '9'; ++p) {
    digits = true;
    units = units * 10 + (number[p] - '0');
    // Holding units at max keeps a long run of digits from overflowing the next multiplication;
    // too_big remembers that the value was cut.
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
  // Form is judged before precision and precision before size, so "1.234x" is told as not a number
  // rather than as having too many decimals.
  if (!digits || p != number.size()) return quoted(number) + " is not a number";
  if (lost)
    return quoted(number) + (f.decimals == 0 ? std::string(" is not a whole number")
                                             : " has more than " + std::to_string(f.decimals) + " decimals");
  // Supplies the decimals that were not written: "12.5" in a field with two decimals arrives as
  // 125 and becomes 1250.
  for (; decimals < f.decimals; ++decimals) units *= 10;
  if (too_big || units > max) return quoted(number) + " does not fit (" + range + ")";
  card.set_units(f, negative ? -units : units);
  return "";
}

// The upper-case form of a header name, for matching.
std::string folded(std::string_view s) { return fold_case(std::string(s)); }

// Writes the import's error messages and counts them. Errors past MAX_LISTED_ERRORS are counted
// but not printed, and finish() tells how many those were. It keeps a reference to the name, which
// must outlive it.
class Reporter {
 public:
  Reporter(std::FILE* err, const std::string& name) : err_(err), name_(name) {}

  // A column of 0 or less and a null field are left out of the message, for errors that concern a
  // whole row.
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

}  // namespace

// Writes the fields in CARD_FIELDS order, which has to agree with the order in CSV_HEADER, as
// export_cards puts that line above these rows.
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

// Returns true with the file open, or tells the error, closes the file and returns false. A
// missing file is created only when `create` is set, and key files that need it are rebuilt on the
// way.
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
  // Read-only access is enough to export; a caller that means to write is refused here, before any
  // work starts.
  if (code == FILE_OPENED_READ_ONLY && !for_writing) code = NO_ERROR;
  if (code == NO_ERROR) return true;
  std::fprintf(err, "grandstand: CARD: %s\n", error_text(code).c_str());
  file.close();
  return false;
}

// Redraws the bar only when the whole percentage changes, so frequent calls cost little. A total
// of 0 or no output stream shows nothing.
void ProgressBar::update(std::uint64_t bytes_read, bool done) {
  if (total_ == 0 || !out_) return;
  if (done) {
    // Sixty blanks cover the bar's 57 columns, and the last return leaves the cursor at the start
    // of the line. Nothing is wiped when no bar was drawn.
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
  // At 33 percent, 33 * 40 / 100 gives 13 marks, rounded down.
  for (int i = 0; i < WIDTH; ++i) bar[i] = i < percent * WIDTH / 100 ? '#' : '-';
  bar[WIDTH] = '\0';
  std::fprintf(out_, "\rimporting [%s] %3d%%", bar, percent);
  std::fflush(out_);
}

// Returns 0 when the rows were added and 1 otherwise. Header errors return before the batch
// begins; after that, a read failure or a bad row ends in ROLLBACK_BATCH.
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
    // End also comes when reading fails, so failed() must be asked before the file is called
    // empty.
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
    // Only earlier columns are compared, so the later one is reported: in "sport,NAME,Sport" that
    // is column 3.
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
  // Waits until the whole header has been looked at, so that repeated fields are listed together.
  if (header_bad) return 1;

  file.BEGIN_BATCH();
  if (file.ERRORCODE() != NO_ERROR) {
    std::fprintf(err, "grandstand: CARD: %s\n", file.ERROR().c_str());
    return 1;
  }
  std::int64_t added = 0, bad_rows = 0, rows = 0;
  CardRecord card;
  while ((r = reader.next()) != CsvReader::Result::End) {
    // Reports progress once in 1024 rows; the rows are counted only when a progress display was
    // given.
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
    // Clears what the row before left, since fields without a column are not set below.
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
    // Once a row is bad the batch is bound to be rolled back, but later rows are still parsed so
    // that their errors are listed in the same run.
    if (bad_rows > 0) continue;  // nothing will be added: the rest is only checked
    // ADD takes no record: the card reaches it through `buffer`, which must be the one the file
    // works with.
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
  // Comes before the count of bad rows, because a failed read also ends the loop and the rows seen
  // are then not the whole file.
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

// Without a key, writes the cards by record number. With one, writes them in key order first, then
// goes through the file again for those the key leaves out. Returns false when writing fails;
// `out` stays open.
bool export_cards(CardFile& file, CardRecord& buffer, std::FILE* out, const Key* by) {
  std::string chunk;
  // Leaves 16 KB above the 64 KB mark at which a chunk is written, so the row that crosses it need
  // not make the string grow.
  chunk.reserve(80 * 1024);
  chunk += CSV_HEADER;
  chunk += "\r\n";
  bool ok = true;
  auto flush = [&] {
    // A short write clears `ok`, which stops both loops.
    if (!chunk.empty() && std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size()) ok = false;
    chunk.clear();
  };
  if (by) {
    file.SET(*by);
    while (ok && !file.EOF_()) {
      file.NEXT();
      if (file.ERRORCODE() != NO_ERROR) break;
      append_card_row(chunk, buffer);
      if (chunk.size() >= 64 * 1024) flush();
    }
  }
  // Record-number order: every card, or those that the key leaves out.
  for (std::int64_t recno = 0; ok;) {
    file.GET_AFTER(recno);
    if (file.ERRORCODE() != NO_ERROR) break;
    recno = file.POINTER();
    // Cards the key includes were written by the first pass; without this test they would appear
    // twice.
    if (by && !key_excludes(*by, buffer)) continue;
    append_card_row(chunk, buffer);
    if (chunk.size() >= 64 * 1024) flush();
  }
  flush();
  // Bytes may still wait in the stream's own buffer, so a full disk may show only at this flush.
  return ok && std::fflush(out) == 0 && !std::ferror(out);
}

}  // namespace gs::app
