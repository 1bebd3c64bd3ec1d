// Key decoder throughput: keys per second over a realistic mixed stream
// (typing with accented names, cursor and paging keys in several terminals'
// forms, kitty and modifyOtherKeys keys, Alt and control keys), fed in the
// chunk sizes a terminal read returns.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "terminal/key_decoder.h"

namespace {

std::string mixed_stream() {
  const char* pieces[] = {
      "Topps 1987 Mark McGwire",  // typing in a field
      "\r",
      "Jos\xc3\xa9 Ca\xc3\xb1ones, Se\xc3\xb1or",  // UTF-8 letters
      "\033[B\033[B\033[B\033OB\033[A",            // cursor keys, both forms
      "\033[6~\033[6~\033[5~",                     // PgDn, PgUp
      "\033[6;5~\033[5;5~",                        // Ctrl-PgDn, Ctrl-PgUp
      "\033[1;5H\033[1;5F\033[1;5D\033[1;5C",      // Ctrl-Home/End/Left/Right
      "\033[2~\033[3~\177\177\t\033[Z",            // Ins, Del, Backspace, Tab, Shift-Tab
      "\033OP\033[1;2P",                           // F1, Shift-F1
      "\033[27;5;13~\033[13;5u",                   // Ctrl-Enter, modifyOtherKeys and kitty
      "\033[27;5u\035\n",                          // Ctrl-Esc and the fallbacks
      "\033[57399u\033[57411u\033Oj\033Ok",        // keypad keys
      "\033a\033b",                                // Alt-A, Alt-B
      "\033[7^\033Od\033[a",                       // rxvt forms
      "1990 Upper Deck Ken Griffey Jr.\r",
  };
  std::string one;
  for (const char* p : pieces) one += p;
  std::string stream;
  while (stream.size() < 64 * 1024) stream += one;
  return stream;
}

void decode(benchmark::State& state) {
  const std::string stream = mixed_stream();
  const std::size_t chunk = static_cast<std::size_t>(state.range(0));
  const auto* bytes = reinterpret_cast<const unsigned char*>(stream.data());
  gs::terminal::KeyDecoder decoder;
  std::size_t keys = 0;
  for (auto _ : state) {
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      const std::size_t n = std::min(chunk, stream.size() - at);
      decoder.feed(bytes + at, n);
      while (auto key = decoder.next_key()) {
        benchmark::DoNotOptimize(*key);
        ++keys;
      }
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
  state.counters["keys/s"] = benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kIsRate);
}

}  // namespace

// 1: a byte per read (the slowest a terminal delivers); 64: a burst of typing
// or a paste; 4096: a large read.
BENCHMARK(decode)->Name("KeyDecoder/mixed_stream")->Arg(1)->Arg(64)->Arg(4096);
