#include "browse/browse.h"

#include <array>
#include <chrono>
#include <cstdint>

#include "base/number_text.h"
#include "browse/browse_screen.h"
#include "browse/browse_state.h"
#include "browse/browse_variants.h"
#include "browse/find.h"
#include "data/card_globals.h"
#include "storage/packed_decimal.h"
#include "form/update_form.h"
#include "terminal/key_codes.h"
#include "screen/runtime.h"
#include "screen/screen_services.h"
#include "screen/procedure_loop.h"

namespace gs::browse {

using namespace gs::screen;
using namespace gs::data;
using form::ACTION_CODE;

namespace {

FormProcedure form_procedure = form::UPD_CARD;

// The keys of find: Ctrl-F opens the prompt; F3 and Ctrl-G look for the
// last text again (the prompt opened with it).  The list field beeps at all
// three unless they are alerted.
inline constexpr int KEY_FIND = terminal::key_ctrl('F');
inline constexpr int KEY_FIND_NEXT = terminal::KEY_F3;
inline constexpr int KEY_FIND_NEXT_CTRL = terminal::key_ctrl('G');
constexpr bool is_find_key(int key) { return key == KEY_FIND || key == KEY_FIND_NEXT || key == KEY_FIND_NEXT_CTRL; }

// While a search runs, the keyboard is looked at this often, and the word
// of the prompt that shows it working changes this often.
inline constexpr auto FIND_KEYBOARD_POLL = std::chrono::milliseconds(50);
inline constexpr auto FIND_PROGRESS_STEP = std::chrono::milliseconds(100);
// Cards read between two looks at the clock.
inline constexpr unsigned FIND_CARDS_PER_CLOCK = 64;

// How a search ended.
enum class FindOutcome { Found, NotFound, Stopped };

// Calls the update form with the record buffer and ACTION_CODE prepared.
void UPD_CARD() { form_procedure(); }

// Copies one field's bytes from one record to another.
void copy_field(CardRecord& to, const CardRecord& from, const Field& f) {
  for (int i = 0; i < f.width; ++i)
    to.bytes[static_cast<std::size_t>(f.offset) + static_cast<std::size_t>(i)] =
        from.bytes[static_cast<std::size_t>(f.offset) + static_cast<std::size_t>(i)];
}

// One call of a browse: the variant, its screen and its state, its answers
// in the procedure loop, and the routines of the procedure under their own
// names.
class Browse final : public screen::ProcedureReactions {
 public:
  Browse(const BrowseVariant& v, const ScreenDef& screen, BrowseState& s)
      : variant_(v),
        screen_(screen),
        key_(*v.key),
        key_field_(v.key_field()),
        columns_(v.columns()),
        PAGE_TABLE(s.PAGE_TABLE),
        ROW(s.ROW),
        BAR_ROW(s.BAR_ROW),
        LIST_TOP(s.LIST_TOP),
        LIST_LEFT(s.LIST_LEFT),
        LOCATOR(s.LOCATOR),
        LOCATOR_LENGTH(s.LOCATOR_LENGTH),
        FOUND(s.FOUND),
        TARGET_POINTER(s.TARGET_POINTER),
        SAVED_ACTION(s.SAVED_ACTION),
        LIST_OPEN(s.LIST_OPEN) {}

  void run();

 private:
  // ---- The answers in the procedure loop -----------------------------------
  // Each pass starts with ACTION_CODE as it was found on entry.
  void before_accept() override { ACTION_CODE = static_cast<std::int16_t>(SAVED_ACTION); }
  // Ctrl-Enter in the list is the change key, not the screen's completion.
  bool keeps_ctrl_enter(int field) const override { return field == LIST_FIELD; }
  // The keys of find reach the browse from the list field.
  void alert_keys() override {
    ALERT(KEY_FIND);
    ALERT(KEY_FIND_NEXT);
    ALERT(KEY_FIND_NEXT_CTRL);
  }
  bool field_completed(int field, int key) override;

  // ---- The loop's passes ---------------------------------------------------
  void gate_pass(int key);
  bool list_pass(int key);
  bool find_pass(int key);
  FindOutcome search(const std::string& text);
  void show_prompt(std::string_view text, std::string_view word);
  int window_to_display(int window_column) const { return window_left_ + window_column - 1; }
  void empty_file_add();
  void type_into_locator(int key);
  void locator_into_key();
  void locate();
  void add_card();
  void change_card();
  void delete_card();
  void scroll_up_one();
  void scroll_down_one();

  // ---- The routines --------------------------------------------------------
  void FIRST_PAGE();
  void LAST_PAGE();
  void PAGE_FROM_CARD();
  void REFILL_FROM_TOP();
  void FILL_FORWARD();
  void FILL_BACKWARD();
  void POSITION_AFTER_PAGE();
  void POSITION_BEFORE_PAGE();
  void NEXT_ROW();
  void PREVIOUS_ROW();
  void LOAD_ROW();
  void RESTORE_KEY();
  void SHOW_ROW();
  void SHOW_PAGE();
  void GET_CARD();

  // ---- Helpers of the passes and the routines ------------------------------
  void clear_list();
  void show_locator();
  void take_row(int k) { ROW = PAGE_TABLE.row(k); }
  std::int32_t pointer_of_card() const { return static_cast<std::int32_t>(POINTER(CARD)); }

  const BrowseVariant& variant_;
  const ScreenDef& screen_;
  const Key& key_;
  const Field& key_field_;
  const std::array<RowColumn, ROW_FIELDS> columns_;
  int locator_row_ = 0, locator_column_ = 0;  // display place of LOCATOR's first character
  int window_left_ = 0;                       // display column of the window's column 1
  int bar_height_ = 1;

  // The procedure's own variables under their own names, kept in STATES
  // from one call to the next.
  PageTable& PAGE_TABLE;
  PageRow& ROW;
  std::uint8_t& BAR_ROW;
  std::uint8_t& LIST_TOP;
  std::uint8_t& LIST_LEFT;
  std::string& LOCATOR;
  std::int32_t& LOCATOR_LENGTH;
  std::uint8_t& FOUND;
  std::int32_t& TARGET_POINTER;
  std::int32_t& SAVED_ACTION;
  std::int32_t& LIST_OPEN;
};

// Start: ACTION_CODE kept to give back, the screen opened with the cursor
// hidden, the list's place read from LIST_FIELD, part of the key's index
// asked to stay in memory, the first page.  Then the loop, one completed
// field a pass, until Ctrl-Esc, or Esc through GATE_FIELD and START_FIELD,
// or an empty list that stayed empty.  PAGE_TABLE is left empty.
void Browse::run() {
  SAVED_ACTION = ACTION_CODE;
  ScreenGuard screen = OPEN(screen_);
  HIDE_CURSOR();
  BAR_ROW = 1;
  const FieldPosition list = FIELD_POSITION(LIST_FIELD);
  LIST_TOP = static_cast<std::uint8_t>(list.row);
  LIST_LEFT = static_cast<std::uint8_t>(list.column);
  bar_height_ = list.height;
  LIST_OPEN = 1;
  // LOCATOR ends where START_FIELD stands.
  const FieldPosition start = FIELD_POSITION(START_FIELD);
  locator_row_ = start.row;
  locator_column_ = start.column - variant_.LOCATOR_LIMIT();
  window_left_ = start.column - variant_.gate_column() + 1;
  LOCATOR.reserve(static_cast<std::size_t>(variant_.LOCATOR_LIMIT()) + 1);
  CACHE(key_, 0.25);
  FIRST_PAGE();

  screen::run_procedure_loop(*this);
  PAGE_TABLE.clear();
  // The cursor that the locator showed goes with the browse.
  HIDE_CURSOR();
}

// START_FIELD leaves the browse on Esc, or once an empty list stayed empty;
// GATE_FIELD and LIST_FIELD have passes of their own; Ctrl-Esc in find's
// prompt leaves from the list pass.
bool Browse::field_completed(int field, int key) {
  if (field == START_FIELD && (key == terminal::KEY_ESC || LIST_OPEN == 0)) return true;
  if (field == GATE_FIELD) gate_pass(key);
  if (field == LIST_FIELD) return list_pass(key);
  return false;
}

// GATE_FIELD: Esc goes back to START_FIELD with the locator emptied and the
// cursor hidden; anything else goes on into the list with the cursor on the
// locator's first character (its text stays on the screen).
void Browse::gate_pass(int key) {
  if (key == terminal::KEY_ESC) {
    SELECT(START_FIELD);
    LOCATOR.clear();
    show_locator();
    HIDE_CURSOR();
    return;
  }
  SELECT(LIST_FIELD);
  LOCATOR_LENGTH = 0;
  SETCURSOR(locator_row_, locator_column_);
}

// The list pass: the empty list's add; the keys of find, which leave the
// locator as it is; else the key into the locator, the cursor after the
// typed text and the text into the key field; then, unless more typing is
// waiting, the search and the key's own action.  True when Ctrl-Esc in
// find's prompt leaves the browse.
bool Browse::list_pass(int key) {
  if (PAGE_TABLE.empty()) {
    empty_file_add();
    return false;
  }
  if (is_find_key(key)) return find_pass(key);
  type_into_locator(key);
  SETCURSOR(locator_row_, locator_column_ + LOCATOR_LENGTH);
  locator_into_key();
  const int waiting = PEEK_KEY();
  if ((waiting >= 32 && waiting <= 254) || waiting == terminal::KEY_BACKSPACE) return false;
  if (LOCATOR_LENGTH > 0) locate();
  switch (key) {
    case terminal::KEY_INS: add_card(); break;
    case terminal::KEY_ENTER:
    case terminal::KEY_CTRL_ENTER: change_card(); break;
    case terminal::KEY_DEL: delete_card(); break;
    case terminal::KEY_DOWN: scroll_up_one(); break;
    case terminal::KEY_PGDN:
      POSITION_AFTER_PAGE();
      FILL_FORWARD();
      break;
    case terminal::KEY_CTRL_PGDN:
      LAST_PAGE();
      BAR_ROW = static_cast<std::uint8_t>(PAGE_TABLE.size());
      break;
    case terminal::KEY_UP: scroll_down_one(); break;
    case terminal::KEY_PGUP:
      POSITION_BEFORE_PAGE();
      FILL_BACKWARD();
      break;
    case terminal::KEY_CTRL_PGUP:
      FIRST_PAGE();
      BAR_ROW = 1;
      break;
    default: break;
  }
  return false;
}

// Find: the prompt over the locator row, empty for Ctrl-F, holding the last
// text for F3 and Ctrl-G, which look for it at once.  In the prompt a
// character 32-254 is added while there is room, Backspace takes the last
// one away, Enter (F3, Ctrl-G) looks for the text, Esc closes the prompt
// and Ctrl-Esc closes it and leaves the browse; other keys beep.  A card
// found becomes the top row with the bar and closes the prompt; none found
// beeps and shows NOT FOUND until the next key, which the prompt then takes
// as usual; Esc during a search stops it and closes the prompt.  Closed, the
// prompt gives the locator row back cell for cell, and the cursor to the
// locator.  True when the browse is to be left.
bool Browse::find_pass(int key) {
  const int row = locator_row_;
  const int left = window_to_display(PROMPT_FIRST_COLUMN);
  const std::vector<terminal::Cell> locator_row = save_rect(row, left, 1, PROMPT_WIDTH);
  std::string text;
  bool look = false;
  if (key != KEY_FIND && !LAST_FIND_TEXT.empty()) {
    text = LAST_FIND_TEXT;
    look = true;
  }
  bool leave = false;
  show_prompt(text, "");
  for (;;) {
    if (look) {
      look = false;
      LAST_FIND_TEXT = text;
      const FindOutcome outcome = search(text);
      if (outcome != FindOutcome::NotFound) break;
      BEEP();
      show_prompt(text, NOT_FOUND_TEXT);
      SETCURSOR(row, window_to_display(FIND_FIELD_COLUMN) + static_cast<int>(text.size()));
      ASK();
      show_prompt(text, "");
    } else {
      SETCURSOR(row, window_to_display(FIND_FIELD_COLUMN) + static_cast<int>(text.size()));
      ASK();
    }
    const int k = KEYCODE();
    if (k == terminal::KEY_ESC) break;
    if (k == terminal::KEY_CTRL_ESC) {
      leave = true;
      break;
    }
    if (k == terminal::KEY_ENTER || k == KEY_FIND_NEXT || k == KEY_FIND_NEXT_CTRL) {
      if (text.empty())
        BEEP();
      else
        look = true;
    } else if (k >= 32 && k <= 254) {
      if (static_cast<int>(text.size()) < FIND_LIMIT) text.push_back(static_cast<char>(static_cast<unsigned char>(k)));
      show_prompt(text, "");
    } else if (k == terminal::KEY_BACKSPACE) {
      if (!text.empty()) text.pop_back();
      show_prompt(text, "");
    } else {
      BEEP();
    }
  }
  restore_rect(row, left, 1, PROMPT_WIDTH, locator_row);
  SETCURSOR(locator_row_, locator_column_ + LOCATOR_LENGTH);
  return leave;
}

// The prompt row: the cells inside the box blank in the window's colour,
// "FIND:" and the text in the locator's colour, and `word` after them.
void Browse::show_prompt(std::string_view text, std::string_view word) {
  const int row = locator_row_;
  const std::uint8_t window = out_attr(WINDOW.attr), legend = out_attr(LEGEND.attr);
  put_text(row, window_to_display(PROMPT_FIRST_COLUMN), std::string(PROMPT_WIDTH, ' '), window);
  put_text(row, window_to_display(FIND_LABEL_COLUMN), FIND_TEXT_LABEL, legend);
  std::string field(text);
  field.resize(FIND_LIMIT, ' ');
  put_text(row, window_to_display(FIND_FIELD_COLUMN), field, legend);
  std::string shown(word);
  shown.resize(FIND_WORD_WIDTH, ' ');
  put_text(row, window_to_display(FIND_WORD_COLUMN), shown, legend);
}

// One search for `text`: the first card after the bar's in the key's order
// that holds it; it does not go round past the last card.  The first
// FIND_CARDS_IN_ORDER cards are read in the key's order, so that a card
// near the bar is found at once; past them the file is read once in the
// order of its record numbers, which reads far fewer pages than the key's
// order, keeping the card with the text that comes first in the key's order
// after the last card read in it.  The prompt says SEARCHING while it runs,
// its dots moving every FIND_PROGRESS_STEP; the keyboard is looked at when
// it starts and every FIND_KEYBOARD_POLL after, and an Esc waiting first
// stops it (other keys wait their turn).  A card found becomes the top row
// with the bar, as a locate does; otherwise the page stays as it was and the
// record buffer is left blank.
FindOutcome Browse::search(const std::string& text) {
  using Clock = std::chrono::steady_clock;
  const CardFinder finder(text);
  int dots = static_cast<int>(SEARCHING_TEXT.size() - SEARCHING_TEXT.find('.'));
  const std::string searching(SEARCHING_TEXT.substr(0, SEARCHING_TEXT.size() - static_cast<std::size_t>(dots)));
  show_prompt(text, SEARCHING_TEXT);
  HIDE_CURSOR();
  present();
  Clock::time_point poll = Clock::now(), progress = poll + FIND_PROGRESS_STEP;
  unsigned cards = 0;
  // True when Esc stops the search; looks at the clock every
  // FIND_CARDS_PER_CLOCK cards.
  auto stopped = [&] {
    if (cards++ % FIND_CARDS_PER_CLOCK != 0) return false;
    const Clock::time_point now = Clock::now();
    if (now >= poll) {
      if (PEEK_KEY() == terminal::KEY_ESC) {
        ASK();
        return true;
      }
      poll = now + FIND_KEYBOARD_POLL;
    }
    if (now >= progress) {
      dots = dots % 3 + 1;
      show_prompt(text, searching + std::string(static_cast<std::size_t>(dots), '.'));
      present();
      progress = now + FIND_PROGRESS_STEP;
    }
    return false;
  };

  // In the key's order from the bar's card, which is passed over when it
  // is still there.
  take_row(BAR_ROW <= PAGE_TABLE.size() ? BAR_ROW : PAGE_TABLE.size());
  const std::int32_t bar_card = ROW.ROW_POINTER;
  RESTORE_KEY();
  SET(key_, key_, bar_card);
  bool found = false;
  for (int read = 0; read <= FIND_CARDS_IN_ORDER; ++read) {
    if (stopped()) {
      CLEAR(CARD);
      return FindOutcome::Stopped;
    }
    NEXT(CARD);
    if (ERRORCODE() != NO_ERROR) {
      CLEAR(CARD);
      return FindOutcome::NotFound;
    }
    if (read == 0 && pointer_of_card() == bar_card) continue;
    if (finder.matches(CAR)) {
      found = true;
      break;
    }
  }
  if (!found) {
    // The rest of the key's order: every card of the list after the last
    // one read, in record-number order.
    const KeyValue last_value = key_value(key_, CAR);
    const std::int64_t last_card = POINTER(CARD);
    auto before = [](const KeyValue& a, std::int64_t a_card, const KeyValue& b, std::int64_t b_card) {
      const auto order = a <=> b;
      return order < 0 || (order == 0 && a_card < b_card);
    };
    KeyValue best_value;
    std::int64_t best_card = 0;
    CardRecord best;
    std::int64_t read_all = 0;
    for (std::int64_t card = 0;;) {
      if (stopped()) {
        CLEAR(CARD);
        return FindOutcome::Stopped;
      }
      CARD.GET_AFTER(card);
      if (ERRORCODE() != NO_ERROR) break;
      ++read_all;
      card = POINTER(CARD);
      if (key_excludes(key_, CAR)) continue;
      const KeyValue value = key_value(key_, CAR);
      if (!before(last_value, last_card, value, card)) continue;
      if (best_card != 0 && !before(value, card, best_value, best_card)) continue;
      if (!finder.matches(CAR)) continue;
      best_value = value;
      best_card = card;
      best = CAR;
    }
    // The read met every card, or the file has lost some: then the search
    // has not looked at them all, and the program stops saying so.
    CARD.check_every_card_read(read_all);
    if (best_card == 0) {
      CLEAR(CARD);
      return FindOutcome::NotFound;
    }
    CAR = best;
    SET(key_, key_, best_card);
    NEXT(CARD);
  }
  TARGET_POINTER = pointer_of_card();
  SKIP(CARD, -1);
  PAGE_TABLE.clear();
  FILL_FORWARD();
  return FindOutcome::Found;
}

// The list holds no card (the file holds none, or none has a value in this
// key), so the list field was completed at once: the add form, and whatever
// it did, the first page again.  Still empty: the next pass closes the
// browse.
void Browse::empty_file_add() {
  CLEAR(CARD);
  ACTION_CODE = form::ADD_ACTION;
  GET(CARD, 0);
  UPD_CARD();
  TARGET_POINTER = pointer_of_card();
  FIRST_PAGE();
  if (PAGE_TABLE.empty()) {
    LIST_OPEN = 0;
    SELECT(START_FIELD);
  }
}

// A character 32-254 is added while the locator has room (dropped at the
// limit); Backspace takes the last one away; any other key empties it.
void Browse::type_into_locator(int key) {
  if (key >= 32 && key <= 254) {
    if (LOCATOR_LENGTH < variant_.LOCATOR_LIMIT()) {
      LOCATOR.resize(static_cast<std::size_t>(LOCATOR_LENGTH));
      LOCATOR.push_back(static_cast<char>(static_cast<unsigned char>(key)));
      ++LOCATOR_LENGTH;
    }
  } else if (key == terminal::KEY_BACKSPACE) {
    if (LOCATOR_LENGTH > 0) {
      --LOCATOR_LENGTH;
      LOCATOR.resize(static_cast<std::size_t>(LOCATOR_LENGTH));
    }
  } else {
    LOCATOR_LENGTH = 0;
    LOCATOR.clear();
  }
  show_locator();
}

// The key field of the record buffer takes LOCATOR without its trailing
// blanks: padded with blanks for a text key, read as a number for a number
// key (read_number(): what is not a number yet reads as 0, and a number
// beyond the key field's range is held at its end).
void Browse::locator_into_key() {
  std::string_view text(LOCATOR);
  text = text.substr(0, static_cast<std::size_t>(LOCATOR_LENGTH));
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (variant_.locator_kind == LocatorKind::Text)
    CAR.set_text(key_field_, text);
  else
    CAR.set_units(key_field_,
                  base::read_number(text, key_field_.decimals, data::packed_max_units(key_field_.width)).units);
}

// The first card not less than the key field becomes the top row with the
// bar, or, beyond every key value, the last card; near the end of the order
// the last page is shown with the bar on it.
void Browse::locate() {
  SET(key_, key_);
  NEXT(CARD);
  if (EOF_(CARD) && !ERROR().empty()) {
    SET(key_);
    PREVIOUS(CARD);
  }
  TARGET_POINTER = pointer_of_card();
  SKIP(CARD, -1);
  PAGE_TABLE.clear();
  FILL_FORWARD();
}

// Ins: the add form over a blank buffer with no current card; a card added
// starts the page.
void Browse::add_card() {
  CLEAR(CARD);
  ACTION_CODE = form::ADD_ACTION;
  GET(CARD, 0);
  UPD_CARD();
  if (ACTION_CODE == 0) {
    TARGET_POINTER = pointer_of_card();
    PAGE_FROM_CARD();
  }
}

// Enter, Ctrl-Enter: the change form over the highlighted card; a card
// changed starts the page, and so does the card last read when the
// highlighted one can no longer be read.
void Browse::change_card() {
  GET_CARD();
  if (ERROR().empty()) {
    ACTION_CODE = form::CHANGE_ACTION;
    UPD_CARD();
    if (ACTION_CODE != 0) return;
  }
  TARGET_POINTER = pointer_of_card();
  PAGE_FROM_CARD();
}

// Del: the delete form over the highlighted card, when it can still be
// read; after a delete the page is rebuilt from its top row with the bar on
// the same list row.
void Browse::delete_card() {
  GET_CARD();
  if (!ERROR().empty()) return;
  ACTION_CODE = form::DELETE_ACTION;
  UPD_CARD();
  if (ACTION_CODE != 0) return;
  const std::uint8_t bar = BAR_ROW;
  REFILL_FROM_TOP();
  BAR_ROW = bar;
}

// Down on the bottom row: the next card, if there is one, scrolls in from
// below; only its row is drawn.
void Browse::scroll_up_one() {
  POSITION_AFTER_PAGE();
  NEXT_ROW();
  if (!FOUND) return;
  SCROLL(LIST_TOP, LIST_LEFT, LIST_HEIGHT, LIST_WIDTH, bar_height_);
  take_row(PAGE_TABLE.size());
  SHOW_ROW();
}

// Up on the top row: the card before, if there is one, scrolls in from above.
void Browse::scroll_down_one() {
  POSITION_BEFORE_PAGE();
  PREVIOUS_ROW();
  if (!FOUND) return;
  SCROLL(LIST_TOP, LIST_LEFT, LIST_HEIGHT, LIST_WIDTH, -bar_height_);
  take_row(1);
  SHOW_ROW();
}

// ---- The routines ------------------------------------------------------------

// The list rectangle cleared to blanks, each cell keeping its colour.
void Browse::clear_list() { BLANK(LIST_TOP, LIST_LEFT, LIST_HEIGHT, LIST_WIDTH); }

// LOCATOR is a display field: assigning it shows it.
void Browse::show_locator() { SHOW_VARIABLE(bind_text(LOCATOR)); }

// FIRST_PAGE: the page filled from the start of the key order, the bar on row 1.
void Browse::FIRST_PAGE() {
  clear_list();
  PAGE_TABLE.clear();
  SET(key_);
  for (BAR_ROW = 1; BAR_ROW <= PAGE_ROWS; ++BAR_ROW) {
    NEXT_ROW();
    if (!FOUND) break;
  }
  BAR_ROW = 1;
  SHOW_PAGE();
}

// LAST_PAGE: the page filled backwards from the end of the key order; the
// bar stays on its row (SHOW_PAGE may move it to TARGET_POINTER's card).
void Browse::LAST_PAGE() {
  const std::uint8_t bar = BAR_ROW;
  clear_list();
  PAGE_TABLE.clear();
  SET(key_);
  for (BAR_ROW = PAGE_ROWS; BAR_ROW >= 1; --BAR_ROW) {
    PREVIOUS_ROW();
    if (!FOUND) break;
  }
  BAR_ROW = bar;
  SHOW_PAGE();
}

// PAGE_FROM_CARD: the page rebuilt from the card whose key value is in the
// record buffer and whose record number is TARGET_POINTER (0: the first
// card not less than the key value).
void Browse::PAGE_FROM_CARD() {
  SET(key_, key_, TARGET_POINTER);
  if (TARGET_POINTER == 0) {
    NEXT(CARD);
    TARGET_POINTER = pointer_of_card();
    SKIP(CARD, -1);
  }
  PAGE_TABLE.clear();
  FILL_FORWARD();
}

// REFILL_FROM_TOP: after a delete, the page rebuilt from its top row's
// place (the card after it when the top row was the one deleted).
void Browse::REFILL_FROM_TOP() {
  take_row(1);
  RESTORE_KEY();
  SET(key_, key_, ROW.ROW_POINTER);
  PAGE_TABLE.clear();
  FILL_FORWARD();
}

// FILL_FORWARD: up to a page of cards after the current position; a page
// built from nothing that comes short becomes the last page.
void Browse::FILL_FORWARD() {
  const int had = PAGE_TABLE.size();
  for (int i = 0; i < PAGE_ROWS; ++i) {
    NEXT_ROW();
    if (FOUND) continue;
    if (had == 0) {
      LAST_PAGE();
      return;
    }
    break;
  }
  SHOW_PAGE();
}

// FILL_BACKWARD: up to a page of cards before the current position.
void Browse::FILL_BACKWARD() {
  for (int i = 0; i < PAGE_ROWS; ++i) {
    PREVIOUS_ROW();
    if (!FOUND) break;
  }
  SHOW_PAGE();
}

// POSITION_AFTER_PAGE: the walk on the page's last card, read again, so
// that the next NEXT continues after the page and EOF tells whether one
// follows.
void Browse::POSITION_AFTER_PAGE() {
  take_row(PAGE_TABLE.size());
  RESTORE_KEY();
  SET(key_, key_, ROW.ROW_POINTER);
  NEXT(CARD);
}

// POSITION_BEFORE_PAGE: the walk on the page's first card, read again.
void Browse::POSITION_BEFORE_PAGE() {
  take_row(1);
  RESTORE_KEY();
  SET(key_, key_, ROW.ROW_POINTER);
  PREVIOUS(CARD);
}

// NEXT_ROW: the next card appended to the page, the first row dropped when
// the page was full; FOUND tells whether a card came.  A NEXT that reads no
// card adds nothing: in a file that holds cards but none in this key (every
// team blank, every value 0), EOF is not yet known after SET, and the
// record buffer it leaves is no card of the list.
void Browse::NEXT_ROW() {
  FOUND = 0;
  if (EOF_(CARD)) return;
  NEXT(CARD);
  if (ERRORCODE() != NO_ERROR) return;
  FOUND = 1;
  LOAD_ROW();
  PAGE_TABLE.append(ROW);
  if (PAGE_TABLE.size() > PAGE_ROWS) PAGE_TABLE.remove(PAGE_TABLE.size() - PAGE_ROWS);
}

// PREVIOUS_ROW: the card before inserted as row 1, row 18 dropped; as in
// NEXT_ROW, a PREVIOUS that reads no card adds nothing.
void Browse::PREVIOUS_ROW() {
  FOUND = 0;
  if (BOF(CARD)) return;
  PREVIOUS(CARD);
  if (ERRORCODE() != NO_ERROR) return;
  FOUND = 1;
  LOAD_ROW();
  PAGE_TABLE.insert_first(ROW);
  if (PAGE_TABLE.size() > PAGE_ROWS) PAGE_TABLE.remove(PAGE_ROWS + 1);
}

// LOAD_ROW: the row buffer takes the record buffer's card and its number.
void Browse::LOAD_ROW() {
  ROW.fields = CAR;
  ROW.ROW_POINTER = pointer_of_card();
}

// RESTORE_KEY: the record buffer's key field takes the row buffer's.
void Browse::RESTORE_KEY() { copy_field(CAR, ROW.fields, key_field_); }

// SHOW_ROW: the row buffer's fields in the row fields of list row BAR_ROW.
void Browse::SHOW_ROW() {
  for (const RowColumn& c : columns_) SHOW_VARIABLE(form::bind_card_field(ROW.fields, *c.field));
}

// SHOW_PAGE: every row of the page shown; the bar goes to TARGET_POINTER's
// card when the page holds it, else stays; TARGET_POINTER is spent and the
// record buffer left blank.
void Browse::SHOW_PAGE() {
  std::uint8_t bar = BAR_ROW;
  for (BAR_ROW = 1; BAR_ROW <= PAGE_TABLE.size(); ++BAR_ROW) {
    take_row(BAR_ROW);
    SHOW_ROW();
    if (ROW.ROW_POINTER == TARGET_POINTER) bar = BAR_ROW;
  }
  BAR_ROW = bar;
  TARGET_POINTER = 0;
  CLEAR(CARD);
}

// GET_CARD: the highlighted row into the row buffer, and its card read by
// its record number.
void Browse::GET_CARD() {
  take_row(BAR_ROW);
  GET(CARD, ROW.ROW_POINTER);
}

// The seven browses' screens, in the order of VARIANTS.
template <std::size_t... V>
constexpr std::array<const ScreenDef*, sizeof...(V)> screens(std::index_sequence<V...>) {
  return {&BROWSE_SCREEN<V>...};
}
constexpr auto SCREENS = screens(std::make_index_sequence<VARIANTS.size()>());

}  // namespace

void run_browse(std::size_t variant) {
  if (variant >= VARIANTS.size()) return;
  Browse(VARIANTS[variant], *SCREENS[variant], STATES[variant]).run();
}

FormProcedure set_form_procedure(FormProcedure form) {
  const FormProcedure before = form_procedure;
  form_procedure = form ? form : form::UPD_CARD;
  return before;
}

}  // namespace gs::browse
