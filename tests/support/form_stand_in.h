// A scripted stand-in for the update form, for the browses' tests: it
// notes how each call found the record buffer, ACTION_CODE, the card file's
// current card and the last display position, then does the next step of
// its script: abandons the form (ACTION_CODE left as it was), or edits the
// buffer and writes it as ACTION_CODE asks (ADD, PUT, DELETE), setting
// ACTION_CODE to 0.  With no step left it abandons.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "form/update_form.h"
#include "browse/browse.h"
#include "data/card_globals.h"
#include "screen/runtime.h"

namespace gs::testing {

struct FormCall {
  int action = 0;
  data::CardRecord buffer;
  std::int64_t pointer = 0;
  screen::DisplayPosition last{};
};

struct FormStep {
  bool write = false;
  std::function<void(data::CardRecord&)> edit{};
};

class FormStandIn {
 public:
  FormStandIn() : before_(browse::set_form_procedure(&FormStandIn::UPD_CARD)) {
    calls().clear();
    script().clear();
  }
  ~FormStandIn() { browse::set_form_procedure(before_); }
  FormStandIn(const FormStandIn&) = delete;
  FormStandIn& operator=(const FormStandIn&) = delete;

  static std::vector<FormCall>& calls() {
    static std::vector<FormCall> c;
    return c;
  }
  static std::deque<FormStep>& script() {
    static std::deque<FormStep> s;
    return s;
  }

 private:
  static void UPD_CARD() {
    calls().push_back({form::ACTION_CODE, data::CAR, data::POINTER(data::CARD), screen::RT().last_position()});
    if (script().empty()) return;
    const FormStep step = script().front();
    script().pop_front();
    if (!step.write) return;
    if (step.edit) step.edit(data::CAR);
    if (!form::write_card()) return;
    form::ACTION_CODE = 0;
  }

  browse::FormProcedure before_;
};

}  // namespace gs::testing
