// The ANSI writer: time and bytes sent per update for a first full frame, one
// changed cell and one changed line, against redrawing the whole display.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "screen/ansi_writer.h"
#include "screen/cells.h"

namespace gs::screen {
namespace {

void put_text(Frame& f, int row, int column, std::string_view text, std::uint8_t attr) {
  for (char ch : text) f.at(row, column++) = Cell{static_cast<std::uint8_t>(ch), attr};
}

// A screen like the program's: a blue display, a double-lined cyan window
// with a list in it, a highlight bar and a status line.
Frame typical_screen() {
  Frame f(Cell{' ', 0x1F});
  for (int r = 4; r <= 20; ++r) {
    for (int c = 10; c <= 70; ++c) f.at(r, c) = Cell{' ', 0x3F};
  }
  for (int c = 11; c < 70; ++c) {
    f.at(4, c) = Cell{0xCD, 0x3F};
    f.at(20, c) = Cell{0xCD, 0x3F};
  }
  for (int r = 5; r < 20; ++r) {
    f.at(r, 10) = Cell{0xBA, 0x3F};
    f.at(r, 70) = Cell{0xBA, 0x3F};
  }
  f.at(4, 10) = Cell{0xC9, 0x3F};
  f.at(4, 70) = Cell{0xBB, 0x3F};
  f.at(20, 10) = Cell{0xC8, 0x3F};
  f.at(20, 70) = Cell{0xBC, 0x3F};
  put_text(f, 4, 33, " CARDS BY NAME ", 0x3E);
  for (int r = 6; r <= 18; ++r) {
    put_text(f, r, 13, "BASEBALL  RUTH, BABE         YANKEES    1933  GOUDEY", 0x30);
  }
  put_text(f, 9, 13, "BASEBALL  MAYS, WILLIE       GIANTS     1952  TOPPS ", 0x70);
  put_text(f, 25, 1, " F1 Help   Esc Leave   Enter Choose", 0x4E);
  return f;
}

void report(benchmark::State& state, std::size_t bytes_total) {
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes_total),
                                               benchmark::Counter::kAvgIterations);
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

Frame with_changed_line(Frame f) {
  put_text(f, 12, 13, "FOOTBALL  GRANGE, RED        BEARS      1935  NATIONAL", 0x30);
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

void BM_UnchangedFrame(benchmark::State& state) {
  const Frame a = typical_screen();
  run_alternating(state, a, a, false);
}
BENCHMARK(BM_UnchangedFrame);

}  // namespace
}  // namespace gs::screen
