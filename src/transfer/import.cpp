#include "transfer/import.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "data/error_codes.h"
#include "data/keys.h"
#include "transfer/card_text.h"
#include "transfer/csv.h"

namespace gs::transfer {

using namespace gs::data;

namespace {

// How often the progress is told: every so many rows.
constexpr std::int64_t PROGRESS_EVERY_ROWS = 1024;

// Tells an import's errors on `err`, each as "grandstand: NAME, line L,
// column C (FIELD): reason": the first MAX_LISTED_ERRORS of them, and at the
// end how many more there were.
class Reporter {
 public:
  // `name` is how the messages call the input; it must outlive the reporter.
  Reporter(std::FILE* err, const std::string& name) : err_(err), name_(name) {}

  // Counts an error and tells it while fewer than MAX_LISTED_ERRORS came
  // before; `column` 0 and `field` null leave them out of the message.
  void error(long line, int column, const Field* field, const std::string& reason) {
    if (++errors_ > MAX_LISTED_ERRORS) return;
    std::fprintf(err_, "grandstand: %s, line %ld", name_.c_str(), line);
    if (column > 0) std::fprintf(err_, ", column %d", column);
    if (field) std::fprintf(err_, " (%s)", field->name);
    std::fprintf(err_, ": %s\n", reason.c_str());
  }

  // Tells how many errors were not listed, when any were not.
  void finish() {
    if (errors_ > MAX_LISTED_ERRORS)
      std::fprintf(err_, "grandstand: %s: %d more errors not listed\n", name_.c_str(), errors_ - MAX_LISTED_ERRORS);
  }

 private:
  std::FILE* err_;
  const std::string& name_;
  int errors_ = 0;
};

// Which field each column of the input holds, by the header row (nullptr:
// none, the column is ignored).
using Columns = std::vector<const Field*>;

// The upper-case form of a header name, for matching.
std::string folded(std::string_view s) { return fold_case(std::string(s)); }

// Tells on `err` that the input `name` could not be read.
void tell_unreadable(const std::string& name, std::FILE* err) {
  std::fprintf(err, "grandstand: %s: the file cannot be read\n", name.c_str());
}

// Reads the header row into `columns`, each column's field by its name in
// any letter case; a column that names no field is told on `err` and
// ignored.  False when the import stops here, told on `err` or `report`: the
// input is empty or cannot be read, the row's quoting is at fault, it names
// no field at all, or it names a field twice.
bool read_columns(CsvReader& reader, Reporter& report, const std::string& name, std::FILE* err, Columns& columns) {
  const CsvReader::Result r = reader.next();
  if (r == CsvReader::Result::End) {
    if (reader.failed())
      tell_unreadable(name, err);
    else
      std::fprintf(err, "grandstand: %s: the file is empty; its first row must name the columns\n", name.c_str());
    return false;
  }
  if (r == CsvReader::Result::Fault) {
    report.error(reader.fault().line, reader.fault().column, nullptr, reader.fault().reason);
    return false;
  }
  columns.assign(reader.field_count(), nullptr);
  bool any_known = false, header_bad = false;
  for (std::size_t i = 0; i < reader.field_count() && i < reader.fields().size(); ++i) {
    const std::string column = folded(reader.fields()[i]);
    for (const Field* f : CARD_FIELDS)
      if (column == f->name) columns[i] = f;
    if (!columns[i]) {
      std::fprintf(err, "grandstand: %s: column %zu \"%s\" is not a card field; it is ignored\n", name.c_str(), i + 1,
                   reader.fields()[i].c_str());
      continue;
    }
    for (std::size_t j = 0; j < i; ++j)
      if (columns[j] == columns[i]) {
        report.error(reader.line(), static_cast<int>(i + 1), columns[i], "the field is named twice");
        header_bad = true;
      }
    any_known = true;
  }
  if (!any_known) {
    report.error(reader.line(), 0, nullptr, "the first row names none of the fields " + std::string(CSV_HEADER));
    return false;
  }
  return !header_bad;
}

// Begins the batch that the cards go into; false, told on `err`, when the
// card file refuses it.
bool begin_batch(CardFile& file, std::FILE* err) {
  file.BEGIN_BATCH();
  if (file.ERRORCODE() == NO_ERROR) return true;
  std::fprintf(err, "grandstand: CARD: %s\n", file.ERROR().c_str());
  return false;
}

// The field of the column where a fault of the quoting lies (nullptr: a
// column that names none, or one beyond the header's).
const Field* fault_field(const CsvFault& fault, const Columns& columns) {
  return static_cast<std::size_t>(fault.column) <= columns.size() ? columns[static_cast<std::size_t>(fault.column - 1)]
                                                                  : nullptr;
}

// Makes `card` from the record that `reader` holds, each column's value in
// its field.  False when the row is bad, each fault told on `report`: it has
// not as many fields as the header, or values that do not fit their fields.
bool read_card(const CsvReader& reader, const Columns& columns, Reporter& report, CardRecord& card) {
  if (reader.field_count() != columns.size()) {
    report.error(reader.line(), 0, nullptr,
                 std::to_string(reader.field_count()) + (reader.field_count() == 1 ? " field" : " fields") +
                     ", the first row has " + std::to_string(columns.size()));
    return false;
  }
  card.clear();
  bool row_bad = false;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!columns[i]) continue;
    const std::string reason = set_field_from_csv(card, *columns[i], reader.fields()[i]);
    if (reason.empty()) continue;
    report.error(reader.line(), static_cast<int>(i + 1), columns[i], reason);
    row_bad = true;
  }
  return !row_bad;
}

// Adds `card`, read from `line`, to the batch through the record buffer
// `buffer`; false, told on `report`, when ADD refuses it.
bool add_card(CardFile& file, CardRecord& buffer, const CardRecord& card, Reporter& report, long line) {
  buffer = card;
  file.ADD();
  if (file.ERRORCODE() == NO_ERROR) return true;
  report.error(line, 0, nullptr, "CARD: " + file.ERROR());
  return false;
}

// Ends the batch once every row has been read: rolled back when the input
// could not be read to its end or any row was bad (told on `err`; the exit
// code 1), else committed and the cards added counted on `out` (0).
int end_batch(CardFile& file, const CsvReader& reader, Reporter& report, const std::string& name, std::FILE* out,
              std::FILE* err, std::int64_t added, std::int64_t bad_rows) {
  if (reader.failed()) {
    file.ROLLBACK_BATCH();
    tell_unreadable(name, err);
    return 1;
  }
  if (bad_rows > 0) {
    file.ROLLBACK_BATCH();
    report.finish();
    std::fprintf(err, "grandstand: %s: %lld bad %s; no card added\n", name.c_str(), static_cast<long long>(bad_rows),
                 bad_rows == 1 ? "row" : "rows");
    return 1;
  }
  file.COMMIT_BATCH();
  if (file.ERRORCODE() != NO_ERROR) return std::fprintf(err, "grandstand: CARD: %s\n", file.reason().c_str()), 1;
  std::fprintf(out, "%lld %s added\n", static_cast<long long>(added), added == 1 ? "card" : "cards");
  return 0;
}

}  // namespace

int import_cards(CardFile& file, CardRecord& buffer, std::FILE* in, const std::string& name, std::FILE* out,
                 std::FILE* err, ImportProgress* progress) {
  CsvReader reader(in);
  Reporter report(err, name);
  Columns columns;
  if (!read_columns(reader, report, name, err, columns) || !begin_batch(file, err)) return 1;
  std::int64_t added = 0, bad_rows = 0, rows = 0;
  CardRecord card;
  for (CsvReader::Result r; (r = reader.next()) != CsvReader::Result::End;) {
    if (progress && ++rows % PROGRESS_EVERY_ROWS == 0) progress->update(reader.bytes_read(), false);
    if (r == CsvReader::Result::Fault) {
      report.error(reader.fault().line, reader.fault().column, fault_field(reader.fault(), columns),
                   reader.fault().reason);
      ++bad_rows;
    } else if (!read_card(reader, columns, report, card)) {
      ++bad_rows;
    } else if (bad_rows == 0) {  // after a bad row nothing will be added: the rest is only checked
      if (add_card(file, buffer, card, report, reader.line()))
        ++added;
      else
        ++bad_rows;
    }
  }
  if (progress) progress->update(reader.bytes_read(), true);
  return end_batch(file, reader, report, name, out, err, added, bad_rows);
}

}  // namespace gs::transfer
