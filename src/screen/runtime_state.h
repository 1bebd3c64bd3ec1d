// The run time's state for the whole program holds the display and the cursor,
// the screen stack, the last key, chosen_item and accepted_field, the last display
// position, the forced colours, the help file and topics, the alert table,
// the console, the field kinds' handlers, the clock, and the insert mode of
// the string entry fields.
//
// The state is kept behind these members; the operations of runtime.h and
// the field kinds' toolkit (field_kind.h) are what change it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "screen/picture.h"
#include "screen/screen_def.h"
#include "terminal/cells.h"
#include "terminal/console.h"
#include "terminal/key_codes.h"

namespace gs::screen {

struct OpenScreen;
class FieldHandler;

// A DisplayPosition is a position on the display: the last thing shown or visited.
struct DisplayPosition {
  int row = 1;
  int column = 1;
  int width = 0;
  bool operator==(const DisplayPosition&) const = default;
};

// The alert table has this many slots.
inline constexpr int kAlertSlots = 16;

class Runtime {
 public:
  using Clock = Date (*)();

  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Starts afresh on a console: every member as a newly made run time has it
  // (a blank light-grey display, no screens, no alerts, no forced colours,
  // no help file, no field kinds installed, the system clock, overwrite
  // mode); nothing survives but the console given.
  void reset(terminal::Console* console);

  // The display and the cursor, as the console is shown them next.
  terminal::Frame& display() { return display_; }
  const terminal::Frame& display() const { return display_; }
  terminal::CursorState& cursor() { return cursor_; }

  // Gives the screen stack, innermost last.
  OpenScreen* top() const { return stack_.empty() ? nullptr : stack_.back().get(); }
  int depth() const { return static_cast<int>(stack_.size()); }
  void push(std::unique_ptr<OpenScreen> screen);
  void pop();

  // last_key_code, chosen_item and accepted_field.
  int last_key() const { return last_key_; }
  void set_last_key(int code) { last_key_ = code; }
  int chosen() const { return chosen_; }
  void set_chosen(int item) { chosen_ = item; }
  int completed_field() const { return completed_field_; }
  void set_completed_field(int field) { completed_field_ = field; }

  const DisplayPosition& last_position() const { return last_position_; }
  void set_last_position(const DisplayPosition& p) { last_position_ = p; }

  // Gives the forced colour: one attribute that replaces every colour written.
  bool forced() const { return forced_; }
  std::uint8_t forced_attr() const { return forced_attr_; }
  void force(std::uint8_t attr) {
    forced_ = true;
    forced_attr_ = attr;
  }
  void unforce() { forced_ = false; }

  // Gives the help file, the program's default topic and the topic in force.
  const std::string& help_file() const { return help_file_; }
  void set_help_file(std::string file) { help_file_ = std::move(file); }
  const std::string& default_topic() const { return default_topic_; }
  void set_default_topic(std::string topic) { default_topic_ = std::move(topic); }
  const std::string& current_topic() const { return current_topic_; }
  void set_current_topic(std::string topic) { current_topic_ = std::move(topic); }

  // The alert table holds at most kAlertSlots ranges of key codes.
  bool add_alert(int low, int high);
  void clear_alerts() { alert_count_ = 0; }
  bool alerted(int code) const;

  terminal::Console* console() const { return console_; }

  FieldHandler* handler(ItemKind kind) const { return handlers_[static_cast<std::size_t>(kind)]; }
  void set_handler(ItemKind kind, FieldHandler* h) { handlers_[static_cast<std::size_t>(kind)] = h; }

  // Gives the insert mode of string entry fields: one setting for the whole
  // program, kept from field to field, toggled by Ins.  The program starts
  // in overwrite mode (false).
  bool insert_mode() const { return insert_mode_; }
  void set_insert_mode(bool insert) { insert_mode_ = insert; }

  // Gives the key put back in front of the keys waiting (put_key_back), 0 when
  // none is; taking it leaves none.
  int kept_key() const { return kept_key_; }
  void keep_key(int code) { kept_key_ = code; }
  int take_kept_key() { return std::exchange(kept_key_, 0); }

  // Tells where today reads the date; nullptr: the system clock.
  Clock clock() const { return clock_; }
  void set_clock(Clock clock) { clock_ = clock; }

 private:
  // Only reset replaces the whole run time, with a newly made one.
  Runtime& operator=(Runtime&&) noexcept;

  struct AlertRange {
    int low = 0, high = 0;
  };

  terminal::Frame display_{terminal::Cell{' ', terminal::kAttrDefault}};
  terminal::CursorState cursor_{};
  std::vector<std::unique_ptr<OpenScreen>> stack_;
  int last_key_ = 0;
  int chosen_ = 0;
  int completed_field_ = 0;
  DisplayPosition last_position_{1, 1, 0};
  bool forced_ = false;
  std::uint8_t forced_attr_ = terminal::kAttrDefault;
  std::string help_file_;
  std::string default_topic_;
  std::string current_topic_;
  std::array<AlertRange, kAlertSlots> alerts_{};
  int alert_count_ = 0;
  terminal::Console* console_ = nullptr;
  std::array<FieldHandler*, kItemKindCount> handlers_{};
  Clock clock_ = nullptr;
  bool insert_mode_ = false;
  int kept_key_ = 0;
};

// Gives the run time of the program.
Runtime& runtime();

}  // namespace gs::screen
