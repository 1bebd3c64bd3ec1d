#include "reports/printing_line.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "base/utf8.h"
#include "screen/runtime.h"
#include "terminal/cp437.h"

namespace gs::reports {

namespace {

constexpr int kWidth = terminal::kDisplayColumns;
// The texts stand one blank in from either end of the row.
constexpr std::size_t kRoom = kWidth - 2;

constexpr std::string_view kStopKey = "Ctrl-Esc stops printing";
constexpr std::string_view kEscIsNotTheStopKey = "Esc does not stop: Ctrl-Esc does";

PrintingLine* g_shown = nullptr;

// Holds the row under the line of a report that has ended, until the next key.
std::vector<terminal::Cell> g_under_ended_line;

void put_back_ended_line() {
  screen::restore_rect(kPrintingRow, 1, 1, kWidth, g_under_ended_line);
  g_under_ended_line.clear();
}

// Gives a text for the display, whose cells hold code-page-437 characters: each
// UTF-8 character as its code-page-437 form, '?' for one that has none.
std::string display_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    if (!base::decode_utf8(text, i, cp)) {
      out += '?';
      ++i;
      continue;
    }
    const auto byte = terminal::unicode_to_cp437(cp);
    out += byte ? static_cast<char>(*byte) : '?';
  }
  return out;
}

}  // namespace

PrintingLine::PrintingLine(std::string_view title) : title_(title) {
  // The row under the line of a report ended before, while no key has
  // taken that line down yet, is given back first: this line covers what
  // was there.
  if (screen::next_key_call() == put_back_ended_line) {
    screen::call_at_next_key(nullptr);
    put_back_ended_line();
  }
  g_under_ended_line.clear();
  under_ = screen::save_rect(kPrintingRow, 1, 1, kWidth);
  g_shown = this;
  show(1);
}

PrintingLine::~PrintingLine() {
  if (g_shown == this) g_shown = nullptr;
  if (handed_on_) return;
  screen::restore_rect(kPrintingRow, 1, 1, kWidth, under_);
  screen::present();
}

void PrintingLine::page_begins() { show(++pages_); }

void PrintingLine::show(std::int64_t page) {
  if (page == shown_) return;
  shown_ = page;
  draw(title_ + ": printing page " + std::to_string(page), esc_told_ ? kEscIsNotTheStopKey : kStopKey);
  screen::present();
}

void PrintingLine::tell_esc() {
  screen::beep();
  if (esc_told_) return;
  esc_told_ = true;
  draw(title_ + ": printing page " + std::to_string(shown_), kEscIsNotTheStopKey);
  screen::present();
}

void PrintingLine::end_with(std::string_view words, std::string_view place) {
  std::string text = title_ + ": " + std::string(words);
  std::string where = display_text(place);
  // A place too long for the row is cut at its start: its end names the file.
  if (text.size() + where.size() > kRoom && text.size() + 3 < kRoom)
    where = "..." + where.substr(where.size() - (kRoom - text.size() - 3));
  draw(text + where, "");
  screen::present();
  if (g_shown == this) g_shown = nullptr;
  handed_on_ = true;
  g_under_ended_line = std::move(under_);
  screen::call_at_next_key(put_back_ended_line);
}

void PrintingLine::tell_esc_to_the_line_shown() {
  if (g_shown) g_shown->tell_esc();
}

void PrintingLine::draw(std::string_view left, std::string_view right) {
  std::string row(kWidth, ' ');
  row.replace(1, std::min(left.size(), kRoom), left.substr(0, kRoom));
  if (left.size() + 1 + right.size() <= kRoom) row.replace(kWidth - 1 - right.size(), right.size(), right);
  screen::put_text(kPrintingRow, 1, row, kPrintingColour);
}

std::string report_end_words(std::int64_t pages, bool stopped) {
  return (stopped ? "stopped, " : "") + std::to_string(pages) + (pages == 1 ? " page" : " pages") + " printed to ";
}

}  // namespace gs::reports
