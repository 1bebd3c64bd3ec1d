#include "terminal/ansi_scroll.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "terminal/ansi_numbers.h"

namespace gs::terminal {

namespace {

// These are the escape sequences of the scroll, each with what it asks of the
// terminal.
constexpr std::string_view kIndex =
    "\x1b"
    "D";  // IND: cursor down a line; at the bottom margin the region scrolls up
constexpr std::string_view kReverseIndex =
    "\x1b"
    "M";  // RI: cursor up a line; at the top margin the region scrolls down

using ansi::append_number;
using ansi::append_position;

// DECSTBM "ESC [ top ; bottom r": the scroll region is terminal rows top to
// bottom (the cursor goes home).
void append_region(std::string& out, int top, int bottom) {
  out += "\x1b[";  // CSI: starts the DECSTBM sequence
  append_number(out, top);
  out.push_back(';');
  append_number(out, bottom);
  out.push_back('r');
}

bool same_row(const Frame& a, int ra, const Frame& b, int rb) {
  return std::equal(a.row(ra), a.row(ra) + kDisplayColumns, b.row(rb));
}

// Takes a cheap fingerprint of each row, so that most rows that differ are told
// apart without comparing their cells: the row's bytes are taken eight at a
// time (a row is 160 bytes), so that the chain of multiplications is short.
std::array<std::uint64_t, kDisplayRows + 1> fingerprints(const Frame& f) {
  static_assert(sizeof(Cell) == 2 && kDisplayColumns * sizeof(Cell) % 8 == 0);
  std::array<std::uint64_t, kDisplayRows + 1> out{};
  for (int r = 1; r <= kDisplayRows; ++r) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(f.row(r));
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < kDisplayColumns * sizeof(Cell); i += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      h = (h ^ word) * 1099511628211ull;
      h ^= h >> 29;
    }
    out[static_cast<std::size_t>(r)] = h;
  }
  return out;
}

}  // namespace

std::optional<ScrollPlan> find_scroll(const Frame& shown, const Frame& next, int first_row, int last_row) {
  // The rows that changed are found first: with fewer than two there is nothing
  // to move, and the fingerprints are not needed.
  std::array<bool, kDisplayRows + 1> changed{};
  int changes = 0;
  for (int r = first_row; r <= last_row; ++r) {
    changed[static_cast<std::size_t>(r)] = !same_row(next, r, shown, r);
    if (changed[static_cast<std::size_t>(r)]) ++changes;
  }
  if (changes < 2) return std::nullopt;
  const auto old_prints = fingerprints(shown);
  const auto new_prints = fingerprints(next);
  auto old_print = [&](int r) { return old_prints[static_cast<std::size_t>(r)]; };
  auto new_print = [&](int r) { return new_prints[static_cast<std::size_t>(r)]; };

  std::optional<ScrollPlan> best;
  int best_gain = 1;  // at least two rows brought into place
  for (int d = 1; d <= last_row - first_row; ++d) {
    for (const int lines : {d, -d}) {
      // Row r of next would come from row r + lines of shown.
      const int first = lines > 0 ? first_row : first_row - lines;
      const int last = lines > 0 ? last_row - lines : last_row;
      int run_start = 0, gain = 0;
      for (int r = first; r <= last + 1; ++r) {
        const bool match = r <= last && new_print(r) == old_print(r + lines) && same_row(next, r, shown, r + lines);
        if (match) {
          if (run_start == 0) run_start = r;
          if (changed[static_cast<std::size_t>(r)]) ++gain;
          continue;
        }
        if (run_start != 0 && gain > best_gain) {
          best_gain = gain;
          best = lines > 0 ? ScrollPlan{run_start, r - 1 + lines, lines} : ScrollPlan{run_start + lines, r - 1, lines};
        }
        run_start = 0;
        gain = 0;
      }
    }
  }
  return best;
}

void append_scroll(std::string& out, const ScrollPlan& plan, Origin origin) {
  const int top = origin.row_offset + plan.top, bottom = origin.row_offset + plan.bottom;
  append_region(out, top, bottom);
  append_position(out, origin.row_offset + scroll_cursor_row(plan), origin.column_offset + 1);
  if (plan.lines > 0) {
    for (int i = 0; i < plan.lines; ++i) out += kIndex;
  } else {
    for (int i = 0; i < -plan.lines; ++i) out += kReverseIndex;
  }
}

void scroll_frame(Frame& frame, const ScrollPlan& plan) {
  const int height = plan.bottom - plan.top + 1;
  const int lines = plan.lines > 0 ? plan.lines : -plan.lines;
  for (int i = 0; i < height - lines; ++i) {
    const int to = plan.lines > 0 ? plan.top + i : plan.bottom - i;
    const int from = plan.lines > 0 ? to + lines : to - lines;
    std::copy(frame.row(from), frame.row(from) + kDisplayColumns, &frame.at(to, 1));
  }
}

// Draws the changed rows of `next`, with a scroll first when that sends fewer
// bytes: both ways are worked out on copies of the writer (the plain one only
// as far as it stays shorter) and the shorter one is kept.  After a scroll the
// rows are drawn with the region still set (the cursor already stands on the
// row it left behind), then the region is reset; the cursor's place is unknown
// afterwards (DECSTBM homes it).
void AnsiWriter::draw_changes(std::string& out, const Frame& next) {
  const std::optional<ScrollPlan> plan = find_scroll(shown_, next, view_first_, view_last());
  if (!plan) {
    for (int row = view_first_; row <= view_last(); ++row) draw_row(out, next, row);
    return;
  }
  AnsiWriter scrolled = *this;
  std::string scrolled_bytes;
  append_scroll(scrolled_bytes, *plan, view_origin());
  scroll_frame(scrolled.shown_, *plan);
  const int lines = plan->lines > 0 ? plan->lines : -plan->lines;
  for (int i = 0; i < lines; ++i)
    scrolled.row_unknown_[static_cast<std::size_t>((plan->lines > 0 ? plan->bottom - i : plan->top + i) - 1)] = true;
  scrolled.cursor_row_ = scroll_cursor_row(*plan);
  scrolled.cursor_column_ = 1;
  scrolled.region_set_ = true;
  for (int row = view_first_; row <= view_last(); ++row) scrolled.draw_row(scrolled_bytes, next, row);
  scrolled_bytes += kScrollRegionEnd;
  scrolled.region_set_ = false;
  scrolled.cursor_row_ = scrolled.cursor_column_ = 0;

  // The plain way is given up as soon as it is no shorter.
  AnsiWriter plain = *this;
  std::string plain_bytes;
  int row = view_first_;
  for (; row <= view_last() && plain_bytes.size() < scrolled_bytes.size(); ++row)
    plain.draw_row(plain_bytes, next, row);

  const bool scroll = row <= view_last() || scrolled_bytes.size() < plain_bytes.size();
  *this = scroll ? scrolled : plain;
  out += scroll ? scrolled_bytes : plain_bytes;
}

// Sets the view of a terminal one row short of the display.  A move scrolls
// the terminal's rows of the view by the rows the view moves (IND at its bottom
// to move down the display, RI at its top to move up) with the same scroll as
// draw_changes, so that the rows still in view stay on the terminal, and marks
// the row that comes into view as one to draw whole.
void AnsiWriter::set_view(int first, int rows) {
  rows = std::clamp(rows, 1, kDisplayRows);
  first = std::clamp(first, 1, kDisplayRows - rows + 1);
  if (first == view_first_ && rows == view_rows_) return;
  view_first_ = first;
  view_rows_ = rows;
  invalidate();
}

void AnsiWriter::move_view(std::string& out, int first) {
  first = std::clamp(first, 1, kDisplayRows - view_rows_ + 1);
  const int lines = first - view_first_;
  if (lines == 0) return;
  if (!shown_known_) {
    view_first_ = first;
    return;
  }
  const int distance = lines > 0 ? lines : -lines;
  if (distance >= view_rows_) {
    // Nothing stays in view: everything is drawn anew at the new place.
    view_first_ = first;
    invalidate();
    return;
  }
  if (visibility_ != Visibility::hidden) {
    out += "\x1b[?25l";  // DECTCEM off: the cursor would be seen jumping to the scroll's edge
    visibility_ = Visibility::hidden;
  }
  // The scroll is planned in the rows the view has now, at its place now.
  append_scroll(out, ScrollPlan{view_first_, view_last(), lines}, view_origin());
  out += kScrollRegionEnd;  // DECSTBM homes the cursor
  cursor_row_ = cursor_column_ = 0;
  view_first_ = first;
  for (int i = 0; i < distance; ++i)
    row_unknown_[static_cast<std::size_t>((lines > 0 ? view_last() - i : view_first_ + i) - 1)] = true;
}

bool AnsiWriter::view_row_unknown() const {
  for (int row = view_first_; row <= view_last(); ++row)
    if (row_unknown_[static_cast<std::size_t>(row - 1)]) return true;
  return false;
}

}  // namespace gs::terminal
