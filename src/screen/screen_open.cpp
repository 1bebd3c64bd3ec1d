// This file opens and closes a procedure's screen, and moves values between the
// fields and their variables (display_variables, update_variables, display
// fields).
#include "base/program_end.h"
#include "screen/runtime.h"

namespace gs::screen {

namespace {

// Gives the attribute an item's colour resolves to, given the colour under it.
std::uint8_t resolve(const ItemColour& c, std::uint8_t beneath) {
  std::uint8_t a = c.from_beneath ? beneath : c.attr;
  if (c.reverse) a = reverse_of(a);
  if (c.bright) a = static_cast<std::uint8_t>(a | 0x08);
  if (c.blink) a = static_cast<std::uint8_t>(a | terminal::kAttrBlink);
  return a;
}

// Gives the width an input field draws: its picture's (none for a menu field or
// a pass-through field).
int drawn_width(const Item& it) { return it.kind == ItemKind::Entry ? it.entry.picture.width : 0; }

// Gives the variable a field edits (a menu field's menu_value), unbound for
// point and pause fields.
const Binding& field_var(const Item& it) {
  static constexpr Binding none{};
  switch (it.kind) {
    case ItemKind::Entry: return it.entry.var;
    case ItemKind::Menu: return it.menu.value;
    default: return none;
  }
}

}  // namespace

OpenScreen& innermost(const char* what) {
  OpenScreen* s = runtime().top();
  if (!s) base::orderly_stop({std::string("ERROR IN ") + what, 0, "NO OPEN SCREEN", ""});
  return *s;
}

ScreenGuard::~ScreenGuard() {
  Runtime& rt = runtime();
  // Only the guard's own screen is closed, and only while it is innermost.
  if (!screen_ || rt.top() != screen_) return;
  const OpenScreen& s = *rt.top();
  restore_rect(s.top, s.left, s.rows, s.columns, s.saved);
  rt.pop();
  // The enclosing screen is current again, with its own help topic.
  const OpenScreen* enclosing = rt.top();
  rt.set_current_topic(enclosing ? enclosing->help_topic : rt.default_topic());
}

ScreenGuard open_screen(const ScreenDef& def) {
  Runtime& rt = runtime();
  auto s = std::make_unique<OpenScreen>();
  s->def = &def;
  if (def.rows == 0) {
    s->top = s->left = 1;
    s->rows = terminal::kDisplayRows;
    s->columns = terminal::kDisplayColumns;
  } else {
    s->rows = def.rows;
    s->columns = def.columns;
    place_window(def.rows, def.columns, rt.last_position(), s->top, s->left);
  }
  s->saved = save_rect(s->top, s->left, s->rows, s->columns);
  terminal::Frame& d = rt.display();

  // The window is cleared in its colour.
  const std::uint8_t window = out_attr(def.colour);
  for (int r = s->top; r < s->top + s->rows; ++r)
    for (int c = s->left; c < s->left + s->columns; ++c)
      if (terminal::Frame::contains(r, c)) d.at(r, c) = terminal::Cell{' ', window};

  const std::size_t n = def.items.size();
  s->content.assign(n, std::string());
  s->normal.assign(n, window);
  s->highlight.assign(n, reverse_of(window));
  for (std::size_t i = 0; i < n; ++i)
    if (is_field(def.items[i].kind)) s->field_items.push_back(static_cast<int>(i));
  s->visited.assign(s->field_items.size(), false);

  // Paint areas are painted, every occurrence, in stored order.
  for (std::size_t i = 0; i < n; ++i) {
    const Item& it = def.items[i];
    if (it.kind != ItemKind::Paint) continue;
    const std::uint8_t a = out_attr(resolve(it.colour, window));
    s->normal[i] = a;
    for (int k = 1; k <= s->occurrences(it); ++k)
      for (int r = 0; r < it.paint.rows; ++r)
        for (int c = 0; c < it.paint.columns; ++c) {
          const int row = s->display_row(it, k) + r, col = s->display_column(it, k) + c;
          if (terminal::Frame::contains(row, col)) d.at(row, col) = terminal::Cell{' ', a};
        }
  }

  // Every item's colours are resolved, from beneath where so marked.
  for (std::size_t i = 0; i < n; ++i) {
    const Item& it = def.items[i];
    if (it.kind == ItemKind::Paint || it.kind == ItemKind::Repeat) continue;
    const int row = s->display_row(it), col = s->display_column(it);
    const std::uint8_t beneath = terminal::Frame::contains(row, col) ? d.at(row, col).attr : window;
    const std::uint8_t normal = resolve(it.colour, beneath);
    const std::uint8_t high = it.colour.own_highlight ? it.colour.highlight : reverse_of(normal);
    s->normal[i] = rt.forced() ? rt.forced_attr() : normal;
    s->highlight[i] = rt.forced() ? reverse_of(rt.forced_attr()) : high;
  }

  // The items are drawn in stored order, at all their occurrences.  Point and
  // pause fields draw nothing when the screen opens.
  for (std::size_t i = 0; i < n; ++i) {
    const Item& it = def.items[i];
    for (int k = 1; k <= s->occurrences(it); ++k) {
      const int row = s->display_row(it, k), col = s->display_column(it, k);
      switch (it.kind) {
        case ItemKind::Text:
        case ItemKind::MenuItem: put_text(row, col, it.text, s->normal[i]); break;
        case ItemKind::Display:
          put_text(row, col, std::string(static_cast<std::size_t>(it.picture.width), ' '), s->normal[i]);
          break;
        case ItemKind::Entry:
          if (drawn_width(it) > 0)
            put_text(row, col, std::string(static_cast<std::size_t>(drawn_width(it)), ' '), s->normal[i]);
          break;
        default: break;
      }
    }
  }

  // Field 1 is current; no key has come yet.
  s->current = s->field_count() > 0 ? 1 : 0;
  rt.set_last_key(0);
  s->help_topic = def.help_topic.empty() ? rt.default_topic() : std::string(def.help_topic);
  rt.set_current_topic(s->help_topic);
  const OpenScreen* opened = s.get();
  rt.push(std::move(s));
  return ScreenGuard(opened);
}

void show_variable(const Binding& var) {
  OpenScreen* s = runtime().top();
  if (!s) return;
  for (std::size_t i = 0; i < s->def->items.size(); ++i) {
    const Item& it = s->def->items[i];
    if (it.kind != ItemKind::Display || !(it.var == var)) continue;
    // A repeated field shows in the occurrence that its repeat's index
    // variable selects (the first when it has none or it is out of range).
    int k = 1;
    if (it.repeat >= 0) {
      const std::uint8_t* index = s->item(it.repeat).repeat_spec.index;
      if (index && *index >= 1 && *index <= s->occurrences(it)) k = *index;
    }
    put_text(s->display_row(it, k), s->display_column(it, k), format_var(it.var, it.picture), s->normal[i]);
  }
}

void update_variables() {
  OpenScreen& s = innermost("UPDATE");
  for (int f = 1; f <= s.field_count(); ++f) {
    const Binding& var = field_var(s.field(f));
    if (!var.bound()) continue;
    const std::string& content = s.content[static_cast<std::size_t>(s.field_item(f))];
    // Asterisks show a number that its picture cannot hold (a negative year
    // in zzz9): the variable keeps that number instead of reading them as 0.
    if (var.kind == Binding::Kind::Number && !content.empty() && content.find_first_not_of('*') == std::string::npos)
      continue;
    store_var(var, content);
  }
}

void display_variables() {
  OpenScreen& s = innermost("DISPLAY");
  for (int f = 1; f <= s.field_count(); ++f) {
    const Item& it = s.field(f);
    const Binding& var = field_var(it);
    if (!var.bound()) continue;
    const auto i = static_cast<std::size_t>(s.field_item(f));
    const Picture& picture = it.kind == ItemKind::Entry ? it.entry.picture : Picture::none();
    s.content[i] = format_var(var, picture);
    // A string entry field holds all of a variable wider than its picture
    // (it scrolls sideways) and shows the picture's width of it.
    if (picture.kind == Picture::Kind::String && var.kind == Binding::Kind::Text && var.width > picture.width) {
      s.content[i] = var.text();
      s.content[i].resize(static_cast<std::size_t>(var.width), ' ');
    }
    if (drawn_width(it) > 0)
      put_text(s.display_row(it), s.display_column(it),
               s.content[i].substr(0, static_cast<std::size_t>(drawn_width(it))), s.normal[i]);
  }
}

}  // namespace gs::screen
