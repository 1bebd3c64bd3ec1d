/*
 * Holds the one Runtime object and the members that change its screen stack and alert table. Field
 * handlers must be installed after a reset, which drops them with the rest of the state.
 */
#include "screen/runtime_state.h"

#include "screen/runtime.h"

namespace gs::screen {

// Defined here because destroying the stack's unique_ptrs needs the complete OpenScreen from
// runtime.h.
Runtime::Runtime() = default;
Runtime::~Runtime() = default;

Runtime& runtime() {
  static Runtime rt;
  return rt;
}

Runtime& Runtime::operator=(Runtime&&) noexcept = default;

void Runtime::reset(terminal::Console* console) {
  *this = Runtime();
  console_ = console;
}

void Runtime::push(std::unique_ptr<OpenScreen> screen) { stack_.push_back(std::move(screen)); }

void Runtime::pop() {
  if (!stack_.empty()) stack_.pop_back();
}

bool Runtime::add_alert(int low, int high) {
  if (alert_count_ >= kAlertSlots) return false;
  alerts_[static_cast<std::size_t>(alert_count_++)] = {low, high};
  return true;
}

bool Runtime::alerted(int code) const {
  for (int i = 0; i < alert_count_; ++i) {
    const AlertRange& a = alerts_[static_cast<std::size_t>(i)];
    if (code >= a.low && code <= a.high) return true;
  }
  return false;
}

void reset_runtime(terminal::Console* console) {
  // Runtime has no member for this pending call, so replacing the object would not forget it.
  call_at_next_key(nullptr);
  runtime().reset(console);
}

void set_field_handler(ItemKind kind, FieldHandler* handler) { runtime().set_handler(kind, handler); }

}  // namespace gs::screen
