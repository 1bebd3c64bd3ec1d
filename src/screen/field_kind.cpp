#include "screen/field_kind.h"

#include "screen/runtime.h"
#include "terminal/cells.h"
#include "terminal/console.h"
#include "terminal/key_codes.h"

namespace gs::screen {

// Fields count from 1. The visit holds the screen by reference, so it must not outlive it.
FieldVisit::FieldVisit(OpenScreen& screen, int field)
    : screen_(screen), field_(field), item_index_(screen.field_item(field)) {}

const Item& FieldVisit::item() const { return screen_.item(item_index_); }
std::string& FieldVisit::content() const { return screen_.content[static_cast<std::size_t>(item_index_)]; }
std::uint8_t FieldVisit::normal() const { return screen_.normal[static_cast<std::size_t>(item_index_)]; }
std::uint8_t FieldVisit::highlight() const { return screen_.highlight[static_cast<std::size_t>(item_index_)]; }
int FieldVisit::row(int occurrence) const { return screen_.display_row(item(), occurrence); }
int FieldVisit::column(int occurrence) const { return screen_.display_column(item(), occurrence); }
int FieldVisit::occurrences() const { return screen_.occurrences(item()); }
int FieldVisit::row_of(const Item& it, int occurrence) const { return screen_.display_row(it, occurrence); }
int FieldVisit::column_of(const Item& it, int occurrence) const { return screen_.display_column(it, occurrence); }
bool FieldVisit::complete_mode() const { return screen_.complete_mode; }
void FieldVisit::end_complete_mode() const {
  screen_.complete_mode = false;
  screen_.mouse_target = 0;
}
void FieldVisit::walk_to(int field) const { screen_.mouse_target = field; }

void FieldVisit::enter(const DisplayPosition& place, const Item& topic_item) const {
  Runtime& rt = runtime();
  rt.set_last_position(place);
  screen_.help_topic = !topic_item.help_topic.empty()     ? std::string(topic_item.help_topic)
                       : !screen_.def->help_topic.empty() ? std::string(screen_.def->help_topic)
                                                          : rt.default_topic();
  rt.set_current_topic(screen_.help_topic);
}

FieldKey FieldVisit::read_key() const {
  if (screen_.complete_mode) {
    runtime().set_last_key(0);  // no key is read: Enter is taken
    return {terminal::kKeyEnter, false};
  }
  if (screen_.mouse_target > field_) {
    runtime().set_last_key(terminal::kKeyEnter);  // as the Enter that the keys would take
    return {terminal::kKeyEnter, false};
  }
  screen_.mouse_target = 0;  // reached
  return read_field_key();
}

void FieldVisit::set_choice(int item_number) const { runtime().set_chosen(item_number); }

HighlightGuard::HighlightGuard(int row, int column, int width, std::uint8_t attr)
    : row_(row),
      column_(column),
      width_(width < 0                           ? 0
             : width > terminal::kDisplayColumns ? terminal::kDisplayColumns
                                                 : width) {
  terminal::Frame& d = runtime().display();
  for (int i = 0; i < width_; ++i) {
    const int c = column_ + i;
    if (!terminal::Frame::contains(row_, c)) continue;
    saved_[static_cast<std::size_t>(i)] = d.at(row_, c).attr;
    d.at(row_, c).attr = attr;
  }
}

HighlightGuard::~HighlightGuard() {
  terminal::Frame& d = runtime().display();
  for (int i = 0; i < width_; ++i) {
    const int c = column_ + i;
    if (terminal::Frame::contains(row_, c)) d.at(row_, c).attr = saved_[static_cast<std::size_t>(i)];
  }
}

}  // namespace gs::screen
