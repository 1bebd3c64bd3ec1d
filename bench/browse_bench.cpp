// The browses: the work of each key and of opening a browse, through the
// headless screen and the real card file, at 10,000 and 1,000,000 cards;
// and the bytes that the terminal writer sends for a one-card scroll, a
// page and opening a browse, beside the physical floor of each, and the
// writer's time for each key's display, on a terminal of 25 rows and on one
// of 24 (a view of display rows 1-24; "_24_rows" in the name).
//
// The wheel's notches over the list (kKeyMouse) are measured as keys are.
//
// Names are "browse_<what>/<size>".  A key's figure is the time from the
// key being handed to the browse to its next wait for a key: the list
// pass, the card file's reads, the display drawn, and the headless
// console's copy of it.  Keys that only bring the browse back to where the
// measured key can act again (Ctrl-PgUp before the end of the file is
// reached, the locator emptied at its limit) run with the timer paused.
//
// The card file is the generator's collection, opened through a hard link
// named CARD.DAT in a directory of the benchmark's own; nothing is written to it
// (the update form's place is taken by one that abandons at once, except for
// browse_enter_to_form, which times the real form drawn and leaves it with
// Esc, untimed, having changed nothing).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browse/browse.h"
#include "browse/browse_procedures.h"
#include "collection_generator.h"
#include "data/card_globals.h"
#include "screen/runtime.h"
#include "terminal/ansi_scroll.h"
#include "terminal/ansi_writer.h"
#include "terminal/cp437.h"
#include "terminal/headless_console.h"
#include "terminal/key_codes.h"
#include "terminal/terminal_view.h"

namespace {

using benchmark::State;
using namespace gs::screen;
using namespace gs::terminal;

void abandon() {}

// The headless console with every field kind, and the abandoning form
// unless the real one is asked for.
struct Screen {
  HeadlessConsole console;
  gs::browse::FormProcedure before;
  explicit Screen(bool real_form = false) {
    reset_runtime(&console);
    install_field_kinds();
    blank_display();
    before = gs::browse::set_form_procedure(nullptr);
    gs::browse::set_form_procedure(real_form ? before : abandon);
  }
  ~Screen() {
    gs::browse::set_form_procedure(before);
    reset_runtime(nullptr);
    gs::data::card_file.close();
  }
};

// One benchmark of a key: the browse is opened and brought into place by
// `setup` (untimed), then every iteration hands it `key`; after `every`
// keys, `reset` brings it back into place with the timer paused.
struct KeyRun {
  void (*procedure)();
  std::vector<int> setup;
  std::vector<int> key;  // the timed keys, cycled through
  int every = 0;
  std::vector<int> reset;
  bool wheel_down = true;  // a timed kKeyMouse: a notch of the wheel, down or up
  bool real_form = false;  // the update form itself, not the abandoning one
};

void run_key(State& state, std::int64_t cards, const KeyRun& run) {
  gs::bench::use_collection(gs::bench::collection(cards), "browse");
  Screen screen(run.real_form);
  std::deque<int> untimed(run.setup.begin(), run.setup.end());
  bool paused = false, started = false, done = false;
  long timed = 0;
  std::size_t next = 0;
  screen.console.on_wait = [&] {
    HeadlessConsole& con = screen.console;
    if (!con.keys.empty()) return;
    if (done) {
      con.keys.push_back(kKeyCtrlEsc);
      return;
    }
    if (!untimed.empty()) {
      if (started && !paused) {
        state.PauseTiming();
        paused = true;
      }
      con.keys.push_back(untimed.front());
      untimed.pop_front();
      return;
    }
    if (paused) {
      state.ResumeTiming();
      paused = false;
    }
    started = true;
    if (!state.KeepRunning()) {
      done = true;
      con.keys.push_back(kKeyCtrlEsc);
      return;
    }
    const int timed_key = run.key[next++ % run.key.size()];
    if (timed_key == kKeyMouse) {
      con.wheel(run.wheel_down, 12, 40);  // a notch of the wheel over the list
    } else {
      con.keys.push_back(timed_key);
    }
    if (run.every > 0 && ++timed % run.every == 0) untimed.assign(run.reset.begin(), run.reset.end());
  };
  run.procedure();
  state.counters["target_us"] = cards >= 1000000 ? 1000 : 1500;
}

constexpr std::int64_t kSizes[] = {10000, 1000000};
const char* size_name(std::int64_t cards) { return cards >= 1000000 ? "1M" : "10k"; }

std::vector<int> repeat(int key, int n) { return std::vector<int>(static_cast<std::size_t>(n), key); }
std::vector<int> join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Bytes the writer sends from one display to the next, and the floor: the
// fewest bytes of any way of getting there by at most one scroll.  Every
// scroll of every region of the rows in view (and none at all) is tried on
// its own, the writer's choice not looked at: its cost is the scroll's own
// command (the region set, the cursor to its edge, the index, the region
// reset), plus the glyphs of the cells that still differ after it, the rows
// it leaves behind counted whole.  "with colours" adds, for the cheapest of
// those ways, at every change of colour from one cell to be sent to the
// next, the shortest colour selection from the one colour to the other
// (sgr_change; the first cell is taken to be in the colour the terminal
// already has, so it adds nothing).
struct Bytes {
  std::size_t sent = 0, floor = 0, floor_with_colours = 0;
};

// The terminal's rows: the whole display, or the view of rows 1-24.
constexpr int kTerminalSizes[] = {kDisplayRows, kViewRowsMin};
std::string rows_name(int rows) { return rows >= kDisplayRows ? "" : "_" + std::to_string(rows) + "_rows"; }

// The floor's way: no scroll (plan empty) or the one scroll, and its bytes.
struct FloorWay {
  std::optional<ScrollPlan> plan;
  std::size_t bytes = 0;
};

FloorWay cheapest_way(const Frame& shown, const Frame& next, int last_row) {
  // glyphs[r][s]: the bytes of the cells of row r of `next` that differ
  // from row s of `shown` (s = 0: a row left behind, every cell sent).
  std::vector<std::vector<std::size_t>> glyphs(static_cast<std::size_t>(last_row + 1),
                                               std::vector<std::size_t>(static_cast<std::size_t>(last_row + 1), 0));
  for (int r = 1; r <= last_row; ++r)
    for (int src = 0; src <= last_row; ++src)
      for (int c = 1; c <= kDisplayColumns; ++c) {
        const Cell want = next.at(r, c);
        if (src > 0 && want == shown.at(src, c)) continue;
        glyphs[static_cast<std::size_t>(r)][static_cast<std::size_t>(src)] += cp437_utf8(want.ch).size();
      }
  const auto row_cost = [&](int r, int src) {
    return glyphs[static_cast<std::size_t>(r)][static_cast<std::size_t>(src)];
  };
  FloorWay best;
  for (int r = 1; r <= last_row; ++r) best.bytes += row_cost(r, r);
  for (int top = 1; top <= last_row; ++top)
    for (int bottom = top + 1; bottom <= last_row; ++bottom)
      for (int lines = -(bottom - top); lines <= bottom - top; ++lines) {
        if (lines == 0) continue;
        const ScrollPlan plan{top, bottom, lines};
        std::string command;
        append_scroll(command, plan, {});
        command += kScrollRegionEnd;
        std::size_t bytes = command.size();
        // Up by `lines` > 0: row r shows what row r + lines showed.
        for (int r = 1; r <= last_row && bytes < best.bytes; ++r) {
          int src = r;
          if (r >= top && r <= bottom) src = r + lines >= top && r + lines <= bottom ? r + lines : 0;
          bytes += row_cost(r, src);
        }
        if (bytes < best.bytes) best = {plan, bytes};
      }
  return best;
}

Bytes bytes_between(const Frame& shown, const Frame& next, const CursorRequest& cursor, int rows = kDisplayRows) {
  AnsiWriter w;
  w.set_view(1, view_rows_for(rows));
  (void)w.update(shown, cursor);
  Bytes b;
  b.sent = w.update(next, cursor).size();
  const FloorWay way = cheapest_way(shown, next, w.view_last());
  b.floor = way.bytes;
  Frame base = shown;
  std::vector<bool> unknown(kDisplayRows + 1, false);
  std::size_t colours = 0;
  if (way.plan) {
    scroll_frame(base, *way.plan);
    const int lines = way.plan->lines > 0 ? way.plan->lines : -way.plan->lines;
    for (int i = 0; i < lines; ++i)
      unknown[static_cast<std::size_t>(way.plan->lines > 0 ? way.plan->bottom - i : way.plan->top + i)] = true;
  }
  int attr = -1;
  for (int r = 1; r <= w.view_last(); ++r)
    for (int c = 1; c <= kDisplayColumns; ++c) {
      const Cell want = next.at(r, c);
      if (!unknown[static_cast<std::size_t>(r)] && want == base.at(r, c)) continue;
      if (attr >= 0) colours += sgr_change(attr, want.attr, ColourDepth::sixteen).size();
      attr = want.attr;
    }
  b.floor_with_colours = b.floor + colours;
  return b;
}

void report_bytes(State& state, const Bytes& b) {
  state.counters["bytes"] = static_cast<double>(b.sent);
  state.counters["floor"] = static_cast<double>(b.floor);
  state.counters["floor_colours"] = static_cast<double>(b.floor_with_colours);
  state.counters["ratio"] = static_cast<double>(b.sent) / static_cast<double>(b.floor);
  state.counters["ratio_colours"] = static_cast<double>(b.sent) / static_cast<double>(b.floor_with_colours);
}

// The displays at each wait of a browse over `keys`.
std::vector<Frame> frames_of(std::int64_t cards, std::vector<int> keys, CursorRequest& cursor) {
  gs::bench::use_collection(gs::bench::collection(cards), "browse");
  Screen screen;
  std::vector<Frame> frames;
  frames.push_back(runtime().display());  // before the browse opens
  keys.push_back(kKeyCtrlEsc);
  std::deque<int> script(keys.begin(), keys.end());
  screen.console.on_wait = [&] {
    frames.push_back(runtime().display());
    cursor = runtime().cursor().visible
                 ? CursorRequest::shown_at(runtime().cursor().row, runtime().cursor().column, CursorShape::overwrite)
                 : CursorRequest::hidden();
    if (screen.console.keys.empty() && !script.empty()) {
      screen.console.keys.push_back(script.front());
      script.pop_front();
    }
  };
  gs::browse::browse_by_name();
  return frames;
}

void register_all() {
  for (const std::int64_t cards : kSizes) {
    const std::string size = size_name(cards);
    auto key = [&](const std::string& what, KeyRun run) {
      benchmark::RegisterBenchmark(("browse_" + what + "/" + size).c_str(), [cards, run](State& s) {
        run_key(s, cards, run);
      })->Unit(benchmark::kMicrosecond);
    };
    using gs::browse::browse_by_name;
    key("down_on_row_17", {browse_by_name, repeat(kKeyDown, 16), {kKeyDown}, 4000, {kKeyCtrlPgup, kKeyEnd}});
    key("up_on_row_1", {browse_by_name, {kKeyCtrlPgdn, kKeyHome}, {kKeyUp}, 4000, {kKeyCtrlPgdn, kKeyHome}});
    // The wheel over the list: the same scroll as Down and Up at the ends.
    key("wheel_down_on_row_17", {.procedure = browse_by_name,
                                 .setup = repeat(kKeyDown, 16),
                                 .key = {kKeyMouse},
                                 .every = 4000,
                                 .reset = {kKeyCtrlPgup, kKeyEnd},
                                 .wheel_down = true});
    key("wheel_up_on_row_1", {.procedure = browse_by_name,
                              .setup = {kKeyCtrlPgdn, kKeyHome},
                              .key = {kKeyMouse},
                              .every = 4000,
                              .reset = {kKeyCtrlPgdn, kKeyHome},
                              .wheel_down = false});
    key("pgdn", {browse_by_name, {}, {kKeyPgdn}, 200, {kKeyCtrlPgup}});
    key("pgup", {browse_by_name, {kKeyCtrlPgdn}, {kKeyPgup}, 200, {kKeyCtrlPgdn}});
    key("ctrl_pgdn", {browse_by_name, {}, {kKeyCtrlPgdn}, 0, {}});
    key("ctrl_pgup", {browse_by_name, {kKeyCtrlPgdn}, {kKeyCtrlPgup}, 0, {}});
    // Names typed as a user types them, the locator emptied at its limit.
    const std::string name = "SMITH JOHNMARTINEZ A";
    key("locator_character", {browse_by_name, {}, std::vector<int>(name.begin(), name.end()), 20, {kKeyCtrlPgup}});
    key("backspace", {browse_by_name,
                      std::vector<int>(name.begin(), name.end()),
                      {kKeyBackspace},
                      20,
                      std::vector<int>(name.begin(), name.end())});
    key("enter_to_form", {.procedure = browse_by_name,
                          .setup = {kKeyDown, kKeyDown},
                          .key = {kKeyEnter},
                          .every = 1,
                          .reset = {kKeyEsc},
                          .real_form = true});
    key("locator_number", {gs::browse::browse_by_value, {}, {'2', '.', '5', '0'}, 4, {kKeyCtrlPgup}});

    benchmark::RegisterBenchmark(("browse_open/" + size).c_str(), [cards](State& s) {
      gs::bench::use_collection(gs::bench::collection(cards), "browse");
      Screen screen;
      for (auto _ : s) {
        screen.console.keys.assign({kKeyCtrlEsc});
        gs::browse::browse_by_name();
      }
      s.counters["target_us"] = cards >= 1000000 ? 2000 : 3000;
    })->Unit(benchmark::kMicrosecond);

    for (const int rows : kTerminalSizes) {
      benchmark::RegisterBenchmark(
          ("browse_bytes" + rows_name(rows) + "/" + size).c_str(),
          [cards, rows](State& s) {
            CursorRequest cursor;
            // Frames: 0 before opening, 1 the first page, then one per key.
            const auto frames = frames_of(cards, join(repeat(kKeyDown, 17), {kKeyPgdn}), cursor);
            const Bytes open = bytes_between(frames[0], frames[1], CursorRequest::hidden(), rows);
            const Bytes scroll = bytes_between(frames[17], frames[18], cursor, rows);
            const Bytes page = bytes_between(frames[18], frames[19], cursor, rows);
            // The time is the writer's for the three displays counted: opening,
            // the one-card scroll and the page, each from the display before it.
            AnsiWriter w;
            w.set_view(1, view_rows_for(rows));
            std::string out;
            for (auto _ : s) {
              double seconds = 0;
              for (const auto& [from, to] : {std::pair{0, 1}, std::pair{17, 18}, std::pair{18, 19}}) {
                // The writer brought to the display before, outside the time.
                w.invalidate();
                (void)w.update(frames[static_cast<std::size_t>(from)], cursor);
                out.clear();
                const auto t0 = std::chrono::steady_clock::now();
                w.update_into(out, frames[static_cast<std::size_t>(to)], cursor);
                benchmark::DoNotOptimize(out.data());
                seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
              }
              s.SetIterationTime(seconds);
            }
            s.counters["open_bytes"] = static_cast<double>(open.sent);
            s.counters["open_floor"] = static_cast<double>(open.floor);
            s.counters["open_floor_colours"] = static_cast<double>(open.floor_with_colours);
            s.counters["page_bytes"] = static_cast<double>(page.sent);
            s.counters["page_floor"] = static_cast<double>(page.floor);
            s.counters["page_floor_colours"] = static_cast<double>(page.floor_with_colours);
            report_bytes(s, scroll);
            if (rows < kDisplayRows) {
              // A move of the view and back over the same display: one scroll
              // each way and the row that comes into view.
              AnsiWriter w;
              w.set_view(1, view_rows_for(rows));
              (void)w.update(frames[18], cursor);
              std::string move;
              w.move_view(move, kDisplayRows - view_rows_for(rows) + 1);
              w.update_into(move, frames[18], cursor);
              const std::size_t down = move.size();
              w.move_view(move, 1);
              w.update_into(move, frames[18], cursor);
              s.counters["view_down_bytes"] = static_cast<double>(down);
              s.counters["view_up_bytes"] = static_cast<double>(move.size() - down);
            }
          })
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond);

      // The writer's time for the display after each key of the browse
      // (opening, 17 Downs, PgDn), one display per iteration, on and on.
      benchmark::RegisterBenchmark(("browse_draw" + rows_name(rows) + "/" + size).c_str(), [cards, rows](State& s) {
        CursorRequest cursor;
        const auto frames = frames_of(cards, join(repeat(kKeyDown, 17), {kKeyPgdn}), cursor);
        AnsiWriter w;
        w.set_view(1, view_rows_for(rows));
        std::string out;
        std::size_t next = 1, bytes = 0;
        (void)w.update(frames[0], CursorRequest::hidden());
        for (auto _ : s) {
          out.clear();
          w.update_into(out, frames[next], cursor);
          bytes += out.size();
          benchmark::DoNotOptimize(out.data());
          next = next + 1 < frames.size() ? next + 1 : 1;
        }
        s.counters["bytes_per_key"] = static_cast<double>(bytes) / static_cast<double>(s.iterations());
      })->Unit(benchmark::kMicrosecond);
    }
  }
}

const int registered = (register_all(), 0);

}  // namespace
