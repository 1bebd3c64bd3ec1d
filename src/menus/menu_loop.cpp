#include "menus/menu_loop.h"

#include "screen/procedure_loop.h"
#include "screen/runtime.h"
#include "terminal/key_codes.h"

namespace gs::menus {

using namespace gs::screen;

namespace {

// These are a menu's answers in the procedure loop.  Ctrl-Enter completes the
// screen: the highlighted item's text goes into menu_value and the pass that
// follows chooses it.
class MenuReactions final : public screen::ProcedureReactions {
 public:
  explicit MenuReactions(const MenuProcedure& menu) : menu_(menu) {}

  void before_accept() override {
    if (menu_.each_pass) menu_.each_pass();
  }

  bool field_completed(int field, int key) override {
    if (field == menu_.fields.start) return key == terminal::kKeyEsc;
    if (field == menu_.fields.gate) {
      select_field(key == terminal::kKeyEsc ? kPreviousField : kNextField);
      return false;
    }
    if (field != menu_.fields.menu) return false;
    const int choice = chosen_item();
    if (choice < 1 || choice > static_cast<int>(menu_.calls.size())) return false;  // 0: nothing chosen
    void (*const call)() = menu_.calls[static_cast<std::size_t>(choice - 1)].procedure;
    if (!call) return true;  // Quit
    call();
    return false;
  }

 private:
  const MenuProcedure& menu_;
};

}  // namespace

void run_menu(const MenuProcedure& menu) {
  auto screen = open_screen(*menu.screen);
  hide_cursor();
  menu.menu_value->clear();
  MenuReactions reactions(menu);
  screen::run_procedure_loop(reactions);
}

}  // namespace gs::menus
