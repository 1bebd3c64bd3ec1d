#include "support/program_driver.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "app/program_body.h"
#include "base/program_end.h"
#include "browse/browse.h"
#include "browse/browse_screen.h"
#include "browse/browse_variants.h"
#include "data/card_globals.h"
#include "form/update_form.h"
#include "menus/main_menu.h"
#include "menus/reports_menu.h"
#include "reports/report_procedure.h"
#include "screen/field_kind.h"
#include "screen/runtime.h"
#include "support/browse_model.h"
#include "support/card_walk.h"
#include "support/faulty_vfs.h"
#include "support/report_model.h"
#include "support/temp_dir.h"
#include "terminal/key_codes.h"

namespace gs::testing {

using namespace gs::screen;
using namespace gs::terminal;
using data::CardRecord;
using data::Field;

namespace {

// splitmix64: small, fast and the same everywhere.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 .. n-1
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  template <typename T, std::size_t N>
  const T& pick(const std::array<T, N>& a) {
    return a[static_cast<std::size_t>(below(static_cast<int>(N)))];
  }

 private:
  std::uint64_t state_;
};

// Thrown out of the program when a check fails; caught around run_catalogue.
struct DriverFailure {};

// Where the key that the program waits for goes.
enum class Where { Main, Reports, Browse, Form, Help, BreakBox, OtherStop, Halt, Unknown };

constexpr std::string_view kStopPrompt = "Press Esc to quit program, Enter to continue";
// "Ctrl-Break" centred in 46 columns, as its stop box shows it.
const std::string kCenterBreak = std::string(18, ' ') + "Ctrl-Break" + std::string(18, ' ');
constexpr std::string_view kHelpClose = "Esc, Enter, q or F1: close";
constexpr std::string_view kHelpMessage = "Press any key";

// The text of a number through a picture of `integer_digits` and `decimals`
// positions (a z or 9 before the point, the last one always shown), as the
// lists show a year or a value: right-aligned, a minus sign in the blank
// before the first digit, asterisks across the width when it does not fit.
std::string picture_text(std::int64_t units, int value_decimals, int integer_digits, int decimals) {
  // The picture zz9.99 has 3 integer digits and 2 decimals, so it is 3 + 2 + 1 = 6 columns wide;
  // without decimals there is no point to count.
  const int width = integer_digits + (decimals > 0 ? decimals + 1 : 0);
  const bool negative = units < 0;
  // Adding 1 before the negation and again after it avoids negating the smallest 64-bit number,
  // which has no positive counterpart.
  std::uint64_t a = negative ? static_cast<std::uint64_t>(-(units + 1)) + 1 : static_cast<std::uint64_t>(units);
  // Bring the value to the picture's decimals (the fields here already agree).
  for (int d = value_decimals; d < decimals; ++d) a *= 10;
  // Surplus decimals are cut off, not rounded.
  for (int d = decimals; d < value_decimals; ++d) a /= 10;
  std::uint64_t scale = 1;
  for (int d = 0; d < decimals; ++d) scale *= 10;
  const std::string whole = std::to_string(a / scale);
  std::string s = (negative ? "-" : "") + whole;
  if (decimals > 0) {
    // The remainder loses its leading zeros and gets them back here: 1205 units with two decimals
    // split into 12 and 5, and the 5 must become 05 for 12.05.
    std::string fraction = std::to_string(a % scale);
    s += "." + std::string(static_cast<std::size_t>(decimals) - fraction.size(), '0') + fraction;
  }
  // A number can fail to fit in two ways: too many digits, or no blank left for the sign. In zzz9,
  // -5 gives "  -5", while -1234 has four digits but needs five columns and gives ****.
  if (static_cast<int>(whole.size()) > integer_digits || static_cast<int>(s.size()) > width)
    return std::string(static_cast<std::size_t>(width), '*');
  return std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
}

// How a list row or the update form shows a field: a text in `width`
// columns, or a number through a picture of `integers` places before the
// point and `decimals` after it.
struct ShownAs {
  const Field* field;
  int width;
  int integers;
  int decimals;
};
constexpr int kYearWidth = 4, kValueWidth = 6;

ShownAs shown_as(const Field& f) {
  if (&f == &data::kCarYear) return {&f, kYearWidth, 4, 0};
  if (&f == &data::kCarValue) return {&f, kValueWidth, 3, 2};
  return {&f, f.width, 0, 0};
}

// A card field as a list row or the update form shows it.
std::string shown_field(const CardRecord& card, const ShownAs& as) {
  const Field& f = *as.field;
  if (f.type == data::FieldType::String) {
    std::string t = card.text(f);
    t.resize(static_cast<std::size_t>(as.width), ' ');
    return t;
  }
  return picture_text(card.units(f), f.decimals, as.integers, as.decimals);
}

// The columns of each browse's list rows (window columns): the key field
// first at column 5, the other six in record order, one blank between.
struct ListColumn {
  ShownAs as;
  int column;
};
std::array<ListColumn, 7> list_columns(const Field& key_field) {
  std::array<ListColumn, 7> out{};
  int column = 5;
  std::size_t k = 0;
  auto add = [&](const Field& f) {
    out[k++] = {shown_as(f), column};
    column += shown_as(f).width + 1;
  };
  add(key_field);
  for (const Field* f : data::kCardFields)
    if (f != &key_field) add(*f);
  return out;
}

std::string without(std::string s, std::string_view drop) {
  std::string out;
  for (char c : s)
    if (drop.find(c) == std::string_view::npos) out += c;
  return out;
}

// The seven fields of the update form: field and window row.
struct FormField {
  const Field* field;
  int row;
};
const std::array<FormField, 7> kFormFields{{
    {&data::kCarSport, 5},
    {&data::kCarName, 6},
    {&data::kCarTeam, 7},
    {&data::kCarPosition, 8},
    {&data::kCarYear, 9},
    {&data::kCarBrand, 10},
    {&data::kCarValue, 11},
}};
constexpr int kFormFieldColumn = 13;

// The field number of the form's delete prompt: its one pause field, found
// in the form's own screen rather than counted by hand.
int form_delete_prompt() {
  int number = 0;
  for (const screen::Item& item : form::update_screen().items) {
    if (!screen::is_field(item.kind)) continue;
    ++number;
    if (item.kind == screen::ItemKind::Pause) return number;
  }
  throw std::logic_error("the update form has no pause field");
}

// Words typed into the form and the start of the collection: duplicates and
// letter case on purpose.
constexpr std::array<std::string_view, 12> kSports{"Baseball", "BASEBALL", "baseball", "Hockey", "HOCKEY",  "Golf",
                                                   "golf",     "Soccer",   "Tennis",   "Boxing", "Cricket", "Rugby"};
constexpr std::array<std::string_view, 14> kNames{"Babe Ruth", "BABE RUTH",     "babe ruth",
                                                  "Ty Cobb",   "Wayne Gretzky", "Jack Nicklaus",
                                                  "Pel\x82",   "Mickey Mantle", "mickey mantle",
                                                  "Bobby Orr", "Arnold Palmer", "Honus Wagner",
                                                  "A",         "Zz Top"};
constexpr std::array<std::string_view, 10> kTeams{"Yankees", "YANKEES", "Red Sox", "Cubs",    "cubs",
                                                  "Oilers",  "Bruins",  "Tigers",  "Pirates", "Canadiens"};
constexpr std::array<std::string_view, 9> kPositions{"P", "C", "1B", "SS", "lf", "LW", "G", "CF", "D"};
constexpr std::array<std::string_view, 9> kBrands{"Topps",   "TOPPS", "topps",  "Fleer",     "Upper Deck",
                                                  "Donruss", "Score", "Bowman", "O-Pee-Chee"};

}  // namespace

struct ProgramDriver::Impl {
  ProgramDriver& owner;
  Rng rng;
  TempDir dir;
  char old_dir[4096] = {};
  HeadlessConsole console;
  printer::MemoryPaper paper;
  CardModel model;
  // Storage faults: a write of the form fails at a chosen I/O call now and
  // then; the stop box it shows is answered with Enter.
  bool faults = false;
  bool fault_armed = false, stop_shown = false;
  int doubt_action = 0;            // the write a fault was armed for
  bool doubt_pending = false;      // a fault came and the form returned
  bool doubt_completed = false;    // ... with action_code 0
  CardRecord doubt_card;           // ... and this record buffer
  std::int64_t doubt_pointer = 0;  // the card it was handed
  // After a fault the page of the browse is no longer known to the model
  // (the write may or may not be in the file) until the browse is left.
  bool browse_blind = false;
  std::size_t low_cards = 20, high_cards = 80;  // the band the adds and deletes keep
  browse::FormProcedure form_before = nullptr;

  long pushed = 0;         // keys handed to the console so far
  long target = 0;         // stop handing out keys here
  std::deque<int> recent;  // the last keys handed out

  // The update form's seven fields at its last wait, as shown.
  bool form_shown = false;
  std::array<std::string, 7> form_row;
  // A report was chosen: the paper's job count before it.
  bool report_pending = false;
  int jobs_before = 0;
  // The sport report, run to its end, is compared byte for byte.
  bool sport_report = false;
  std::size_t bytes_before = 0;

  // form_procedure() is static and finds its driver through this pointer, so only one driver can
  // be in use at a time.
  static Impl* active;

  Impl(ProgramDriver& o, std::uint64_t seed) : owner(o), rng(seed) {}

  DriverStats& stats() { return owner.stats_; }

  // ---- failures ----------------------------------------------------------

  [[noreturn]] void fail(const std::string& what) {
    // Noted before the throw, while the display still shows the state that failed.
    note_failure(what);
    throw DriverFailure{};
  }
  void note_failure(const std::string& what) {
    // Only the first failure is kept, since a later one may merely follow from it.
    if (!owner.failure_.empty()) return;
    std::string keys;
    for (int k : recent) keys += " " + std::to_string(k);
    owner.failure_ = "seed " + std::to_string(owner.seed_) + ", key " + std::to_string(consumed()) + ": " + what +
                     "\n  the last keys:" + keys + "\n" + display_dump();
  }
  // Keys handed over less those still in the queue: 120 pushed with 5 waiting makes 115 taken by
  // the program.
  long consumed() const { return pushed - static_cast<long>(console.keys.size()); }

  // The display's characters, row by row, as they stood at the last wait
  // (taken again for a failure message).
  std::array<std::string, kDisplayRows + 1> lines;
  void take_lines() {
    for (int r = 1; r <= kDisplayRows; ++r) {
      const Cell* cells = runtime().display().row(r);
      std::string& line = lines[static_cast<std::size_t>(r)];
      line.resize(kDisplayColumns);
      for (int c = 0; c < kDisplayColumns; ++c) line[static_cast<std::size_t>(c)] = static_cast<char>(cells[c].ch);
    }
  }
  std::string row_text(int row, int column = 1, int width = kDisplayColumns) const {
    return lines[static_cast<std::size_t>(row)].substr(static_cast<std::size_t>(column - 1),
                                                       static_cast<std::size_t>(width));
  }
  std::string display_dump() {
    take_lines();
    std::string s = "  the display:\n";
    for (int r = 1; r <= kDisplayRows; ++r) {
      std::string line = row_text(r);
      for (char& c : line)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '.';
      s += "  |" + line + "|\n";
    }
    return s;
  }

  // ---- keys ----------------------------------------------------------------

  void push(int key) {
    // A key beyond the target is dropped without notice, so the end of a burst can be lost; a
    // caller that needs its burst whole has to check the room first, as keys_for_reports() does.
    if (pushed >= target) return;
    console.keys.push_back(key);
    ++pushed;
    recent.push_back(key);
    if (recent.size() > 48) recent.pop_front();
  }
  void push_text(std::string_view text) {
    // Read as unsigned, so that the byte \x82 becomes key 130 and not a negative number where char
    // is signed.
    for (unsigned char c : text) push(c);
  }

  // ---- where the wait is -----------------------------------------------------

  Where where(int* variant) const {
    for (int r = 1; r <= kDisplayRows; ++r) {
      const std::string& line = lines[static_cast<std::size_t>(r)];
      if (line.find("Program Halt") != std::string::npos) return Where::Halt;
      const std::size_t prompt = line.find(kStopPrompt);
      if (prompt != std::string::npos) {
        // The message stands two rows above the prompt, both centred in the
        // box's 46 columns; the prompt has one blank on either side.
        const int column = static_cast<int>(prompt);  // 1-based column of the blank before it
        const std::string message = r > 2 && column >= 1 ? row_text(r - 2, column, 46) : "";
        return message == kCenterBreak ? Where::BreakBox : Where::OtherStop;
      }
    }
    for (int r = 1; r <= kDisplayRows; ++r) {
      const std::string& line = lines[static_cast<std::size_t>(r)];
      if (line.find(kHelpClose) != std::string::npos || line.find(kHelpMessage) != std::string::npos)
        return Where::Help;
    }
    const OpenScreen* top = runtime().top();
    if (!top) return Where::Unknown;
    if (top->def == &menus::main_screen()) return Where::Main;
    if (top->def == &menus::reports_screen()) return Where::Reports;
    if (top->def == &form::update_screen()) return Where::Form;
    for (std::size_t v = 0; v < browse::kVariants.size(); ++v)
      if (top->def->help_topic == browse::kVariants[v].help_topic && top->rows == 25 &&
          top->columns == browse::kWindowColumns) {
        *variant = static_cast<int>(v);
        return Where::Browse;
      }
    return Where::Unknown;
  }

  // ---- the checks at every wait --------------------------------------------

  void on_wait() {
    ++stats().waits;
    stats().keys = consumed();
    take_lines();
    int variant = -1;
    const Where w = where(&variant);
    // Help and the stop box open over the browse and keep its page; the
    // menus mean that no browse is open.
    if (w != Where::Browse) resolve_pending();
    switch (w) {
      case Where::Halt: fail("the Program Halt window is shown");
      case Where::OtherStop:
        if (!(fault_armed && fault_injected())) fail("a stop box is shown");
        if (!stop_shown) ++stats().fault_stops;
        stop_shown = true;
        break;
      case Where::Unknown: fail("the program waits for a key with no screen of its own");
      case Where::Browse: check_browse(static_cast<std::size_t>(variant)); break;
      case Where::Form: note_form(); break;
      case Where::Reports:
        close_browse();
        start_add = false;
        browse_blind = false;
        check_report_printed();
        break;
      case Where::Main:
        close_browse();
        start_add = false;
        browse_blind = false;
        break;
      default: break;
    }
    if (console.keys.empty() && pushed < target) {
      switch (w) {
        case Where::Main:
          ++stats().main_waits;
          keys_for_main();
          break;
        case Where::Reports:
          ++stats().reports_waits;
          keys_for_reports();
          break;
        case Where::Browse:
          ++stats().browse_waits[variant];
          keys_for_browse(static_cast<std::size_t>(variant));
          break;
        case Where::Form:
          ++stats().form_waits;
          keys_for_form();
          break;
        case Where::Help:
          ++stats().help_waits;
          keys_for_help();
          break;
        case Where::BreakBox:
          ++stats().break_boxes;
          keys_for_break_box();
          break;
        case Where::OtherStop: push(kKeyEnter); break;
        default: break;
      }
    }
    // The browse's list field reads the next key.
    if (w == Where::Browse && !console.keys.empty()) pending_key = console.keys.front();
  }

  // ---- the browse's page against its model -------------------------------

  // The model of the browse that is open (none between browses), and the
  // key that its list field reads next.
  std::unique_ptr<BrowseModel> browse;
  int browse_variant = -1;
  int pending_key = -1;
  // The form that the last key's list pass must call.
  BrowseModel::Form form_expected = BrowseModel::Form::None;
  // A browse opened on a key that holds no card goes to the add form at
  // once, before its first wait: that form's outcome.
  bool start_add = false, start_add_written = false;
  std::int64_t start_add_pointer = 0;

  static std::string key_name(int code) { return std::to_string(code); }

  void close_browse() {
    browse.reset();
    browse_variant = -1;
    pending_key = -1;
    form_expected = BrowseModel::Form::None;
  }

  // The key that the list field read since the browse's last wait: the
  // model takes it, with the key still waiting after it.
  void resolve_pending() {
    if (!browse || pending_key < 0) return;
    const int code = pending_key;
    pending_key = -1;
    const int waiting = console.keys.empty() ? 0 : console.keys.front();
    bool left = false;
    form_expected = browse->key(code, waiting, &left);
    if (left) close_browse();
  }

  void open_browse(std::size_t v) {
    const browse::BrowseVariant& var = browse::kVariants[v];
    const Field& key_field = var.key_field();
    browse = std::make_unique<BrowseModel>(model, *var.key, key_field, var.locator_kind == browse::LocatorKind::Number,
                                           shown_as(key_field).width);
    browse_variant = static_cast<int>(v);
    browse->open();
    if (start_add) {
      start_add = false;
      browse->after_empty_add(start_add_written, start_add_pointer);
    }
  }

  // The list of a browse: exactly the model's page, the bar on the model's
  // row, the rows below the page blank.
  void check_browse(std::size_t v) {
    if (browse_blind) return;
    resolve_pending();
    if (form_expected != BrowseModel::Form::None)
      fail("the list pass of key " + key_name(recent.empty() ? 0 : recent.back()) + " did not open the update form");
    if (!browse || browse_variant != static_cast<int>(v)) open_browse(v);
    const OpenScreen& win = *runtime().top();
    const browse::BrowseVariant& var = browse::kVariants[v];
    const auto columns = list_columns(var.key_field());
    const std::vector<Entry>& page = browse->page();
    const int n = static_cast<int>(page.size());
    int bars = 0, bar = -1;
    for (int k = 0; k < browse::kListHeight; ++k) {
      const int row = win.top + browse::kListRow - 1 + k;
      const int first = win.left + browse::kListColumn - 1;
      bool barred = true;
      std::string cells_text;
      const Cell* cells = runtime().display().row(row);
      for (int c = first; c < first + browse::kListWidth; ++c) {
        const Cell& cell = cells[c - 1];
        cells_text += static_cast<char>(cell.ch);
        if (cell.attr != 0x07) barred = false;
      }
      if (barred) ++bars, bar = k;
      if (k >= n) {
        if (cells_text.find_first_not_of(' ') != std::string::npos)
          fail(std::string(var.title) + ": list row " + std::to_string(k + 1) + " shows '" + cells_text +
               "', the page holds " + std::to_string(n) + " cards");
        continue;
      }
      const std::int64_t recno = page[static_cast<std::size_t>(k)].recno;
      const auto it = model.records.find(recno);
      if (it == model.records.end()) fail("the model's page holds card " + std::to_string(recno) + ", not in the file");
      for (const ListColumn& col : columns) {
        const std::string shown = row_text(row, win.left + col.column - 1, col.as.width);
        const std::string want = shown_field(it->second, col.as);
        if (shown != want)
          fail(std::string(var.title) + ": list row " + std::to_string(k + 1) + " shows " + col.as.field->name + " '" +
               shown + "', the page has card " + std::to_string(recno) + " there with '" + want + "'");
      }
    }
    if (bars != 1 || bar + 1 != browse->bar())
      fail(std::string(var.title) + ": the bar is on " + std::to_string(bars) + " rows, row " +
           std::to_string(bar + 1) + ", the model has it on row " + std::to_string(browse->bar()));
    ++stats().browse_checks;
  }

  // The update form's seven fields as shown now.
  void note_form() {
    const OpenScreen& win = *runtime().top();
    for (std::size_t i = 0; i < kFormFields.size(); ++i)
      form_row[i] = row_text(win.top + kFormFields[i].row - 1, win.left + kFormFieldColumn - 1,
                             shown_as(*kFormFields[i].field).width);
    form_shown = true;
  }

  // A report that was chosen has printed one job, finished or cancelled.
  void check_report_printed() {
    if (!report_pending || !console.keys.empty()) return;
    report_pending = false;
    const int jobs = paper.jobs_finished + paper.jobs_cancelled;
    if (jobs != jobs_before + 1)
      fail("a report ran and the printer saw " + std::to_string(jobs - jobs_before) + " jobs");
    if (sport_report) {
      sport_report = false;
      const std::string printed = paper.bytes.substr(bytes_before);
      const std::string want = SportReportModel::bytes(model, reports::kReportByline, reports::kReportNotice);
      if (printed != want) {
        std::size_t at = 0;
        while (at < printed.size() && at < want.size() && printed[at] == want[at]) ++at;
        auto near = [&](const std::string& b) {
          std::string t;
          for (std::size_t i = at < 200 ? 0 : at - 200; i < b.size() && i < at + 120; ++i) {
            const unsigned char c = static_cast<unsigned char>(b[i]);
            t += c >= 32 && c < 127 ? std::string(1, static_cast<char>(c)) : "<" + std::to_string(c) + ">";
          }
          return t;
        };
        fail("the sport report's bytes differ from its layout at byte " + std::to_string(at) + " of " +
             std::to_string(want.size()) + " (printed " + std::to_string(printed.size()) +
             ")\n  printed: " + near(printed) + "\n  layout:  " + near(want));
      }
      ++stats().reports_compared;
    }
    if (paper.bytes.size() > (std::size_t{4} << 20)) paper.bytes.clear();
  }

  // ---- the update form's writes ----------------------------------------------

  static std::string shown(const CardRecord& card, std::size_t i) {
    return shown_field(card, shown_as(*kFormFields[i].field));
  }

  void around_form() {
    const int action = form::action_code;
    if (action < 1 || action > 3) fail("the update form was called with ACTION_CODE " + std::to_string(action));
    ++stats().forms[action];
    const std::int64_t pointer = data::current_record(data::card_file);
    const CardRecord given = data::card_buffer;
    if (action == 1) {
      if (given != CardRecord()) fail("an add starts with a record buffer that is not blank");
      if (pointer != 0) fail("an add starts with a current card, " + std::to_string(pointer));
    } else {
      const auto it = model.records.find(pointer);
      if (it == model.records.end())
        fail("a change or delete of card " + std::to_string(pointer) + ", not in the file");
      if (it->second != given)
        fail("a change or delete is handed card " + std::to_string(pointer) + " not as the file holds it");
    }
    // Which form the browse's model expects, and for a change or delete the
    // card under its bar.
    resolve_pending();
    using Form = BrowseModel::Form;
    const Form by_action[] = {Form::None, Form::Add, Form::Change, Form::Delete};
    Form form = browse_blind ? by_action[action] : form_expected;
    form_expected = Form::None;
    const bool empty_add = !browse_blind && (!browse || (form == Form::None && browse->empty()));
    if (empty_add) form = Form::Add;
    if (form == Form::None) fail("the update form opened for a key that does not open it");
    if (by_action[action] != form)
      fail("the update form opened with ACTION_CODE " + std::to_string(action) + " where the browse calls " +
           std::to_string(static_cast<int>(form)));
    if (action != 1 && !browse_blind) {
      const std::int64_t under_bar = browse->page().at(static_cast<std::size_t>(browse->bar() - 1)).recno;
      if (under_bar != pointer)
        fail("a change or delete of card " + std::to_string(pointer) + ", the bar is on card " +
             std::to_string(under_bar));
    }
    form_shown = false;
    const int chance = faults ? rng.below(6) : 5;
    if (chance == 2) return killed_form(action, pointer);
    fault_armed = chance < 2;
    stop_shown = false;
    if (fault_armed) {
      fail_call(1 + rng.below(30));
      doubt_action = action;
      doubt_pointer = pointer;
    }
    // A write fault ends the program with the orderly stop from inside the
    // form: run_once() settles that write.
    form::update_card();
    const bool injected = fault_armed && fault_injected();
    fail_call(0);
    fault_armed = false;
    const bool completed = form::action_code == 0;
    if (!completed && form::action_code != action)
      fail("the form left ACTION_CODE " + std::to_string(form::action_code));
    if (injected) {
      // The program went on past the fault; its connection may still hold
      // the file.  It ends here as a killed one would, and run_once()
      // settles the write on the file closed.
      doubt_pending = true;
      doubt_completed = completed;
      doubt_card = data::card_buffer;
      throw Killed{};
    }
    if (completed) record_write(action, pointer, given);
    if (browse_blind) return;
    // The browse rebuilds its page after the form.
    const std::int64_t after = data::current_record(data::card_file);
    if (!browse) {
      start_add = true;
      start_add_written = completed;
      start_add_pointer = after;
    } else if (empty_add) {
      if (!browse->after_empty_add(completed, after)) close_browse();
    } else {
      browse->after_form(form, completed, after);
    }
  }

  // The form runs in a child process that is killed at a chosen I/O call
  // of its write (it finishes when the write needs fewer).  The file must
  // then hold the collection with the write, when the write came back as
  // done, or without it when the form was abandoned; after the kill either,
  // and nothing else changed.  Then the program here ends as a killed one
  // would (its state knows nothing of the child's write) and starts again
  // from start-up on the file.
  static void last_words() {
    // The child's record buffer as it went into the write.
    Impl& self = *active;
    const char died = 'D';
    if (::write(self.kill_pipe, &died, 1) != 1 ||
        ::write(self.kill_pipe, data::card_buffer.bytes.data(), data::card_buffer.bytes.size()) !=
            static_cast<ssize_t>(data::card_buffer.bytes.size()))
      ::_exit(2);
  }
  int kill_pipe = -1;
  struct Killed {};

  [[noreturn]] void killed_form(int action, std::int64_t pointer) {
    ++stats().kills;
    std::fflush(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) fail("no pipe for the killed form");
    const long at = 1 + rng.below(30);
    // A connection to the card file goes into no child process: the child
    // opens the file afresh and reads the card again, as the browse had it
    // read for the form.
    data::card_file.close();
    const pid_t child = ::fork();
    if (child < 0) fail("no child for the killed form");
    if (child == 0) {
      ::close(fds[0]);
      kill_pipe = fds[1];
      char kind = 'A';
      const int code = base::run_program([&] {
        try {
          data::card_file.open();
          if (pointer != 0) data::read_record(data::card_file, pointer);
          die_at_call(at, &Impl::last_words);
          form::update_card();
          if (form::action_code == 0) kind = 'F';
        } catch (const KeysExhausted&) {
          kind = 'A';  // the run's keys ended in the form: nothing written
        } catch (const DriverFailure&) {
          kind = 'X';
        }
        return 0;
      });
      // Esc in the Ctrl-Break box ends the program there (exit code 0)
      // before the write: nothing was written.
      if (code == base::kFatalExitCode) {
        kind = 'X';
        owner.failure_ = "the orderly stop: " + read_file(dir.file("CARD.ERR"));
      }
      die_at_call(0, nullptr);
      bool sent = ::write(fds[1], &kind, 1) == 1;
      if (kind == 'F')
        sent = sent && ::write(fds[1], data::card_buffer.bytes.data(), data::card_buffer.bytes.size()) ==
                           static_cast<ssize_t>(data::card_buffer.bytes.size());
      if (kind == 'X') sent = sent && ::write(fds[1], owner.failure_.data(), owner.failure_.size()) >= 0;
      ::_exit(sent ? 0 : 2);
    }
    ::close(fds[1]);
    std::string message;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) message.append(chunk, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (message.empty()) fail("the form's child process ended without a word, status " + std::to_string(status));
    const char kind = message[0];
    if (kind == 'X') fail("in the form's child process: " + message.substr(1));
    CardModel after = model;
    if (kind != 'A') {
      if (message.size() != 1 + after.buffer.bytes.size()) fail("the form's child process sent a short card");
      CardRecord card;
      std::copy(message.begin() + 1, message.end(), card.bytes.begin());
      apply_form_write(after, action, pointer, card);
    }
    // A killed program leaves the file to whoever opens it next.
    data::card_file.close();
    const std::string with_write = file_against(after);
    if (kind == 'D') {
      ++stats().kills_in_write;
      if (with_write.empty()) {
        model = after;
      } else {
        const std::string without_write = file_against(model);
        if (!without_write.empty()) fail("a write killed on its way changed the file: " + without_write);
      }
    } else {
      if (!with_write.empty())
        fail(std::string(kind == 'F' ? "a write that came back done" : "an abandoned form") +
             " left the file so: " + with_write);
      model = after;
      if (kind == 'F') ++stats().written[action];
    }
    throw Killed{};
  }

  // Makes in `collection` the write the form asked for with `action` (1 add
  // `card`, 2 change card `pointer` to `card`, 3 delete card `pointer`).
  static void apply_form_write(CardModel& collection, int action, std::int64_t pointer, const CardRecord& card) {
    switch (action) {
      case 1:
        collection.buffer = card;
        collection.add();
        break;
      case 2:
        collection.get(pointer);
        collection.buffer = card;
        collection.put();
        break;
      case 3:
        collection.get(pointer);
        collection.remove();
        break;
    }
  }

  // A write of the form met a storage fault.  Without a stop (a stop box or
  // the orderly stop) the program took it as done, and it must be in the
  // file; after a stop the file must hold the collection either with the
  // write or without it, and nothing else changed.  The model takes
  // whichever the file holds.
  void write_in_doubt(int action, bool completed, std::int64_t pointer, const CardRecord& card) {
    ++stats().faults;
    CardModel after = model;
    if (completed) {
      apply_form_write(after, action, pointer, card);
    }
    const std::string with_write = file_against(after);
    if (with_write.empty()) {
      model = after;
      if (completed) ++stats().written[action];
    } else if (!stop_shown) {
      fail("a write that met a fault without a stop box is not in the file: " + with_write);
    } else {
      const std::string without_write = file_against(model);
      if (!without_write.empty()) fail("a write that failed changed the file: " + without_write);
      ++stats().faults_undone;
    }
    close_browse();
    browse_blind = true;
  }

  // A completed write of the form: it must be what the form showed, and the
  // model takes it.
  void record_write(int action, std::int64_t pointer, const CardRecord& given) {
    ++stats().written[action];
    if (!form_shown) fail("a write with no wait in the form");
    const CardRecord& written = action == 3 ? given : data::card_buffer;
    for (std::size_t i = 0; i < kFormFields.size(); ++i) {
      bool same = shown(written, i) == form_row[i];
      if (!same && kFormFields[i].field->type == data::FieldType::Decimal) {
        // A number completed with "-" shows its digits and is stored
        // negative, where it may not fit the picture any more.
        const std::int64_t units = written.units(*kFormFields[i].field);
        const ShownAs as = shown_as(*kFormFields[i].field);
        same = without(picture_text(units < 0 ? -units : units, kFormFields[i].field->decimals, as.integers,
                                    as.decimals),
                       " ") == without(form_row[i], " -");
      }
      if (!same)
        fail("the card written is not the card the form showed: " + std::string(kFormFields[i].field->name) + " '" +
             shown(written, i) + "' against '" + form_row[i] + "'");
    }
    switch (action) {
      case 1:
        model.buffer = data::card_buffer;
        model.add();
        if (model.current_record() != data::current_record(data::card_file))
          fail("the card added has record number " + std::to_string(data::current_record(data::card_file)) +
               ", expected " + std::to_string(model.current_record()));
        break;
      case 2:
        if (data::current_record(data::card_file) != pointer) fail("a change moved the current card");
        model.get(pointer);
        model.buffer = data::card_buffer;
        model.put();
        break;
      case 3:
        model.get(pointer);
        model.remove();
        break;
    }
  }
  static void form_procedure() { active->around_form(); }

  // ---- the keys for each screen ----------------------------------------------

  // Moves a menu's highlight to item `item` (1-based) and chooses it.
  void choose(int item) {
    push(kKeyHome);
    for (int i = 1; i < item; ++i) push(rng.below(4) == 0 ? kKeyTab : kKeyDown);
    push(rng.below(5) == 0 ? kKeyCtrlEnter : kKeyEnter);
  }

  int any_key() {
    switch (rng.below(6)) {
      // Gives 32 to 255, so bytes above 127 are pressed as well.
      case 0: return 32 + rng.below(224);   // a character
      case 1: return 256 + rng.below(35);   // a named key
      case 2: return 2049 + rng.below(12);  // F1-F12
      case 3: return 512 + 'A' + rng.below(26);
      case 4: return 1024 + 'A' + rng.below(26);
      default: return 'a' + rng.below(26);
    }
  }

  void keys_for_main() {
    const int r = rng.below(1000);
    if (r < 25) return push(kKeyEsc);
    if (r < 40) return push(kKeyCtrlEsc);
    if (r < 60) return choose(9);
    if (r < 60) return push(rng.below(3) == 0 ? kKeyShiftF1 : kKeyF1);
    if (r < 70) return push(kKeyCtrlBreak);
    if (r < 130) {
      constexpr std::array<int, 12> moves{kKeyUp,   kKeyDown,  kKeyTab, kKeyShiftTab, kKeyHome, kKeyEnd,
                                          kKeyLeft, kKeyRight, 'S',     'P',          'x',      's'};
      return push(rng.pick(moves));
    }
    // Each browse one time in ten, the reports menu three times.
    const int item = rng.below(10) + 1;
    choose(item > 8 ? 8 : item);
  }

  void keys_for_reports() {
    const int r = rng.below(1000);
    if (r < 120) return push(kKeyEsc);
    if (r < 180) return push(kKeyCtrlEsc);
    if (r < 230) return choose(8);
    if (r < 250) return push(kKeyF1);
    if (r < 260) return push(kKeyCtrlBreak);
    if (r < 330) {
      constexpr std::array<int, 9> moves{kKeyUp, kKeyDown, kKeyTab, kKeyShiftTab, kKeyHome, kKeyEnd, 'P', 'q', 'Z'};
      return push(rng.pick(moves));
    }
    // A report's keys go as one burst; near the end of the keys they may not
    // all fit, and then no report is chosen.
    if (target - pushed < 16) return push(kKeyDown);
    const int report = rng.below(7) + 1;
    choose(report);
    ++stats().reports;
    report_pending = true;
    jobs_before = paper.jobs_finished + paper.jobs_cancelled;
    bytes_before = paper.bytes.size();
    sport_report = report == 1;
    // Keys typed while the report prints: taken and dropped, Ctrl-Esc stops it.
    const int extra = rng.below(10);
    if (extra < 3) {
      for (int i = rng.below(3); i > 0; --i) push(rng.below(2) ? 'a' + rng.below(26) : kKeyDown);
      push(kKeyCtrlEsc);
      ++stats().reports_stopped;
      sport_report = false;
    } else if (extra < 5) {
      for (int i = rng.below(3) + 1; i > 0; --i) push(rng.below(2) ? 'a' + rng.below(26) : kKeyEnter);
    }
  }

  // The first letters of a key's values, in either case, and some others.
  void locator_burst(std::size_t v) {
    const browse::BrowseVariant& var = browse::kVariants[v];
    const int length = 1 + rng.below(4);
    if (var.locator_kind == browse::LocatorKind::Number) {
      for (int i = 0; i < length; ++i) push('0' + rng.below(10));
    } else {
      std::string text;
      if (!model.records.empty() && rng.below(4) != 0) {
        auto it = model.records.begin();
        std::advance(it, rng.below(static_cast<int>(model.records.size())));
        text = it->second.text(var.key_field());
      }
      for (int i = 0; i < length; ++i) {
        char c = i < static_cast<int>(text.size()) && text[static_cast<std::size_t>(i)] != ' '
                     ? text[static_cast<std::size_t>(i)]
                     : static_cast<char>('A' + rng.below(26));
        if (rng.below(3) == 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        push(static_cast<unsigned char>(c));
      }
    }
    if (rng.below(5) == 0) push(kKeyBackspace);
  }

  void keys_for_browse(std::size_t v) {
    const int r = rng.below(1000);
    if (r < 25) return push(kKeyEsc);
    if (r < 35) return push(kKeyCtrlEsc);
    if (r < 35) return push(rng.below(3) == 0 ? kKeyShiftF1 : kKeyF1);
    if (r < 42) return push(kKeyCtrlBreak);
    if (r < 60) {
      // Adds and deletes keep the collection between about 4/9 and 16/9 of
      // its first size (20 and 80 cards for 45), so that a long run stays as
      // quick as a short one.
      const std::size_t cards = model.records.size();
      return push(cards > high_cards ? kKeyDel : cards < low_cards || rng.below(2) ? kKeyIns : kKeyDel);
    }
    if (r < 90) return push(rng.below(4) == 0 ? kKeyCtrlEnter : kKeyEnter);
    if (r < 108) return push(model.records.size() < low_cards ? kKeyIns : kKeyDel);
    if (r < 330) return push(kKeyDown);
    if (r < 450) return push(kKeyUp);
    if (r < 510) return push(kKeyPgdn);
    if (r < 570) return push(kKeyPgup);
    if (r < 595) return push(kKeyCtrlPgdn);
    if (r < 620) return push(kKeyCtrlPgup);
    if (r < 650) return push(rng.below(2) ? kKeyHome : kKeyEnd);
    if (r < 850) return locator_burst(v);
    if (r < 880) return push(kKeyBackspace);
    if (r < 930) {
      constexpr std::array<int, 4> moves{kKeyLeft, kKeyRight, kKeyTab, kKeyShiftTab};
      return push(rng.pick(moves));
    }
    // The keys of find (Ctrl-F, F3, Ctrl-G) open a prompt that the model of
    // the browse does not follow: find is checked by its own tests.
    int key = any_key();
    while (key == key_ctrl('F') || key == kKeyF3 || key == key_ctrl('G')) key = any_key();
    push(key);
  }

  void type_word(std::size_t field) {
    std::string_view word;
    switch (field) {
      case 0: word = rng.pick(kSports); break;
      case 1: word = rng.pick(kNames); break;
      case 2: word = rng.pick(kTeams); break;
      case 3: word = rng.pick(kPositions); break;
      default: word = rng.pick(kBrands); break;
    }
    if (rng.below(3) == 0) push(kKeyCtrlHome);
    const int cut = rng.below(4) == 0 ? 1 + rng.below(static_cast<int>(word.size())) : static_cast<int>(word.size());
    push_text(word.substr(0, static_cast<std::size_t>(cut)));
  }

  void type_number(bool value) {
    if (rng.below(6) == 0) push(kKeyCtrlHome);
    if (!value) {
      const int year = rng.below(5) == 0 ? rng.below(10000) : 1880 + rng.below(146);
      push_text(std::to_string(year).substr(0, static_cast<std::size_t>(1 + rng.below(4))));
      return;
    }
    push_text(std::to_string(rng.below(1000)));
    if (rng.below(2)) {
      push('.');
      push_text(std::to_string(rng.below(10)));
      if (rng.below(2)) push('0' + rng.below(10));
    }
  }

  void keys_for_form() {
    const int field = runtime().top()->current;
    const int r = rng.below(1000);
    if (field == form_delete_prompt()) {
      if (r < 550) return push(kKeyEnter);
      if (r < 700) return push(kKeyEsc);
      if (r < 740) return push(kKeyCtrlEsc);
      if (r < 790) return push(kKeyUp);
      if (r < 830) return push(kKeyF1);
      if (r < 840) return push(kKeyCtrlBreak);
      return push(any_key());
    }
    if (r < 10) return push(kKeyCtrlEsc);
    if (r < 35) return push(kKeyEsc);
    if (r < 75) return push(kKeyCtrlEnter);
    if (r < 85) return push(kKeyF1);
    if (r < 90) return push(kKeyCtrlBreak);
    if (r < 390) return push(rng.below(5) == 0 ? kKeyDown : kKeyEnter);
    if (r < 405) return push(kKeyUp);
    if (field < 2 || field > 8) return push(any_key());
    const std::size_t f = static_cast<std::size_t>(field - 2);
    if (kFormFields[f].field->type == data::FieldType::String) {
      if (r < 800) return type_word(f);
      if (r < 900) {
        constexpr std::array<int, 15> edits{kKeyLeft,    kKeyRight,         kKeyHome,    kKeyEnd,      kKeyBackspace,
                                            kKeyDel,     kKeyIns,           kKeyCtrlEnd, kKeyCtrlLeft, kKeyCtrlRight,
                                            kKeyPadStar, kKeyCtrlBackslash, kKeyTab,     kKeyShiftTab, ' '};
        return push(rng.pick(edits));
      }
      return push(any_key());
    }
    if (r < 780) return type_number(kFormFields[f].field == &data::kCarValue);
    if (r < 800) return push(rng.below(3) == 0 ? '-' : rng.below(2) ? '+' : kKeyPadPlus);
    if (r < 920) {
      constexpr std::array<int, 11> edits{kKeyBackspace, kKeyCtrlHome, kKeyCtrlEnd, kKeyLeft, kKeyRight, kKeyHome,
                                          kKeyEnd,       kKeyIns,      '.',         ' ',      kKeyTab};
      return push(rng.pick(edits));
    }
    push(any_key());
  }

  void keys_for_help() {
    const int r = rng.below(1000);
    if (r < 600) {
      constexpr std::array<int, 7> close{kKeyEsc, kKeyEnter, 'q', 'Q', kKeyF1, kKeyShiftF1, kKeyCtrlEsc};
      return push(rng.pick(close));
    }
    if (r < 950) {
      constexpr std::array<int, 6> scroll{kKeyUp, kKeyDown, kKeyPgup, kKeyPgdn, kKeyHome, kKeyEnd};
      return push(rng.pick(scroll));
    }
    if (r < 965) return push(kKeyCtrlBreak);
    push(any_key());
  }

  void keys_for_break_box() {
    const int r = rng.below(1000);
    if (r < 700) return push(kKeyEnter);
    if (r < 750) return push(kKeyCtrlEnter);
    if (r < 930) {
      ++stats().ends_by_break;
      constexpr std::array<int, 3> quit{kKeyEsc, kKeyEsc, kKeyCtrlEsc};
      return push(rng.pick(quit));
    }
    push(rng.below(2) ? 'x' : kKeyDown);  // ignored: the box waits on
  }

  // ---- the file against the model ----------------------------------------------

  void check_file() {
    ++stats().file_checks;
    const std::string difference = file_against(model);
    if (!difference.empty()) fail(difference);
  }

  // The file opened afresh against `m`, card by card and key by key: empty
  // when they agree, else the first difference.
  std::string file_against(const CardModel& m) {
    // A read that fails ends with the orderly stop, as in the program.
    std::string difference;
    const int code = base::run_program([&] {
      difference = compare_file(m);
      return 0;
    });
    if (code != 0)
      difference = "reading the file afresh ended with the orderly stop: " + read_file(dir.file("CARD.ERR"));
    return difference;
  }
  std::string compare_file(const CardModel& m) {
    CardRecord buffer;
    data::CardFile file(buffer, "CARD.DAT");
    file.open();
    if (file.error_code() != 0) return "the card file does not open: " + file.error_message();
    std::int64_t recno = 0;
    auto expected = m.records.begin();
    std::string difference;
    for (;;) {
      file.get_after(recno);
      if (file.error_code() != 0) break;
      recno = file.current_record();
      if (expected == m.records.end() || expected->first != recno) {
        difference = "the file holds card " + std::to_string(recno) + ", which the model does not";
        break;
      }
      if (expected->second != buffer) {
        difference = "card " + std::to_string(recno) + " in the file differs from the model";
        break;
      }
      ++expected;
    }
    if (difference.empty() && expected != m.records.end())
      difference = "card " + std::to_string(expected->first) + " is missing from the file";
    for (const auto& variant : browse::kVariants) {
      if (!difference.empty()) break;
      std::vector<std::int64_t> want;
      for (const auto& e : m.entries_of(*variant.key)) want.push_back(e.recno);
      if (walk_key(file, *variant.key) != want)
        difference = std::string("the key of ") + std::string(variant.title) + " differs from the model";
    }
    file.close();
    return difference;
  }

  void make_file(int cards) {
    CardRecord buffer;
    data::CardFile file(buffer, "CARD.DAT");
    file.create();
    auto maybe = [&](int blank_in) { return rng.below(blank_in) != 0; };
    for (int i = 0; i < cards; ++i) {
      if (i > 0 && rng.below(8) == 0) {
        // an exact duplicate of the card before
      } else {
        buffer.clear();
        if (maybe(10)) buffer.set_text(data::kCarSport, rng.pick(kSports));
        if (maybe(12)) buffer.set_text(data::kCarName, rng.pick(kNames));
        if (maybe(6)) buffer.set_text(data::kCarTeam, rng.pick(kTeams));
        if (maybe(8)) buffer.set_text(data::kCarPosition, rng.pick(kPositions));
        if (maybe(10)) buffer.set_units(data::kCarYear, rng.below(12) == 0 ? 9999 : 1880 + rng.below(146));
        if (maybe(7)) buffer.set_text(data::kCarBrand, rng.pick(kBrands));
        if (maybe(10)) buffer.set_units(data::kCarValue, rng.below(12) == 0 ? 99999 : 1 + rng.below(30000));
      }
      file.add();
      if (file.error_code() != 0) throw std::runtime_error("cannot make the card file: " + file.error_message());
      model.buffer = buffer;
      model.add();
    }
    file.close();
  }

  // ---- one run of the program ----------------------------------------------------

  // Runs the program from start-up until it ends or the keys run out; true
  // when they ran out.
  bool run_once() {
    reset_runtime(&console);
    install_field_kinds();
    printer::set_destination({printer::Destination::Kind::Memory, "", &paper});
    close_browse();
    start_add = false;
    browse_blind = false;
    report_pending = false;
    ++stats().starts;
    bool exhausted = false, failed = false, killed = false;
    const int code = base::run_program([&] {
      try {
        return app::run_catalogue();
      } catch (const KeysExhausted&) {
        exhausted = true;
      } catch (const Killed&) {
        killed = true;
      } catch (const DriverFailure&) {
        failed = true;
      }
      return -1;
    });
    data::card_file.close();
    stats().keys = consumed();
    // A fault armed for a form that the program left another way (keys run
    // out, Esc in the Ctrl-Break box) is disarmed with it.
    const bool injected = fault_armed && fault_injected();
    fail_call(0);
    fault_armed = false;
    if (failed) throw DriverFailure{};
    if (killed) {
      // Keys the killed program had not read yet go with it.
      pushed -= static_cast<long>(console.keys.size());
      console.keys.clear();
      if (doubt_pending) {
        doubt_pending = false;
        write_in_doubt(doubt_action, doubt_completed, doubt_pointer, doubt_card);
      }
      check_file();
      return false;
    }
    if (code == base::kFatalExitCode) {
      const std::string log = read_file(dir.file("CARD.ERR"));
      if (!injected) fail("the program ended with the orderly stop: " + log);
      // A write fault: the orderly stop names the failed operation in
      // CARD.ERR; the write is in the file whole or not at all.
      ++stats().fault_stops;
      if (log.find("ERROR IN ") == std::string::npos) fail("the orderly stop after a write fault says: " + log);
      std::remove(dir.file("CARD.ERR").c_str());
      stop_shown = true;
      write_in_doubt(doubt_action, true, doubt_pointer, data::card_buffer);
      check_file();
      return false;
    }
    if (!exhausted && code != 0) fail("the program ended with exit code " + std::to_string(code));
    if (injected) {
      // The program ended inside the form after the fault came.
      stop_shown = true;
      write_in_doubt(doubt_action, true, doubt_pointer, data::card_buffer);
    }
    check_file();
    return exhausted;
  }
};

ProgramDriver::Impl* ProgramDriver::Impl::active = nullptr;

ProgramDriver::ProgramDriver(std::uint64_t seed, int cards, bool faults)
    : impl_(std::make_unique<Impl>(*this, seed)), seed_(seed) {
  impl_->faults = faults;
  if (faults) faulty_vfs_as_default(true);
  if (!::getcwd(impl_->old_dir, sizeof impl_->old_dir) || ::chdir(impl_->dir.path().c_str()) != 0)
    throw std::runtime_error("cannot enter the driver's directory");
  Impl::active = impl_.get();
  impl_->form_before = browse::set_form_procedure(&Impl::form_procedure);
  impl_->console.on_wait = [this] { impl_->on_wait(); };
  impl_->low_cards = static_cast<std::size_t>(cards) * 4 / 9;
  impl_->high_cards = static_cast<std::size_t>(cards) * 16 / 9;
  impl_->make_file(cards);
}

ProgramDriver::~ProgramDriver() {
  data::card_file.close();
  if (impl_->faults) faulty_vfs_as_default(false);
  browse::set_form_procedure(impl_->form_before);
  Impl::active = nullptr;
  // The shared data as the program starts, for whatever runs next.
  form::action_code = 0;
  form::form_message = std::string(form::kFormMessageWidth, ' ');
  printer::set_destination({});
  reset_runtime(nullptr);
  if (::chdir(impl_->old_dir) != 0) std::perror("chdir");
}

bool ProgramDriver::run(long keys) {
  // Counted from the keys already pushed, so calls add up: two calls of run(1000) play 2000 keys
  // on the same collection.
  impl_->target = impl_->pushed + keys;
  try {
    // run_once() gives false when the program ended by itself, through Esc for example; it is then
    // started again on the same file until the keys run out.
    while (!impl_->run_once()) {
    }
  } catch (const DriverFailure&) {
    return false;
  }
  // The failure text is not cleared between calls, so a driver that has failed once does not
  // report success later.
  return failure_.empty();
}

}  // namespace gs::testing
