// A scripted stand-in for the update form, for the browses' tests: it
// notes how each call found the record buffer, action_code, the card file's
// current card and the last display position, then does the next step of
// its script: abandons the form (action_code left as it was), or edits the
// buffer and writes it as action_code asks (ADD, PUT, DELETE), setting
// action_code to 0.  With no step left it abandons.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "browse/browse.h"
#include "data/card_globals.h"
#include "form/update_form.h"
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
  FormStandIn() : before_(browse::set_form_procedure(&FormStandIn::update_card)) {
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
  static void update_card() {
    calls().push_back({form::action_code, data::card_buffer, data::current_record(data::card_file),
                       screen::runtime().last_position()});
    if (script().empty()) return;
    const FormStep step = script().front();
    script().pop_front();
    if (!step.write) return;
    if (step.edit) step.edit(data::card_buffer);
    if (!form::write_card()) return;
    form::action_code = 0;
  }

  browse::FormProcedure before_;
};

}  // namespace gs::testing
