// The screen and keyboard run time: the display, the screen stack, the entry
// loop and the operations that the procedures call on them.
//
// The display is 25 x 80 cells.  Screens open in windows placed by the
// placement rule, save what lies under them, and put it back when their
// procedure returns (the guard that OPEN gives).  ACCEPT visits the fields of
// the innermost screen and hands each to the handler of its kind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "screen/cells.h"
#include "screen/console.h"
#include "screen/picture.h"
#include "screen/screen_def.h"

namespace gs::screen {

// A position on the display: the last thing shown or visited.
struct DisplayPosition {
  int row = 1;
  int column = 1;
  int width = 0;
};

// One open screen.
struct OpenScreen {
  const ScreenDef* def = nullptr;
  int top = 1, left = 1, rows = 25, columns = 80;  // the window on the display
  std::vector<Cell> saved;                         // the display under the window
  std::vector<int> field_items;                    // field number - 1 -> item index
  std::vector<std::string> content;                // per item: the field's own content
  std::vector<std::uint8_t> normal, highlight;     // per item: resolved colours
  std::vector<bool> visited;                       // per field number - 1
  int current = 1;          // the field the next ACCEPT starts at; 0: none
  int last_completed = 0;
  bool complete_mode = false;
  std::string help_topic;   // the help topic while this screen is innermost

  int field_count() const { return static_cast<int>(field_items.size()); }
  const Item& item(int index) const { return def->items[static_cast<std::size_t>(index)]; }
  const Item& field(int number) const { return item(field_items[static_cast<std::size_t>(number - 1)]); }
  int field_item(int number) const { return field_items[static_cast<std::size_t>(number - 1)]; }
  // Display row and column of occurrence k (1-based) of an item.
  int display_row(const Item& it, int occurrence = 1) const;
  int display_column(const Item& it, int occurrence = 1) const;
  int occurrences(const Item& it) const;
};

// How a visit of a field ended.
struct FieldResult {
  enum class Way { Forward, Backward } way = Way::Forward;
  int back_to = 0;  // Backward: the field to go to, or 0 for the entry loop's rule
  static FieldResult forward() { return {Way::Forward, 0}; }
  static FieldResult backward(int to = 0) { return {Way::Backward, to}; }
};

// A kind of input field, as the entry loop hands it a visit.
class FieldHandler {
 public:
  virtual ~FieldHandler() = default;
  virtual FieldResult visit(OpenScreen& screen, int field) = 0;
};

// A key as a field reads it: its code, and whether the alert table holds it.
struct FieldKey {
  int code = 0;
  bool alerted = false;
};

// Closes the screen when the procedure that opened it returns.
class [[nodiscard]] ScreenGuard {
 public:
  ScreenGuard() = default;
  explicit ScreenGuard(bool live) : live_(live) {}
  ScreenGuard(ScreenGuard&& o) noexcept : live_(o.live_) { o.live_ = false; }
  ScreenGuard& operator=(ScreenGuard&&) = delete;
  ~ScreenGuard();

 private:
  bool live_ = false;
};

// ---- The run time's state, and its set-up ----------------------------------

class Runtime {
 public:
  Frame display{Cell{' ', 0x07}};
  CursorState cursor;
  std::vector<std::unique_ptr<OpenScreen>> stack;
  int last_key = 0;
  int chosen = 0;                 // CHOICE
  int completed_field = 0;        // FIELD
  DisplayPosition last_position{1, 1, 0};
  bool forced = false;
  std::uint8_t forced_attr = 0x07;
  std::string help_file;
  std::string default_topic;
  std::string current_topic;
  struct AlertRange {
    int low, high;
  };
  std::vector<AlertRange> alerts;  // at most 16
  Console* console = nullptr;
  FieldHandler* handlers[9] = {};  // by ItemKind
  Date (*clock)() = nullptr;       // where TODAY reads the date; nullptr: the system clock

  OpenScreen* top() { return stack.empty() ? nullptr : stack.back().get(); }
};

Runtime& RT();

// Starts afresh on a console (the terminal, or a headless one): a blank
// light-grey display, no screens, no alerts, no forced colours.
void reset_runtime(Console* console);

// Installs the handler of one field kind.
void set_field_handler(ItemKind kind, FieldHandler* handler);

// ---- Operations that the procedures call ------------------------------------

ScreenGuard OPEN(const ScreenDef& screen);
void ACCEPT();
int FIELD();
int KEYCODE();
int CHOICE();
void SELECT(int field);
void SELECT();
int SELECTED();
void ALERT(int key);
void ALERT(int low, int high);
void ALERT();
void UPDATE();
void DISPLAY();
void SETCURSOR();
void SETCURSOR(int row, int column, bool insert = false);
void FORCE_COLOURS(int foreground, int background);
void FORCE_COLOURS();
void BLANK();
void BLANK(int row, int column, int rows, int columns);
void SHOW(int row, int column, std::string_view text);
void HELP(std::string_view file, std::string_view topic = {});
Date TODAY();
void ASK();
int PEEK_KEY();
void BEEP();

// Relative field numbers for SELECT.
inline constexpr int THIS_FIELD = -1;
inline constexpr int PREVIOUS_FIELD = -2;
inline constexpr int NEXT_FIELD = -3;

// Shows the new value of a display field's variable on the innermost screen
// (a display field shows its variable as soon as it is assigned).
void SHOW_VARIABLE(const VarRef& var);

// ---- Services for the field handlers and the run time's windows -------------

// Reads a key for a field: shows the display, waits, turns Ctrl-Break into
// its stop box and F1 into help, notes the alert table.
FieldKey read_field_key();
bool is_alerted(int code);
// The text of a variable as a field of this picture shows it, and that text
// (digits, point and sign for a number) stored back into the variable.
std::string format_var(const VarRef& var, const Picture& picture);
void store_var(const VarRef& var, std::string_view text);
// Writes text at a display position in an attribute (code 0: cell untouched).
void put_text(int row, int column, std::string_view text, std::uint8_t attr);
void set_attr(int row, int column, int width, std::uint8_t attr);
std::uint8_t reverse_of(std::uint8_t attr);
// The attribute that a written colour becomes while colours are forced.
std::uint8_t out_attr(std::uint8_t attr);
// The window placement rule: top row and left column of an h x w window.
void place_window(int h, int w, const DisplayPosition& last, int& top, int& left);
// Saves and restores a rectangle of the display (for windows of the run time).
std::vector<Cell> save_rect(int top, int left, int rows, int columns);
void restore_rect(int top, int left, int rows, int columns, const std::vector<Cell>& cells);
// Shows the display on the console now.
void present();

}  // namespace gs::screen
