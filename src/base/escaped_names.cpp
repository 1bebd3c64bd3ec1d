/*
 * Makes names fit to print by walking them one UTF-8 character at a time, copying printable ones
 * and writing the other bytes as hex escapes.
 */
#include "base/escaped_names.h"

#include "base/utf8.h"

namespace gs::base {

namespace {

void append_escaped_byte(std::string& shown, char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  const auto b = static_cast<unsigned char>(byte);
  shown += "\\x";
  shown += kHex[b >> 4];
  shown += kHex[b & 0x0F];
}

bool control_character(char32_t cp) { return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0); }

}  // namespace

std::string escaped_name(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t at = i;
    char32_t cp = 0;
    if (!decode_utf8(name, i, cp)) {
      // Only one byte is escaped before decoding tries again, so valid characters after a stray
      // byte stay readable.
      append_escaped_byte(shown, name[i++]);
    } else if (control_character(cp)) {
      for (std::size_t k = at; k < i; ++k) append_escaped_byte(shown, name[k]);
    } else if (cp == U'\\') {
      shown += "\\\\";
    } else {
      shown.append(name, at, i - at);
    }
  }
  return shown;
}

}  // namespace gs::base
