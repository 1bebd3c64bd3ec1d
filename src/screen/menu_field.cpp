#include "screen/menu_field.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "terminal/cells.h"
#include "terminal/console.h"
#include "terminal/key_codes.h"

namespace gs::screen {

namespace {

bool overlaps(const MenuItemPlace& a, const MenuItemPlace& b) {
  return a.column <= b.column + b.width - 1 && b.column <= a.column + a.width - 1;
}

long distance(const MenuItemPlace& a, const MenuItemPlace& b) {
  const long dr = static_cast<long>(std::abs(a.row - b.row)) * terminal::kDisplayColumns / terminal::kDisplayRows;
  const long dc = a.column - b.column;
  return dr * dr + dc * dc;
}

// Gives the neighbour of item i upwards (dir -1) or downwards (dir +1).
int vertical_neighbour(const std::vector<MenuItemPlace>& items, int i, int dir, bool required) {
  const MenuItemPlace& me = items[static_cast<std::size_t>(i)];
  const int n = static_cast<int>(items.size());
  // Upwards the lowest row wins, downwards the highest: for the nearest row
  // in that direction and, when wrapping, for the far end of the other one.
  auto better_overlap = [&](int best, int j) {
    if (best < 0) return true;
    const auto& b = items[static_cast<std::size_t>(best)];
    const auto& c = items[static_cast<std::size_t>(j)];
    if (c.row != b.row) return dir < 0 ? c.row > b.row : c.row < b.row;
    return std::abs(c.column - me.column) < std::abs(b.column - me.column);
  };
  int best = -1;
  for (int j = 0; j < n; ++j) {
    const auto& c = items[static_cast<std::size_t>(j)];
    if (j == i || (dir < 0 ? c.row >= me.row : c.row <= me.row) || !overlaps(me, c)) continue;
    if (better_overlap(best, j)) best = j;
  }
  if (best >= 0) return best;
  long best_distance = 0;
  for (int j = 0; j < n; ++j) {
    const auto& c = items[static_cast<std::size_t>(j)];
    if (j == i || (dir < 0 ? c.row >= me.row : c.row <= me.row)) continue;
    const long d = distance(me, c);
    if (best < 0 || d < best_distance) {
      best = j;
      best_distance = d;
    }
  }
  if (best >= 0 || !required) return best;
  // Wrapping goes to the overlapping item at the far end of the other
  // direction.
  for (int j = 0; j < n; ++j) {
    const auto& c = items[static_cast<std::size_t>(j)];
    if (j == i || c.row == me.row || !overlaps(me, c)) continue;
    if (better_overlap(best, j)) best = j;
  }
  return best;
}

int horizontal_neighbour(const std::vector<MenuItemPlace>& items, int i, int dir) {
  const MenuItemPlace& me = items[static_cast<std::size_t>(i)];
  int best = -1, wrap = -1;
  for (int j = 0; j < static_cast<int>(items.size()); ++j) {
    const auto& c = items[static_cast<std::size_t>(j)];
    if (j == i || c.row != me.row) continue;
    const bool that_way = dir < 0 ? c.column < me.column : c.column > me.column;
    if (that_way) {
      if (best < 0 || (dir < 0 ? c.column > items[static_cast<std::size_t>(best)].column
                               : c.column < items[static_cast<std::size_t>(best)].column))
        best = j;
    } else if (wrap < 0 || (dir < 0 ? c.column > items[static_cast<std::size_t>(wrap)].column
                                    : c.column < items[static_cast<std::size_t>(wrap)].column)) {
      wrap = j;
    }
  }
  return best >= 0 ? best : wrap;
}

std::string padded(std::string_view s) {
  std::string p(s.substr(0, kMenuValueWidth));
  p.resize(kMenuValueWidth, ' ');
  return p;
}

char first_letter(std::string_view text) {
  for (char c : text)
    if (c != ' ') return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return 0;
}

}  // namespace

std::vector<MenuNeighbours> menu_neighbours(const std::vector<MenuItemPlace>& items, bool required) {
  std::vector<MenuNeighbours> out(items.size());
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    auto& n = out[static_cast<std::size_t>(i)];
    n.above = vertical_neighbour(items, i, -1, required);
    n.below = vertical_neighbour(items, i, +1, required);
    n.left = horizontal_neighbour(items, i, -1);
    n.right = horizontal_neighbour(items, i, +1);
  }
  return out;
}

namespace {

// Holds one visit of a menu field: its items as they stand on the screen, which
// of them show something, and the highlighted one.  Each group of keys is one
// member; each returns whether the field ends, and how.
class MenuVisit {
 public:
  explicit MenuVisit(const FieldVisit& visit) : visit_(visit), menu_(visit.item().menu) {
    // The menu's items follow it in the stored list.
    const OpenScreen& s = visit.screen();
    for (int i = visit.item_index() + 1;
         i < static_cast<int>(s.def->items.size()) && s.item(i).kind == ItemKind::MenuItem; ++i) {
      const Item& it = s.item(i);
      items_.push_back(i);
      const MenuItemPlace p{visit.row_of(it), visit.column_of(it), static_cast<int>(it.text.size())};
      places_.push_back(p);
      bool shows = false;
      for (int c = p.column; c < p.column + p.width; ++c)
        if (terminal::Frame::contains(p.row, c) && runtime().display().at(p.row, c).ch != ' ') shows = true;
      shows_.push_back(shows);
    }
    n_ = static_cast<int>(items_.size());
  }

  // Tells whether there is nothing to choose: the field is then passed through
  // with menu_value empty.
  bool nothing_shows() const {
    for (bool b : shows_)
      if (b) return false;
    return true;
  }
  FieldResult pass_through() {
    menu_.value.set_text("");
    visit_.set_choice(0);
    return FieldResult::forward();
  }

  // Starts on the item chosen last, else the first; never one that shows only
  // blanks.
  void start() {
    neighbours_ = menu_neighbours(places_, menu_.required);
    const std::string want = padded(menu_.value.text());
    for (int k = 0; k < n_; ++k)
      if (padded(text_of(k)) == want) {
        h_ = k;
        break;
      }
    if (!showing(h_))
      for (h_ = 0; h_ < n_ && !showing(h_); ++h_) {
      }
  }

  // For each key it highlights the item, reads a key and gives the item its
  // colours back.
  FieldKey wait() {
    const Item& it = visit_.screen().item(items_[static_cast<std::size_t>(h_)]);
    const MenuItemPlace& p = places_[static_cast<std::size_t>(h_)];
    visit_.enter({p.row, p.column, p.width}, it);
    visit_.set_choice(h_ + 1);
    HighlightGuard lit(p.row, p.column, p.width,
                       visit_.screen().highlight[static_cast<std::size_t>(items_[static_cast<std::size_t>(h_)])]);
    return visit_.read_key();
  }

  // An alerted key completes the field forward without a choice, but the
  // content takes the highlighted item's text (update_variables copies it into
  // menu_value).
  FieldResult alerted() {
    visit_.set_choice(0);
    visit_.content() = text_of(h_);
    return FieldResult::forward();
  }

  FieldResult choose() {
    visit_.set_choice(h_ + 1);
    visit_.content() = text_of(h_);
    menu_.value.set_text(visit_.content());
    return FieldResult::forward();
  }

  FieldResult leave(bool forward) {
    visit_.set_choice(0);
    return forward ? FieldResult::forward() : FieldResult::backward();
  }

  // Up and Down go to the neighbour above or below that shows something.
  std::optional<FieldResult> vertical(bool up) {
    const int k = step(h_, [&](int j) {
      const auto& nb = neighbours_[static_cast<std::size_t>(j)];
      return up ? nb.above : nb.below;
    });
    if (up) {
      if (k < 0) return leave(false);
    } else if (k < 0 || k == h_) {
      return menu_.required ? choose() : leave(true);
    }
    h_ = k;  // round to itself when nothing else shows
    return std::nullopt;
  }

  // Tab and Shift-Tab go to the next or previous item in stored order, wrapping
  // with the required flag, leaving the field without it.
  std::optional<FieldResult> tab(bool forward) {
    int k = h_;
    bool wrapped = false;
    do {
      k += forward ? 1 : -1;
      if (k >= n_ || k < 0) {
        if (!menu_.required) return leave(forward);
        k = forward ? 0 : n_ - 1;
        wrapped = true;
      }
    } while (!showing(k) && !(wrapped && k == h_));
    h_ = k;
    return std::nullopt;
  }

  // Home and End go to the first or last item that shows something.
  void home_end(bool home) {
    for (int i = 0; i < n_; ++i) {
      const int k = home ? i : n_ - 1 - i;
      if (showing(k)) {
        h_ = k;
        return;
      }
    }
  }

  // Left and Right go to the neighbour on the same row.
  void sideways(bool left) {
    const auto& nb = neighbours_[static_cast<std::size_t>(h_)];
    const int k = left ? nb.left : nb.right;
    if (showing(k)) h_ = k;
  }

  // On a mouse report a click on an item that shows something highlights it and
  // chooses it, as Enter would; anything else does nothing.
  std::optional<FieldResult> mouse(const terminal::MouseEvent& e) {
    if (!e.single_click()) return std::nullopt;
    for (int k = 0; k < n_; ++k) {
      const MenuItemPlace& p = places_[static_cast<std::size_t>(k)];
      if (!showing(k) || !inside(e.row, e.column, p.row, p.column, 1, p.width)) continue;
      // The item is highlighted as the keys would have it: its place becomes
      // the last display position (where a window opened next is placed) and
      // its topic the current one.
      h_ = k;
      visit_.enter({p.row, p.column, p.width}, visit_.screen().item(items_[static_cast<std::size_t>(k)]));
      take_as_key(terminal::kKeyEnter);
      return choose();
    }
    return std::nullopt;
  }

  // Any other key matches its character against the first letter of each item,
  // from the one after the highlighted item round to the highlighted item.
  std::optional<FieldResult> letter(int code) {
    char c = static_cast<char>(code & 0xFF);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (int i = 1; i <= n_; ++i) {
      const int k = (h_ + i) % n_;
      if (!showing(k) || first_letter(text_of(k)) != c) continue;
      h_ = k;
      if (menu_.choose_on_letter) return choose();
      return std::nullopt;
    }
    beep();
    return std::nullopt;
  }

 private:
  bool showing(int k) const { return k >= 0 && k < n_ && shows_[static_cast<std::size_t>(k)]; }
  std::string text_of(int k) const {
    return std::string(visit_.screen().item(items_[static_cast<std::size_t>(k)]).text);
  }
  // Steps from k through `next` until an item that shows something.
  template <typename Next>
  int step(int k, Next next) const {
    for (int guard = 0; guard <= n_; ++guard) {
      k = next(k);
      if (k < 0 || showing(k)) return k;
    }
    return -1;
  }

  const FieldVisit& visit_;
  const MenuSpec& menu_;
  std::vector<int> items_;  // item indexes of the menu items
  std::vector<MenuItemPlace> places_;
  std::vector<bool> shows_;
  std::vector<MenuNeighbours> neighbours_;
  int n_ = 0;
  int h_ = 0;  // the highlighted item, 0-based
};

}  // namespace

FieldResult MenuFieldHandler::visit(const FieldVisit& field) {
  MenuVisit menu(field);
  if (menu.nothing_shows()) return menu.pass_through();
  menu.start();
  for (;;) {
    const FieldKey key = menu.wait();
    if (key.alerted) return menu.alerted();
    std::optional<FieldResult> end;
    switch (key.code) {
      case terminal::kKeyEnter: return menu.choose();
      case terminal::kKeyEsc: return menu.leave(false);
      case terminal::kKeyUp: end = menu.vertical(true); break;
      case terminal::kKeyDown: end = menu.vertical(false); break;
      case terminal::kKeyTab: end = menu.tab(true); break;
      case terminal::kKeyShiftTab: end = menu.tab(false); break;
      case terminal::kKeyHome: menu.home_end(true); break;
      case terminal::kKeyEnd: menu.home_end(false); break;
      case terminal::kKeyLeft: menu.sideways(true); break;
      case terminal::kKeyRight: menu.sideways(false); break;
      case terminal::kKeyMouse: end = menu.mouse(last_mouse()); break;
      default: end = menu.letter(key.code); break;
    }
    if (end) return *end;
  }
}

}  // namespace gs::screen
