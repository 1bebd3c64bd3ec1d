/*
 * Turns the change records that the card file keeps into text, and drives its undo and redo. For a
 * listing, the whole history is fetched once, built into one string as a table or as CSV, and
 * written in one go. For undo and redo, the card file is asked for one change at a time, and each
 * is told in words as soon as it is made. Both paths send their standard output through the same
 * checked write, whose failure becomes exit code 1.
 */
#include "transfer/history_list.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "terminal/cp437.h"
#include "transfer/card_text.h"
#include "transfer/csv.h"

namespace gs::transfer {

using namespace gs::data;

namespace {

// The card's name as its field holds it, in UTF-8, without its trailing blanks.
std::string name_of(const CardRecord& card) {
  // A field of nothing but blanks gives "", which change_words takes as a card without a name.
  const auto* bytes = card.bytes.data() + kCarName.offset;
  int n = kCarName.width;
  while (n > 0 && bytes[n - 1] == ' ') --n;
  std::string out;
  for (int i = 0; i < n; ++i) out += gs::terminal::cp437_utf8(bytes[i]);
  return out;
}

const char* what_word(ChangeKind what) {
  switch (what) {
    case ChangeKind::kAdd: return "add";
    case ChangeKind::kChange: return "change";
    case ChangeKind::kDelete: return "delete";
    case ChangeKind::kImport: return "import";
  }
  // Reached only by a value outside the four kinds; with no default above, a compiler can warn
  // when a new kind is not handled.
  return "change";
}

std::string cards_words(std::size_t n) { return std::to_string(n) + (n == 1 ? " card" : " cards"); }

// The card's row as the export writes it, without its line end; empty cells
// where there is no card.
std::string row_cells(const CardRecord* card) {
  // A row of n cells has n - 1 commas, so three fields would give ",," and the columns after it
  // stay in place.
  if (!card) return std::string(kCardFields.size() - 1, ',');
  std::string row;
  append_card_row(row, *card);
  while (!row.empty() && (row.back() == '\n' || row.back() == '\r')) row.pop_back();
  return row;
}

bool written(const std::string& text, std::FILE* out, std::FILE* err) {
  // The flush brings out a full disk or a closed pipe here, while the exit code can still tell of
  // it.
  if (std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0 && !std::ferror(out))
    return true;
  std::fprintf(err, "grandstand: standard output: %s\n", std::strerror(errno));
  return false;
}

}  // namespace

std::string change_words(const Change& change) {
  const std::string what = std::string("the ") + what_word(change.what) + " of ";
  if (change.what == ChangeKind::kImport) return what + cards_words(change.added.size());
  // An add is named by the card it made, any other change by the card as it was before: a rename
  // from "Ruth" to "Ruth, Babe" is told as the change of Ruth. The pointer is null when the change
  // holds neither card, and the record number then stands alone.
  const CardRecord* card = change.has_after && change.what == ChangeKind::kAdd ? &change.after
                           : change.has_before                                 ? &change.before
                           : change.has_after                                  ? &change.after
                                                                               : nullptr;
  const std::string name = card ? name_of(*card) : "";
  const std::string number = "card " + std::to_string(change.recno);
  return what + (name.empty() ? number : name + " (" + number + ")");
}

std::string change_time(std::int64_t at) {
  const auto seconds = static_cast<std::time_t>(at);
  std::tm local{};
  // Starts empty, so a time that localtime_r cannot convert gives "".
  char text[32] = "";
  if (::localtime_r(&seconds, &local)) (void)std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string history_table(const std::vector<Change>& changes) {
  std::string out;
  for (const Change& c : changes) {
    out += change_time(c.at) + "  " + what_word(c.what) + "  ";
    if (c.what == ChangeKind::kImport) {
      out += cards_words(c.added.size());
    } else {
      out += "card " + std::to_string(c.recno) + "  ";
      const std::string before = c.has_before ? name_of(c.before) : "", after = c.has_after ? name_of(c.after) : "";
      if (c.what == ChangeKind::kChange)
        out += before + " -> " + after;
      else
        out += c.what == ChangeKind::kAdd ? after : before;
    }
    out += c.undone ? "  (undone)\n" : "\n";
  }
  if (changes.empty()) out = "the history holds no change\n";
  return out;
}

std::string history_csv(const std::vector<Change>& changes) {
  std::string out = "WHEN,WHAT,CARD,UNDONE";
  for (const char* side : {"BEFORE ", "AFTER "})
    for (const Field* f : kCardFields) out += std::string(",") + side + f->name;
  out += "\r\n";
  for (const Change& c : changes) {
    append_cell(out, change_time(c.at), CellKind::Text);
    out += ',';
    append_cell(out, what_word(c.what), CellKind::Text);
    out += ',';
    append_cell(out,
                std::to_string(c.what == ChangeKind::kImport ? static_cast<std::int64_t>(c.added.size()) : c.recno),
                CellKind::Number);
    out += ',';
    append_cell(out, c.undone ? "yes" : "", CellKind::Text);
    // Both sides always fill their full width, so each row has as many cells as the header: four,
    // then the card fields twice.
    out += ',' + row_cells(c.has_before ? &c.before : nullptr) + ',' + row_cells(c.has_after ? &c.after : nullptr);
    out += "\r\n";
  }
  return out;
}

int history_to(CardFile& file, bool csv, std::FILE* out, std::FILE* err) {
  const std::vector<Change> changes = file.history();
  return written(csv ? history_csv(changes) : history_table(changes), out, err) ? 0 : 1;
}

int undo_changes(CardFile& file, std::int64_t count, bool redo, std::FILE* out, std::FILE* err) {
  const char* command = redo ? "redo" : "undo";
  for (std::int64_t i = 0; i < count; ++i) {
    Change done;
    const bool found = redo ? file.redo(done) : file.undo(done);
    // Looked at before `found`, so that a failure in the card file is not told as an empty
    // history.
    if (file.error_code() != 0) {
      std::fprintf(err, "grandstand %s: CARD: %s\n", command, file.reason().c_str());
      return 1;
    }
    if (!found) {
      const char* none = redo ? "no change is left undone"
                              : "every change the history keeps is undone, or there is none";
      // With a count of 5 and two changes left, two are undone and told, then the third call finds
      // none with i at 2: the second wording is used, the code is 1, and the two stay undone.
      std::fprintf(err, "grandstand %s: nothing is left to %s: %s\n", command, command,
                   i == 0 ? none
                          : (redo ? "the changes above were the last undone"
                                  : "the changes above were the last the history keeps"));
      return 1;
    }
    // The change is already made by now, so a failed write stops the loop without taking it back.
    if (!written(std::string(redo ? "redid " : "undid ") + change_words(done) + "\n", out, err)) return 1;
  }
  return 0;
}

}  // namespace gs::transfer
