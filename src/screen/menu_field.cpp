#include "screen/menu_field.h"

#include <cstdlib>
#include <string>

#include "screen/key_codes.h"

namespace gs::screen {

namespace {

bool overlaps(const MenuItemPlace& a, const MenuItemPlace& b) {
  return a.column <= b.column + b.width - 1 && b.column <= a.column + a.width - 1;
}

long distance(const MenuItemPlace& a, const MenuItemPlace& b) {
  const long dr = static_cast<long>(std::abs(a.row - b.row)) * 80 / 25;
  const long dc = a.column - b.column;
  return dr * dr + dc * dc;
}

// The neighbour of item i upwards (dir -1) or downwards (dir +1).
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
  // Wrapping: the overlapping item at the far end of the other direction.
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
  std::string p(s.substr(0, MENU_VALUE_WIDTH));
  p.resize(MENU_VALUE_WIDTH, ' ');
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

FieldResult MenuFieldHandler::visit(OpenScreen& s, int field) {
  Runtime& rt = RT();
  const int field_index = s.field_item(field);
  const Item& menu = s.item(field_index);
  auto* menu_value = menu.var.kind == VarRef::Kind::Text ? static_cast<std::string*>(menu.var.ptr) : nullptr;
  std::string& content = s.content[static_cast<std::size_t>(field_index)];

  // The menu's items follow it in the stored list.
  std::vector<int> items;
  for (int i = field_index + 1; i < static_cast<int>(s.def->items.size()) && s.item(i).kind == ItemKind::MenuItem; ++i)
    items.push_back(i);
  const int n = static_cast<int>(items.size());
  std::vector<MenuItemPlace> places;
  std::vector<bool> shows(static_cast<std::size_t>(n), false);
  for (int k = 0; k < n; ++k) {
    const Item& it = s.item(items[static_cast<std::size_t>(k)]);
    const MenuItemPlace p{s.display_row(it), s.display_column(it), static_cast<int>(it.text.size())};
    places.push_back(p);
    for (int c = p.column; c < p.column + p.width; ++c)
      if (Frame::contains(p.row, c) && rt.display.at(p.row, c).ch != ' ') shows[static_cast<std::size_t>(k)] = true;
  }
  bool any = false;
  for (bool b : shows) any = any || b;
  // 1. Nothing to choose: passed through.
  if (!any) {
    if (menu_value) menu_value->clear();
    rt.chosen = 0;
    return FieldResult::forward();
  }
  const auto neighbours = menu_neighbours(places, menu.required);
  auto showing = [&](int k) { return k >= 0 && k < n && shows[static_cast<std::size_t>(k)]; };
  // Steps from k through `next` until an item that shows something.
  auto step = [&](int k, auto next) {
    for (int guard = 0; guard <= n; ++guard) {
      k = next(k);
      if (k < 0 || showing(k)) return k;
    }
    return -1;
  };

  // 2. The item chosen last, else the first; never one that shows only blanks.
  int h = 0;
  if (menu_value) {
    const std::string want = padded(*menu_value);
    for (int k = 0; k < n; ++k)
      if (padded(s.item(items[static_cast<std::size_t>(k)]).text) == want) {
        h = k;
        break;
      }
  }
  if (!showing(h))
    for (h = 0; h < n && !showing(h); ++h) {
    }

  auto text_of = [&](int k) { return std::string(s.item(items[static_cast<std::size_t>(k)]).text); };
  auto choose = [&](int k) {
    rt.chosen = k + 1;
    content = text_of(k);
    if (menu_value) *menu_value = content;
    return FieldResult::forward();
  };
  auto leave = [&](bool forward) {
    rt.chosen = 0;
    return forward ? FieldResult::forward() : FieldResult::backward();
  };

  // 3. Highlight, read a key, act.
  for (;;) {
    const int index = items[static_cast<std::size_t>(h)];
    const Item& it = s.item(index);
    const MenuItemPlace& p = places[static_cast<std::size_t>(h)];
    rt.last_position = {p.row, p.column, p.width};
    rt.chosen = h + 1;
    s.help_topic = !it.help_topic.empty()       ? std::string(it.help_topic)
                   : !s.def->help_topic.empty() ? std::string(s.def->help_topic)
                                                : rt.default_topic;
    rt.current_topic = s.help_topic;
    std::vector<std::uint8_t> before;
    for (int c = p.column; c < p.column + p.width; ++c)
      before.push_back(Frame::contains(p.row, c) ? rt.display.at(p.row, c).attr : 0);
    set_attr(p.row, p.column, p.width, s.highlight[static_cast<std::size_t>(index)]);
    FieldKey key{KEY_ENTER, false};
    if (s.complete_mode)
      rt.last_key = 0;  // no key is read: Enter is taken
    else
      key = read_field_key();
    for (int c = p.column; c < p.column + p.width; ++c)
      if (Frame::contains(p.row, c)) rt.display.at(p.row, c).attr = before[static_cast<std::size_t>(c - p.column)];

    if (key.alerted) {
      rt.chosen = 0;
      content = text_of(h);
      return FieldResult::forward();
    }
    switch (key.code) {
      case KEY_ENTER: return choose(h);
      case KEY_ESC: return leave(false);
      case KEY_UP: {
        const int k = step(h, [&](int j) { return neighbours[static_cast<std::size_t>(j)].above; });
        if (k < 0) return leave(false);
        h = k;  // round to itself: nothing else shows
        break;
      }
      case KEY_DOWN: {
        const int k = step(h, [&](int j) { return neighbours[static_cast<std::size_t>(j)].below; });
        if (k < 0 || k == h) return menu.required ? choose(h) : leave(true);
        h = k;
        break;
      }
      case KEY_TAB: {
        int k = h;
        bool wrapped = false;
        do {
          if (++k >= n) {
            if (!menu.required) return leave(true);
            k = 0;
            wrapped = true;
          }
        } while (!showing(k) && !(wrapped && k == h));
        h = k;
        break;
      }
      case KEY_SHIFT_TAB: {
        int k = h;
        bool wrapped = false;
        do {
          if (--k < 0) {
            if (!menu.required) return leave(false);
            k = n - 1;
            wrapped = true;
          }
        } while (!showing(k) && !(wrapped && k == h));
        h = k;
        break;
      }
      case KEY_HOME:
        for (int k = 0; k < n; ++k)
          if (showing(k)) {
            h = k;
            break;
          }
        break;
      case KEY_END:
        for (int k = n - 1; k >= 0; --k)
          if (showing(k)) {
            h = k;
            break;
          }
        break;
      case KEY_LEFT:
      case KEY_RIGHT: {
        const auto& nb = neighbours[static_cast<std::size_t>(h)];
        const int k = key.code == KEY_LEFT ? nb.left : nb.right;
        if (showing(k)) h = k;
        break;
      }
      default: {
        // A letter: the next item that starts with it, from the one after
        // the highlighted item round to the highlighted item itself.
        char c = static_cast<char>(key.code & 0xFF);
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        int found = -1;
        for (int step_count = 1; step_count <= n && found < 0; ++step_count) {
          const int k = (h + step_count) % n;
          if (showing(k) && first_letter(text_of(k)) == c) found = k;
        }
        if (found < 0) {
          BEEP();
          break;
        }
        h = found;
        if (menu.choose_on_letter) return choose(h);
        break;
      }
    }
  }
}

namespace {
MenuFieldHandler g_menu_field;
}

void install_menu_field() { set_field_handler(ItemKind::Menu, &g_menu_field); }

}  // namespace gs::screen
