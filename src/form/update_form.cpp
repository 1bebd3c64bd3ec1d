// update_card is the card update form.  A browse prepares the record buffer and
// action_code (1 add, 2 change, 3 delete) and calls it; the form shows the
// card's seven fields in a small window next to the browse's bar, lets the user
// edit them or confirm the delete, writes the card file and returns.
#include "form/update_form.h"

#include <array>
#include <string>

#include "data/card_globals.h"
#include "form/card_binding.h"
#include "screen/box.h"
#include "screen/procedure_loop.h"
#include "screen/runtime.h"
#include "screen/stop_box.h"
#include "terminal/key_codes.h"

namespace gs::form {

using namespace gs::screen;
using data::card_buffer;

std::int16_t action_code = 0;
std::string form_message(kFormMessageWidth, ' ');

namespace {

// The message line's own variable holds form_message as last shown.
std::string message_line;

constexpr ItemColour kFrame = ItemColour::of(0x4F);
constexpr ItemColour kLabel = ItemColour::of(0x47);
constexpr ItemColour kFieldColour = ItemColour::of(0x4F).highlighted(0x70);

constexpr EntrySpec required_entry(Picture picture, Binding var) { return {picture, var, true}; }

constexpr auto kUpdateItems = join(
    double_box<14, 36, 12>(kFrame),
    std::array{
        text_item(2, 14, "Update Card"),
        text_item(5, 4, "SPORT   :", kLabel),
        text_item(6, 4, "NAME    :", kLabel),
        text_item(7, 4, "TEAM    :", kLabel),
        text_item(8, 4, "POSITION:", kLabel),
        text_item(9, 4, "YEAR    :", kLabel),
        text_item(10, 4, "BRAND   :", kLabel),
        text_item(11, 4, "VALUE   :", kLabel),
        text_item(13, 11, "PRESS F1 FOR HELP"),
        display_item(4, 4, Picture::string(form::kFormMessageWidth), bind_text(message_line), kFrame),
        pass_through_item(4, 34).named("ENTRY_STOP"),
        entry_item(5, 13, required_entry(Picture::string(10), bind_card_field(card_buffer, data::kCarSport)),
                   kFieldColour)
            .named("SPORT_FIELD"),
        entry_item(6, 13, required_entry(Picture::string(20), bind_card_field(card_buffer, data::kCarName)),
                   kFieldColour),
        entry_item(7, 13, required_entry(Picture::string(11), bind_card_field(card_buffer, data::kCarTeam)),
                   kFieldColour),
        entry_item(8, 13, required_entry(Picture::string(3), bind_card_field(card_buffer, data::kCarPosition)),
                   kFieldColour),
        entry_item(9, 13, required_entry(Picture::number("zzz9"), bind_card_field(card_buffer, data::kCarYear)),
                   kFieldColour),
        entry_item(10, 13, required_entry(Picture::string(10), bind_card_field(card_buffer, data::kCarBrand)),
                   kFieldColour),
        entry_item(11, 13, required_entry(Picture::number("zz9.99"), bind_card_field(card_buffer, data::kCarValue)),
                   kFieldColour),
        pass_through_item(11, 19).named("SAVE_STOP"),
        pause_item(11, 19, PauseSpec{""}).named("DELETE_PROMPT"),
    });

constexpr ScreenDef kUpdateScreen{14, 36, 0x4F, "UPDATE", kUpdateItems};

// These are the fields the form's code reacts to, found by their names: the
// stop before the data fields (Esc there leaves the form), the first data
// field, the stop after them that writes the card, and the prompt of a delete.
constexpr int kEntryStop = field_number(kUpdateItems, "ENTRY_STOP");
constexpr int kSportField = field_number(kUpdateItems, "SPORT_FIELD");
constexpr int kSaveStop = field_number(kUpdateItems, "SAVE_STOP");
constexpr int kDeletePrompt = field_number(kUpdateItems, "DELETE_PROMPT");
static_assert(named_item(kUpdateItems, "ENTRY_STOP").passes_through());
static_assert(named_item(kUpdateItems, "SAVE_STOP").passes_through());
static_assert(named_item(kUpdateItems, "SPORT_FIELD").entry.var == bind_card_field(card_buffer, data::kCarSport));
static_assert(named_item(kUpdateItems, "DELETE_PROMPT").kind == ItemKind::Pause);

// Gives the message that tells what completing the form will do.
std::string action_message(int action) {
  switch (action) {
    case kAddAction: return "Record will be Added";
    case kChangeAction: return "Record will be Changed";
    case kDeleteAction: return "Press Enter to Delete";
    default: return "";
  }
}

}  // namespace

bool write_card() {
  switch (action_code) {
    case kAddAction: data::add_record(data::card_file); return true;
    case kChangeAction: data::put_record(data::card_file); return true;
    case kDeleteAction: data::delete_record(data::card_file); return true;
    default: return false;
  }
}

const ScreenDef& update_screen() { return kUpdateScreen; }

namespace {

// These are the form's answers in the procedure loop.
class FormReactions final : public screen::ProcedureReactions {
 public:
  // Shows the message, centred; it is not rewritten for every field that the
  // complete-the-screen mode passes without a key.
  void before_accept() override {
    form_message = centred_text(form_message, form::kFormMessageWidth);
    if (!(accepted_field() > kEntryStop && last_key_code() == 0 && selected_field() > accepted_field())) {
      message_line = form_message;
      show_variable(bind_text(message_line));
    }
  }

  // After any key but Ctrl-Esc the message tells again what completing the form
  // will do.  Ctrl-Enter then puts every field's screen contents into the
  // buffer and completes the rest of the fields without keys, each still under
  // the required rule.
  void after_accept() override { form_message = action_message(action_code); }

  bool field_completed(int field, int key) override {
    switch (field) {
      case kEntryStop:
        if (key == terminal::kKeyEsc) return true;
        if (action_code == kDeleteAction) select_field(kDeletePrompt);  // a delete skips the data fields
        return false;
      case kSaveStop:
        if (!write_card()) return true;
        if (data::error_code() == data::kDuplicateKey) {
          form_message = data::error_message();
          select_field(kSportField);
          return false;
        }
        if (!data::error_message().empty()) show_stop_message(data::error_message());  // Esc there ends the program
        action_code = 0;
        return true;
      case kDeletePrompt:
        if (key == terminal::kKeyEnter)
          select_field(kSaveStop);
        else
          beep();
        return false;
      default: return false;
    }
  }
};

}  // namespace

// Shows the card next to the last display position, runs the form until it
// is written or abandoned, and returns with action_code 0 after a completed
// write (or after the user went on past the stop box of a reported error),
// unchanged otherwise.  form_message keeps the last message for the next call.
void update_card() {
  const ScreenGuard screen = open_screen(kUpdateScreen);
  hide_cursor();
  display_variables();
  FormReactions reactions;
  screen::run_procedure_loop(reactions);
}

}  // namespace gs::form
