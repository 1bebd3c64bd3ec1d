// The ANSI writer: time and bytes sent per update for a first full frame, one
// changed cell, one changed line and a list moved up by one line, against
// redrawing the whole display.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "collection_generator.h"
#include "storage/card_record.h"
#include "storage/keys.h"
#include "terminal/ansi_writer.h"
#include "terminal/cells.h"

namespace gs::terminal {
namespace {

void put_text(Frame& f, int row, int column, std::string_view text, std::uint8_t attr) {
  for (char ch : text) f.at(row, column++) = Cell{static_cast<std::uint8_t>(ch), attr};
}

constexpr int kListTop = 5;     // display row of the list's first row
constexpr int kListRows = 17;   // rows of the list
constexpr int kListColumn = 6;  // display column where a row's text starts
constexpr int kListCards = 64;  // cards the scrolling list goes round
constexpr std::uint8_t kRowAttr = 0x30;
constexpr std::uint8_t kBarAttr = 0x70;

// The list rows, as a browse by name shows them: cards of the benchmark
// collection (every field differs from row to row, names in order), each
// row sport, name, team, position, year, brand and value.
const std::vector<std::string>& card_rows() {
  static const std::vector<std::string> rows = [] {
    std::vector<data::CardRecord> cards;
    for (std::int64_t recno = 1; recno <= kListCards; ++recno) cards.push_back(bench::card_for(recno, 1000000));
    std::sort(cards.begin(), cards.end(), [](const data::CardRecord& a, const data::CardRecord& b) {
      return data::key_value(data::kCarByName, a) < data::key_value(data::kCarByName, b);
    });
    std::vector<std::string> out;
    for (const data::CardRecord& c : cards) {
      char buf[96];
      const std::int64_t value = c.units(data::kCarValue);
      std::snprintf(buf, sizeof buf, "%s %s %s %s %4lld %s %4lld.%02lld", c.text(data::kCarSport).c_str(),
                    c.text(data::kCarName).c_str(), c.text(data::kCarTeam).c_str(), c.text(data::kCarPosition).c_str(),
                    static_cast<long long>(c.units(data::kCarYear)), c.text(data::kCarBrand).c_str(),
                    static_cast<long long>(value / 100), static_cast<long long>(value % 100));
      out.push_back(buf);
    }
    return out;
  }();
  return rows;
}

// A screen like the program's: a blue display, a double-lined cyan window
// with a list of 17 card rows in it starting at card `first` of card_rows()
// (going round), the highlight bar on list row `bar` (0-16) and a status line.
Frame typical_screen(int first = 0, int bar = 3) {
  constexpr int top = kListTop - 2, bottom = kListTop + kListRows, left = 3, right = 78;
  Frame f(Cell{' ', 0x1F});
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) f.at(r, c) = Cell{' ', 0x3F};
  }
  for (int c = left + 1; c < right; ++c) {
    f.at(top, c) = Cell{0xCD, 0x3F};
    f.at(bottom, c) = Cell{0xCD, 0x3F};
  }
  for (int r = top + 1; r < bottom; ++r) {
    f.at(r, left) = Cell{0xBA, 0x3F};
    f.at(r, right) = Cell{0xBA, 0x3F};
  }
  f.at(top, left) = Cell{0xC9, 0x3F};
  f.at(top, right) = Cell{0xBB, 0x3F};
  f.at(bottom, left) = Cell{0xC8, 0x3F};
  f.at(bottom, right) = Cell{0xBC, 0x3F};
  put_text(f, top, 33, " CARDS BY NAME ", 0x3E);
  put_text(f, top + 1, kListColumn, "SPORT      NAME                 TEAM        POS YEAR BRAND        VALUE", 0x3E);
  const auto& rows = card_rows();
  for (int i = 0; i < kListRows; ++i) {
    put_text(f, kListTop + i, kListColumn, rows[static_cast<std::size_t>((first + i) % kListCards)],
             i == bar ? kBarAttr : kRowAttr);
  }
  put_text(f, 25, 1, " F1 Help   Esc Leave   Enter Choose", 0x4E);
  return f;
}

void report(benchmark::State& state, std::size_t bytes_total) {
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes_total), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes_total));
}

// Two frames that the updates alternate between, so every update changes.
void run_alternating(benchmark::State& state, const Frame& a, const Frame& b, bool full_redraw) {
  AnsiWriter w;
  std::string out;
  w.update_into(out, a, CursorRequest::hidden());
  std::size_t total = 0;
  bool flip = false;
  for (auto _ : state) {
    out.clear();
    if (full_redraw) w.invalidate();
    w.update_into(out, flip ? a : b, CursorRequest::hidden());
    flip = !flip;
    total += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, total);
}

Frame with_changed_cell(Frame f) {
  f.at(12, 40) = Cell{'X', 0x3F};
  return f;
}

// One list row shows another card: what the display does when a card is
// changed by the form and the browse redraws its row.
Frame with_changed_line(Frame f) {
  put_text(f, kListTop + 7, kListColumn, card_rows()[kListCards - 1], kRowAttr);
  return f;
}

void BM_FirstFullFrame(benchmark::State& state) {
  const Frame f = typical_screen();
  AnsiWriter w;
  std::string out;
  std::size_t total = 0;
  for (auto _ : state) {
    out.clear();
    w.invalidate();
    w.update_into(out, f, CursorRequest::hidden());
    total += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, total);
}
BENCHMARK(BM_FirstFullFrame);

void BM_OneChangedCell(benchmark::State& state) {
  const Frame a = typical_screen();
  run_alternating(state, a, with_changed_cell(a), false);
}
BENCHMARK(BM_OneChangedCell);

void BM_OneChangedCellByFullRedraw(benchmark::State& state) {
  const Frame a = typical_screen();
  run_alternating(state, a, with_changed_cell(a), true);
}
BENCHMARK(BM_OneChangedCellByFullRedraw);

void BM_OneChangedLine(benchmark::State& state) {
  const Frame a = typical_screen();
  run_alternating(state, a, with_changed_line(a), false);
}
BENCHMARK(BM_OneChangedLine);

void BM_OneChangedLineByFullRedraw(benchmark::State& state) {
  const Frame a = typical_screen();
  run_alternating(state, a, with_changed_line(a), true);
}
BENCHMARK(BM_OneChangedLineByFullRedraw);

// The list moves up by one line: the bar is on the last row and the user
// goes down to the next card, so every row shows the card below it before
// and the new card is drawn on the last row.  The frames go round the
// kListCards cards, so every update is a move of one line.
void run_scrolling(benchmark::State& state, bool full_redraw) {
  std::vector<Frame> frames;
  for (int first = 0; first < kListCards; ++first) frames.push_back(typical_screen(first, kListRows - 1));
  AnsiWriter w;
  std::string out;
  w.update_into(out, frames[0], CursorRequest::hidden());
  std::size_t total = 0, next = 1;
  for (auto _ : state) {
    out.clear();
    if (full_redraw) w.invalidate();
    w.update_into(out, frames[next], CursorRequest::hidden());
    next = (next + 1) % frames.size();
    total += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, total);
}

void BM_ScrollOneLine(benchmark::State& state) { run_scrolling(state, false); }
BENCHMARK(BM_ScrollOneLine);

void BM_ScrollOneLineByFullRedraw(benchmark::State& state) { run_scrolling(state, true); }
BENCHMARK(BM_ScrollOneLineByFullRedraw);

void BM_UnchangedFrame(benchmark::State& state) {
  const Frame a = typical_screen();
  run_alternating(state, a, a, false);
}
BENCHMARK(BM_UnchangedFrame);

}  // namespace
}  // namespace gs::terminal
