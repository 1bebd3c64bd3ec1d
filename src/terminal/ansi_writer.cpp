#include "terminal/ansi_writer.h"

#include <algorithm>
#include <array>
#include <vector>

#include "terminal/ansi_numbers.h"
#include "terminal/cp437.h"

namespace gs::terminal {
namespace {

// These escape sequences are used below, each with what it asks of the
// terminal.
constexpr std::string_view kSgrReset = "\x1b[0m";      // SGR 0: default colours and rendition
constexpr std::string_view kCursorHide = "\x1b[?25l";  // DECTCEM off: hide the cursor
constexpr std::string_view kCursorShow = "\x1b[?25h";  // DECTCEM on: show the cursor
constexpr std::string_view kAutowrapOff = "\x1b[?7l";  // DECAWM off: no wrap at the last column
constexpr std::string_view kClearScreen = "\x1b[2J";   // ED 2: erase the whole terminal screen

// These are the DECSCUSR ("ESC [ n SP q") cursor styles: 4 steady underline for
// overwrite, like the PC's normal cursor; 6 steady bar for insert, the usual
// sign of text being pushed aside.
constexpr int kStyleOverwrite = 4;
constexpr int kStyleInsert = 6;

using ansi::append_number;
using ansi::append_position;
using ansi::number_length;
using ansi::position_length;
using ansi::PositionForm;

// DECSCUSR "ESC [ n SP q" sets the cursor style n.
void append_cursor_style(std::string& out, int style) {
  out += "\x1b[";  // CSI: starts the DECSCUSR sequence
  append_number(out, style);
  out += " q";
}

// SGR "ESC [ 0 ; fg ; bg [; 5] m" resets the rendition, then selects the
// foreground (30-37, or 90-97 for bright), the background (40-47) and, for the
// blink bit, SGR 5 (slow blink).  With eight colours a bright foreground is SGR
// 1 (bold) with 30-37, which such terminals show brighter.  Without colours it
// is "ESC [ 0 [; 1] [; 7] [; 5] m", bold for bright, reverse video for a
// light-grey background, blink.
std::string make_sgr(std::uint8_t attr, ColourDepth colours) {
  const int fg = attr_foreground(attr);
  const int bg = attr_background(attr);
  const bool bright = fg >= 8;
  if (colours == ColourDepth::none) {
    std::string s = "\x1b[0";          // CSI 0: SGR reset first
    if (bright) s += ";1";             // SGR 1: bold
    if (bg == 7) s += ";7";            // SGR 7: reverse video
    if (attr_blinks(attr)) s += ";5";  // SGR 5: blink
    s.push_back('m');
    return s;
  }
  std::string s = "\x1b[0;";  // CSI 0: SGR reset first
  if (bright && colours == ColourDepth::sixteen) {
    append_number(s, 90 + pc_to_ansi_colour(fg & 7));  // SGR 90-97: bright foreground
  } else {
    if (bright) s += "1;";                             // SGR 1: bold, the bright stand-in
    append_number(s, 30 + pc_to_ansi_colour(fg & 7));  // SGR 30-37: foreground
  }
  s.push_back(';');
  append_number(s, 40 + pc_to_ansi_colour(bg));  // SGR 40-47: background
  if (attr_blinks(attr)) s += ";5";              // SGR 5: blink
  s.push_back('m');
  return s;
}

// Holds how an attribute looks at a colour depth: ANSI colour numbers (-1 the
// terminal's default, which is what no colours means) and the renditions.
struct Pen {
  int fg = -1;  // 0-15 with sixteen colours, 0-7 with eight (bold the bright)
  int bg = -1;  // 0-7
  bool bold = false;
  bool reverse = false;
  bool blink = false;
};

// Contract: gives the look of `attr` as make_sgr selects it at `colours`.
Pen pen_of(std::uint8_t attr, ColourDepth colours) {
  const int fg = attr_foreground(attr);
  const bool bright = fg >= 8;
  Pen p;
  p.blink = attr_blinks(attr);
  if (colours == ColourDepth::none) {
    p.bold = bright;
    p.reverse = attr_background(attr) == 7;
    return p;
  }
  p.bg = pc_to_ansi_colour(attr_background(attr));
  p.fg = pc_to_ansi_colour(fg & 7);
  if (colours == ColourDepth::sixteen) {
    if (bright) p.fg += 8;
  } else {
    p.bold = bright;
  }
  return p;
}

// Holds an SGR sequence built in place, "ESC [ p ; p ... m" (no allocation).
class SgrText {
 public:
  // Contract: appends one parameter, with the separator before it.
  void param(int n) {
    if (params_++ > 0) bytes_[len_++] = ';';
    if (n >= 10) bytes_[len_++] = static_cast<char>('0' + n / 10);
    bytes_[len_++] = static_cast<char>('0' + n % 10);
  }
  std::size_t params() const { return params_; }
  // Contract: gives the size of the whole sequence, CSI and final byte
  // included.
  std::size_t size() const { return len_ + 3; }
  void append_to(std::string& out) const {
    out += "\x1b[";  // CSI: starts the SGR sequence
    out.append(bytes_, len_);
    out.push_back('m');
  }

 private:
  char bytes_[32];
  std::size_t len_ = 0;
  std::size_t params_ = 0;
};

// Contract: gives the SGR parameters that take the look `a` to `b` without a
// reset: 1 / 22 bold on / off (22 is "normal intensity"), 7 / 27 reverse video
// on / off, 5 / 25 blink on / off, 30-37 or 90-97 the foreground, 40-47 the
// background; it gives none when they look the same.
SgrText sgr_delta(const Pen& a, const Pen& b) {
  SgrText t;
  if (a.bold != b.bold) t.param(b.bold ? 1 : 22);                    // SGR 1 bold / SGR 22 normal intensity
  if (a.reverse != b.reverse) t.param(b.reverse ? 7 : 27);           // SGR 7 reverse / SGR 27 positive image
  if (a.fg != b.fg) t.param(b.fg >= 8 ? 90 + b.fg - 8 : 30 + b.fg);  // SGR 30-37 / 90-97 foreground
  if (a.bg != b.bg) t.param(40 + b.bg);                              // SGR 40-47 background
  if (a.blink != b.blink) t.param(b.blink ? 5 : 25);                 // SGR 5 blink / SGR 25 steady
  return t;
}

using SgrTable = std::array<std::string, 256>;

const SgrTable& sgr_table(ColourDepth colours) {
  static const std::array<SgrTable, 3> tables = [] {
    std::array<SgrTable, 3> t;
    for (int a = 0; a < 256; ++a) {
      t[0][a] = make_sgr(static_cast<std::uint8_t>(a), ColourDepth::none);
      t[1][a] = make_sgr(static_cast<std::uint8_t>(a), ColourDepth::eight);
      t[2][a] = make_sgr(static_cast<std::uint8_t>(a), ColourDepth::sixteen);
    }
    return t;
  }();
  return tables[static_cast<std::size_t>(colours)];
}

}  // namespace

std::string_view sgr_sequence(std::uint8_t attr, ColourDepth colours) { return sgr_table(colours)[attr]; }

namespace {

// Contract: appends the shortest selection of `to` from `from` (-1 unknown)
// to `out` when `out` is given, and returns its length either way.
std::size_t select_colours(std::string* out, int from, std::uint8_t to, ColourDepth colours) {
  const std::string_view full = sgr_sequence(to, colours);
  if (from >= 0) {
    const SgrText delta = sgr_delta(pen_of(static_cast<std::uint8_t>(from), colours), pen_of(to, colours));
    if (delta.params() == 0) return 0;
    if (delta.size() < full.size()) {
      if (out != nullptr) delta.append_to(*out);
      return delta.size();
    }
  }
  if (out != nullptr) *out += full;
  return full.size();
}

// Holds a cursor move: CUP to an absolute terminal position, or CUU / CUD / CUF
// / CUB by `n` (the final byte says which).
struct Move {
  char final = 0;           // 0: no move at all
  int row = 0, column = 0;  // CUP: terminal row and column
  int n = 0;                // relative moves: how far
};

// Contract: gives the bytes of the move.
std::size_t move_length(const Move& m) {
  if (m.final == 0) return 0;
  if (m.final == 'H') return position_length(m.row, m.column);
  return m.n == 1 ? 3 : 3 + number_length(m.n);
}

// Contract: appends the move's bytes.
void append_move(std::string& out, const Move& m) {
  if (m.final == 0) return;
  if (m.final == 'H') {
    append_position(out, m.row, m.column);
    return;
  }
  out += "\x1b[";  // CSI: starts CUU, CUD, CUF or CUB
  if (m.n != 1) {
    // "ESC [ n A/B/C/D" moves n rows up / down, n columns right / left; n 1 is
    // the default.
    append_number(out, m.n);
  }
  out.push_back(m.final);
}

// Contract: gives the shortest exact move from display position (from_row,
// from_column) (0: not known) to (row, column): CUP always works; along a row
// CUF / CUB; along a column CUD / CUU when `vertical` (no scroll region whose
// margins could stop them).
Move best_move(int from_row, int from_column, int row, int column, Origin origin, bool vertical) {
  if (from_row == row && from_column == column) return {};
  Move best{'H', origin.row_offset + row, origin.column_offset + column, 0};
  if (from_row == 0 || from_column == 0) return best;
  Move relative;
  if (from_row == row) {
    relative = {column > from_column ? 'C' : 'D', 0, 0,
                column > from_column ? column - from_column : from_column - column};
  } else if (from_column == column && vertical) {
    relative = {row > from_row ? 'B' : 'A', 0, 0, row > from_row ? row - from_row : from_row - row};
  } else {
    return best;
  }
  return move_length(relative) < move_length(best) ? relative : best;
}

}  // namespace

std::string terminal_release(Origin origin) {
  std::string out(kTerminalEnd);
  append_position(out, origin.row_offset + kDisplayRows, origin.column_offset + 1, PositionForm::full);
  return out;
}

std::string too_small_notice(int rows, int columns) {
  std::string out;
  out += kSgrReset;
  out += kCursorHide;
  out += kClearScreen;
  if (rows <= 0 || columns <= 0) return out;

  std::string size_now;
  append_number(size_now, columns);
  size_now += " x ";
  append_number(size_now, rows);
  const std::string text = "GRANDSTAND FILER needs a terminal of " + std::to_string(kDisplayColumns) + " x " +
                           std::to_string(kDisplayRows) + ".\n" + "This one is " + size_now +
                           ": please make it larger.\n" + std::string(kNoticeWayOut);

  // Each paragraph is word-wrapped to the terminal's width; a word longer than
  // the width is cut.
  std::vector<std::string> lines;
  const auto width = static_cast<std::size_t>(columns);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line;
    std::size_t pos = start;
    while (pos < end) {
      std::size_t word_end = text.find(' ', pos);
      if (word_end == std::string::npos || word_end > end) word_end = end;
      std::string word = text.substr(pos, word_end - pos);
      pos = word_end + 1;
      while (word.size() > width) {
        if (!line.empty()) {
          lines.push_back(std::move(line));
          line.clear();
        }
        lines.push_back(word.substr(0, width));
        word.erase(0, width);
      }
      if (word.empty()) continue;
      if (!line.empty() && line.size() + 1 + word.size() > width) {
        lines.push_back(std::move(line));
        line.clear();
      }
      if (!line.empty()) line.push_back(' ');
      line += word;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  if (lines.size() > static_cast<std::size_t>(rows)) lines.resize(static_cast<std::size_t>(rows));

  const int top = (rows - static_cast<int>(lines.size())) / 2 + 1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int left = (columns - static_cast<int>(lines[i].size())) / 2 + 1;
    append_position(out, top + static_cast<int>(i), left, PositionForm::full);
    out += lines[i];
  }
  return out;
}

AnsiWriter::AnsiWriter(TerminalCapabilities capabilities, Origin origin)
    : capabilities_(capabilities), origin_(origin) {}

void AnsiWriter::invalidate() {
  shown_known_ = false;
  sgr_attr_ = -1;
  cursor_row_ = 0;
  cursor_column_ = 0;
  visibility_ = Visibility::unknown;
  cursor_style_ = -1;
  row_unknown_.fill(false);
}

void AnsiWriter::set_capabilities(TerminalCapabilities capabilities) {
  if (capabilities == capabilities_) return;
  capabilities_ = capabilities;
  invalidate();
}

void AnsiWriter::set_origin(Origin origin) {
  if (origin == origin_) return;
  origin_ = origin;
  invalidate();
}

std::string AnsiWriter::update(const Frame& next, const CursorRequest& cursor) {
  std::string out;
  update_into(out, next, cursor);
  return out;
}

void AnsiWriter::update_into(std::string& out, const Frame& next, const CursorRequest& cursor) {
  if (!shown_known_) {
    // A full redraw clears the terminal's screen first, so that on a terminal
    // larger than the display nothing is left around it, then every cell is
    // written: the terminal's default background need not be black, so even
    // blank cells are drawn in their own colours.
    out += kCursorHide;
    out += kSgrReset;
    out += kAutowrapOff;
    out += kClearScreen;
    visibility_ = Visibility::hidden;
    sgr_attr_ = -1;  // SGR 0 gives the terminal's defaults, which are no attribute
    cursor_row_ = cursor_column_ = 0;
    out.reserve(out.size() + std::size_t{8} * 1024);
    for (int row = view_first_; row <= view_last(); ++row) draw_row(out, next, row);
  } else if (!(next == shown_) || view_row_unknown()) {
    // Drawing with a visible cursor would show it jumping about.
    if (visibility_ != Visibility::hidden) {
      out += kCursorHide;
      visibility_ = Visibility::hidden;
    }
    draw_changes(out, next);
  }
  shown_ = next;
  shown_known_ = true;

  if (cursor.visible) {
    const int row = std::clamp(cursor.row, view_first_, view_last());
    const int column = std::clamp(cursor.column, 1, kDisplayColumns);
    if (cursor_row_ != row || cursor_column_ != column) move_to(out, row, column);
    const int style = cursor.shape == CursorShape::insert ? kStyleInsert : kStyleOverwrite;
    if (cursor_style_ != style) {
      append_cursor_style(out, style);
      cursor_style_ = style;
    }
    if (visibility_ != Visibility::shown) {
      out += kCursorShow;
      visibility_ = Visibility::shown;
    }
  } else if (visibility_ != Visibility::hidden) {
    out += kCursorHide;
    visibility_ = Visibility::hidden;
  }
}

std::string sgr_change(int from_attr, std::uint8_t to_attr, ColourDepth colours) {
  std::string out;
  if (from_attr != to_attr) select_colours(&out, from_attr, to_attr, colours);
  return out;
}

std::size_t AnsiWriter::sgr_cost(int from_attr, std::uint8_t to_attr) const {
  return from_attr == to_attr ? 0 : select_colours(nullptr, from_attr, to_attr, capabilities_.colours);
}

std::size_t AnsiWriter::move_cost(int row, int column) const {
  return move_length(best_move(cursor_row_, cursor_column_, row, column, view_origin(), !region_set_));
}

void AnsiWriter::move_to(std::string& out, int row, int column) {
  append_move(out, best_move(cursor_row_, cursor_column_, row, column, view_origin(), !region_set_));
  cursor_row_ = row;
  cursor_column_ = column;
}

std::string_view AnsiWriter::glyph(std::uint8_t ch) const {
  if (capabilities_.charset == Charset::utf8) return cp437_utf8(ch);
  static const std::array<char, 256> ascii = [] {
    std::array<char, 256> t{};
    for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = cp437_ascii(static_cast<std::uint8_t>(b));
    return t;
  }();
  return {&ascii[ch], 1};
}

void AnsiWriter::emit_cell(std::string& out, int row, int column, Cell cell) {
  if (sgr_attr_ != cell.attr) {
    select_colours(&out, sgr_attr_, cell.attr, capabilities_.colours);
    sgr_attr_ = cell.attr;
  }
  out += glyph(cell.ch);
  if (column < kDisplayColumns) {
    cursor_row_ = row;
    cursor_column_ = column + 1;
  } else {
    // After the last column the cursor stays there (autowrap off), waits
    // to wrap (autowrap on) or moves on (a wider terminal): treat it as
    // unknown, so the next cell always starts with a move and no glyph is
    // ever written in the wrap-pending state, which could scroll.
    cursor_row_ = cursor_column_ = 0;
  }
}

void AnsiWriter::draw_row(std::string& out, const Frame& next, int row) {
  const Cell* want = next.row(row);
  const Cell* have = shown_.row(row);
  const bool all = !shown_known_ || row_unknown_[static_cast<std::size_t>(row - 1)];
  row_unknown_[static_cast<std::size_t>(row - 1)] = false;
  for (int c = 0; c < kDisplayColumns; ++c) {
    if (!all && want[c] == have[c]) continue;
    const int column = c + 1;
    if (cursor_row_ == row && cursor_column_ >= 1 && cursor_column_ < column) {
      // The cursor stands on this row before the changed cell, with only
      // unchanged cells between: re-send them when that is shorter than a
      // move.
      const std::size_t jump_cost = move_cost(row, column) + sgr_cost(sgr_attr_, want[c].attr);
      std::size_t resend_cost = 0;
      int attr = sgr_attr_;
      for (int g = cursor_column_ - 1; g < c && resend_cost < jump_cost; ++g) {
        resend_cost += sgr_cost(attr, want[g].attr) + glyph(want[g].ch).size();
        attr = want[g].attr;
      }
      resend_cost += sgr_cost(attr, want[c].attr);
      if (resend_cost < jump_cost) {
        for (int g = cursor_column_ - 1; g < c; ++g) emit_cell(out, row, g + 1, want[g]);
      } else {
        move_to(out, row, column);
      }
    } else if (cursor_row_ != row || cursor_column_ != column) {
      move_to(out, row, column);
    }
    emit_cell(out, row, column, want[c]);
  }
}

}  // namespace gs::terminal
