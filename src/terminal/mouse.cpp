#include "terminal/mouse.h"

#include <array>

namespace gs::terminal {

namespace {

// These are the TERM names (the part before any "-" or ".") of the terminals
// that speak xterm's mouse protocol with the SGR encoding.
constexpr std::array<std::string_view, 16> kMouseTerms = {
    "xterm", "screen",    "tmux", "rxvt",    "urxvt", "vte",    "gnome", "konsole",
    "kitty", "alacritty", "foot", "wezterm", "st",    "mintty", "putty", "contour",
};

// These GRANDSTAND_MOUSE values leave the mouse to the terminal.
constexpr std::array<std::string_view, 3> kMouseOffSettings = {"0", "no", "off"};

}  // namespace

bool mouse_wanted(std::string_view term, const char* setting) {
  if (setting) {
    for (std::string_view off : kMouseOffSettings)
      if (setting == off) return false;
  }
  const std::string_view name = term.substr(0, term.find_first_of("-."));  // screen.xterm-256color: screen
  for (std::string_view t : kMouseTerms)
    if (name == t) return true;
  return false;
}

}  // namespace gs::terminal
