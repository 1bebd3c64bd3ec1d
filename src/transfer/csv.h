// Comma-separated values as RFC 4180 writes them: records of fields split by
// commas, a field quoted ("...") when it holds a comma, a quote (doubled
// inside the quotes) or a line end, records ending with CRLF.
//
// Every cell of every CSV the program writes (the export's rows, the totals)
// is written by one writer, put_cell(), so that they all keep the same
// rules: the quoting, and the apostrophe that keeps a spreadsheet from
// running a text as a formula.
//
// The reader takes what spreadsheets and data tools write: LF, CRLF or CR
// line ends, a UTF-8 byte-order mark at the start, blanks around a field
// (dropped; inside quotes they are kept), a last record without a line end,
// and empty lines (skipped).  It reads through a buffer of fixed size and
// keeps one record at a time, so its memory does not grow with the input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace gs::transfer {

// CellKind says what a cell holds, which decides how it is written: a text, which a
// spreadsheet must never run as a formula, or a number, written as it is
// (-1.25 stays a number).
enum class CellKind { Text, Number };

// Tells whether a spreadsheet would take a cell of this text for a formula: it
// begins, after any apostrophes, with '=', '+', '-' or '@'.  (A tab or a
// carriage return never begins one: a card's text reaches a cell as the
// glyphs of its code-page-437 bytes, a read text may hold no control
// character, and the program's own texts begin with neither.)  Such a text
// is written with one apostrophe before it, the form spreadsheets show as
// text, and a reader of the program's rows takes exactly that apostrophe
// off again; counting the apostrophes already there lets a text that itself
// begins with one come back as it was.
bool taken_for_formula(std::string_view text);

// Gives the most bytes a cell whose value has `size` bytes takes once written:
// every byte doubled inside the quotes, the apostrophe and the two quotes.
constexpr std::size_t most_cell_bytes(std::size_t size) { return 2 * size + 3; }

// Writes one cell at `p`, which has room for most_cell_bytes(value.size()),
// and returns its end: nothing for an empty value; a text taken for a
// formula with an apostrophe before it; in quotes, each quote inside
// doubled, when the value holds a comma, a quote, a CR or LF, or when the
// cell would begin or end with a blank (which a reader drops); else as it is.
char* put_cell(char* p, std::string_view value, CellKind kind);

// Appends the same cell to `out`.
void append_cell(std::string& out, std::string_view value, CellKind kind);

// A CsvFault is a fault of the quoting, found while a record was read.
struct CsvFault {
  long line = 0;       // the physical line where the fault lies (1-based)
  int column = 0;      // the field (1-based)
  std::string reason;  // "a quote inside an unquoted field"
};

class CsvReader {
 public:
  // These are the longest field, and the most fields in a record, that are kept; a
  // longer field is cut there and a record with more fields keeps counting
  // them without keeping them (either is an error to the caller anyway).
  static constexpr std::size_t kMaxField = 1024;
  static constexpr std::size_t kMaxFields = 1024;

  // Reads from `in`, which stays the caller's.
  explicit CsvReader(std::FILE* in);

  enum class Result { Record, End, Fault };

  // Reads the next record into fields() (an empty line is passed over).
  // Record: fields() and field_count() hold it.  Fault: fault() tells what is
  // wrong; the rest of that line is passed over and the next call goes on
  // after it.  End: no record is left (or the input failed: failed()).
  Result next();

  const std::vector<std::string>& fields() const { return fields_; }
  // Tells whether field `i` of the record (below kMaxFields) was longer than
  // kMaxField bytes and so is cut in fields().
  bool field_cut(std::size_t i) const { return lengths_[i].cut; }
  // Gives the length of field `i` as read in full, in UTF-8 characters up to its
  // last non-blank one, the part beyond kMaxField included.
  std::size_t field_characters(std::size_t i) const { return lengths_[i].characters; }
  // Gives the number of fields in the record, those beyond kMaxFields included.
  std::size_t field_count() const { return count_; }
  // Gives the physical line on which the record (or the faulty one) begins.
  long line() const { return record_line_; }
  const CsvFault& fault() const { return fault_; }
  // Bytes of the input consumed so far.
  std::uint64_t bytes_read() const { return consumed_; }
  // True when reading the input failed (not at its end).
  bool failed() const { return failed_; }
  // True when a NUL byte was among the bytes consumed so far: no text holds
  // one, so the input is a file of some other kind.
  bool nul_read() const { return nul_read_; }
  // True when the input begins with the byte-order mark of UTF-16: a text,
  // but not in UTF-8.
  bool utf16() const { return utf16_; }

 private:
  int peek();
  int get();
  void skip_rest_of_line();
  bool end_of_line(int c);
  void put(std::string& field, char c);
  Result fail(int column, const char* reason);

  std::FILE* in_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0, end_ = 0;
  bool eof_ = false, failed_ = false;
  bool nul_read_ = false;
  bool utf16_ = false;
  bool started_ = false;  // the byte-order mark has been looked for
  std::uint64_t consumed_ = 0;
  long line_ = 1;  // the line being read
  long record_line_ = 1;
  // A Length is a field's length as read in full.
  struct Length {
    std::size_t characters = 0;  // up to the last non-blank one
    bool cut = false;
  };
  std::vector<std::string> fields_;
  std::vector<Length> lengths_;  // of fields_, one each
  std::size_t count_ = 0;
  // These count the field being read: its characters so far, and up to its last non-blank.
  std::size_t characters_ = 0, characters_kept_ = 0;
  bool cut_ = false;
  CsvFault fault_;
};

}  // namespace gs::transfer
