// A model of one browse's page and bar, written from the browse's and the
// list field's contracts over the key order of a CardModel: which cards the
// 17 list rows must show and where the bar must stand after every key.
//
// The model keeps what the browse keeps: the page (each row the key value
// it was loaded with and its record number), BAR_ROW (the list field's
// index variable), the bar of the list field's visit in progress, and the
// locator.  Its operations are the browse's routines (FIRST_PAGE,
// LAST_PAGE, FILL_FORWARD, ...) expressed as positions in the key's sorted
// entries, which the card file's SET, NEXT, PREVIOUS and SKIP promise.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/card_model.h"
#include "terminal/key_codes.h"

namespace gs::testing {

class BrowseModel {
 public:
  static constexpr int kPageRows = 17;

  // What the list pass of a key asks of the update form.
  enum class Form { None, Add, Change, Delete };

  BrowseModel(const CardModel& model, const data::Key& key, const data::Field& key_field, bool number_locator,
              int locator_limit)
      : model_(model),
        key_(key),
        key_field_(key_field),
        number_locator_(number_locator),
        locator_limit_(locator_limit) {}

  // The browse opens: the first page, the bar on row 1, no locator.
  void open() {
    bar_row_ = 1;
    first_page(0);
    locator_.clear();
    start_visit();
  }

  const std::vector<Entry>& page() const { return page_; }
  // The bar of the visit in progress (1-based).
  int bar() const { return bar_; }
  bool empty() const { return page_.empty(); }
  const std::string& locator() const { return locator_; }

  // A key read by the list field during its visit.  `waiting` is the key
  // left in the keyboard buffer after it (0 for none).  Returns the form
  // that the list pass calls, if any; the caller runs it and then hands the
  // outcome to after_form.  `left` is set when the key leaves the browse.
  Form key(int code, int waiting, bool* left) {
    *left = false;
    using namespace gs::screen;
    using namespace gs::terminal;
    const int rows = static_cast<int>(page_.size());
    switch (code) {
      case kKeyF1:
      case kKeyShiftF1:
      case kKeyCtrlBreak: return Form::None;  // help or the stop box over the visit
      case kKeyEsc: *left = true; return Form::None;
      case kKeyUp:
        if (bar_ == 1) return complete(code, waiting, left);
        --bar_;
        return Form::None;
      case kKeyDown:
      case kKeyTab:
      case kKeyRight:
        if (bar_ == kPageRows || bar_ >= rows) {
          // Down runs through the blank rows to the last one and completes.
          bar_ = kPageRows;
          return complete(code, waiting, left);
        }
        ++bar_;
        return Form::None;
      case kKeyShiftTab:
      case kKeyLeft:
        if (bar_ == 1) {
          // Left backward: the gate field empties the locator's count and
          // the list is visited again from BAR_ROW.
          locator_.clear();
          start_visit();
          return Form::None;
        }
        --bar_;
        return Form::None;
      case kKeyHome: bar_ = 1; return Form::None;
      case kKeyEnd: bar_ = rows; return Form::None;
      case kKeyEnter:
      case kKeyCtrlEnter:
      case kKeyCtrlEsc:
      case kKeyBackspace:
      case kKeyPgup:
      case kKeyPgdn:
      case kKeyIns:
      case kKeyDel:
      case kKeyCtrlPgup:
      case kKeyCtrlPgdn: return complete(code, waiting, left);
      default:
        if (code >= 32 && code <= 255) return complete(code, waiting, left);
        return Form::None;  // a beep, the bar stays
    }
  }

  // The outcome of the form that key() asked for: `written` when it came
  // back with action_code 0, `pointer` the card file's POINTER then.
  void after_form(Form form, bool written, std::int64_t pointer) {
    switch (form) {
      case Form::Add:
        if (written) page_from_card(pointer);
        break;
      case Form::Change:
        if (written) page_from_card(pointer);
        break;
      case Form::Delete:
        if (written) {
          const int bar = bar_row_;
          const Entry top = page_.front();
          page_.clear();
          fill_forward(lower_bound(entries(), top), 0);
          bar_row_ = bar;
        }
        break;
      case Form::None: break;
    }
    start_visit();
  }

  // The list holds no card: the list field is completed at once and the
  // add form opens; afterwards the first page, the bar on the card added.
  // False when the list is still empty (the browse closes).
  bool after_empty_add(bool written, std::int64_t pointer) {
    first_page(written ? pointer : 0);
    start_visit();
    return !page_.empty();
  }

 private:
  std::vector<Entry> entries() const { return model_.entries_of(key_); }

  static bool less(const Entry& a, const Entry& b) {
    if (a.value != b.value) return a.value < b.value;
    return a.recno < b.recno;
  }
  static long lower_bound(const std::vector<Entry>& e, const Entry& x) {
    return std::lower_bound(e.begin(), e.end(), x, less) - e.begin();
  }
  long index_of(const std::vector<Entry>& e, const Entry& x) const { return lower_bound(e, x); }

  // A visit of the list field starts from BAR_ROW: row 1 when it is out of
  // range or on a blank row.
  void start_visit() {
    bar_ = bar_row_;
    if (bar_ < 1 || bar_ > kPageRows || bar_ > static_cast<int>(page_.size())) bar_ = 1;
  }

  // The list field completed forward with this key: BAR_ROW takes the bar,
  // then the list pass.
  Form complete(int code, int waiting, bool* left) {
    using namespace gs::screen;
    using namespace gs::terminal;
    bar_row_ = bar_;
    if (code == kKeyCtrlEsc) {
      *left = true;
      return Form::None;
    }
    if (page_.empty()) return Form::Add;  // cannot happen with a key read: no row shows a card
    // The locator.
    if (code >= 32 && code <= 254) {
      if (static_cast<int>(locator_.size()) < locator_limit_) locator_.push_back(static_cast<char>(code));
    } else if (code == kKeyBackspace) {
      if (!locator_.empty()) locator_.pop_back();
    } else {
      locator_.clear();
    }
    if ((waiting >= 32 && waiting <= 254) || waiting == kKeyBackspace) {
      start_visit();
      return Form::None;
    }
    if (!locator_.empty()) locate();
    Form form = Form::None;
    const std::vector<Entry> e = entries();
    const long n = static_cast<long>(e.size());
    switch (code) {
      case kKeyIns: form = Form::Add; break;
      case kKeyEnter:
      case kKeyCtrlEnter: form = Form::Change; break;
      case kKeyDel: form = Form::Delete; break;
      case kKeyDown: {
        const long next = index_of(e, page_.back()) + 1;
        if (next < n) {
          page_.push_back(e[static_cast<std::size_t>(next)]);
          if (static_cast<int>(page_.size()) > kPageRows) page_.erase(page_.begin());
        }
        break;
      }
      case kKeyUp: {
        const long before = index_of(e, page_.front()) - 1;
        if (before >= 0) {
          page_.insert(page_.begin(), e[static_cast<std::size_t>(before)]);
          if (static_cast<int>(page_.size()) > kPageRows) page_.pop_back();
        }
        break;
      }
      case kKeyPgdn: fill_forward(index_of(e, page_.back()) + 1, 0); break;
      case kKeyPgup: {
        // FILL_BACKWARD from the card before the page.
        long i = index_of(e, page_.front()) - 1;
        for (int k = 0; k < kPageRows && i >= 0; ++k, --i) {
          page_.insert(page_.begin(), e[static_cast<std::size_t>(i)]);
          if (static_cast<int>(page_.size()) > kPageRows) page_.pop_back();
        }
        show_page(0);
        break;
      }
      case kKeyCtrlPgdn:
        last_page(0);
        bar_row_ = static_cast<int>(page_.size());
        break;
      case kKeyCtrlPgup:
        first_page(0);
        bar_row_ = 1;
        break;
      default: break;
    }
    if (form == Form::None) start_visit();
    return form;
  }

  // The locator's text into the key field; the first card not less than it
  // (beyond every one, the last card) starts the page and gets the bar.
  void locate() {
    CardRecord buffer;
    std::string text = locator_;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (number_locator_)
      buffer.set_units(key_field_, number_of(text, key_field_.decimals));
    else
      buffer.set_text(key_field_, text);
    const std::vector<Entry> e = entries();
    const Entry seek{data::key_value(key_, buffer), 0};
    long i = std::lower_bound(e.begin(), e.end(), seek,
                              [](const Entry& a, const Entry& b) { return a.value < b.value; }) -
             e.begin();
    if (i >= static_cast<long>(e.size())) i = static_cast<long>(e.size()) - 1;
    page_.clear();
    fill_forward(i, e[static_cast<std::size_t>(i)].recno);
  }

  // Text typed into a number locator read as a number in `decimals`
  // places: blanks, a minus sign, digits, one point and the decimals that
  // fit; anything else ends it.
  static std::int64_t number_of(const std::string& text, int decimals) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    std::int64_t units = 0;
    int fraction = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '.' && !point) {
        point = true;
        continue;
      }
      if (c < '0' || c > '9') break;
      if (point && fraction >= decimals) continue;
      units = units * 10 + (c - '0');
      if (point) ++fraction;
    }
    for (; fraction < decimals; ++fraction) units *= 10;
    return negative ? -units : units;
  }

  // PAGE_FROM_CARD: the card with that record number starts the page.
  void page_from_card(std::int64_t pointer) {
    const auto it = model_.records.find(pointer);
    const std::vector<Entry> e = entries();
    long i = static_cast<long>(e.size());
    if (it != model_.records.end()) i = lower_bound(e, {data::key_value(key_, it->second), pointer});
    page_.clear();
    fill_forward(i, pointer);
  }

  // Up to a page of cards from entry `from` on; from an empty page that
  // reaches the end first, the last page.  The bar goes to `target`.
  void fill_forward(long from, std::int64_t target) {
    const std::vector<Entry> e = entries();
    const long n = static_cast<long>(e.size());
    const bool had = !page_.empty();
    for (int k = 0; k < kPageRows; ++k) {
      if (from + k >= n) {
        if (!had) {
          last_page(target);
          return;
        }
        break;
      }
      page_.push_back(e[static_cast<std::size_t>(from + k)]);
      if (static_cast<int>(page_.size()) > kPageRows) page_.erase(page_.begin());
    }
    show_page(target);
  }

  void first_page(std::int64_t target) {
    const std::vector<Entry> e = entries();
    page_.assign(e.begin(), e.begin() + std::min<long>(kPageRows, static_cast<long>(e.size())));
    bar_row_ = 1;
    show_page(target);
  }

  void last_page(std::int64_t target) {
    const std::vector<Entry> e = entries();
    page_.assign(e.end() - std::min<long>(kPageRows, static_cast<long>(e.size())), e.end());
    show_page(target);
  }

  void show_page(std::int64_t target) {
    for (std::size_t r = 0; r < page_.size(); ++r)
      if (target != 0 && page_[r].recno == target) bar_row_ = static_cast<int>(r) + 1;
  }

  const CardModel& model_;
  const data::Key& key_;
  const data::Field& key_field_;
  bool number_locator_;
  int locator_limit_;
  std::vector<Entry> page_;
  int bar_row_ = 1;
  int bar_ = 1;
  std::string locator_;
};

}  // namespace gs::testing
