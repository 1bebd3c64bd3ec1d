// The screen and keyboard run time offers the operations that the procedures
// call, and the services that the run time's own windows use.
//
// The display is kDisplayRows x kDisplayColumns cells.  Screens open in
// windows placed by the placement rule, save what lies under them, and put
// it back when their procedure returns (the guard that open_screen gives).
// accept_field visits the fields of the innermost screen and hands each to
// the handler of its kind (field_kind.h).
//
// The operations live one job to a file: geometry.cpp (placement and
// occurrences), display_ops.cpp (cells, colours, blank_display, show_text,
// the cursor), screen_open.cpp (open_screen, display_variables,
// update_variables), entry_loop.cpp (accept_field, select_field,
// accepted_field ...), alerts.cpp, keyboard.cpp (keys, help, beep),
// clock.cpp (today).
//
// The run time's verbs by their names in the design:
//   OPEN             open_screen           ALERT               alert_key
//   ACCEPT           accept_field          CLEAR_ALERTS        clear_alerts
//   FIELD            accepted_field        UPDATE              update_variables
//   KEYCODE          last_key_code         DISPLAY             display_variables
//   CHOICE           chosen_item           HIDE_CURSOR         hide_cursor
//   SELECT           select_field          SETCURSOR           set_cursor
//   SELECT_COMPLETE  select_complete_mode  FORCE_COLOURS       force_colours
//   SELECTED         selected_field        END_FORCED_COLOURS  end_forced_colours
//   BLANK            blank_display         HELP                set_help
//   SHOW             show_text             TODAY               today
//   SHOW_VARIABLE    show_variable         ASK                 wait_for_key
//   BEEP             beep                  PEEK_KEY            peek_key
// and beside them: RT, runtime (runtime_state.h); CENTER, centred_text
// (picture.h); FIELD_POSITION, field_position and SCROLL, scroll_rectangle
// (screen_services.h); STOP, show_stop_message (stop_box.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "screen/binding.h"
#include "screen/field_kind.h"
#include "screen/picture.h"
#include "screen/runtime_state.h"
#include "screen/screen_def.h"
#include "terminal/cells.h"
#include "terminal/console.h"
#include "terminal/key_codes.h"

namespace gs::screen {

// An OpenScreen describes one open screen.
struct OpenScreen {
  const ScreenDef* def = nullptr;
  // The window on the display.
  int top = 1, left = 1, rows = terminal::kDisplayRows, columns = terminal::kDisplayColumns;
  std::vector<terminal::Cell> saved;            // the display under the window
  std::vector<int> field_items;                 // field number - 1 -> item index
  std::vector<std::string> content;             // per item: the field's own content
  std::vector<std::uint8_t> normal, highlight;  // per item: resolved colours
  std::vector<bool> visited;                    // per field number - 1
  int current = 1;                              // the field the next accept_field starts at; 0: none
  int last_completed = 0;
  bool complete_mode = false;
  // Names a field clicked further on: the fields before it are completed as by
  // Enter until it is reached or one refuses (0: none).
  int mouse_target = 0;
  std::string help_topic;  // the help topic while this screen is innermost

  int field_count() const { return static_cast<int>(field_items.size()); }
  const Item& item(int index) const { return def->items[static_cast<std::size_t>(index)]; }
  const Item& field(int number) const { return item(field_items[static_cast<std::size_t>(number - 1)]); }
  int field_item(int number) const { return field_items[static_cast<std::size_t>(number - 1)]; }
  // Display row and column of occurrence k (1-based) of an item.
  int display_row(const Item& it, int occurrence = 1) const;
  int display_column(const Item& it, int occurrence = 1) const;
  int occurrences(const Item& it) const;
};

// Closes the screen that open_screen opened when the procedure that opened it
// returns: the display under it comes back and the enclosing screen is
// current again.  It closes only its own screen.
class [[nodiscard]] ScreenGuard {
 public:
  ScreenGuard() = default;
  explicit ScreenGuard(const OpenScreen* screen) : screen_(screen) {}
  ScreenGuard(ScreenGuard&& o) noexcept : screen_(o.screen_) { o.screen_ = nullptr; }
  ScreenGuard& operator=(ScreenGuard&&) = delete;
  ~ScreenGuard();

 private:
  const OpenScreen* screen_ = nullptr;
};

// Starts afresh on a console (the terminal, or a headless one).
void reset_runtime(terminal::Console* console);

// ---- Operations that the procedures call ------------------------------------

// Pushes the screen, places its window, saves the display under it, clears
// it in the window colour and draws the items; field 1 is current; last_key_code 0.
ScreenGuard open_screen(const ScreenDef& screen);
// Runs the entry loop on the innermost screen until a field is completed.
void accept_field();
// Gives the field that the last accept_field completed (0 when no screen is open).
int accepted_field();
// Gives the code of the last key read.
int last_key_code();
// Gives the menu item chosen when a menu field was last completed by Enter; else 0.
int chosen_item();
// The next accept_field starts at this field (absolute, or kThisField, kPreviousField, kNextField).
void select_field(int field);
// Complete-the-screen mode: the next accept_field completes the fields from the
// current one without reading keys; last_key_code becomes 0.
void select_complete_mode();
// Gives the field that the next accept_field will visit (0: none).
int selected_field();
// Puts a key (or a range of keys) into the first free alert slot; no effect when all 16 are used.
void alert_key(int key);
void alert_key(int low, int high);
// Empties the alert table.
void clear_alerts();
// Copies every field's content into its variable (point and pause fields skipped).
void update_variables();
// Copies every field's variable into its content and shows it (point and pause fields skipped).
void display_variables();
// Hides the cursor.
void hide_cursor();
// Shows the cursor at a display row and column, in the insert shape or not.
void set_cursor(int row, int column, bool insert = false);
// From now on every colour written is this pair (foreground 0-15, +16 blink; background 0-7).
void force_colours(int foreground, int background);
// Ends the forced colour.
void end_forced_colours();
// Blanks the whole display, or a rectangle, in the colour each cell has (or the forced one).
void blank_display();
void blank_display(int row, int column, int rows, int columns);
// Writes text at a display row and column; it becomes the last display position.
void show_text(int row, int column, std::string_view text);
// Names the help file (an empty name leaves it as it is) and the program's
// default help topic (its first 8 characters); without a topic the default
// topic stays as it is.
void set_help(std::string_view file);
void set_help(std::string_view file, std::string_view topic);
// Today's date from the system clock.
Date today();
// Waits for a key (help and Ctrl-Break dealt with); last_key_code gives it.
void wait_for_key();
// Gives the code of the next key waiting, left waiting; 0 when none is.
int peek_key();
// Sounds the short beep.
void beep();
// Calls `call` once, when the next key or mouse report is read (by a field,
// wait_for_key or a window of the run time), before the key acts; nullptr:
// none.  For a message that stands until the next key.  reset_runtime
// forgets it.
void call_at_next_key(void (*call)());
// Gives the call that the next key makes (nullptr: none).
void (*next_key_call())();
// Puts a key back in front of the keys waiting, as if it had not been read:
// the next key read (by a field, wait_for_key or read_window_key) is this
// one, and peek_key gives it until then.  One key is kept; a second put back
// before the first is read takes its place.
void put_key_back(int code);

// Relative field numbers for select_field.
inline constexpr int kThisField = -1;
inline constexpr int kPreviousField = -2;
inline constexpr int kNextField = -3;

// Shows the new value of a display field's variable on the innermost screen
// (a display field shows its variable as soon as it is assigned).
void show_variable(const Binding& var);

// ---- Services for the field kinds and the run time's windows ----------------

// Gives the innermost open screen, for the operation named by `what`; without one
// the program ends through the orderly stop ("ERROR IN <what>").
OpenScreen& innermost(const char* what);

// Reads a key for a field: shows the display, waits, turns Ctrl-Break into
// its stop box and F1 into help, notes the alert table.  A mouse report
// comes back as kKeyMouse, never alerted, and is not the last key: last_key_code
// stays as it was unless the field takes the report as a key (take_as_key).
FieldKey read_field_key();
// The report of the last kKeyMouse read (mouse.h), in display cells.
terminal::MouseEvent last_mouse();
// A mouse report that does what a key does: that key becomes the last key.
void take_as_key(int code);
// Gives the word (a run of letters) on the display that covers a row and column;
// empty on anything else.
std::string word_at(int row, int column);
// Gives the word (word_at) that the last mouse report clicks on, when it is one
// left click (not the second of a double click) inside a rectangle; empty
// for any other report.
std::string clicked_word(int top, int left, int rows, int columns);
// Tells whether a display row and column lies in a rectangle.
bool inside(int row, int column, int top, int left, int rows, int columns);
bool is_alerted(int code);
// Writes text at a display position in an attribute (code 0: cell untouched).
void put_text(int row, int column, std::string_view text, std::uint8_t attr);
void set_attr(int row, int column, int width, std::uint8_t attr);
// Gives the normal colour with foreground and background exchanged, bright bit cleared.
std::uint8_t reverse_of(std::uint8_t attr);
// Gives the attribute that a written colour becomes while colours are forced.
std::uint8_t out_attr(std::uint8_t attr);
// Gives, by the window placement rule, the top row and left column of an h x w window.
void place_window(int h, int w, const DisplayPosition& last, int& top, int& left);
// Saves and restores a rectangle of the display (for windows of the run time).
std::vector<terminal::Cell> save_rect(int top, int left, int rows, int columns);
void restore_rect(int top, int left, int rows, int columns, const std::vector<terminal::Cell>& cells);
// Shows the display on the console now.
void present();

}  // namespace gs::screen
