#include "screen/entry_field.h"

#include <optional>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "screen/runtime.h"
#include "terminal/cells.h"
#include "terminal/console.h"
#include "terminal/key_codes.h"

namespace gs::screen {

namespace {

constexpr char kSolidBlock = '\xDB';

// Gives the character a key types into a string field, or -1 when it types
// none: the character keys, keypad plus and minus, Shift-Space.
int typed_character(int code) {
  if (terminal::is_character_key(code)) return code;
  if (code == terminal::kKeyPadPlus) return '+';
  if (code == terminal::kKeyPadMinus) return '-';
  if (code == terminal::kKeyShiftSpace) return ' ';
  return -1;
}

// Gives the other case of a letter of code page 437 (the ASCII letters and the
// accented letters that have both cases there); other characters stay as they
// are.
char other_case(char ch) {
  static constexpr unsigned char kPairs[][2] = {
      {0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
  };
  const auto c = static_cast<unsigned char>(ch);
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  for (const auto& pair : kPairs) {
    if (c == pair[0]) return static_cast<char>(pair[1]);
    if (c == pair[1]) return static_cast<char>(pair[0]);
  }
  return ch;
}

// Tells what one key did to the field.
// Restored: Esc put back the text on entry, and the field is unchanged again.
enum class Step { Edit, Restored, Refused, Forward, Backward };

// The entry editor does what every entry field does, whatever its picture:
// the loop of keys, the colours, the keys common to both kinds, the required
// rule, and storing. The kind supplies its editing state through the members
// below.
class EntryEditor {
 public:
  explicit EntryEditor(const FieldVisit& visit)
      : visit_(visit), spec_(visit.item().entry), row_(visit.row()), column_(visit.column()) {}
  virtual ~EntryEditor() = default;
  EntryEditor(const EntryEditor&) = delete;
  EntryEditor& operator=(const EntryEditor&) = delete;

  // Runs the visit to its end: the field in its highlight colour while
  // keys are read, stored when completed forward, put back when left
  // backward, in its normal colour afterwards and the cursor hidden.
  FieldResult run() {
    const std::string on_entry = visit_.content();
    begin(on_entry);
    std::optional<FieldKey> pending;
    for (;;) {
      draw(visit_.highlight());
      show_cursor();
      FieldKey key = pending ? *pending : visit_.read_key();
      pending.reset();
      if (key.code == terminal::kKeyMouse) {
        // A click on another entry field of the screen moves backward as Up,
        // forward as Enter, field after field, until it is reached or a
        // required field refuses.  Anything else does nothing.
        const int to = clicked_field(last_mouse());
        if (to == 0) continue;
        if (to < visit_.field()) {
          take_as_key(terminal::kKeyUp);
          visit_.content() = on_entry;
          return leave(FieldResult::backward(to));
        }
        take_as_key(terminal::kKeyEnter);
        visit_.walk_to(to);
        key = {terminal::kKeyEnter, false};
      }
      // The whole text is compared, not only the part in sight: a wide field
      // may change out of its picture.
      const std::string before = content();
      const Step step = act(key, on_entry);
      if (step == Step::Edit && content() != before) changed_ = true;
      if (step == Step::Refused) beep();
      if (step == Step::Forward) {
        if (!key.alerted && spec_.required && empty()) {
          pending = refuse_empty();
          continue;
        }
        store();
        visit_.content() = stored_content();
        return leave(FieldResult::forward());
      }
      if (step == Step::Backward) {
        visit_.content() = on_entry;
        return leave(FieldResult::backward());
      }
      visit_.content() = content();
    }
  }

 protected:
  // Sets the editing state from the field's content on entry.
  virtual void begin(const std::string& content) = 0;
  // Gives the picture-wide text the field shows now.
  virtual std::string shown() const = 0;
  // Gives the field's content as it is being edited (what update_variables
  // would store).
  virtual std::string content() const = 0;
  // Tells where the cursor stands, in cells from the field's first column, and
  // whether it shows the insert shape.
  virtual int cursor_offset() const = 0;
  virtual bool cursor_insert() const = 0;
  // Edits by a key of the kind's own table; gives nullopt for a key that it
  // does not know.
  virtual std::optional<Step> edit(int code) = 0;
  // Tells whether the text is blank or the value zero.
  virtual bool empty() const = 0;
  // Stores the text or value into the variable.
  virtual void store() = 0;
  // Gives the content after storing: what the variable now shows in the
  // picture.
  virtual std::string stored_content() const = 0;

  const FieldVisit& visit_;
  const EntrySpec& spec_;
  bool changed_ = false;

 private:
  // Acts on the keys that both kinds treat alike, then on the kind's own table.
  Step act(const FieldKey& key, const std::string& on_entry) {
    if (key.alerted) return Step::Forward;
    switch (key.code) {
      case terminal::kKeyEnter:
      case terminal::kKeyDown: return Step::Forward;
      case terminal::kKeyUp: return Step::Backward;
      case terminal::kKeyEsc:
        if (!changed_) return Step::Backward;
        // When the field changed, the text on entry comes back and the field
        // goes on.
        begin(on_entry);
        changed_ = false;
        return Step::Restored;
      default: break;
    }
    const std::optional<Step> step = edit(key.code);
    return step ? *step : Step::Refused;
  }

  // Gives the solid-block signal: the field filled with blocks in its highlight
  // colour and the beep, until the next key (or a click on another field),
  // which ends complete-the-screen mode and is handed back as the first key of
  // further editing.
  FieldKey refuse_empty() {
    put_text(row_, column_, std::string(static_cast<std::size_t>(width()), kSolidBlock), visit_.highlight());
    beep();
    visit_.end_complete_mode();
    // A mouse report that does nothing here (the click's own release, a
    // click beside the fields) leaves the signal as it is.
    FieldKey key = visit_.read_key();
    while (key.code == terminal::kKeyMouse && clicked_field(last_mouse()) == 0) key = visit_.read_key();
    return key;
  }

  // When it is left, the field shows what it now holds from its start: what was
  // stored, or its text on entry (a value too wide for the picture as its
  // asterisks, not as the 0 that its editing started from).
  FieldResult leave(FieldResult result) {
    std::string held = visit_.content().substr(0, static_cast<std::size_t>(width()));
    held.resize(static_cast<std::size_t>(width()), ' ');
    put_text(row_, column_, held, visit_.normal());
    hide_cursor();
    return result;
  }

  // Gives the entry field of the screen that a click falls on, other than this
  // one; 0 for none.
  int clicked_field(const terminal::MouseEvent& e) const {
    if (!e.single_click()) return 0;
    const OpenScreen& s = visit_.screen();
    for (int f = 1; f <= s.field_count(); ++f) {
      const Item& it = s.field(f);
      if (f == visit_.field() || it.kind != ItemKind::Entry || it.passes_through()) continue;
      if (inside(e.row, e.column, s.display_row(it), s.display_column(it), 1, item_width(it))) return f;
    }
    return 0;
  }

  void draw(std::uint8_t attr) const { put_text(row_, column_, shown(), attr); }
  void show_cursor() const { set_cursor(row_, column_ + cursor_offset(), cursor_insert()); }
  int width() const { return spec_.picture.width; }

  int row_, column_;
};

// A string field edits the variable's text, as wide as the variable (at least
// the picture), seen through the picture's width from `first_`.
class StringEditor final : public EntryEditor {
 public:
  explicit StringEditor(const FieldVisit& visit) : EntryEditor(visit) {
    const int var_width = spec_.var.kind == Binding::Kind::Text ? spec_.var.width : 0;
    picture_ = spec_.picture.width;
    width_ = var_width > picture_ ? var_width : picture_;
  }

 protected:
  void begin(const std::string& content) override {
    text_ = content.substr(0, static_cast<std::size_t>(width_));
    text_.resize(static_cast<std::size_t>(width_), ' ');
    cursor_ = 0;
    first_ = 0;
  }

  std::string shown() const override {
    return text_.substr(static_cast<std::size_t>(first_), static_cast<std::size_t>(picture_));
  }
  std::string content() const override { return text_; }
  int cursor_offset() const override { return cursor_ - first_; }
  bool cursor_insert() const override { return runtime().insert_mode(); }
  bool empty() const override { return text_.find_first_not_of(' ') == std::string::npos; }
  void store() override { store_var(spec_.var, text_); }
  std::string stored_content() const override { return text_; }

  std::optional<Step> edit(int code) override {
    const std::optional<Step> step = key(code);
    scroll();
    return step;
  }

 private:
  std::optional<Step> key(int code) {
    const int ch = typed_character(code);
    if (ch >= 0) return type(static_cast<char>(ch));
    switch (code) {
      case terminal::kKeyIns: runtime().set_insert_mode(!runtime().insert_mode()); return Step::Edit;
      case terminal::kKeyLeft: return move_to(cursor_ - 1, cursor_ > 0);
      case terminal::kKeyRight: return move_to(cursor_ + 1, cursor_ < width_);
      case terminal::kKeyHome: return move_to(0, true);
      case terminal::kKeyEnd: return move_to(end_position(), true);
      case terminal::kKeyTab:
        return move_to(cursor_ / 8 * 8 + 8 > width_ ? width_ : cursor_ / 8 * 8 + 8, cursor_ < width_);
      case terminal::kKeyShiftTab: return move_to((cursor_ - 1) / 8 * 8, cursor_ > 0);
      case terminal::kKeyBackspace: return backspace();
      case terminal::kKeyDel:
        if (cursor_ >= width_) return Step::Refused;
        remove_at(cursor_);
        return Step::Edit;
      case terminal::kKeyCtrlHome:
        text_.assign(static_cast<std::size_t>(width_), ' ');
        cursor_ = 0;
        return Step::Edit;
      case terminal::kKeyCtrlEnd:
        for (int i = cursor_; i < width_; ++i) at(i) = ' ';
        return Step::Edit;
      case terminal::kKeyCtrlLeft: return previous_word();
      case terminal::kKeyCtrlRight: return next_word();
      case terminal::kKeyPadStar:
        if (cursor_ >= width_ || at(width_ - 1) != ' ') return Step::Refused;
        insert_at(cursor_, ' ');
        return Step::Edit;
      case terminal::kKeyCtrlBackslash:
        if (cursor_ >= width_) return Step::Refused;
        at(cursor_) = other_case(at(cursor_));
        ++cursor_;
        return Step::Edit;
      default: return std::nullopt;
    }
  }

  // Types a character over the one under the cursor, or pushes it in before it
  // when the last character is a blank that it can push out; then the cursor
  // moves one right.
  Step type(char ch) {
    if (cursor_ >= width_) return Step::Refused;
    if (runtime().insert_mode()) {
      if (at(width_ - 1) != ' ') return Step::Refused;
      insert_at(cursor_, ch);
    } else {
      at(cursor_) = ch;
    }
    ++cursor_;
    return Step::Edit;
  }

  Step backspace() {
    if (cursor_ == 0) return Step::Refused;
    --cursor_;
    if (runtime().insert_mode())
      remove_at(cursor_);
    else
      at(cursor_) = ' ';
    return Step::Edit;
  }

  // Gives End's place: just after the last non-blank character; on a full field
  // its last position, and from there past it.
  int end_position() const {
    const auto last = text_.find_last_not_of(' ');
    const int after = last == std::string::npos ? 0 : static_cast<int>(last) + 1;
    if (after < width_) return after;
    return cursor_ == width_ - 1 ? width_ : width_ - 1;
  }

  // Ctrl-Left goes to the start of the word before the cursor.
  Step previous_word() {
    int p = cursor_;
    while (p > 0 && at(p - 1) == ' ') --p;
    if (p == 0) return Step::Refused;
    while (p > 0 && at(p - 1) != ' ') --p;
    cursor_ = p;
    return Step::Edit;
  }

  // Ctrl-Right goes to the start of the word after the cursor.
  Step next_word() {
    int p = cursor_;
    while (p < width_ && at(p) != ' ') ++p;
    while (p < width_ && at(p) == ' ') ++p;
    if (p >= width_) return Step::Refused;
    cursor_ = p;
    return Step::Edit;
  }

  Step move_to(int position, bool allowed) {
    if (!allowed) return Step::Refused;
    cursor_ = position;
    return Step::Edit;
  }

  // Moves the rest of the text one place right from i (the last character drops
  // off) and puts `ch` at i.
  void insert_at(int i, char ch) {
    text_.insert(static_cast<std::size_t>(i), 1, ch);
    text_.resize(static_cast<std::size_t>(width_));
  }
  // Moves the rest of the text one place left into i, with a blank at the end.
  void remove_at(int i) {
    text_.erase(static_cast<std::size_t>(i), 1);
    text_.push_back(' ');
  }

  // Keeps the cursor inside the picture's width of the text.
  void scroll() {
    if (cursor_ < first_) first_ = cursor_;
    if (cursor_ > first_ + picture_ - 1) first_ = cursor_ - picture_ + 1;
    if (first_ > width_ - picture_) first_ = width_ - picture_;
    if (first_ < 0) first_ = 0;
  }

  char& at(int i) { return text_[static_cast<std::size_t>(i)]; }
  char at(int i) const { return text_[static_cast<std::size_t>(i)]; }

  std::string text_;
  int width_ = 0;    // characters of the text
  int picture_ = 0;  // characters shown
  int cursor_ = 0;   // 0 .. width_ (width_: past the last character)
  int first_ = 0;    // the first character shown
};

// A number field edits the value's digits as the picture has places for them
// (the integer digits, then the decimals) and its sign.
class NumberEditor final : public EntryEditor {
 public:
  explicit NumberEditor(const FieldVisit& visit)
      : EntryEditor(visit),
        integers_(spec_.picture.integer_digits),
        decimals_(spec_.picture.decimals),
        digits_(static_cast<std::size_t>(integers_ + decimals_), 0) {}

 protected:
  // Takes the value the content shows; 0 when it shows asterisks (it does not
  // fit the picture).  Editing starts in entry mode, the cursor on the units
  // digit.
  void begin(const std::string& content) override {
    std::int64_t v = content.find('*') == std::string::npos ? base::read_number(content, decimals_).units : 0;
    if (format_number(spec_.picture, v, decimals_).find('*') != std::string::npos) v = 0;
    negative_ = v < 0;
    std::uint64_t m = negative_ ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    for (int k = count() - 1; k >= 0; --k) {
      digit(k) = static_cast<int>(m % 10);
      m /= 10;
    }
    overwrite_ = false;
    fresh_ = true;
    cursor_ = units();
  }

  std::string shown() const override { return format_number(spec_.picture, value(), decimals_); }
  std::string content() const override { return shown(); }
  int cursor_offset() const override { return cursor_ < integers_ ? cursor_ : cursor_ + (decimals_ > 0 ? 1 : 0); }
  bool cursor_insert() const override { return !overwrite_; }
  bool empty() const override { return magnitude() == 0; }
  void store() override {
    if (spec_.var.kind != Binding::Kind::Number) {
      store_var(spec_.var, shown());
      return;
    }
    // The value is put in the variable's decimals.
    std::int64_t v = value();
    for (int d = decimals_; d < spec_.var.decimals; ++d) v *= 10;
    for (int d = decimals_; d > spec_.var.decimals; --d) v /= 10;
    spec_.var.set_units(v);
  }
  std::string stored_content() const override { return format_var(spec_.var, spec_.picture); }

  std::optional<Step> edit(int code) override {
    const std::optional<Step> step = key(code);
    if (magnitude() == 0) negative_ = false;
    if (step == Step::Edit) fresh_ = false;
    return step;
  }

 private:
  std::optional<Step> key(int code) {
    if (code >= '0' && code <= '9') return type(code - '0');
    switch (code) {
      case ' ': return type(0);
      case '.':
        if (decimals_ == 0) return Step::Refused;
        if (fresh_) clear();
        overwrite_ = true;
        cursor_ = integers_;
        return Step::Edit;
      case terminal::kKeyLeft: return move_to(cursor_ - 1, cursor_ > 0);
      case terminal::kKeyRight: return move_to(cursor_ + 1, cursor_ < count() - 1);
      case terminal::kKeyEnd: return move_to(count() - 1, true);
      case terminal::kKeyHome: home(); return Step::Edit;
      case terminal::kKeyIns:
        overwrite_ = !overwrite_;
        home();
        return Step::Edit;
      case terminal::kKeyBackspace: return backspace();
      case terminal::kKeyCtrlHome:
        clear();
        home();
        return Step::Edit;
      case terminal::kKeyCtrlEnd:
        for (int k = cursor_; k < count(); ++k) digit(k) = 0;
        return Step::Edit;
      case '+':
      case terminal::kKeyPadPlus: negative_ = false; return Step::Forward;
      case '-':
      case terminal::kKeyPadMinus: negative_ = magnitude() != 0; return Step::Forward;
      default: return std::nullopt;
    }
  }

  // A digit is shifted in at the units position in entry mode (the first one
  // clears the old value; a full integer part sends it to the first decimal, in
  // overwrite mode, or refuses it without decimals); in overwrite mode it goes
  // over the digit under the cursor, the cursor moving on.
  //
  // The integer part is full when one more digit would not fit the
  // picture: a negative value keeps the blank before its first digit for
  // the minus sign, so a digit never turns what the user types into
  // asterisks.  In overwrite mode a digit that would leave a negative value
  // no place for its sign is refused in the same way.
  Step type(int d) {
    if (!overwrite_) {
      if (fresh_) clear();
      if (integers_ > 0 && digit(0) == 0) {
        const std::vector<int> before = digits_;
        for (int k = 0; k + 1 < integers_; ++k) digit(k) = digit(k + 1);
        digit(integers_ - 1) = d;
        if (fits()) return Step::Edit;
        digits_ = before;
      }
      if (decimals_ == 0) return Step::Refused;
      overwrite_ = true;
      cursor_ = integers_;
    }
    if (cursor_ >= count()) return Step::Refused;
    const int before = digit(cursor_);
    digit(cursor_) = d;
    if (!fits()) {
      digit(cursor_) = before;
      return Step::Refused;
    }
    ++cursor_;
    return Step::Edit;
  }

  // The value as it stands shows in the picture (no asterisks).
  bool fits() const { return shown().find('*') == std::string::npos; }

  Step backspace() {
    if (!overwrite_) {
      for (int k = integers_ - 1; k > 0; --k) digit(k) = digit(k - 1);
      if (integers_ > 0) digit(0) = 0;
      return Step::Edit;
    }
    if (cursor_ == 0) return Step::Refused;
    --cursor_;
    digit(cursor_) = 0;
    return Step::Edit;
  }

  Step move_to(int position, bool allowed) {
    if (!allowed) return Step::Refused;
    cursor_ = position;
    overwrite_ = true;
    return Step::Edit;
  }

  void home() { cursor_ = overwrite_ ? 0 : units(); }
  void clear() {
    for (int& d : digits_) d = 0;
    negative_ = false;
  }

  std::uint64_t magnitude() const {
    std::uint64_t m = 0;
    for (int d : digits_) m = m * 10 + static_cast<std::uint64_t>(d);
    return m;
  }
  // Gives the value in units of the picture's last decimal.
  std::int64_t value() const {
    const auto m = static_cast<std::int64_t>(magnitude());
    return negative_ ? -m : m;
  }
  int count() const { return integers_ + decimals_; }
  int units() const { return integers_ > 0 ? integers_ - 1 : 0; }
  int& digit(int k) { return digits_[static_cast<std::size_t>(k)]; }

  int integers_, decimals_;
  std::vector<int> digits_;
  bool negative_ = false;
  bool overwrite_ = false;  // false: entry mode
  bool fresh_ = true;       // no key has edited yet: a digit or "." clears the old value
  int cursor_ = 0;          // digit position 0 .. count() (count(): past the last one)
};

}  // namespace

FieldResult EntryFieldHandler::visit(const FieldVisit& visit) {
  if (visit.item().entry.picture.kind == Picture::Kind::Number) {
    NumberEditor editor(visit);
    return editor.run();
  }
  StringEditor editor(visit);
  return editor.run();
}

}  // namespace gs::screen
