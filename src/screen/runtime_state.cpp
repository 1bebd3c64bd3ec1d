/*
 * Builds one Runtime on the first RT() call and hands that same object to every later caller. A
 * reset drops handlers and clock, so they must be set after it. Console and handlers are plain
 * pointers that must outlive their use here.
 */
#include "screen/runtime_state.h"

#include "screen/runtime.h"

namespace gs::screen {

Runtime::Runtime() = default;
// Defined here because destroying the stack needs the complete OpenScreen, which the header only
// declares.
Runtime::~Runtime() = default;

Runtime& RT() {
  static Runtime rt;
  return rt;
}

void Runtime::reset(Console* console) {
  stack_.clear();
  display_.fill(Cell{' ', ATTR_DEFAULT});
  cursor_ = {};
  last_key_ = 0;
  chosen_ = 0;
  completed_field_ = 0;
  last_position_ = {1, 1, 0};
  forced_ = false;
  forced_attr_ = ATTR_DEFAULT;
  help_file_.clear();
  default_topic_.clear();
  current_topic_.clear();
  alert_count_ = 0;
  console_ = console;
  clock_ = nullptr;
  handlers_.fill(nullptr);
  insert_mode_ = false;
}

void Runtime::push(std::unique_ptr<OpenScreen> screen) { stack_.push_back(std::move(screen)); }

void Runtime::pop() {
  if (!stack_.empty()) stack_.pop_back();
}

bool Runtime::add_alert(int low, int high) {
  if (alert_count_ >= ALERT_SLOTS) return false;
  alerts_[static_cast<std::size_t>(alert_count_++)] = {low, high};
  return true;
}

bool Runtime::alerted(int code) const {
  for (int i = 0; i < alert_count_; ++i) {
    const AlertRange& a = alerts_[static_cast<std::size_t>(i)];
    // Both ends count: 5 to 7 matches 5, 6 and 7; low above high matches nothing.
    if (code >= a.low && code <= a.high) return true;
  }
  return false;
}

void reset_runtime(Console* console) { RT().reset(console); }

void set_field_handler(ItemKind kind, FieldHandler* handler) { RT().set_handler(kind, handler); }

}  // namespace gs::screen
