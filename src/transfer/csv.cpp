#include "transfer/csv.h"

#include <cstring>

namespace gs::transfer {

bool taken_for_formula(std::string_view text) {
  const auto first = text.find_first_not_of('\'');
  if (first == std::string_view::npos) return false;
  const char c = text[first];
  return c == '=' || c == '+' || c == '-' || c == '@';
}

char* put_cell(char* p, std::string_view value, CellKind kind) {
  if (value.empty()) return p;
  const bool apostrophe = kind == CellKind::Text && taken_for_formula(value);
  // The apostrophe, when there is one, is the cell's first character.
  bool quote = value.back() == ' ' || (!apostrophe && value.front() == ' ');
  for (const char c : value)
    if (c == ',' || c == '"' || c == '\r' || c == '\n') quote = true;
  if (quote) *p++ = '"';
  if (apostrophe) *p++ = '\'';
  if (!quote) {
    std::memcpy(p, value.data(), value.size());
    return p + value.size();
  }
  for (const char c : value) {
    if (c == '"') *p++ = '"';
    *p++ = c;
  }
  *p++ = '"';
  return p;
}

void append_cell(std::string& out, std::string_view value, CellKind kind) {
  const std::size_t at = out.size();
  out.resize(at + most_cell_bytes(value.size()));
  char* end = put_cell(out.data() + at, value, kind);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

CsvReader::CsvReader(std::FILE* in) : in_(in), buffer_(std::size_t{64} * 1024) {}

// Gives the next byte without consuming it; -1 at the end of the input.
int CsvReader::peek() {
  if (pos_ == end_) {
    if (eof_) return -1;
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), in_);
    pos_ = 0;
    if (end_ == 0) {
      eof_ = true;
      failed_ = std::ferror(in_) != 0;
      return -1;
    }
  }
  return static_cast<unsigned char>(buffer_[pos_]);
}

int CsvReader::get() {
  const int c = peek();
  if (c >= 0) {
    ++pos_;
    ++consumed_;
    nul_read_ = nul_read_ || c == 0;
  }
  return c;
}

// Tells whether `c`, just read, ends a line (a CR followed by LF is taken
// whole); counts the line.
bool CsvReader::end_of_line(int c) {
  if (c == '\r') {
    if (peek() == '\n') get();
  } else if (c != '\n') {
    return false;
  }
  ++line_;
  return true;
}

void CsvReader::skip_rest_of_line() {
  for (int c = get(); c >= 0 && !end_of_line(c); c = get()) {
  }
}

void CsvReader::put(std::string& field, char c) {
  if (field.size() < kMaxField)
    field += c;
  else
    cut_ = true;
  // Characters are counted in full: a byte that is no UTF-8 continuation begins
  // a character.
  if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters_;
  if (c != ' ') characters_kept_ = characters_;
}

CsvReader::Result CsvReader::fail(int column, const char* reason) {
  fault_ = {line_, column, reason};
  skip_rest_of_line();
  return Result::Fault;
}

CsvReader::Result CsvReader::next() {
  if (!started_) {
    started_ = true;
    // A UTF-16 byte-order mark (either way round) is kept, and told.
    const int first = peek();
    utf16_ = (first == 0xFF || first == 0xFE) && end_ - pos_ >= 2 &&
             static_cast<unsigned char>(buffer_[pos_ + 1]) == (first == 0xFF ? 0xFE : 0xFF);
    // A UTF-8 byte-order mark is no part of the first field.
    if (peek() == 0xEF && end_ - pos_ >= 3 && static_cast<unsigned char>(buffer_[pos_ + 1]) == 0xBB &&
        static_cast<unsigned char>(buffer_[pos_ + 2]) == 0xBF) {
      get();
      get();
      get();
    }
  }
  // Empty lines hold no record.
  for (;;) {
    const int c = peek();
    if (c < 0) return Result::End;
    if (c != '\r' && c != '\n') break;
    end_of_line(get());
  }
  record_line_ = line_;
  count_ = 0;
  for (;;) {
    // One field is read.
    ++count_;
    const int column = static_cast<int>(count_);
    std::string scratch;
    if (count_ <= kMaxFields) {
      if (fields_.size() < count_) fields_.emplace_back(), lengths_.emplace_back();
      fields_[count_ - 1].clear();
    }
    characters_ = characters_kept_ = 0;
    cut_ = false;
    std::string& field = count_ <= kMaxFields ? fields_[count_ - 1] : scratch;
    int c = get();
    while (c == ' ') c = get();
    if (c == '"') {
      for (;;) {
        c = get();
        if (c < 0) {
          fault_ = {record_line_, column, "a quoted field is not closed"};
          return Result::Fault;
        }
        if (c == '"') {
          if (peek() != '"') break;
          get();
        } else if (c == '\r' || c == '\n') {
          // A line end inside quotes belongs to the field.
          if (c == '\r' && peek() == '\n') {
            put(field, '\r');
            c = get();
          }
          ++line_;
        }
        put(field, static_cast<char>(c));
      }
      c = get();
      while (c == ' ') c = get();
      if (c >= 0 && c != ',' && c != '\r' && c != '\n') return fail(column, "text after the closing quote");
    } else {
      std::size_t kept = 0;  // the field's length up to its last non-blank
      while (c >= 0 && c != ',' && c != '\r' && c != '\n') {
        if (c == '"') return fail(column, "a quote inside an unquoted field");
        put(field, static_cast<char>(c));
        if (c != ' ') kept = field.size();
        c = get();
      }
      field.resize(kept);
    }
    if (count_ <= kMaxFields) lengths_[count_ - 1] = {characters_kept_, cut_};
    if (c == ',') continue;
    if (c >= 0) end_of_line(c);
    break;
  }
  return Result::Record;
}

}  // namespace gs::transfer
