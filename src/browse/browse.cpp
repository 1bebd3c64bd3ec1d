#include "browse/browse.h"

#include <array>
#include <cstdint>

#include "browse/browse_screen.h"
#include "browse/browse_state.h"
#include "browse/browse_variants.h"
#include "browse/locator.h"
#include "data/card_globals.h"
#include "form/update_form.h"
#include "terminal/key_codes.h"
#include "screen/runtime.h"
#include "screen/screen_services.h"
#include "shared/global_data.h"
#include "shared/procedure_loop.h"

namespace gs::browse {

using namespace gs::screen;
using namespace gs::data;
using shared::ACTION_CODE;

namespace {

FormProcedure UPDATE_FORM = form::UPD_CARD;

// Calls the update form with the record buffer and ACTION_CODE prepared.
void UPD_CARD() { UPDATE_FORM(); }

// Copies one field's bytes from one record to another.
void copy_field(CardRecord& to, const CardRecord& from, const Field& f) {
  for (int i = 0; i < f.width; ++i)
    to.bytes[static_cast<std::size_t>(f.offset + i)] = from.bytes[static_cast<std::size_t>(f.offset + i)];
}

// One call of a browse: the variant, its screen and its state, and the
// routines of the procedure under their own names.
class Browse {
 public:
  Browse(const BrowseVariant& v, const ScreenDef& screen, BrowseState& s)
      : variant_(v),
        screen_(screen),
        KEY(*v.key),
        KEY_FIELD(v.key_field()),
        COLUMNS(v.columns()),
        LOCATOR_LIMIT(v.LOCATOR_LIMIT()),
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
  // ---- The loop's passes ---------------------------------------------------
  void GATE_PASS(int key);
  void LIST_PASS(int key);
  void EMPTY_FILE_ADD();
  void TYPE_INTO_LOCATOR(int key);
  void LOCATOR_INTO_KEY();
  void LOCATE();
  void ADD_CARD();
  void CHANGE_CARD();
  void DELETE_CARD();
  void SCROLL_UP_ONE();
  void SCROLL_DOWN_ONE();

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

  void CLEAR_LIST();
  void SHOW_LOCATOR();
  void TAKE_ROW(int k) { ROW = PAGE_TABLE.row(k); }
  std::int32_t POINTER_OF_CARD() const { return static_cast<std::int32_t>(POINTER(CARD)); }

  const BrowseVariant& variant_;
  const ScreenDef& screen_;
  const Key& KEY;
  const Field& KEY_FIELD;
  const std::array<RowColumn, ROW_FIELDS> COLUMNS;
  const int LOCATOR_LIMIT;
  int LOCATOR_ROW = 0, LOCATOR_COLUMN = 0;  // display place of LOCATOR's first character
  int BAR_HEIGHT = 1;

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
// or an empty file that stayed empty.  PAGE_TABLE is left empty.
void Browse::run() {
  SAVED_ACTION = ACTION_CODE;
  ScreenGuard screen = OPEN(screen_);
  SETCURSOR();
  BAR_ROW = 1;
  const FieldPosition list = FIELD_POSITION(LIST_FIELD);
  LIST_TOP = static_cast<std::uint8_t>(list.row);
  LIST_LEFT = static_cast<std::uint8_t>(list.column);
  BAR_HEIGHT = list.height;
  LIST_OPEN = 1;
  // LOCATOR ends where START_FIELD stands.
  const FieldPosition start = FIELD_POSITION(START_FIELD);
  LOCATOR_ROW = start.row;
  LOCATOR_COLUMN = start.column - variant_.LOCATOR_LIMIT();
  LOCATOR.reserve(static_cast<std::size_t>(LOCATOR_LIMIT) + 1);
  CACHE(KEY, 0.25);
  FIRST_PAGE();

  for (;;) {
    ACTION_CODE = static_cast<std::int16_t>(SAVED_ACTION);
    shared::ACCEPT_PASS();
    const int key = KEYCODE();
    if (key == KEY_CTRL_ESC) break;
    if (key == KEY_CTRL_ENTER && FIELD() != LIST_FIELD) {
      shared::COMPLETE_THE_SCREEN();
      continue;
    }
    const int field = FIELD();
    if (field == START_FIELD && (key == KEY_ESC || LIST_OPEN == 0)) break;
    if (field == GATE_FIELD) GATE_PASS(key);
    if (field == LIST_FIELD) LIST_PASS(key);
  }
  PAGE_TABLE.clear();
  // The cursor that the locator showed goes with the browse.
  SETCURSOR();
}

// GATE_FIELD: Esc goes back to START_FIELD with the locator emptied and the
// cursor hidden; anything else goes on into the list with the cursor on the
// locator's first character (its text stays on the screen).
void Browse::GATE_PASS(int key) {
  if (key == KEY_ESC) {
    SELECT(START_FIELD);
    LOCATOR.clear();
    SHOW_LOCATOR();
    SETCURSOR();
    return;
  }
  SELECT(LIST_FIELD);
  LOCATOR_LENGTH = 0;
  SETCURSOR(LOCATOR_ROW, LOCATOR_COLUMN);
}

// The list pass: the empty file's add; else the key into the locator, the
// cursor after the typed text and the text into the key field; then, unless
// more typing is waiting, the search and the key's own action.
void Browse::LIST_PASS(int key) {
  if (PAGE_TABLE.empty()) {
    EMPTY_FILE_ADD();
    return;
  }
  TYPE_INTO_LOCATOR(key);
  SETCURSOR(LOCATOR_ROW, LOCATOR_COLUMN + LOCATOR_LENGTH);
  LOCATOR_INTO_KEY();
  const int waiting = PEEK_KEY();
  if ((waiting >= 32 && waiting <= 254) || waiting == KEY_BACKSPACE) return;
  if (LOCATOR_LENGTH > 0) LOCATE();
  switch (key) {
    case KEY_INS: ADD_CARD(); break;
    case KEY_ENTER:
    case KEY_CTRL_ENTER: CHANGE_CARD(); break;
    case KEY_DEL: DELETE_CARD(); break;
    case KEY_DOWN: SCROLL_UP_ONE(); break;
    case KEY_PGDN:
      POSITION_AFTER_PAGE();
      FILL_FORWARD();
      break;
    case KEY_CTRL_PGDN:
      LAST_PAGE();
      BAR_ROW = static_cast<std::uint8_t>(PAGE_TABLE.size());
      break;
    case KEY_UP: SCROLL_DOWN_ONE(); break;
    case KEY_PGUP:
      POSITION_BEFORE_PAGE();
      FILL_BACKWARD();
      break;
    case KEY_CTRL_PGUP:
      FIRST_PAGE();
      BAR_ROW = 1;
      break;
    default: break;
  }
}

// The file holds no card, so the list field was completed at once: the add
// form, and whatever it did, the first page again.  Still empty: the next
// pass closes the browse.
void Browse::EMPTY_FILE_ADD() {
  CLEAR(CARD);
  ACTION_CODE = shared::ADD_ACTION;
  GET(CARD, 0);
  UPD_CARD();
  TARGET_POINTER = POINTER_OF_CARD();
  FIRST_PAGE();
  if (PAGE_TABLE.empty()) {
    LIST_OPEN = 0;
    SELECT(START_FIELD);
  }
}

// A character 32-254 is added while the locator has room (dropped at the
// limit); Backspace takes the last one away; any other key empties it.
void Browse::TYPE_INTO_LOCATOR(int key) {
  if (key >= 32 && key <= 254) {
    if (LOCATOR_LENGTH < LOCATOR_LIMIT) {
      LOCATOR.resize(static_cast<std::size_t>(LOCATOR_LENGTH));
      LOCATOR.push_back(static_cast<char>(static_cast<unsigned char>(key)));
      ++LOCATOR_LENGTH;
    }
  } else if (key == KEY_BACKSPACE) {
    if (LOCATOR_LENGTH > 0) {
      --LOCATOR_LENGTH;
      LOCATOR.resize(static_cast<std::size_t>(LOCATOR_LENGTH));
    }
  } else {
    LOCATOR_LENGTH = 0;
    LOCATOR.clear();
  }
  SHOW_LOCATOR();
}

// The key field of the record buffer takes LOCATOR without its trailing
// blanks: padded with blanks for a text key, read as a number for a number
// key.
void Browse::LOCATOR_INTO_KEY() {
  std::string_view text(LOCATOR);
  text = text.substr(0, static_cast<std::size_t>(LOCATOR_LENGTH));
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (variant_.locator_kind == LocatorKind::Text)
    CAR.set_text(KEY_FIELD, text);
  else
    CAR.set_units(KEY_FIELD, locator_units(text, KEY_FIELD.decimals));
}

// The first card not less than the key field becomes the top row with the
// bar, or, beyond every key value, the last card; near the end of the order
// the last page is shown with the bar on it.
void Browse::LOCATE() {
  SET(KEY, KEY);
  NEXT(CARD);
  if (EOF_(CARD) && !ERROR().empty()) {
    SET(KEY);
    PREVIOUS(CARD);
  }
  TARGET_POINTER = POINTER_OF_CARD();
  SKIP(CARD, -1);
  PAGE_TABLE.clear();
  FILL_FORWARD();
}

// Ins: the add form over a blank buffer with no current card; a card added
// starts the page.
void Browse::ADD_CARD() {
  CLEAR(CARD);
  ACTION_CODE = shared::ADD_ACTION;
  GET(CARD, 0);
  UPD_CARD();
  if (ACTION_CODE == 0) {
    TARGET_POINTER = POINTER_OF_CARD();
    PAGE_FROM_CARD();
  }
}

// Enter, Ctrl-Enter: the change form over the highlighted card; a card
// changed starts the page, and so does the card last read when the
// highlighted one can no longer be read.
void Browse::CHANGE_CARD() {
  GET_CARD();
  if (ERROR().empty()) {
    ACTION_CODE = shared::CHANGE_ACTION;
    UPD_CARD();
    if (ACTION_CODE != 0) return;
  }
  TARGET_POINTER = POINTER_OF_CARD();
  PAGE_FROM_CARD();
}

// Del: the delete form over the highlighted card, when it can still be
// read; after a delete the page is rebuilt from its top row with the bar on
// the same list row.
void Browse::DELETE_CARD() {
  GET_CARD();
  if (!ERROR().empty()) return;
  ACTION_CODE = shared::DELETE_ACTION;
  UPD_CARD();
  if (ACTION_CODE != 0) return;
  const std::uint8_t bar = BAR_ROW;
  REFILL_FROM_TOP();
  BAR_ROW = bar;
}

// Down on the bottom row: the next card, if there is one, scrolls in from
// below; only its row is drawn.
void Browse::SCROLL_UP_ONE() {
  POSITION_AFTER_PAGE();
  NEXT_ROW();
  if (!FOUND) return;
  SCROLL(LIST_TOP, LIST_LEFT, LIST_HEIGHT, LIST_WIDTH, BAR_HEIGHT);
  TAKE_ROW(PAGE_TABLE.size());
  SHOW_ROW();
}

// Up on the top row: the card before, if there is one, scrolls in from above.
void Browse::SCROLL_DOWN_ONE() {
  POSITION_BEFORE_PAGE();
  PREVIOUS_ROW();
  if (!FOUND) return;
  SCROLL(LIST_TOP, LIST_LEFT, LIST_HEIGHT, LIST_WIDTH, -BAR_HEIGHT);
  TAKE_ROW(1);
  SHOW_ROW();
}

// ---- The routines ------------------------------------------------------------

// The list rectangle cleared to blanks, each cell keeping its colour.
void Browse::CLEAR_LIST() { BLANK(LIST_TOP, LIST_LEFT, LIST_HEIGHT, LIST_WIDTH); }

// LOCATOR is a display field: assigning it shows it.
void Browse::SHOW_LOCATOR() { SHOW_VARIABLE(bind_text(LOCATOR)); }

// FIRST_PAGE: the page filled from the start of the key order, the bar on row 1.
void Browse::FIRST_PAGE() {
  CLEAR_LIST();
  PAGE_TABLE.clear();
  SET(KEY);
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
  CLEAR_LIST();
  PAGE_TABLE.clear();
  SET(KEY);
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
  SET(KEY, KEY, TARGET_POINTER);
  if (TARGET_POINTER == 0) {
    NEXT(CARD);
    TARGET_POINTER = POINTER_OF_CARD();
    SKIP(CARD, -1);
  }
  PAGE_TABLE.clear();
  FILL_FORWARD();
}

// REFILL_FROM_TOP: after a delete, the page rebuilt from its top row's
// place (the card after it when the top row was the one deleted).
void Browse::REFILL_FROM_TOP() {
  TAKE_ROW(1);
  RESTORE_KEY();
  SET(KEY, KEY, ROW.ROW_POINTER);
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
  TAKE_ROW(PAGE_TABLE.size());
  RESTORE_KEY();
  SET(KEY, KEY, ROW.ROW_POINTER);
  NEXT(CARD);
}

// POSITION_BEFORE_PAGE: the walk on the page's first card, read again.
void Browse::POSITION_BEFORE_PAGE() {
  TAKE_ROW(1);
  RESTORE_KEY();
  SET(KEY, KEY, ROW.ROW_POINTER);
  PREVIOUS(CARD);
}

// NEXT_ROW: the next card appended to the page, the first row dropped when
// the page was full; FOUND tells whether a card came.
void Browse::NEXT_ROW() {
  FOUND = 0;
  if (EOF_(CARD)) return;
  NEXT(CARD);
  FOUND = 1;
  LOAD_ROW();
  PAGE_TABLE.append(ROW);
  if (PAGE_TABLE.size() > PAGE_ROWS) PAGE_TABLE.remove(PAGE_TABLE.size() - PAGE_ROWS);
}

// PREVIOUS_ROW: the card before inserted as row 1, row 18 dropped.
void Browse::PREVIOUS_ROW() {
  FOUND = 0;
  if (BOF(CARD)) return;
  PREVIOUS(CARD);
  FOUND = 1;
  LOAD_ROW();
  PAGE_TABLE.insert_first(ROW);
  if (PAGE_TABLE.size() > PAGE_ROWS) PAGE_TABLE.remove(PAGE_ROWS + 1);
}

// LOAD_ROW: the row buffer takes the record buffer's card and its number.
void Browse::LOAD_ROW() {
  ROW.fields = CAR;
  ROW.ROW_POINTER = POINTER_OF_CARD();
}

// RESTORE_KEY: the record buffer's key field takes the row buffer's.
void Browse::RESTORE_KEY() { copy_field(CAR, ROW.fields, KEY_FIELD); }

// SHOW_ROW: the row buffer's fields in the row fields of list row BAR_ROW.
void Browse::SHOW_ROW() {
  for (const RowColumn& c : COLUMNS) SHOW_VARIABLE(shared::bind_card_field(ROW.fields, *c.field));
}

// SHOW_PAGE: every row of the page shown; the bar goes to TARGET_POINTER's
// card when the page holds it, else stays; TARGET_POINTER is spent and the
// record buffer left blank.
void Browse::SHOW_PAGE() {
  std::uint8_t bar = BAR_ROW;
  for (BAR_ROW = 1; BAR_ROW <= PAGE_TABLE.size(); ++BAR_ROW) {
    TAKE_ROW(BAR_ROW);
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
  TAKE_ROW(BAR_ROW);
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
  const FormProcedure before = UPDATE_FORM;
  UPDATE_FORM = form ? form : form::UPD_CARD;
  return before;
}

}  // namespace gs::browse
