#include "browse/browse.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

#include "base/number_text.h"
#include "browse/browse_screen.h"
#include "browse/browse_state.h"
#include "browse/browse_variants.h"
#include "browse/find.h"
#include "data/card_globals.h"
#include "form/update_form.h"
#include "screen/procedure_loop.h"
#include "screen/runtime.h"
#include "screen/screen_services.h"
#include "storage/packed_decimal.h"
#include "terminal/key_codes.h"

namespace gs::browse {

using namespace gs::screen;
using namespace gs::data;
using form::action_code;

namespace {

FormProcedure form_procedure = form::update_card;

// These are the keys of find: Ctrl-F opens the prompt; F3 and Ctrl-G look for
// the last text again (the prompt opened with it).  The list field beeps at all
// three unless they are alerted.
inline constexpr int kKeyFind = terminal::key_ctrl('F');
inline constexpr int kKeyFindNext = terminal::kKeyF3;
inline constexpr int kKeyFindNextCtrl = terminal::key_ctrl('G');
constexpr bool is_find_key(int key) { return key == kKeyFind || key == kKeyFindNext || key == kKeyFindNextCtrl; }

// Tells whether `key` is one of the keys of the list that, pressed while the
// prompt says NOT FOUND, close it as Esc does and then do in the list what they
// do there.
constexpr bool acts_in_list(int key) {
  switch (key) {
    case terminal::kKeyUp:
    case terminal::kKeyDown:
    case terminal::kKeyPgup:
    case terminal::kKeyPgdn:
    case terminal::kKeyHome:
    case terminal::kKeyEnd:
    case terminal::kKeyCtrlPgup:
    case terminal::kKeyCtrlPgdn:
    case terminal::kKeyEnter:
    case terminal::kKeyIns:
    case terminal::kKeyDel: return true;
    default: return false;
  }
}

// While a search runs, the keyboard is looked at this often, and the word
// of the prompt that shows it working changes this often.
inline constexpr auto kFindKeyboardPoll = std::chrono::milliseconds(50);
inline constexpr auto kFindProgressStep = std::chrono::milliseconds(100);
// This many cards are read between two looks at the clock.
inline constexpr unsigned kFindCardsPerClock = 64;

// Tells how a search ended.
enum class FindOutcome { Found, NotFound, Stopped };

// Calls the update form with the record buffer and action_code prepared.
void update_card() { form_procedure(); }

// Copies one field's bytes from one record to another.
void copy_field(CardRecord& to, const CardRecord& from, const Field& f) {
  for (int i = 0; i < f.width; ++i)
    to.bytes[static_cast<std::size_t>(f.offset) + static_cast<std::size_t>(i)] =
        from.bytes[static_cast<std::size_t>(f.offset) + static_cast<std::size_t>(i)];
}

// Holds one call of a browse: the variant, its screen and its state, its
// answers in the procedure loop, and the routines of the procedure under their
// own names.
class Browse final : public screen::ProcedureReactions {
 public:
  Browse(const BrowseVariant& v, const ScreenDef& screen, BrowseState& s)
      : variant_(v),
        screen_(screen),
        key_(*v.key),
        key_field_(v.key_field()),
        columns_(v.columns()),
        page_table(s.page_table),
        row_buffer(s.row_buffer),
        bar_row(s.bar_row),
        list_top(s.list_top),
        list_left(s.list_left),
        locator(s.locator),
        locator_length(s.locator_length),
        row_added(s.row_added),
        target_card(s.target_card),
        saved_action(s.saved_action),
        list_open(s.list_open) {}

  void run();

 private:
  // ---- The answers in the procedure loop -----------------------------------
  // Each pass starts with action_code as it was found on entry.
  void before_accept() override { action_code = static_cast<std::int16_t>(saved_action); }
  // Ctrl-Enter in the list is the change key, not the screen's completion.
  bool keeps_ctrl_enter(int field) const override { return field == kListField; }
  // The keys of find reach the browse from the list field.
  void alert_keys() override {
    alert_key(kKeyFind);
    alert_key(kKeyFindNext);
    alert_key(kKeyFindNextCtrl);
  }
  bool field_completed(int field, int key) override;

  // ---- The loop's passes ---------------------------------------------------
  void gate_pass(int key);
  bool list_pass(int key);
  bool find_pass(int key);
  FindOutcome search(const std::string& text);
  void show_prompt(std::string_view text, std::string_view word);
  void light_bar(std::optional<HighlightGuard>& bar) const;
  int window_to_display(int window_column) const { return window_left_ + window_column - 1; }
  void empty_file_add();
  void type_into_locator(int key);
  void locator_into_key();
  void locate();
  void add_card();
  void change_card();
  void delete_card();
  void scroll_in_next_card();
  void scroll_in_previous_card();
  void turn_wheel();

  // ---- The routines --------------------------------------------------------
  void first_page();
  void last_page();
  void page_from_card();
  void refill_from_top();
  void fill_forward();
  void fill_backward();
  void position_after_page();
  void position_before_page();
  void next_row();
  void previous_row();
  void load_row();
  void restore_key();
  void show_row();
  void show_page();
  void get_bar_card();

  // ---- Helpers of the passes and the routines ------------------------------
  void clear_list();
  void show_locator();
  void take_row(int k) { row_buffer = page_table.row(k); }
  std::int32_t pointer_of_card() const { return static_cast<std::int32_t>(current_record(card_file)); }

  const BrowseVariant& variant_;
  const ScreenDef& screen_;
  const Key& key_;
  const Field& key_field_;
  const std::array<RowColumn, kRowFields> columns_;
  int locator_row_ = 0, locator_column_ = 0;  // display place of locator's first character
  int window_left_ = 0;                       // display column of the window's column 1
  int bar_height_ = 1;

  // The procedure's own variables go under their own names, kept in STATES from
  // one call to the next.
  PageTable& page_table;
  PageRow& row_buffer;
  std::uint8_t& bar_row;
  std::uint8_t& list_top;
  std::uint8_t& list_left;
  std::string& locator;
  std::int32_t& locator_length;
  std::uint8_t& row_added;
  std::int32_t& target_card;
  std::int32_t& saved_action;
  std::int32_t& list_open;
};

// At the start action_code is kept to give back, the screen opened with the
// cursor hidden, the list's place read from kListField, part of the key's index
// asked to stay in memory, and the first page shown.  Then the loop runs, one
// completed field a pass, until Ctrl-Esc, or Esc through kGateField and
// kStartField, or an empty list that stayed empty.  page_table is left empty.
void Browse::run() {
  saved_action = action_code;
  ScreenGuard screen = open_screen(screen_);
  hide_cursor();
  bar_row = 1;
  const FieldPosition list = field_position(kListField);
  list_top = static_cast<std::uint8_t>(list.row);
  list_left = static_cast<std::uint8_t>(list.column);
  bar_height_ = list.height;
  list_open = 1;
  // locator ends where kStartField stands.
  const FieldPosition start = field_position(kStartField);
  locator_row_ = start.row;
  locator_column_ = start.column - variant_.locator_limit();
  window_left_ = start.column - variant_.gate_column() + 1;
  locator.reserve(static_cast<std::size_t>(variant_.locator_limit()) + 1);
  cache_key(key_, 0.25);
  first_page();

  screen::run_procedure_loop(*this);
  page_table.clear();
  // The cursor that the locator showed goes with the browse.
  hide_cursor();
}

// kStartField leaves the browse on Esc, or once an empty list stayed empty;
// kGateField and kListField have passes of their own; Ctrl-Esc in find's
// prompt leaves from the list pass.
bool Browse::field_completed(int field, int key) {
  if (field == kStartField && (key == terminal::kKeyEsc || list_open == 0)) return true;
  if (field == kGateField) gate_pass(key);
  if (field == kListField) return list_pass(key);
  return false;
}

// kGateField: Esc goes back to kStartField with the locator emptied and the
// cursor hidden; anything else goes on into the list with the cursor on the
// locator's first character (its text stays on the screen).
void Browse::gate_pass(int key) {
  if (key == terminal::kKeyEsc) {
    select_field(kStartField);
    locator.clear();
    show_locator();
    hide_cursor();
    return;
  }
  select_field(kListField);
  locator_length = 0;
  set_cursor(locator_row_, locator_column_);
}

// The list pass runs the empty list's add, or the keys of find, which leave the
// locator as it is; else it puts the key into the locator, the cursor after the
// typed text and the text into the key field; then, unless more typing is
// waiting, it runs the search and the key's own action.  It gives true when
// Ctrl-Esc in find's prompt leaves the browse.
bool Browse::list_pass(int key) {
  if (page_table.empty()) {
    empty_file_add();
    return false;
  }
  if (is_find_key(key)) return find_pass(key);
  type_into_locator(key);
  set_cursor(locator_row_, locator_column_ + locator_length);
  locator_into_key();
  const int waiting = peek_key();
  if ((waiting >= 32 && waiting <= 254) || waiting == terminal::kKeyBackspace) return false;
  if (locator_length > 0) locate();
  switch (key) {
    case terminal::kKeyIns: add_card(); break;
    case terminal::kKeyEnter:
    case terminal::kKeyCtrlEnter: change_card(); break;
    case terminal::kKeyDel: delete_card(); break;
    case terminal::kKeyDown: scroll_in_next_card(); break;
    case terminal::kKeyPgdn:
      position_after_page();
      fill_forward();
      break;
    case terminal::kKeyCtrlPgdn:
      last_page();
      bar_row = static_cast<std::uint8_t>(page_table.size());
      break;
    case terminal::kKeyUp: scroll_in_previous_card(); break;
    case terminal::kKeyPgup:
      position_before_page();
      fill_backward();
      break;
    case terminal::kKeyCtrlPgup:
      first_page();
      bar_row = 1;
      break;
    case terminal::kKeyMouse: turn_wheel(); break;
    default: break;
  }
  return false;
}

// Find opens the prompt over the locator row, empty for Ctrl-F, holding the
// last text for F3 and Ctrl-G, which look for it at once; the bar stays lit on
// its card while the prompt is open, to show where a search starts.  In the
// prompt a character 32-254 is added while there is room, Backspace takes the
// last one away, Enter (F3, Ctrl-G) looks for the text, Esc closes the prompt
// and Ctrl-Esc closes it and leaves the browse; other keys beep, and mouse
// reports do nothing.  A card found becomes the top row with the bar and closes
// the prompt; none found beeps and says NOT FOUND until the next key, which
// then does its own job: a character or Backspace edits the text again, Ctrl-F
// starts a new one, F3 and Ctrl-G look again, and a key of the list
// (acts_in_list) closes the prompt as Esc does and is put back, to be read by
// the list.  Esc during a search stops it and closes the prompt. When it
// closes, the prompt gives the locator row back cell for cell, and the cursor
// to the locator.  It gives true when the browse is to be left.
bool Browse::find_pass(int key) {
  const int row = locator_row_;
  const int left = window_to_display(kPromptFirstColumn);
  const std::vector<terminal::Cell> locator_row = save_rect(row, left, 1, kPromptWidth);
  std::string text;
  bool look = false;
  if (key != kKeyFind && !last_find_text.empty()) {
    text = last_find_text;
    look = true;
  }
  bool leave = false;
  {
    std::optional<HighlightGuard> bar;
    light_bar(bar);
    show_prompt(text, "");
    bool not_found = false;
    for (;;) {
      if (look) {
        look = false;
        last_find_text = text;
        const FindOutcome outcome = search(text);
        if (outcome != FindOutcome::NotFound) break;
        beep();
        show_prompt(text, kNotFoundText);
        not_found = true;
      }
      set_cursor(row, window_to_display(kFindFieldColumn) + static_cast<int>(text.size()));
      const int k = read_field_key().code;
      if (k == terminal::kKeyMouse) continue;
      if (std::exchange(not_found, false)) {
        show_prompt(text, "");
        if (acts_in_list(k)) {
          put_key_back(k);
          break;
        }
        if (k == kKeyFind) {
          text.clear();
          show_prompt(text, "");
          continue;
        }
      }
      if (k == terminal::kKeyEsc) break;
      if (k == terminal::kKeyCtrlEsc) {
        leave = true;
        break;
      }
      if (k == terminal::kKeyEnter || k == kKeyFindNext || k == kKeyFindNextCtrl) {
        if (text.empty())
          beep();
        else
          look = true;
      } else if (k >= 32 && k <= 254) {
        if (static_cast<int>(text.size()) < kFindLimit)
          text.push_back(static_cast<char>(static_cast<unsigned char>(k)));
        show_prompt(text, "");
      } else if (k == terminal::kKeyBackspace) {
        if (!text.empty()) text.pop_back();
        show_prompt(text, "");
      } else {
        beep();
      }
    }
  }
  restore_rect(row, left, 1, kPromptWidth, locator_row);
  set_cursor(locator_row_, locator_column_ + locator_length);
  return leave;
}

// Lights the bar on its row in the list field's highlight colour, as the list
// lights it while it waits, until `bar` is let go.
void Browse::light_bar(std::optional<HighlightGuard>& bar) const {
  const OpenScreen& screen = innermost("FIND");
  const std::uint8_t lit = screen.highlight[static_cast<std::size_t>(screen.field_item(kListField))];
  bar.emplace(list_top + (bar_row - 1) * bar_height_, list_left, kListWidth, lit);
}

// Shows the prompt row: the cells inside the box blank in the window's colour,
// "FIND:" and the text in the locator's colour, and `word` after them.
void Browse::show_prompt(std::string_view text, std::string_view word) {
  const int row = locator_row_;
  const std::uint8_t window = out_attr(kWindow.attr), legend = out_attr(kLegend.attr);
  put_text(row, window_to_display(kPromptFirstColumn), std::string(kPromptWidth, ' '), window);
  put_text(row, window_to_display(kFindLabelColumn), kFindTextLabel, legend);
  std::string field(text);
  field.resize(kFindLimit, ' ');
  put_text(row, window_to_display(kFindFieldColumn), field, legend);
  std::string shown(word);
  shown.resize(kFindWordWidth, ' ');
  put_text(row, window_to_display(kFindWordColumn), shown, legend);
}

// Searches once for `text`: it finds the first card after the bar's in the
// key's order that holds it; it does not go round past the last card.  The
// first kFindCardsInOrder cards are read in the key's order, so that a card
// near the bar is found at once; past them the file is read once in the order
// of its record numbers, which reads far fewer pages than the key's order,
// keeping the card with the text that comes first in the key's order after the
// last card read in it.  The prompt says SEARCHING while it runs, its dots
// moving every kFindProgressStep; the keyboard is looked at when it starts and
// every kFindKeyboardPoll after, and an Esc waiting first stops it (other keys
// wait their turn).  A card found becomes the top row with the bar, as a locate
// does; otherwise the page stays as it was and the record buffer is left blank.
FindOutcome Browse::search(const std::string& text) {
  using Clock = std::chrono::steady_clock;
  const CardFinder finder(text);
  int dots = static_cast<int>(kSearchingText.size() - kSearchingText.find('.'));
  const std::string searching(kSearchingText.substr(0, kSearchingText.size() - static_cast<std::size_t>(dots)));
  show_prompt(text, kSearchingText);
  hide_cursor();
  present();
  Clock::time_point poll = Clock::now(), progress = poll + kFindProgressStep;
  unsigned cards = 0;
  // Tells whether Esc stops the search; it looks at the clock every
  // kFindCardsPerClock cards.
  auto stopped = [&] {
    if (cards++ % kFindCardsPerClock != 0) return false;
    const Clock::time_point now = Clock::now();
    if (now >= poll) {
      if (peek_key() == terminal::kKeyEsc) {
        wait_for_key();
        return true;
      }
      poll = now + kFindKeyboardPoll;
    }
    if (now >= progress) {
      dots = dots % 3 + 1;
      show_prompt(text, searching + std::string(static_cast<std::size_t>(dots), '.'));
      present();
      progress = now + kFindProgressStep;
    }
    return false;
  };

  // The cards are read in the key's order from the bar's card, which is passed
  // over when it is still there.
  take_row(bar_row <= page_table.size() ? bar_row : page_table.size());
  const std::int32_t bar_card = row_buffer.card_number;
  restore_key();
  start_walk(key_, key_, bar_card);
  bool found = false;
  for (int read = 0; read <= kFindCardsInOrder; ++read) {
    if (stopped()) {
      clear_value(card_file);
      return FindOutcome::Stopped;
    }
    read_next(card_file);
    if (error_code() != kNoError) {
      clear_value(card_file);
      return FindOutcome::NotFound;
    }
    if (read == 0 && pointer_of_card() == bar_card) continue;
    if (finder.matches(card_buffer)) {
      found = true;
      break;
    }
  }
  if (!found) {
    // The rest of the key's order is read as every card of the list after the
    // last one read, in record-number order.
    const KeyValue last_value = key_value(key_, card_buffer);
    const std::int64_t last_card = current_record(card_file);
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
        clear_value(card_file);
        return FindOutcome::Stopped;
      }
      card_file.get_after(card);
      if (error_code() != kNoError) break;
      ++read_all;
      card = current_record(card_file);
      // The text first: most cards do not hold it, and only those that do
      // need their place in the key's order.
      if (!finder.matches(card_buffer)) continue;
      if (key_excludes(key_, card_buffer)) continue;
      const KeyValue value = key_value(key_, card_buffer);
      if (!before(last_value, last_card, value, card)) continue;
      if (best_card != 0 && !before(value, card, best_value, best_card)) continue;
      best_value = value;
      best_card = card;
      best = card_buffer;
    }
    // The read met every card, or the file has lost some: then the search
    // has not looked at them all, and the program stops saying so.
    card_file.check_every_card_read(read_all);
    if (best_card == 0) {
      clear_value(card_file);
      return FindOutcome::NotFound;
    }
    card_buffer = best;
    start_walk(key_, key_, best_card);
    read_next(card_file);
  }
  target_card = pointer_of_card();
  skip_entries(card_file, -1);
  page_table.clear();
  fill_forward();
  return FindOutcome::Found;
}

// The list holds no card (the file holds none, or none has a value in this
// key), so the list field was completed at once: the add form runs, and
// whatever it did, the first page is shown again.  When the list is still empty
// the next pass closes the browse.
void Browse::empty_file_add() {
  clear_value(card_file);
  action_code = form::kAddAction;
  read_record(card_file, 0);
  update_card();
  target_card = pointer_of_card();
  first_page();
  if (page_table.empty()) {
    list_open = 0;
    select_field(kStartField);
  }
}

// A character 32-254 is added while the locator has room (dropped at the
// limit); Backspace takes the last one away; any other key empties it.
void Browse::type_into_locator(int key) {
  if (key >= 32 && key <= 254) {
    if (locator_length < variant_.locator_limit()) {
      locator.resize(static_cast<std::size_t>(locator_length));
      locator.push_back(static_cast<char>(static_cast<unsigned char>(key)));
      ++locator_length;
    }
  } else if (key == terminal::kKeyBackspace) {
    if (locator_length > 0) {
      --locator_length;
      locator.resize(static_cast<std::size_t>(locator_length));
    }
  } else {
    locator_length = 0;
    locator.clear();
  }
  show_locator();
}

// The key field of the record buffer takes locator without its trailing blanks,
// padded with blanks for a text key, read as a number for a number key
// (read_number(): what is not a number yet reads as 0, and a number beyond the
// key field's range is held at its end).
void Browse::locator_into_key() {
  std::string_view text(locator);
  text = text.substr(0, static_cast<std::size_t>(locator_length));
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (variant_.locator_kind == LocatorKind::Text)
    card_buffer.set_text(key_field_, text);
  else
    card_buffer.set_units(key_field_,
                          base::read_number(text, key_field_.decimals, data::packed_max_units(key_field_.width)).units);
}

// The first card not less than the key field becomes the top row with the
// bar, or, beyond every key value, the last card; near the end of the order
// the last page is shown with the bar on it.
void Browse::locate() {
  start_walk(key_, key_);
  read_next(card_file);
  if (at_end(card_file) && !error_message().empty()) {
    start_walk(key_);
    read_previous(card_file);
  }
  target_card = pointer_of_card();
  skip_entries(card_file, -1);
  page_table.clear();
  fill_forward();
}

// Ins opens the add form over a blank buffer with no current card; a card added
// starts the page.
void Browse::add_card() {
  clear_value(card_file);
  action_code = form::kAddAction;
  read_record(card_file, 0);
  update_card();
  if (action_code == 0) {
    target_card = pointer_of_card();
    page_from_card();
  }
}

// Enter and Ctrl-Enter open the change form over the highlighted card; a card
// changed starts the page, and so does the card last read when the highlighted
// one can no longer be read.
void Browse::change_card() {
  get_bar_card();
  if (error_message().empty()) {
    action_code = form::kChangeAction;
    update_card();
    if (action_code != 0) return;
  }
  target_card = pointer_of_card();
  page_from_card();
}

// Del opens the delete form over the highlighted card, when it can still be
// read; after a delete the page is rebuilt from its top row with the bar on the
// same list row.
void Browse::delete_card() {
  get_bar_card();
  if (!error_message().empty()) return;
  action_code = form::kDeleteAction;
  update_card();
  if (action_code != 0) return;
  const std::uint8_t bar = bar_row;
  refill_from_top();
  bar_row = bar;
}

// On Down on the bottom row the next card, if there is one, scrolls in from
// below; only its row is drawn.
void Browse::scroll_in_next_card() {
  position_after_page();
  next_row();
  if (!row_added) return;
  scroll_rectangle(list_top, list_left, kListHeight, kListWidth, bar_height_);
  take_row(page_table.size());
  show_row();
}

// On Up on the top row the card before, if there is one, scrolls in from above.
void Browse::scroll_in_previous_card() {
  position_before_page();
  previous_row();
  if (!row_added) return;
  scroll_rectangle(list_top, list_left, kListHeight, kListWidth, -bar_height_);
  take_row(1);
  show_row();
}

// On a notch of the wheel (the list field completed on the bar's row with the
// report as its key), in a full page with a card beyond it that way, the list
// scrolls by that card, drawn alone, and the bar stays on its card while the
// card is on the screen (at the edge row once it has gone); with no card
// beyond, as in a list shorter than the window, the bar moves one card that
// way, staying on the first or last card.
void Browse::turn_wheel() {
  const terminal::MouseEvent e = last_mouse();
  if (!e.wheel()) return;
  const bool down = e.button == terminal::MouseButton::wheel_down;
  const std::uint8_t bar = bar_row;
  if (page_table.size() == kPageRows) {
    if (down) {
      position_after_page();
      next_row();
    } else {
      position_before_page();
      previous_row();
    }
    if (row_added) {
      scroll_rectangle(list_top, list_left, kListHeight, kListWidth, down ? bar_height_ : -bar_height_);
      bar_row = down ? kPageRows : 1;
      take_row(bar_row);
      show_row();
      bar_row = down ? (bar > 1 ? bar - 1 : 1) : (bar < kPageRows ? bar + 1 : kPageRows);
      return;
    }
  }
  if (down && bar_row < page_table.size()) ++bar_row;
  if (!down && bar_row > 1) --bar_row;
}

// ---- The routines ------------------------------------------------------------

// Clears the list rectangle to blanks, each cell keeping its colour.
void Browse::clear_list() { blank_display(list_top, list_left, kListHeight, kListWidth); }

// locator is a display field: assigning it shows it.
void Browse::show_locator() { show_variable(bind_text(locator)); }

// first_page fills the page from the start of the key order, the bar on row 1.
void Browse::first_page() {
  clear_list();
  page_table.clear();
  start_walk(key_);
  for (bar_row = 1; bar_row <= kPageRows; ++bar_row) {
    next_row();
    if (!row_added) break;
  }
  bar_row = 1;
  show_page();
}

// last_page fills the page backwards from the end of the key order; the bar
// stays on its row (show_page may move it to target_card's card).
void Browse::last_page() {
  const std::uint8_t bar = bar_row;
  clear_list();
  page_table.clear();
  start_walk(key_);
  for (bar_row = kPageRows; bar_row >= 1; --bar_row) {
    previous_row();
    if (!row_added) break;
  }
  bar_row = bar;
  show_page();
}

// page_from_card rebuilds the page from the card whose key value is in the
// record buffer and whose record number is target_card (0: the first card not
// less than the key value).
void Browse::page_from_card() {
  start_walk(key_, key_, target_card);
  if (target_card == 0) {
    read_next(card_file);
    target_card = pointer_of_card();
    skip_entries(card_file, -1);
  }
  page_table.clear();
  fill_forward();
}

// refill_from_top rebuilds the page after a delete from its top row's place
// (the card after it when the top row was the one deleted).
void Browse::refill_from_top() {
  take_row(1);
  restore_key();
  start_walk(key_, key_, row_buffer.card_number);
  page_table.clear();
  fill_forward();
}

// fill_forward reads up to a page of cards after the current position; a page
// built from nothing that comes short becomes the last page.
void Browse::fill_forward() {
  const int had = page_table.size();
  for (int i = 0; i < kPageRows; ++i) {
    next_row();
    if (row_added) continue;
    if (had == 0) {
      last_page();
      return;
    }
    break;
  }
  show_page();
}

// fill_backward reads up to a page of cards before the current position.
void Browse::fill_backward() {
  for (int i = 0; i < kPageRows; ++i) {
    previous_row();
    if (!row_added) break;
  }
  show_page();
}

// position_after_page puts the walk on the page's last card, read again, so
// that the next read_next continues after the page and EOF tells whether one
// follows.
void Browse::position_after_page() {
  take_row(page_table.size());
  restore_key();
  start_walk(key_, key_, row_buffer.card_number);
  read_next(card_file);
}

// position_before_page puts the walk on the page's first card, read again.
void Browse::position_before_page() {
  take_row(1);
  restore_key();
  start_walk(key_, key_, row_buffer.card_number);
  read_previous(card_file);
}

// next_row appends the next card to the page, the first row dropped when the
// page was full; row_added tells whether a card came.  A read_next that reads
// no card adds nothing: in a file that holds cards but none in this key (every
// team blank, every value 0), EOF is not yet known after start_walk, and the
// record buffer it leaves is no card of the list.
void Browse::next_row() {
  row_added = 0;
  if (at_end(card_file)) return;
  read_next(card_file);
  if (error_code() != kNoError) return;
  row_added = 1;
  load_row();
  page_table.append(row_buffer);
  if (page_table.size() > kPageRows) page_table.remove(page_table.size() - kPageRows);
}

// previous_row inserts the card before as row 1, row 18 dropped; as in
// next_row, a read_previous that reads no card adds nothing.
void Browse::previous_row() {
  row_added = 0;
  if (at_start(card_file)) return;
  read_previous(card_file);
  if (error_code() != kNoError) return;
  row_added = 1;
  load_row();
  page_table.insert_first(row_buffer);
  if (page_table.size() > kPageRows) page_table.remove(kPageRows + 1);
}

// In load_row the row buffer takes the record buffer's card and its number.
void Browse::load_row() {
  row_buffer.fields = card_buffer;
  row_buffer.card_number = pointer_of_card();
}

// In restore_key the record buffer's key field takes the row buffer's.
void Browse::restore_key() { copy_field(card_buffer, row_buffer.fields, key_field_); }

// show_row shows the row buffer's fields in the row fields of list row bar_row.
void Browse::show_row() {
  for (const RowColumn& c : columns_) show_variable(form::bind_card_field(row_buffer.fields, *c.field));
}

// show_page shows every row of the page; the bar goes to target_card's card
// when the page holds it, else stays; target_card is spent and the record
// buffer left blank.
void Browse::show_page() {
  std::uint8_t bar = bar_row;
  for (bar_row = 1; bar_row <= page_table.size(); ++bar_row) {
    take_row(bar_row);
    show_row();
    if (row_buffer.card_number == target_card) bar = bar_row;
  }
  bar_row = bar;
  target_card = 0;
  clear_value(card_file);
}

// get_bar_card puts the highlighted row into the row buffer, and reads its card
// by its record number.
void Browse::get_bar_card() {
  take_row(bar_row);
  read_record(card_file, row_buffer.card_number);
}

// Gives the seven browses' screens, in the order of kVariants.
template <std::size_t... V>
constexpr std::array<const ScreenDef*, sizeof...(V)> screens(std::index_sequence<V...>) {
  return {&kBrowseScreen<V>...};
}
constexpr auto kScreens = screens(std::make_index_sequence<kVariants.size()>());

}  // namespace

void run_browse(std::size_t variant) {
  if (variant >= kVariants.size()) return;
  Browse(kVariants[variant], *kScreens[variant], STATES[variant]).run();
}

FormProcedure set_form_procedure(FormProcedure form) {
  const FormProcedure before = form_procedure;
  form_procedure = form ? form : form::update_card;
  return before;
}

}  // namespace gs::browse
