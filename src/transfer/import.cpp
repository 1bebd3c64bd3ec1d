#include "transfer/import.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/escaped_names.h"
#include "base/nearest_word.h"
#include "base/outcome.h"
#include "base/program_end.h"
#include "storage/error_codes.h"
#include "storage/keys.h"
#include "transfer/card_text.h"
#include "transfer/csv.h"

namespace gs::transfer {

using namespace gs::data;

namespace {

// The progress is told every so many rows.
constexpr std::int64_t kProgressEveryRows = 1024;

// Tells an import's errors on `err`, each as "grandstand: NAME, line L,
// column C (FIELD): reason": the first kMaxListedErrors of them, and at the
// end how many more there were.
class Reporter {
 public:
  // `name` is how the messages call the input; it must outlive the reporter.
  Reporter(std::FILE* err, const std::string& name) : err_(err), name_(name) {}

  // Counts an error and tells it while fewer than kMaxListedErrors came
  // before; `column` 0 and `field` null leave them out of the message.
  void error(long line, int column, const Field* field, const std::string& reason) {
    if (++errors_ > kMaxListedErrors) return;
    tell(line, column, field, reason);
  }

  // Tells `what` of a value in the same form, every time, counting no error.
  void tell(long line, int column, const Field* field, const std::string& what) {
    std::fprintf(err_, "grandstand: %s, line %ld", name_.c_str(), line);
    if (column > 0) std::fprintf(err_, ", column %d", column);
    if (field) std::fprintf(err_, " (%s)", field->name);
    std::fprintf(err_, ": %s\n", what.c_str());
  }

  // Tells how many errors were not listed, when any were not.
  void finish() {
    if (errors_ > kMaxListedErrors)
      std::fprintf(err_, "grandstand: %s: %d more errors not listed\n", name_.c_str(), errors_ - kMaxListedErrors);
  }

 private:
  std::FILE* err_;
  const std::string& name_;
  int errors_ = 0;
};

// Tells which field each column of the input holds, by the header row (nullptr:
// none, the column is ignored).
using Columns = std::vector<const Field*>;

// Gives the upper-case form of a header name, for matching.
std::string folded(std::string_view s) { return fold_case(std::string(s)); }

// Tells on `err` that the input `name` could not be read.
void tell_unreadable(const std::string& name, std::FILE* err) {
  std::fprintf(err, "grandstand: %s: the file cannot be read\n", name.c_str());
}

// Tells whether the column named `column` (folded) may be passed over.
bool may_ignore(const IgnoredColumns& ignored, const std::string& column) {
  if (ignored.all_unknown) return true;
  for (const std::string& n : ignored.names)
    if (folded(n) == column) return true;
  return false;
}

// Tells the reason for a column that names no field and is not to be ignored.
std::string unknown_column(const std::string& text) {
  if (text.empty()) return "the column has no name";
  const std::string said = "\"" + base::escaped_name(text) + "\" is not a card field; ";
  if (const Field* nearest = nearest_field(text)) return said + "the nearest is " + nearest->name;
  std::string fields;
  for (const Field* f : kCardFields) fields += (fields.empty() ? "" : ", ") + std::string(f->name);
  return said + "the fields are " + fields;
}

// Reads the header row into `columns`, each column's field by its name in
// any letter case; a column that names no field is an error unless
// `ignored` lets it be passed over, when it is told on `err`.  False when
// the import stops here, told on `err` or `report`: the input is empty or
// cannot be read, the row's quoting is at fault, it names a column not to be
// ignored, no field at all, or a field twice.
bool read_columns(CsvReader& reader, Reporter& report, const std::string& name, std::FILE* err,
                  const IgnoredColumns& ignored, Columns& columns) {
  const CsvReader::Result r = reader.next();
  if (reader.utf16()) {
    std::fprintf(err, "grandstand: %s is text in UTF-16; save it as CSV in UTF-8 to import it\n", name.c_str());
    return false;
  }
  if (!reader.failed() && reader.nul_read()) {
    std::fprintf(err, "grandstand: %s is not a text file; nothing imported\n", name.c_str());
    return false;
  }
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
  bool any_known = false, header_bad = false, any_unknown = false;
  for (std::size_t i = 0; i < reader.field_count() && i < reader.fields().size(); ++i) {
    const std::string column = folded(reader.fields()[i]);
    for (const Field* f : kCardFields)
      if (column == f->name) columns[i] = f;
    if (!columns[i] && !may_ignore(ignored, column)) {
      report.error(reader.line(), static_cast<int>(i + 1), nullptr, unknown_column(reader.fields()[i]));
      any_unknown = header_bad = true;
      continue;
    }
    if (!columns[i]) {
      std::fprintf(err, "grandstand: %s: column %zu \"%s\" is not a card field; it is ignored\n", name.c_str(), i + 1,
                   base::escaped_name(reader.fields()[i]).c_str());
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
    report.error(reader.line(), 0, nullptr, "the first row names none of the fields " + std::string(kCsvHeader));
    header_bad = true;
  }
  if (any_unknown) {
    report.finish();
    std::fprintf(err,
                 "grandstand: %s: no card added; to import without such a column give --ignore-column NAME, "
                 "or --ignore-unknown-columns for all of them\n",
                 name.c_str());
  }
  return !header_bad;
}

// Begins the batch that the cards go into; false, told on `err`, when the
// card file refuses it.
bool begin_batch(CardFile& file, std::FILE* err) {
  file.begin_batch();
  if (file.error_code() == kNoError) return true;
  std::fprintf(err, "grandstand: CARD: %s\n", file.error_message().c_str());
  return false;
}

// Tells on `err`, after the batch was rolled back, when the rollback could
// not put the file back as it was: the change waits in the journal, and
// what the user is to do about it.  False then; true when the file is as it
// was before the import.
bool tell_undone(const CardFile& file, std::FILE* err) {
  if (file.error_code() == kNoError) return true;
  std::fprintf(err,
               "grandstand: CARD: %s; keep a copy of both files, then start grandstand or run grandstand rebuild "
               "to finish it, and check again\n",
               file.reason().c_str());
  return false;
}

// Holds the batch of an import, from just before it begins until it is ended:
// should the program stop meanwhile (a write the disk refuses, any fatal
// error), the stop's clean-up undoes what is left of it and tells what is true
// of the collection then, after the stop's own report.
class OpenBatch {
 public:
  OpenBatch(CardFile& file, const std::string& name, std::FILE* err)
      : file_(file), name_(name), err_(err), clean_up_(base::add_clean_up(undo_at_stop, this)) {}
  ~OpenBatch() { close(); }
  OpenBatch(const OpenBatch&) = delete;
  OpenBatch& operator=(const OpenBatch&) = delete;

  // Ends the batch (committed or rolled back), and tells what became of it.
  void close() {
    if (clean_up_ != 0) base::remove_clean_up(clean_up_);
    clean_up_ = 0;
  }

 private:
  static void undo_at_stop(void* context) {
    const OpenBatch& batch = *static_cast<const OpenBatch*>(context);
    if (!batch.file_.is_open()) {
      // Only a commit the disk failed, and a file that would not open again
      // after it, leave it closed: what it holds could not be looked at.
      std::fprintf(batch.err_, "grandstand: %s: whether its cards were added could not be told; run grandstand check\n",
                   batch.name_.c_str());
      return;
    }
    batch.file_.rollback_batch();
    std::fprintf(batch.err_, "grandstand: %s: no card added%s\n", batch.name_.c_str(),
                 batch.file_.error_code() == kNoError ? "; the collection is as it was" : "");
    tell_undone(batch.file_, batch.err_);
  }

  CardFile& file_;
  const std::string& name_;
  std::FILE* err_;
  int clean_up_;
};

// Tells whether the stream `in` reads the card file `file` itself.
bool reads_card_file(const CardFile& file, std::FILE* in) {
  struct stat read {
  }, card{};
  return ::fstat(::fileno(in), &read) == 0 && ::stat(file.path().c_str(), &card) == 0 && read.st_dev == card.st_dev &&
         read.st_ino == card.st_ino;
}

// Gives the field of the column where a fault of the quoting lies (nullptr: a
// column that names none, or one beyond the header's).
const Field* fault_field(const CsvFault& fault, const Columns& columns) {
  return static_cast<std::size_t>(fault.column) <= columns.size() ? columns[static_cast<std::size_t>(fault.column - 1)]
                                                                  : nullptr;
}

// Makes `card` from the record that `reader` holds, each column's value in
// its field, a character that the card's character set lacks taken as
// `unmatched` says, and each one replaced told on `report`.  False when the
// row is bad, each fault told on `report`: it has not as many fields as the
// header, or values that do not fit their fields; `nearest_exists` is set
// when a value was refused for a character whose nearest form would be
// stored in its place.
bool read_card(const CsvReader& reader, const Columns& columns, Unmatched unmatched, Reporter& report, CardRecord& card,
               bool& nearest_exists) {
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
    // A text cut short by the reader is too long for any field: its length
    // is told as it was read, not as it was kept.
    const bool cut_text = reader.field_cut(i) && columns[i]->type == FieldType::String;
    std::optional<std::string> stored_as;
    const base::Outcome fits = cut_text
                                   ? too_long_for(*columns[i], reader.field_characters(i))
                                   : set_field_from_csv(card, *columns[i], reader.fields()[i], unmatched, &stored_as);
    if (fits.ok()) {
      if (stored_as)
        report.tell(reader.line(), static_cast<int>(i + 1), columns[i],
                    "\"" + base::escaped_name(reader.fields()[i]) + "\" taken as \"" + base::escaped_name(*stored_as) +
                        "\"");
      continue;
    }
    nearest_exists = nearest_exists || fits.code() == kNearestLetterExists;
    report.error(reader.line(), static_cast<int>(i + 1), columns[i], fits.text());
    row_bad = true;
  }
  return !row_bad;
}

// Adds `card`, read from `line`, to the batch through the record buffer
// `buffer`; false, told on `report`, when ADD refuses it.
bool add_card(CardFile& file, CardRecord& buffer, const CardRecord& card, Reporter& report, long line) {
  buffer = card;
  file.add();
  if (file.error_code() == kNoError) return true;
  report.error(line, 0, nullptr, "CARD: " + file.error_message());
  return false;
}

// Ends the batch once every row has been read, or the import was asked to
// stop (`stopped`): rolled back when it was stopped, when the input could
// not be read to its end or any row was bad (told on `err`, with what the
// rollback left; the exit code 1), else committed and the cards added
// counted on `out` (0).  A stop asked for up to the commit is honoured.
int end_batch(CardFile& file, const CsvReader& reader, Reporter& report, const std::string& name, std::FILE* out,
              std::FILE* err, std::int64_t added, std::int64_t bad_rows, bool stopped) {
  if (stopped) {
    file.rollback_batch();
    std::fprintf(err, "grandstand: %s: interrupted; no card added\n", name.c_str());
    tell_undone(file, err);
    return 1;
  }
  if (reader.failed()) {
    file.rollback_batch();
    tell_unreadable(name, err);
    tell_undone(file, err);
    return 1;
  }
  if (bad_rows > 0) {
    file.rollback_batch();
    report.finish();
    std::fprintf(err, "grandstand: %s: %lld bad %s; no card added\n", name.c_str(), static_cast<long long>(bad_rows),
                 bad_rows == 1 ? "row" : "rows");
    tell_undone(file, err);
    return 1;
  }
  file.commit_batch();
  if (file.error_code() != kNoError) return std::fprintf(err, "grandstand: CARD: %s\n", file.reason().c_str()), 1;
  std::fprintf(out, "%lld %s added\n", static_cast<long long>(added), added == 1 ? "card" : "cards");
  return 0;
}

}  // namespace

const Field* nearest_field(const std::string& column) {
  std::vector<std::string> names;
  for (const Field* f : kCardFields) names.emplace_back(f->name);
  const std::optional<std::string> nearest = base::nearest_word(folded(column), names);
  if (!nearest) return nullptr;
  for (const Field* f : kCardFields)
    if (*nearest == f->name) return f;
  return nullptr;
}

int import_cards(CardFile& file, CardRecord& buffer, std::FILE* in, const std::string& given_name, std::FILE* out,
                 std::FILE* err, ImportProgress* progress, const IgnoredColumns& ignored, StopAsked stop_asked,
                 Unmatched unmatched) {
  const std::string name = base::escaped_name(given_name);  // the input as the messages call it
  if (reads_card_file(file, in)) {
    std::fprintf(err, "grandstand: %s is the card file itself; nothing imported\n", name.c_str());
    return 1;
  }
  CsvReader reader(in);
  Reporter report(err, name);
  Columns columns;
  if (!read_columns(reader, report, name, err, ignored, columns)) return 1;
  OpenBatch batch(file, name, err);
  if (!begin_batch(file, err)) return 1;
  std::int64_t added = 0, bad_rows = 0, rows = 0;
  bool stopped = false, nearest_exists = false;
  CardRecord card;
  for (;;) {
    if (stop_asked && stop_asked()) {
      stopped = true;
      break;
    }
    const CsvReader::Result r = reader.next();
    if (r == CsvReader::Result::End) break;
    if (progress && ++rows % kProgressEveryRows == 0) progress->update(reader.bytes_read(), false);
    if (r == CsvReader::Result::Fault) {
      report.error(reader.fault().line, reader.fault().column, fault_field(reader.fault(), columns),
                   reader.fault().reason);
      ++bad_rows;
    } else if (!read_card(reader, columns, unmatched, report, card, nearest_exists)) {
      ++bad_rows;
    } else if (bad_rows == 0) {  // after a bad row nothing will be added: the rest is only checked
      if (add_card(file, buffer, card, report, reader.line()))
        ++added;
      else
        ++bad_rows;
    }
  }
  if (progress) progress->update(reader.bytes_read(), true);
  stopped = stopped || (stop_asked && stop_asked());
  const int code = end_batch(file, reader, report, name, out, err, added, bad_rows, stopped);
  batch.close();
  if (code != 0 && !stopped && nearest_exists)
    std::fprintf(err,
                 "grandstand: %s: to store the nearest letter in place of a character that the card's character set "
                 "lacks, give --transliterate\n",
                 name.c_str());
  return code;
}

}  // namespace gs::transfer
