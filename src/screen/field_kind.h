// The field kinds' toolkit holds what the entry loop hands a handler for one
// visit of a field, and the services every kind needs for it, so that no
// handler writes the run time's state itself.
//
//   FieldVisit      the field, its screen, content and colours; entering a
//                   place of it (the last display position and the help
//                   topic); the key read that honours complete-the-screen
//                   mode and the alert table; chosen_item
//   HighlightGuard  recolours a span while the field waits and gives it its
//                   colours back
//   FieldHandler    a kind of input field, as the entry loop hands it a visit
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "screen/runtime_state.h"
#include "screen/screen_def.h"
#include "terminal/cells.h"
#include "terminal/console.h"
#include "terminal/key_codes.h"

namespace gs::screen {

struct OpenScreen;

// A FieldResult tells how a visit of a field ended.
struct FieldResult {
  enum class Way { Forward, Backward } way = Way::Forward;
  int back_to = 0;  // Backward: the field to go to, or 0 for the entry loop's rule
  static FieldResult forward() { return {Way::Forward, 0}; }
  static FieldResult backward(int to = 0) { return {Way::Backward, to}; }
};

// A FieldKey is a key as a field reads it: its code, and whether the alert table holds it.
struct FieldKey {
  int code = 0;
  bool alerted = false;
};

class FieldVisit {
 public:
  FieldVisit(OpenScreen& screen, int field);

  OpenScreen& screen() const { return screen_; }
  int field() const { return field_; }
  int item_index() const { return item_index_; }
  const Item& item() const;

  // Gives the field's own content: the text last typed into it or chosen.
  std::string& content() const;
  // Gives the field's resolved colours: normal, and while it is edited.
  std::uint8_t normal() const;
  std::uint8_t highlight() const;
  // Display row and column of occurrence k of the field (or of another item
  // of its screen), and how many occurrences its repeat gives it.
  int row(int occurrence = 1) const;
  int column(int occurrence = 1) const;
  int occurrences() const;
  int row_of(const Item& item, int occurrence = 1) const;
  int column_of(const Item& item, int occurrence = 1) const;

  bool complete_mode() const;
  // Ends complete-the-screen mode on the field's screen, and a walk to a
  // field clicked further on: a required field that refuses to be
  // completed waits for keys again.
  void end_complete_mode() const;
  // Starts the walk to a field clicked further on: each field before it
  // reads Enter (the last key) instead of a key.
  void walk_to(int field) const;

  // Enters a place of the field: it becomes the last display position, and
  // the help topic in force is `topic_item`'s own, else the screen's, else
  // the program's default.
  void enter(const DisplayPosition& place, const Item& topic_item) const;
  void enter(const DisplayPosition& place) const { enter(place, item()); }

  // Reads the key the field acts on: in complete-the-screen mode Enter, read from
  // nowhere (the last key becomes 0); on the walk to a field clicked further
  // on, Enter (the last key Enter); otherwise the next key, after help and
  // Ctrl-Break have been dealt with, noted as the last key.
  FieldKey read_key() const;

  // chosen_item as the menu field sets it.
  void set_choice(int item_number) const;

 private:
  OpenScreen& screen_;
  int field_;
  int item_index_;
};

// Recolours `width` cells of a display row for as long as it lives, and
// gives each cell back the colour it had.
class HighlightGuard {
 public:
  HighlightGuard(int row, int column, int width, std::uint8_t attr);
  ~HighlightGuard();
  HighlightGuard(const HighlightGuard&) = delete;
  HighlightGuard& operator=(const HighlightGuard&) = delete;

 private:
  int row_, column_, width_;
  std::array<std::uint8_t, terminal::kDisplayColumns> saved_{};
};

// A FieldHandler is a kind of input field, as the entry loop hands it a visit.
class FieldHandler {
 public:
  virtual ~FieldHandler() = default;
  virtual FieldResult visit(const FieldVisit& visit) = 0;
};

// Installs the handler of one field kind.
void set_field_handler(ItemKind kind, FieldHandler* handler);

// Makes the entry loop hand every kind of input field to its handler: the
// program calls it once at start, and so does every test fixture.
void install_field_kinds();

}  // namespace gs::screen
