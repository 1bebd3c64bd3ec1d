// The key decoder takes in bytes read from the terminal and gives out key codes
// (key_codes.h). It is pure: no I/O and no clock. The caller feeds whatever each read
// returned, drains the decoded keys, and when the decoder still holds the
// start of a sequence (pending()) and the Esc wait passes without another
// byte (50 ms, or ESCDELAY: terminal_console.h), it calls timeout(): a lone Esc then counts as Esc, a lone Esc O as Alt-O, and
// an unfinished sequence is dropped.
//
// Bytes are decoded one at a time through a small state machine, so a
// sequence split across reads decodes exactly as when it comes whole. What
// the decoder reads:
//   - plain bytes: printable ASCII, UTF-8 characters (mapped to code page
//     437 through its one table, cp437.h; characters it lacks are dropped)
//     and control bytes;
//   - the legacy sequences of xterm, VTE, Konsole, rxvt and the Linux console,
//     with xterm-style modifiers (CSI 1;5A, CSI 5;5~, SS3 2P ...) and rxvt's
//     $ ^ @ suffixes;
//   - xterm's modifyOtherKeys (CSI 27;mod;key~), which tmux also sends with
//     `extended-keys on`;
//   - the kitty keyboard protocol (CSI key;mod u, keypad codes included);
//   - the application keypad (SS3 j, k, m, M, p-y ...);
//   - Alt sent as an Esc prefix (Esc a is Alt-A; Esc Esc [11~ is Alt-F1);
//   - mouse reports in xterm's SGR encoding (CSI < b ; x ; y M or m), each
//     one key kKeyMouse with its report kept beside it (mouse.h).
// A modified key is looked up in a per-key table of its plain, Shift, Ctrl and
// Alt codes; as on the PC keyboard, Alt decides over Ctrl and Ctrl over Shift,
// and a combination the table has no code for is dropped. Any sequence it does
// not know (answers to terminal queries, paste markers, keys without codes)
// is swallowed whole; a sequence longer than a key sequence can be is
// swallowed up to its final byte without being stored.
//
// Choices for the bytes that mean more than one thing:
//   0x7F   Backspace (258): what xterm, VTE, Konsole, rxvt, the Linux console
//          and tmux send for Backspace.
//   0x08   Ctrl-Backspace (281): those terminals send it for Ctrl-Backspace
//          (Ctrl-H has no use here). A terminal set to send 0x08 for
//          Backspace is served by KeyDecoderOptions::backspace_byte, which
//          the terminal layer can take from the tty's erase character.
//   0x00   Ctrl-Space (290): the key people press for it; Ctrl-2 (562) still
//          arrives through modifyOtherKeys and kitty.
//   0x0A   Ctrl-Enter (280), 0x1D Ctrl-Esc (279), 0x0E Ins (271), 0x03
//          Ctrl-Break: the fallbacks of key_codes.h; Ctrl-J, Ctrl-], Ctrl-N
//          and Ctrl-C mean the same in every protocol.
//   0x1C-0x1F  Ctrl-\ (604), Ctrl-] (the Ctrl-Esc fallback), Ctrl-6 (566),
//          Ctrl-minus (557): the PC keys that produce these bytes.
//   Shift with a cursor or editing key (Shift-Up, Shift-Del ...) gives the
//          plain key's code, as the PC keyboard does.
//   Esc followed by another byte before the timeout is Alt with that key
//          (Esc a is Alt-A), the usual reading of an Esc prefix; after ESC ESC
//          the first Esc stands alone unless a sequence follows (rxvt's Alt
//          with a function key).
//   Ctrl-Z (602), Ctrl-S (595) and Ctrl-Q (593) are keys like any other: in
//          raw mode they reach the program as bytes, and suspending on
//          Ctrl-Z is the terminal layer's decision.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "terminal/mouse.h"

namespace gs::terminal {

// Terminals whose legacy sequences collide with other terminals' meanings.
enum class TerminalFlavour {
  standard,       // xterm, VTE, Konsole, kitty, tmux, screen ...
  rxvt,           // CSI 23~ / 24~ are Shift-F1 / Shift-F2 (not F11 / F12)
  linux_console,  // as rxvt; and in application keypad mode SS3 P Q R S l are
                  // the keypad's NumLock / * - + (not F1-F4), CSI P is Pause
};

// Gives the flavour for a TERM value: "rxvt*" and "*rxvt*" give rxvt, "linux*" the
// Linux console, everything else standard.
TerminalFlavour flavour_for_term(std::string_view term);

// StrayByte says what a byte 0x80-0xFF that does not belong to valid UTF-8 stands for.
enum class StrayByte {
  cp437,   // the code-page-437 character of that number
  latin1,  // the ISO 8859-1 character, mapped to code page 437 where it exists
};

struct KeyDecoderOptions {
  // The byte that is Backspace; the other one of 0x08 / 0x7F is
  // Ctrl-Backspace. Anything other than 0x08 counts as 0x7F.
  unsigned char backspace_byte = 0x7F;
  TerminalFlavour flavour = TerminalFlavour::standard;
  StrayByte stray_bytes = StrayByte::cp437;
};

class KeyDecoder {
 public:
  // Makes a decoder holding nothing, with the default options or the given ones.
  KeyDecoder() = default;
  explicit KeyDecoder(KeyDecoderOptions options) : options_(options) {}

  // Decode bytes as read from the terminal; keys become available at once.
  void feed(std::span<const unsigned char> bytes);
  void feed(const unsigned char* bytes, std::size_t n) { feed(std::span(bytes, n)); }
  void feed(std::string_view bytes);

  // Gives the oldest decoded key not yet taken, and takes it.
  std::optional<int> next_key();
  // Gives the oldest decoded key without taking it.
  std::optional<int> peek_key() const;
  // Tells whether a decoded key waits to be taken, and how many do.
  bool has_key() const { return head_ < keys_.size(); }
  std::size_t key_count() const { return keys_.size() - head_; }

  // True while the decoder holds the start of a sequence (a lone Esc, a
  // partial CSI, a partial UTF-8 character) that more bytes may complete.
  bool pending() const { return state_ != State::ground; }
  // The caller saw no byte for the Esc wait while pending(): settle what is
  // held.
  void timeout();

  // Gives the report of the last kKeyMouse that next_key() took, its place in
  // terminal cells (row y, column x of the report); before any, a report
  // of no button at row and column 0.
  const MouseEvent& last_mouse() const { return last_mouse_; }

  // Forget everything held and every key not taken.
  void reset();

  // Gives the options the decoder was made with.
  const KeyDecoderOptions& options() const { return options_; }

  // This is the longest sequence body (after ESC [ or ESC O) that is stored; a longer
  // one is swallowed up to its final byte.
  static constexpr std::size_t kMaxSequence = 48;

 private:
  enum class State : std::uint8_t { ground, escape, csi, ss3, overlong, utf8 };

  void step(unsigned char b);
  void on_ground(unsigned char b);
  void on_escape(unsigned char b);
  void on_csi(unsigned char b);
  void on_ss3(unsigned char b);
  void on_overlong(unsigned char b);
  void on_utf8(unsigned char b);

  void start_utf8(unsigned char lead, bool alt);
  void stray_byte(unsigned char b, bool alt);
  void flush_utf8();
  void abandon_introducer();
  void finish_csi(unsigned char final_byte);
  void finish_ss3(unsigned char final_byte);
  bool append(unsigned char b);
  void emit(int code);

  KeyDecoderOptions options_{};
  State state_ = State::ground;
  bool double_escape_ = false;  // ESC ESC seen: the next sequence carries Alt
  bool alt_ = false;            // the sequence being read carries Alt
  bool bracket_ = false;        // CSI [ (the Linux console's F1-F5)

  unsigned char seq_[kMaxSequence] = {};
  std::size_t seq_len_ = 0;

  unsigned char utf8_bytes_[4] = {};
  std::uint8_t utf8_len_ = 0;
  std::uint8_t utf8_need_ = 0;
  unsigned char utf8_lo_ = 0x80;  // range allowed for the next byte
  unsigned char utf8_hi_ = 0xBF;
  char32_t utf8_cp_ = 0;

  std::vector<std::uint16_t> keys_;
  std::size_t head_ = 0;

  // Holds the reports of the kKeyMouse keys not yet taken, oldest first.
  std::deque<MouseEvent> mice_;
  MouseEvent last_mouse_{};
};

}  // namespace gs::terminal
