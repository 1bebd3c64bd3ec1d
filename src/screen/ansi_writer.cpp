#include "screen/ansi_writer.h"

#include <algorithm>
#include <array>
#include <vector>

#include "screen/cp437.h"

namespace gs::screen {
namespace {

// Escape sequences used below, each with what it asks of the terminal.
constexpr std::string_view SGR_RESET = "\x1b[0m";        // SGR 0: default colours and rendition
constexpr std::string_view CURSOR_HIDE = "\x1b[?25l";    // DECTCEM off: hide the cursor
constexpr std::string_view CURSOR_SHOW = "\x1b[?25h";    // DECTCEM on: show the cursor
constexpr std::string_view AUTOWRAP_OFF = "\x1b[?7l";    // DECAWM off: no wrap at the last column
constexpr std::string_view CLEAR_SCREEN = "\x1b[2J";     // ED 2: erase the whole terminal screen

// DECSCUSR ("ESC [ n SP q") cursor styles: 4 steady underline for overwrite,
// like the PC's normal cursor; 6 steady bar for insert, the usual sign of
// text being pushed aside.
constexpr int STYLE_OVERWRITE = 4;
constexpr int STYLE_INSERT = 6;

void append_number(std::string& out, int n) {
  char digits[12];
  int len = 0;
  if (n <= 0) {
    out.push_back('0');
    return;
  }
  while (n > 0) {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  while (len > 0) out.push_back(digits[--len]);
}

std::size_t number_length(int n) {
  std::size_t len = 1;
  while (n >= 10) {
    n /= 10;
    ++len;
  }
  return len;
}

// CUP "ESC [ row ; column H": move the cursor to a terminal row and column
// (both 1-based).
void append_cup(std::string& out, int terminal_row, int terminal_column) {
  out += "\x1b[";  // CSI: starts the CUP sequence
  append_number(out, terminal_row);
  out.push_back(';');
  append_number(out, terminal_column);
  out.push_back('H');
}

std::size_t cup_length(int terminal_row, int terminal_column) {
  return 4 + number_length(terminal_row) + number_length(terminal_column);
}

// DECSCUSR "ESC [ n SP q": set the cursor style n.
void append_cursor_style(std::string& out, int style) {
  out += "\x1b[";  // CSI: starts the DECSCUSR sequence
  append_number(out, style);
  out += " q";
}

// SGR "ESC [ 0 ; fg ; bg [; 5] m": reset the rendition, then select the
// foreground (30-37, or 90-97 for bright), the background (40-47) and, for
// the blink bit, SGR 5 (slow blink).  With eight colours a bright foreground
// is SGR 1 (bold) with 30-37, which such terminals show brighter.  Without
// colours: "ESC [ 0 [; 1] [; 7] [; 5] m", bold for bright, reverse video for
// a light-grey background, blink.
std::string make_sgr(std::uint8_t attr, ColourDepth colours) {
  const int fg = attr_foreground(attr);
  const int bg = attr_background(attr);
  const bool bright = fg >= 8;
  if (colours == ColourDepth::none) {
    std::string s = "\x1b[0";      // CSI 0: SGR reset first
    if (bright) s += ";1";          // SGR 1: bold
    if (bg == 7) s += ";7";         // SGR 7: reverse video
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

std::string_view sgr_sequence(std::uint8_t attr, ColourDepth colours) {
  return sgr_table(colours)[attr];
}

std::string terminal_release(Origin origin) {
  std::string out(TERMINAL_END);
  append_cup(out, origin.row_offset + DISPLAY_ROWS, origin.column_offset + 1);
  return out;
}

std::string too_small_notice(int rows, int columns) {
  std::string out;
  out += SGR_RESET;
  out += CURSOR_HIDE;
  out += CLEAR_SCREEN;
  if (rows <= 0 || columns <= 0) return out;

  std::string size_now;
  append_number(size_now, columns);
  size_now += " x ";
  append_number(size_now, rows);
  const std::string text = "GRANDSTAND FILER needs a terminal of " + std::to_string(DISPLAY_COLUMNS) +
                           " x " + std::to_string(DISPLAY_ROWS) + ".\n" + "This one is " + size_now +
                           ": please make it larger.\n" + std::string(NOTICE_WAY_OUT);

  // Word-wrap each paragraph to the terminal's width; a word longer than the
  // width is cut.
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
    append_cup(out, top + static_cast<int>(i), left);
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
    // Full redraw.  The terminal's screen is cleared first, so that on a
    // terminal larger than the display nothing is left around it, then
    // every cell is written: the terminal's default background need not be
    // black, so even blank cells are drawn in their own colours.
    out += CURSOR_HIDE;
    out += SGR_RESET;
    out += AUTOWRAP_OFF;
    out += CLEAR_SCREEN;
    visibility_ = Visibility::hidden;
    sgr_attr_ = -1;  // SGR 0 gives the terminal's defaults, which are no attribute
    cursor_row_ = cursor_column_ = 0;
    out.reserve(out.size() + 8 * 1024);
    for (int row = 1; row <= DISPLAY_ROWS; ++row) draw_row(out, next, row);
  } else if (!(next == shown_)) {
    // Drawing with a visible cursor would show it jumping about.
    if (visibility_ != Visibility::hidden) {
      out += CURSOR_HIDE;
      visibility_ = Visibility::hidden;
    }
    draw_changes(out, next);
  }
  shown_ = next;
  shown_known_ = true;

  if (cursor.visible) {
    const int row = std::clamp(cursor.row, 1, DISPLAY_ROWS);
    const int column = std::clamp(cursor.column, 1, DISPLAY_COLUMNS);
    if (cursor_row_ != row || cursor_column_ != column) move_to(out, row, column);
    const int style = cursor.shape == CursorShape::insert ? STYLE_INSERT : STYLE_OVERWRITE;
    if (cursor_style_ != style) {
      append_cursor_style(out, style);
      cursor_style_ = style;
    }
    if (visibility_ != Visibility::shown) {
      out += CURSOR_SHOW;
      visibility_ = Visibility::shown;
    }
  } else if (visibility_ != Visibility::hidden) {
    out += CURSOR_HIDE;
    visibility_ = Visibility::hidden;
  }
}

std::size_t AnsiWriter::sgr_cost(int from_attr, std::uint8_t to_attr) const {
  return from_attr == to_attr ? 0 : sgr_sequence(to_attr, capabilities_.colours).size();
}

void AnsiWriter::move_to(std::string& out, int row, int column) {
  append_cup(out, origin_.row_offset + row, origin_.column_offset + column);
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
    out += sgr_sequence(cell.attr, capabilities_.colours);
    sgr_attr_ = cell.attr;
  }
  out += glyph(cell.ch);
  if (column < DISPLAY_COLUMNS) {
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
  for (int c = 0; c < DISPLAY_COLUMNS; ++c) {
    if (!all && want[c] == have[c]) continue;
    const int column = c + 1;
    if (cursor_row_ == row && cursor_column_ >= 1 && cursor_column_ < column) {
      // The cursor stands on this row before the changed cell, with only
      // unchanged cells between: re-send them when that is shorter than a
      // move.
      const std::size_t move_cost =
          cup_length(origin_.row_offset + row, origin_.column_offset + column) +
          sgr_cost(sgr_attr_, want[c].attr);
      std::size_t resend_cost = 0;
      int attr = sgr_attr_;
      for (int g = cursor_column_ - 1; g < c && resend_cost < move_cost; ++g) {
        resend_cost += sgr_cost(attr, want[g].attr) + glyph(want[g].ch).size();
        attr = want[g].attr;
      }
      resend_cost += sgr_cost(attr, want[c].attr);
      if (resend_cost < move_cost) {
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

}  // namespace gs::screen
