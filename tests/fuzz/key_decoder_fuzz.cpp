// The key decoder on any bytes a terminal could send.  The first byte picks
// the options, the second how the rest is cut into reads; between reads the
// quiet timeout comes now and then.  Every key decoded must be taken in the
// order peeked, and nothing may be held once the timeout has settled it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "terminal/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  gs::terminal::KeyDecoderOptions options;
  options.backspace_byte = data[0] & 1 ? 0x08 : 0x7F;
  options.flavour = static_cast<gs::terminal::TerminalFlavour>((data[0] >> 1) % 3);
  options.stray_bytes = data[0] & 8 ? gs::terminal::StrayByte::latin1 : gs::terminal::StrayByte::cp437;
  const std::size_t chunk = 1 + data[1] % 16;
  gs::terminal::KeyDecoder decoder(options);
  std::size_t at = 2, reads = 0;
  while (at < size) {
    const std::size_t n = std::min(chunk, size - at);
    decoder.feed(data + at, n);
    at += n;
    if (++reads % 3 == 0 && decoder.pending()) {
      decoder.timeout();
      if (decoder.pending()) {
        std::fprintf(stderr, "key decoder fuzz: still pending after the timeout\n");
        std::abort();
      }
    }
    while (decoder.has_key()) {
      const auto peeked = decoder.peek_key();
      if (peeked != decoder.next_key()) std::abort();
    }
  }
  return 0;
}
