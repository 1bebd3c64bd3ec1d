// The ANSI writer is the output side of the terminal: it turns display frames into the bytes that
// make an ANSI (xterm-like) terminal show them.
//
// Nothing here touches the terminal.  The caller writes the returned bytes
// to it, and tells the writer when the terminal may have lost what it showed
// (start, resize, resume after Ctrl-Z) by calling invalidate().
//
// The display is drawn at one fixed place on the terminal: its row 1,
// column 1 at terminal row 1 + row_offset, column 1 + column_offset.  The
// program uses the top-left (both offsets 0), on a larger terminal as well.
//
// A terminal one row short of the display shows a view of it: display rows
// first..first + rows - 1 at terminal rows 1 + row_offset on (set_view).
// The writer keeps the whole display in mind and draws only the rows in
// view; move_view() moves the view by a scroll of the terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/cells.h"

namespace gs::terminal {

enum class ColourDepth {
  none,     // no colours: bright is bold, and a light-grey background (the
            // PC's highlight, 70 the reverse of 07) is reverse video
  eight,    // SGR 30-37 / 40-47 only: bright foregrounds are drawn bold
  sixteen,  // SGR 90-97 as well: bright foregrounds are drawn in their own colour
};

// Charset names what the terminal shows characters in.
enum class Charset {
  utf8,   // the code-page-437 glyphs as Unicode
  ascii,  // their closest ASCII characters (cp437_ascii)
};

struct TerminalCapabilities {
  ColourDepth colours = ColourDepth::sixteen;
  Charset charset = Charset::utf8;

  friend bool operator==(const TerminalCapabilities&, const TerminalCapabilities&) = default;
};

struct Origin {
  int row_offset = 0;
  int column_offset = 0;

  friend bool operator==(const Origin&, const Origin&) = default;
};

// The cursor's shape tells the user the editing mode of the field:
// overwrite is a steady underline, insert a steady bar.
enum class CursorShape { overwrite, insert };

struct CursorRequest {
  bool visible = false;
  int row = 1;     // display row 1-25, when visible
  int column = 1;  // display column 1-80, when visible
  CursorShape shape = CursorShape::overwrite;

  // Gives no cursor; or the cursor at a display position in a shape.
  static constexpr CursorRequest hidden() { return {}; }
  static constexpr CursorRequest shown_at(int row, int column, CursorShape shape) { return {true, row, column, shape}; }

  friend bool operator==(const CursorRequest&, const CursorRequest&) = default;
};

// Sent once when the program takes the terminal:
//   ESC [ ? 7 l   DECAWM off: no automatic wrap, so writing the last column
//                 can never move the cursor to the next line or scroll
//   ESC [ ? 25 l  DECTCEM off: hide the cursor until a field is edited
// (Every full redraw repeats both, so a shell that reset them while the
// program was suspended does no harm.)
inline constexpr std::string_view kTerminalStart =
    "\x1b[?7l"    // DECAWM off: autowrap disabled
    "\x1b[?25l";  // DECTCEM off: cursor hidden

// These bytes restore the terminal's own defaults when the program lets it go.
inline constexpr std::string_view kTerminalEnd =
    "\x1b[0m"     // SGR 0: default colours, no bold, no blink
    "\x1b[0 q"    // DECSCUSR 0: the terminal's default cursor shape
    "\x1b[r"      // DECSTBM without parameters: no scroll region left behind
    "\x1b[?7h"    // DECAWM on: autowrap enabled again
    "\x1b[?25h";  // DECTCEM on: cursor shown

// Asks the terminal to make its text area 25 rows by 80 columns (xterm
// window operation 8).  Many terminals ignore it; the caller checks the
// size afterwards and shows too_small_notice() when it is still too small.
inline constexpr std::string_view kResizeRequest =
    "\x1b[8;25;80t";  // XTWINOPS 8: resize the text area to 25 rows x 80 columns

// Gives the terminal back: kTerminalEnd, then the cursor at row 25,
// column 1 of the display, so the shell's prompt follows on the bottom line
// and the last screen stays above it.
std::string terminal_release(Origin origin = {});

// Gives what a terminal of rows x columns shows while it is too small for the
// display: cleared, cursor hidden, and a plain notice centred on it that
// names the size needed (80 x 25) and, last, the way out (kNoticeWayOut).
// Afterwards the writer must be invalidated before the next frame.
inline constexpr std::string_view kNoticeWayOut = "Esc or Ctrl-C ends the program.";
std::string too_small_notice(int rows, int columns);

// Gives the SGR sequence that selects an attribute byte: a reset, then the
// foreground, the background and blink.  PC colour numbers are mapped to
// ANSI ones (PC 1 blue is ANSI 4, PC 4 red is ANSI 1, and so on).
std::string_view sgr_sequence(std::uint8_t attr, ColourDepth colours);

// Gives the shortest SGR sequence that takes a terminal showing attribute
// `from_attr` (-1: not known) to `to_attr`: either sgr_sequence(to_attr), or
// one that names only what differs (the foreground, the background, and
// bold, reverse video or blink switched on or off).  Empty when the two look
// the same at this colour depth (without colours, PC blue and green are both
// plain text).
std::string sgr_change(int from_attr, std::uint8_t to_attr, ColourDepth colours);

// PC colour number 0-7 to ANSI colour number 0-7 (blue and red swap places,
// as do cyan and brown/yellow).
constexpr int pc_to_ansi_colour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

class AnsiWriter {
 public:
  // Makes a writer that knows nothing of what the terminal shows: its first
  // update() draws everything.
  explicit AnsiWriter(TerminalCapabilities capabilities = {}, Origin origin = {});

  // Forget what the terminal shows: the next update() draws everything.
  // Call it at start, after a resize and after a resume from Ctrl-Z.
  void invalidate();

  // Sets what the terminal can show and where the display stands on it; each
  // setter invalidates when it changes anything.
  void set_capabilities(TerminalCapabilities capabilities);
  void set_origin(Origin origin);
  TerminalCapabilities capabilities() const { return capabilities_; }
  Origin origin() const { return origin_; }

  // Sets the display rows the terminal shows: `rows` of them (1 to kDisplayRows)
  // from display row `first` (kept so that the view ends by row
  // kDisplayRows).  Invalidates when it changes anything.  At first the
  // whole display.
  void set_view(int first, int rows);
  // Moves the view, the same number of rows, to start at display row
  // `first` (kept as set_view keeps it), appending to `out` the scroll of
  // the terminal that moves the rows still in view into their new places;
  // the row that comes into view is drawn by the next update(), even when
  // the frame is unchanged.  With nothing known shown, only the place
  // changes (the next update draws everything there).
  void move_view(std::string& out, int first);
  int view_first() const { return view_first_; }
  int view_last() const { return view_first_ + view_rows_ - 1; }

  // Gives the bytes that bring the terminal from what it shows now to `next` with
  // the cursor as requested.  Only changed cells are sent; an unchanged
  // frame with an unchanged cursor request gives no bytes at all.
  std::string update(const Frame& next, const CursorRequest& cursor);
  // Appends the same to `out` (lets a caller reuse one buffer).
  void update_into(std::string& out, const Frame& next, const CursorRequest& cursor);

  // Tells what the terminal is known to show (meaningful when shown_known()).
  const Frame& shown() const { return shown_; }
  bool shown_known() const { return shown_known_; }

 private:
  enum class Visibility { unknown, hidden, shown };

  // Draws the cells of `row` that differ from what the terminal shows
  // (every cell when the row is not known), moving or re-sending unchanged
  // cells between them, whichever is shorter.
  void draw_row(std::string& out, const Frame& next, int row);
  // Draws the changed rows, after a scroll of the terminal when that is shorter
  // (ansi_scroll.cpp).
  void draw_changes(std::string& out, const Frame& next);
  // Sends one cell where the cursor stands, with its colour selected first
  // when the terminal's differs, and records where the cursor is after it.
  void emit_cell(std::string& out, int row, int column, Cell cell);
  // Moves the terminal's cursor to a display position by the shortest
  // sequence that is exact from where it is known to stand.
  void move_to(std::string& out, int row, int column);
  // Gives the bytes that move_to(row, column) would send now.
  std::size_t move_cost(int row, int column) const;
  // Gives the bytes that show a code-page-437 character in the terminal's
  // character set (a view into a table that lives as long as the program).
  std::string_view glyph(std::uint8_t ch) const;
  // Gives the bytes of the colour selection from `from_attr` to `to_attr`.
  std::size_t sgr_cost(int from_attr, std::uint8_t to_attr) const;
  // Tells where display row 1, column 1 would stand on the terminal with the view
  // as it is: the origin moved up by the rows above the view.
  Origin view_origin() const { return {origin_.row_offset - (view_first_ - 1), origin_.column_offset}; }
  // Tells whether a row in view must be drawn whole (row_unknown_).
  bool view_row_unknown() const;

  TerminalCapabilities capabilities_;
  Origin origin_;

  Frame shown_;
  bool shown_known_ = false;
  int sgr_attr_ = -1;      // attribute selected on the terminal, -1 unknown
  int cursor_row_ = 0;     // display position of the terminal's cursor,
  int cursor_column_ = 0;  // 0 unknown (also when it lies outside the display)
  Visibility visibility_ = Visibility::unknown;
  int cursor_style_ = -1;  // DECSCUSR number last sent, -1 unknown
  // A scroll region is set (within draw_changes only): vertical relative
  // moves would stop at its margins, so only CUP and moves along a row are
  // used until it is reset.
  bool region_set_ = false;
  // Rows that a scroll left blank in a colour the writer cannot know: drawn
  // whole by the next draw_row.
  std::array<bool, kDisplayRows> row_unknown_{};
  // In the view, display rows view_first_ .. view_last() are on the terminal.
  int view_first_ = 1;
  int view_rows_ = kDisplayRows;
};

}  // namespace gs::terminal
