// This part of the SQLite driver makes the card file's tables and indexes,
// checks them at OPEN, makes them anew by BUILD, and verifies them whole.
#include "storage/sqlite_driver.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>

#include "base/escaped_names.h"
#include "storage/error_codes.h"
#include "storage/sqlite_common.h"

namespace gs::data {

namespace sqlite {

std::string index_name(const Key& key) {
  std::string name = "card_";
  for (const char* c = key.name; *c; ++c) name += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
  return name;  // card_by_sport
}

std::string key_column(const Key& key) { return "k" + std::to_string(key.number); }

std::string key_columns() {
  std::string sql;
  for (const Key* key : kCardKeys) sql += (sql.empty() ? "" : ", ") + key_column(*key);
  return sql;
}

std::string row_columns(bool checksums) {
  return std::string("recno, rn, rec, ") + (checksums ? "ck" : "NULL") + ", " + key_columns();
}

std::string walk_columns(const Key& key, bool checksums) {
  return "recno, rec, " + key_column(key) + (checksums ? ", ck" : ", NULL");
}

std::string record_columns() { return "recno, rec, ck"; }

}  // namespace sqlite

using namespace sqlite;

namespace {

// Runs the statement `sql` once and gives each of its rows to `each`, until
// `each` returns false.  Returns the engine's result of the last step (or of
// preparing), as the step `what`.
template <class Each>
base::Outcome each_row(sqlite3* db, const std::string& sql, const char* what, const Each& each) {
  Statement statement;
  const int prepared = statement.prepare(db, sql, Statement::Life::OneUse);
  if (prepared != SQLITE_OK) return engine_status(db, prepared, what);
  auto rows = statement.use();
  int rc = SQLITE_OK;
  while ((rc = rows.step()) == SQLITE_ROW)
    if (!each(rows)) break;
  return engine_status(db, rc, what);
}

// Gives the number in the first column of the first row of `sql` (a PRAGMA).
base::Outcome single_int(sqlite3* db, const char* sql, std::int64_t& out) {
  return each_row(db, sql, sql, [&](const Statement::Use& row) {
    out = row.int64(0);
    return false;
  });
}

// Holds an object of the schema: its type, its table and its SQL text.
struct SchemaObject {
  std::string type, table, sql;
  bool has_sql = false;
};
using Schema = std::map<std::string, SchemaObject>;  // by name

// Holds what CREATE makes besides the key indexes.
struct Made {
  const char* name;
  const char* type;
  const char* table;
  const char* sql;  // nullptr: an index the engine makes for a constraint
};
constexpr Made kMade[] = {
    {"card", "table", "card", kTableSql},
    {"freed", "table", "freed", kFreedSql},
    {"sqlite_autoindex_freed_1", "index", "freed", nullptr},
    {"layout", "table", "layout", kLayoutSql},
};

// Gives the failure `st` to read what the file holds as OPEN tells it, its text
// and origin kept: the disk failing to read is a read fault, a lock held
// elsewhere a locked file, anything else a file that is not a card file.
base::Outcome open_failure(const base::Outcome& st) {
  if (st.code() == kFileLocked || st.code() == kReadFault) return st;
  return base::Outcome::failure(kInvalidDataFile, st.text(), st.origin());
}

// Checks the file's size and identity: gives kFileNotFound for a file without
// pages (an empty file holds no card file yet), kFileLocked or kInvalidDataFile
// when the engine cannot tell, kInvalidDataFile for another application's file.
// `version` receives the file's format version.
base::Outcome check_identity(sqlite3* db, std::int64_t& version) {
  std::int64_t pages = 0, app = 0;
  base::Outcome st = single_int(db, "PRAGMA page_count", pages);
  if (st.ok() && pages == 0) return base::Outcome::failure(kFileNotFound, "header");  // the header counts no page
  if (st.ok()) st = single_int(db, "PRAGMA application_id", app);
  if (st.ok()) st = single_int(db, "PRAGMA user_version", version);
  if (!st.ok()) return open_failure(st);
  if (app != SqliteDriver::kApplicationId)
    return base::Outcome::failure(kInvalidDataFile, "application_id " + std::to_string(app));
  return {};
}

// Reads every object of the schema into `schema`: success, or
// kInvalidDataFile when the engine cannot read it or an entry is not texts.
base::Outcome read_schema(sqlite3* db, Schema& schema) {
  bool well_formed = true;
  const base::Outcome st = each_row(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema", "schema",
                                    [&](const Statement::Use& row) {
                                      for (int i = 0; i < 3; ++i)
                                        well_formed = well_formed && row.type(i) == SQLITE_TEXT;
                                      const int sql_type = row.type(3);
                                      well_formed = well_formed && (sql_type == SQLITE_TEXT || sql_type == SQLITE_NULL);
                                      if (!well_formed) return false;
                                      SchemaObject& o = schema[row.text(1)];
                                      o.type = row.text(0);
                                      o.table = row.text(2);
                                      o.has_sql = sql_type == SQLITE_TEXT;
                                      o.sql = row.text(3);
                                      return true;
                                    });
  if (!st.ok()) return open_failure(st);
  if (!well_formed) return base::Outcome::failure(kInvalidDataFile, "a schema entry of the wrong type");
  return {};
}

// Checks that the file holds what CREATE makes, and nothing else: no other
// table, index, view or trigger.  Gives success or kInvalidDataFile.
base::Outcome check_objects(const Schema& schema) {
  for (const auto& [name, o] : schema) {
    bool ours = false;
    for (const Made& m : kMade) ours = ours || name == m.name;
    for (const Key* key : kCardKeys)
      ours = ours || (name == index_name(*key) && o.type == "index" && o.table == "card");
    if (name == "counts") {
      if (o.type != "table" || o.table != "counts" || !o.has_sql || o.sql != kCountsSql)
        return base::Outcome::failure(kInvalidDataFile, "table counts: " + base::escaped_name(o.sql));
      ours = true;
    }
    if (name == "history") {
      if (o.type != "table" || o.table != "history" || !o.has_sql || o.sql != kHistorySql)
        return base::Outcome::failure(kInvalidDataFile, "table history: " + base::escaped_name(o.sql));
      ours = true;
    }
    if (!ours)
      return base::Outcome::failure(kInvalidDataFile, base::escaped_name(o.type) + " " + base::escaped_name(name) +
                                                          " is not part of a card file");
  }
  for (const Made& m : kMade) {
    const auto it = schema.find(m.name);
    if (it == schema.end() || it->second.type != m.type || it->second.table != m.table ||
        it->second.has_sql != (m.sql != nullptr))
      return base::Outcome::failure(kInvalidDataFile, std::string(m.name) + " is not as a card file has it");
    if (m.sql && it->second.sql != m.sql && std::string(m.name) != "card")
      return base::Outcome::failure(kInvalidDataFile, "table " + base::escaped_name(it->first) + ": " +
                                                          base::escaped_name(it->second.sql));
  }
  return {};
}

// Checks the layout: one row, a text without stray bytes (else
// kInvalidDataFile), that names this declaration, with the card table as this
// declaration makes it in the file's format, `table_sql` (else
// kInvalidDataFileMatch).
base::Outcome check_layout(sqlite3* db, const Schema& schema, const char* table_sql) {
  std::string signature;
  int rows = 0;
  bool text = false;
  const base::Outcome st = each_row(db, "SELECT signature FROM layout LIMIT 2", "layout",
                                    [&](const Statement::Use& row) {
                                      if (++rows == 1) {
                                        text = row.type(0) == SQLITE_TEXT;
                                        signature = row.text(0);
                                      }
                                      return true;
                                    });
  if (!st.ok()) return open_failure(st);
  if (rows != 1 || !text || signature.find('\0') != std::string::npos)
    return base::Outcome::failure(kInvalidDataFile,
                                  "layout: " + std::to_string(rows) + " rows" + (text ? "" : ", not a text"));
  if (signature != SqliteDriver::layout_signature() || schema.at("card").sql != table_sql)
    return base::Outcome::failure(kInvalidDataFileMatch, "declared for: " + base::escaped_name(signature));
  return {};
}

// Checks that every key index is present and as declared: gives 46 when one is
// missing (it comes first: rebuilding makes every index anew, the differing
// ones too), 38 for one that differs in anything (its attributes too: a UNIQUE
// index would refuse a duplicate the key allows, another WHERE would leave out
// or take in other records), so that such a file is refused, never a stop.
base::Outcome check_indexes(const Schema& schema) {
  bool missing = false;
  base::Outcome differs;
  for (const Key* key : kCardKeys) {
    const auto it = schema.find(index_name(*key));
    if (it == schema.end()) {
      missing = true;
      continue;
    }
    const std::string expected = SqliteDriver::index_sql(*key);
    if (it->second.sql == expected) continue;
    differs = base::Outcome::failure(kInvalidKeyFile, "index " + base::escaped_name(it->first) + ": " +
                                                          base::escaped_name(it->second.sql));
  }
  if (missing) return base::Outcome::failure(kKeyFileMustBeRebuilt, "an index is missing");
  return differs;
}

// Takes a verification step's outcome: damage (kInvalidDataFile) becomes a line
// of `problems` under `what`; any other failure is returned, to end the
// verification.
base::Outcome noted(const base::Outcome& st, const std::string& what, std::vector<std::string>& problems) {
  if (st.ok()) return {};
  if (st.code() != kInvalidDataFile) return st;
  problems.push_back(what + (st.text().empty() ? "damaged, it cannot be read to its end" : st.text()));
  return {};
}

// Runs the engine's own integrity check.
base::Outcome verify_engine(sqlite3* db, std::vector<std::string>& problems) {
  const base::Outcome st = each_row(db, "PRAGMA integrity_check(100)", "verify", [&](const Statement::Use& row) {
    const std::string line = row.text(0);
    if (line != "ok") problems.push_back("engine: " + base::escaped_name(line));
    return true;
  });
  return noted(st, "engine: ", problems);
}

// Verifies that every key index is present and as declared.
base::Outcome verify_indexes(sqlite3* db, std::vector<std::string>& problems) {
  std::map<std::string, std::string> indexes;
  const base::Outcome st = each_row(db,
                                    "SELECT name, sql FROM sqlite_schema WHERE type = 'index' AND tbl_name = 'card'",
                                    "verify", [&](const Statement::Use& row) {
                                      indexes[row.text(0)] = row.text(1);
                                      return true;
                                    });
  if (!st.ok()) return st;
  for (const Key* key : kCardKeys) {
    const auto it = indexes.find(index_name(*key));
    if (it == indexes.end())
      problems.push_back("index " + index_name(*key) + " is missing");
    else if (it->second != SqliteDriver::index_sql(*key))
      problems.push_back("index " + index_name(*key) + " is not as declared: " + base::escaped_name(it->second));
  }
  return {};
}

// Holds what the records say the keys and the freed list should be: the numbers
// of the whole records, in order, and how many entries each key should hold.
struct Census {
  std::vector<std::int64_t> numbers;
  std::array<std::int64_t, kCardKeys.size()> entries{};
  std::int64_t rows = 0;     // every row of the card table, whole or not
  bool read_to_end = false;  // the card table could be read to its end
};

// Verifies every record, whole, with its checksum (`checksums`: the file has
// them) and with its stored key values.
base::Outcome verify_records(sqlite3* db, bool checksums, std::vector<std::string>& problems, Census& census) {
  const base::Outcome st = each_row(db, "SELECT " + row_columns(checksums) + " FROM card ORDER BY recno", "verify",
                                    [&](const Statement::Use& s) {
                                      ++census.rows;
                                      Row row;
                                      const base::Outcome damage = row_of(s, checksums, row);
                                      if (!damage.ok()) {
                                        problems.push_back(damage.text());
                                        return true;
                                      }
                                      census.numbers.push_back(row.recno);
                                      for (const Key* key : kCardKeys)
                                        if (!key_excludes(*key, row.record))
                                          ++census.entries[static_cast<std::size_t>(key->number - 1)];
                                      return true;
                                    });
  census.read_to_end = st.ok();
  return noted(st, "records: ", problems);
}

// Walks every key as the program walks it, against the records' count.
base::Outcome verify_walks(StorageDriver& driver, std::vector<std::string>& problems, const Census& census) {
  for (const Key* key : kCardKeys) {
    std::int64_t walked = 0;
    base::Outcome st = driver.cursor_start(*key, Direction::Forward, From::End, Entry{});
    bool has = st.ok();
    Row row;
    while (has) {
      Entry entry;
      st = driver.cursor_step(has, row, entry);
      if (has) ++walked;
    }
    driver.cursor_end();
    const std::int64_t expected = census.entries[static_cast<std::size_t>(key->number - 1)];
    if (!st.ok()) {
      st = noted(st, std::string(key->name) + ": ", problems);
      if (!st.ok()) return st;
    } else if (walked != expected) {
      problems.push_back(std::string(key->name) + " holds " + std::to_string(walked) + " entries, the records " +
                         std::to_string(expected));
    }
  }
  return {};
}

// Verifies the counts kept with the writes against the records: each key's and
// the records' own, and the mark a walk leaves on finding a key short or long.
// A file of an earlier version keeps none, so there is nothing to compare.
base::Outcome verify_counts(sqlite3* db, std::vector<std::string>& problems, const Census& census) {
  bool kept = false;
  base::Outcome st = each_row(db, "SELECT 1 FROM sqlite_schema WHERE name = 'counts'", "verify",
                              [&](const Statement::Use&) {
                                kept = true;
                                return false;
                              });
  if (!st.ok() || !kept) return noted(st, "counts: ", problems);
  std::map<std::int64_t, std::int64_t> counts;
  st = each_row(db, "SELECT what, n FROM counts", "verify", [&](const Statement::Use& row) {
    counts[row.int64(0)] = row.int64(1);
    return true;
  });
  if (!st.ok()) return noted(st, "counts: ", problems);
  auto compare = [&](std::int64_t what, const std::string& name, std::int64_t expected) {
    const auto it = counts.find(what);
    if (it == counts.end())
      problems.push_back("counts: " + name + " is not counted");
    else if (it->second != expected)
      problems.push_back("counts: " + name + " counted " + std::to_string(it->second) + ", the records " +
                         std::to_string(expected));
  };
  // A card table read to its end that holds fewer rows than the file counts
  // has lost cards.
  if (const auto it = counts.find(kCountOfRecords);
      census.read_to_end && it != counts.end() && it->second > census.rows)
    problems.push_back("counts: " + missing_cards_words(census.rows, it->second));
  else
    compare(kCountOfRecords, "the card table", static_cast<std::int64_t>(census.numbers.size()));
  for (const Key* key : kCardKeys)
    compare(key->number, key->name, census.entries[static_cast<std::size_t>(key->number - 1)]);
  if (const auto it = counts.find(kDamageMark); it != counts.end()) {
    std::string key = std::to_string(it->second);
    for (const Key* k : kCardKeys)
      if (k->number == it->second) key = k->name;
    problems.push_back("marked: a walk of " + key + " met another number of entries than the file counts");
  }
  return {};
}

// Verifies the freed list: record numbers that no record holds.
base::Outcome verify_freed(sqlite3* db, std::vector<std::string>& problems, const Census& census) {
  const base::Outcome st = each_row(db, "SELECT seq, recno FROM freed ORDER BY seq", "verify",
                                    [&](const Statement::Use& row) {
                                      const std::string entry = "freed entry " + std::to_string(row.int64(0)) + ": ";
                                      const std::int64_t n = row.int64(1);
                                      if (row.type(1) != SQLITE_INTEGER)
                                        problems.push_back(entry + "not a record number");
                                      else if (n < 1 || n > kHighestRecno)
                                        problems.push_back(entry + std::to_string(n) + " is out of range");
                                      else if (std::binary_search(census.numbers.begin(), census.numbers.end(), n))
                                        problems.push_back(entry + std::to_string(n) + " is held by a record");
                                      return true;
                                    });
  return noted(st, "freed: ", problems);
}

// Writes a number of `decimals` places kept as whole units: 69127 and 2 ->
// 691.27.
std::string units_text(std::int64_t units, int decimals) {
  const std::uint64_t magnitude = units < 0 ? ~static_cast<std::uint64_t>(units) + 1
                                            : static_cast<std::uint64_t>(units);
  std::string digits = std::to_string(magnitude);
  while (digits.size() <= static_cast<std::size_t>(decimals)) digits.insert(digits.begin(), '0');
  if (decimals > 0) digits.insert(digits.size() - static_cast<std::size_t>(decimals), ".");
  return (units < 0 ? "-" : "") + digits;
}

// Writes bytes as a quoted text, trailing spaces left out, other than printable
// bytes as \xNN.
std::string quoted(const unsigned char* bytes, std::size_t n) {
  while (n > 0 && bytes[n - 1] == ' ') --n;
  std::string out = "'";
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = bytes[i];
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      (void)std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "'";
}

// Gives the stored value of column `col` in the key's words: a text, a number,
// or none.
std::string stored_text(const Statement::Use& row, int col, const Key& key) {
  switch (row.type(col)) {
    case SQLITE_NULL: return "none";
    case SQLITE_INTEGER: return units_text(row.int64(col), key.component->decimals);
    case SQLITE_BLOB:
    case SQLITE_TEXT:
      return quoted(static_cast<const unsigned char*>(row.blob(col)), static_cast<std::size_t>(row.bytes(col)));
    default: return "a value of the wrong kind";
  }
}

}  // namespace

namespace sqlite {

bool key_differences(const Statement::Use& row, int first_key, std::vector<std::string>& differences) {
  bool any_stored = false;
  for (const Key* key : kCardKeys) any_stored = any_stored || row.type(first_key + key->number - 1) != SQLITE_NULL;
  if (!any_stored) return false;
  const bool whole = row.type(1) == SQLITE_BLOB && row.bytes(1) == kRecordLength;
  CardRecord record;
  if (whole) std::memcpy(record.bytes.data(), row.blob(1), kRecordLength);
  for (const Key* key : kCardKeys) {
    const int col = first_key + key->number - 1;
    const Field& f = *key->component;
    std::string derived;
    bool same = false;
    if (!whole) {
      derived = "no whole record";
    } else if (key_excludes(*key, record)) {
      derived = "none";
      same = row.type(col) == SQLITE_NULL;
    } else {
      const KeyValue v = key_value(*key, record);
      if (v.numeric) {
        derived = units_text(v.number, f.decimals);
        same = row.type(col) == SQLITE_INTEGER && row.int64(col) == v.number;
      } else {
        same = row.type(col) == SQLITE_BLOB && static_cast<std::size_t>(row.bytes(col)) == v.text.size() &&
               std::memcmp(row.blob(col), v.text.data(), v.text.size()) == 0;
      }
      derived = v.numeric ? derived : quoted(record.bytes.data() + f.offset, static_cast<std::size_t>(f.width));
    }
    if (same) continue;
    differences.push_back(std::string(f.name) + ": the record holds " + derived + ", the stored " + key->name + " " +
                          stored_text(row, col, *key));
  }
  return true;
}

bool disagreements(const Statement::Use& row, int first_key, std::vector<std::string>& lines) {
  std::vector<std::string> differences;
  if (!key_differences(row, first_key, differences)) return false;
  const std::string card = "card " + std::to_string(row.int64(0)) + ": ";
  for (const std::string& d : differences)
    lines.push_back(card + d + "; the record is kept and the key made anew from it");
  return true;
}

void store_key_value(CardRecord& record, const Key& key, const Statement::Use& row, int col) {
  const Field& f = *key.component;
  if (f.type == FieldType::Decimal && row.type(col) == SQLITE_INTEGER) {
    record.set_units(f, row.int64(col));
  } else if (f.type == FieldType::String && (row.type(col) == SQLITE_BLOB || row.type(col) == SQLITE_TEXT)) {
    const auto* bytes = static_cast<const char*>(row.blob(col));
    record.set_text(f, std::string_view(bytes ? bytes : "", static_cast<std::size_t>(row.bytes(col))));
  }
}

CardRecord record_of_stored_keys(const Statement::Use& row, int first_key) {
  CardRecord record;
  for (const Key* key : kCardKeys) store_key_value(record, *key, row, first_key + key->number - 1);
  return record;
}

}  // namespace sqlite

std::string SqliteDriver::index_sql(const Key& key) {
  const std::string k = key_column(key);
  std::string sql = "CREATE ";
  if (!(key.attributes & kKeyDuplicates)) sql += "UNIQUE ";
  sql += "INDEX " + index_name(key) + " ON card(" + k + ", rn)";
  if (!(key.attributes & kKeyIncludeEmpty)) sql += " WHERE " + k + " IS NOT NULL";
  return sql;
}

std::string SqliteDriver::layout_signature() {
  std::string s = "CARD " + std::to_string(kRecordLength);
  for (const Field* f : kCardFields) {
    s += ";" + std::string(f->name) + (f->type == FieldType::String ? " STRING " : " DECIMAL ") +
         std::to_string(f->offset) + " " + std::to_string(f->width);
    if (f->type == FieldType::Decimal) s += " " + std::to_string(f->integer_digits) + "." + std::to_string(f->decimals);
  }
  for (const Key* k : kCardKeys)
    s += ";" + std::to_string(k->number) + " " + k->name + " " + k->component->name + " " +
         std::to_string(k->attributes);
  return s;
}

// Makes the tables, the key indexes and the layout row in the newly opened,
// empty file, in one transaction; undone if any of it fails.
base::Outcome SqliteDriver::make_tables() {
  // The page size and text encoding are fixed before the first page is
  // written; OPEN refuses a file made with any other.
  std::string script = "PRAGMA page_size=" + std::to_string(kPageSize) + ";PRAGMA encoding='UTF-8';BEGIN EXCLUSIVE;";
  script += kTableSql;
  script += std::string(";") + kFreedSql;
  script += std::string(";") + kLayoutSql;
  for (const Key* key : kCardKeys) script += ";" + index_sql(*key);
  script += std::string(";") + kCountsSql;
  script += std::string(";") + kHistorySql;
  for (std::int64_t what = kCountOfRecords; what <= static_cast<std::int64_t>(kCardKeys.size()); ++what)
    script += ";INSERT INTO counts VALUES(" + std::to_string(what) + ", 0)";
  script += ";INSERT INTO layout VALUES('" + layout_signature() + "')";
  script += ";PRAGMA application_id=" + std::to_string(kApplicationId);
  script += ";PRAGMA user_version=" + std::to_string(kFormatVersion);
  script += ";COMMIT";
  const base::Outcome made = exec(script.c_str());
  if (!made.ok()) rollback().ignore();
  counts_kept_ = checksums_ = history_kept_ = made.ok();
  return made;
}

base::Outcome SqliteDriver::build() {
  if (!db_) return base::Outcome::failure(kFileNotOpen, "not open");
  if (read_only_) return base::Outcome::failure(kAccessDenied, "read-only");
  // An opening that may write raises a file of an earlier format first.
  if (!checksums_) return base::Outcome::failure(kInvalidDataFileMatch, "a file of the format before the checksums");
  cursor_end();
  forget_recent();
  base::Outcome st = check_unchanged();
  // The schema's version moves with every change of it: a BUILD that failed
  // at its commit was written when it moved.
  std::int64_t schema_was = 0;
  if (st.ok()) st = single_int(db_, "PRAGMA schema_version", schema_was);
  if (!st.ok()) return st;
  // The key files are made anew from the card table, the counts with them:
  // a card table that holds fewer cards than the file counts has lost some,
  // and counting afresh would hide the loss, so nothing is made.
  std::int64_t held = 0, counted = 0, missing = 0;
  st = count_missing_cards(held, counted, missing);
  if (st.ok() && missing > 0)
    st = base::Outcome::failure(kInvalidDataFile,
                                missing_cards_words(held, counted) + "; nothing was changed; run grandstand check");
  if (!st.ok()) return st;
  resolved_.clear();
  unkeyed_ = 0;
  tally_on_ = false;
  std::string script = "BEGIN IMMEDIATE;";
  for (const Key* key : kCardKeys) script += "DROP INDEX IF EXISTS " + index_name(*key) + ";";
  st = exec(script.c_str());
  if (!st.ok()) {
    rollback().ignore();
    // When an index is too damaged to be dropped, the card table alone can
    // still give a whole file.
    if (st.code() == kInvalidDataFile)
      st = told_further(st, std::string(st.text().empty() ? "" : "; ") +
                                "grandstand rebuild makes the file anew from its cards");
    return st;
  }
  // Key values are derived from the records: any that disagree are made
  // anew from the record, and each one is told (no program can know which
  // of the two was right; the record is kept).
  std::string set, where;
  for (const Key* key : kCardKeys) {
    const std::string k = key_column(*key), v = "gs_key(rec, " + std::to_string(key->number) + ")";
    set += (set.empty() ? "" : ", ") + k + " = " + v;
    where += (where.empty() ? "" : " OR ") + k + " IS NOT " + v;
  }
  // The record is the truth for its keys only where its checksum vouches
  // for it: a record that differs from its checksum is damage that BUILD
  // cannot mend.  A card with neither stored keys nor a checksum was written
  // by a program that left both to be made.
  constexpr int checksum = 2 + static_cast<int>(kKeyCount);
  base::Outcome damage;
  st = each_row(db_,
                "SELECT recno, rec, " + key_columns() + ", ck FROM card NOT INDEXED WHERE " + where +
                    " OR ck IS NOT gs_checksum(recno, rec)",
                "build", [&](const Statement::Use& row) {
                  if (row.type(checksum) == SQLITE_NULL && unkeyed(row, 2)) {
                    ++unkeyed_;
                    return true;
                  }
                  const std::int64_t recno = row.int64(0);
                  if (row.type(1) != SQLITE_BLOB || row.bytes(1) != kRecordLength) {
                    damage = damaged(recno, "record of the wrong length");
                    return false;
                  }
                  damage = checked_checksum(row, checksum, recno, static_cast<const std::uint8_t*>(row.blob(1)));
                  if (!damage.ok()) return false;
                  if (!disagreements(row, 2, resolved_)) ++unkeyed_;
                  return true;
                });
  if (st.ok() && !damage.ok()) {
    st = told_further(damage, "; grandstand rebuild makes the file anew from its sound cards");
  }
  if (!st.ok()) {
    rollback().ignore();
    resolved_.clear();
    unkeyed_ = 0;
    return st;
  }
  script = "UPDATE card SET " + set + " WHERE " + where + ";";
  script += "UPDATE card SET ck = gs_checksum(recno, rec) WHERE ck IS NULL;";
  // A freed entry that no ADD could use (not a record number, or one that a
  // record holds) is dropped, as ADD itself would drop it.
  script += "DELETE FROM freed WHERE typeof(recno) != 'integer' OR recno < 1 OR recno > " +
            std::to_string(kHighestRecno) + " OR recno IN (SELECT recno FROM card);";
  for (const Key* key : kCardKeys) script += index_sql(*key) + ";";
  st = exec(script.c_str());
  // The counts are made anew from the card table (which holds every card the
  // file counted, or more), and the mark of damage goes with them.
  std::string counts = counts_kept_ ? "DELETE FROM counts;" : std::string(kCountsSql) + ";";
  if (st.ok()) {
    std::string sql = "SELECT count(*)";
    for (const Key* key : kCardKeys) sql += ", count(" + key_column(*key) + ")";
    st = each_row(db_, sql + " FROM card NOT INDEXED", "build", [&](const Statement::Use& row) {
      counts += "INSERT INTO counts VALUES(" + std::to_string(kCountOfRecords) + ", " + std::to_string(row.int64(0)) +
                ");";
      for (const Key* key : kCardKeys)
        counts += "INSERT INTO counts VALUES(" + std::to_string(key->number) + ", " +
                  std::to_string(row.int64(key->number)) + ");";
      return false;
    });
  }
  if (st.ok()) st = exec(counts.c_str());
  if (!st.ok()) {
    rollback().ignore();
    resolved_.clear();
    unkeyed_ = 0;
    return st;
  }
  counts_kept_ = true;
  st = exec("COMMIT");
  if (!st.ok())
    return after_failed_commit(st, [this, schema_was] {
      std::int64_t schema_now = schema_was;
      return single_int(db_, "PRAGMA schema_version", schema_now).ok() && schema_now != schema_was;
    });
  note_change_counter();
  return {};
}

// Tells whether the open database is a card file made for this declaration,
// and nothing more: exactly the tables, columns and indexes that CREATE makes
// (the schema is small, so this costs the same for any number of cards), and
// one well-formed layout row.  Returns 0 or an OPEN code: 36 for anything
// this layer did not make, 27 for a card file of another format or
// declaration, and, unless `mode` is ForBuild, 46 / 38 / 42 for the key
// indexes.  The failure's text tells what was found.
base::Outcome SqliteDriver::check_file(OpenMode mode) {
  std::int64_t version = 0;
  const base::Outcome identity = check_identity(db_, version);
  if (!identity.ok()) return identity;
  Schema schema;
  const base::Outcome read = read_schema(db_, schema);
  if (!read.ok()) return read;
  if (!schema.count("card") || !schema.count("freed") || !schema.count("layout"))
    return base::Outcome::failure(kInvalidDataFile, "tables missing");
  // A file of the format before the checksums is read as it is, and raised
  // to this format by an opening that may write it.
  if (version != kFormatVersion && version != kFormatVersionBeforeHistory && version != kFormatVersionBeforeChecksums)
    return base::Outcome::failure(kInvalidDataFileMatch, "format version " + std::to_string(version));
  const bool checksums = version != kFormatVersionBeforeChecksums;
  const bool history = schema.count("history") != 0;
  if (history != (version == kFormatVersion))
    return base::Outcome::failure(kInvalidDataFile, history ? "a history in a file of an earlier format"
                                                            : "the history table is missing");
  base::Outcome made = check_objects(schema);
  if (made.ok()) made = check_layout(db_, schema, checksums ? kTableSql : kTableSqlBeforeChecksums);
  if (!made.ok()) return made;
  counts_kept_ = schema.count("counts") != 0;
  checksums_ = checksums;
  history_kept_ = history;
  if (mode == OpenMode::ForBuild) return {};
  const base::Outcome indexes = check_indexes(schema);
  // A walk found a key's index short or long: the key files are made anew.
  std::int64_t marked = 0;
  bool known = false;
  const base::Outcome st = kept_count(kDamageMark, marked, known);
  if (!st.ok()) return open_failure(st);
  // Before the key files are made anew from the card table, and before
  // anything is shown, the card table is held against the count of its
  // cards (a check, which only looks, lists it among the rest instead).
  if (mode == OpenMode::Normal && counts_kept_) {
    const base::Outcome counted = check_card_count(known);
    if (!counted.ok()) return counted;
  }
  if (known)
    return base::Outcome::failure(kKeyFileMustBeRebuilt,
                                  "the file is marked: a walk found a key index that does not hold every entry");
  if (indexes.ok() && counts_kept_ && !read_only_) return check_small_counts();
  return indexes;
}

// Counting the card table costs a read of all of it, so it is done in a small
// file, where that costs less than opening it, and in a file a walk has marked.
base::Outcome SqliteDriver::check_card_count(bool marked) {
  std::int64_t pages = 0;
  base::Outcome st = marked ? base::Outcome{} : single_int(db_, "PRAGMA page_count", pages);
  if (st.ok() && pages > kOpenCountPages) return {};
  std::int64_t held = 0, counted = 0, missing = 0;
  if (st.ok()) st = count_missing_cards(held, counted, missing);
  if (!st.ok()) return open_failure(st);
  if (missing == 0) return {};
  reason_ = std::string(error_text(kInvalidDataFile)) + ": " + std::to_string(missing) +
            (missing == 1 ? " CARD MISSING" : " CARDS MISSING");
  return base::Outcome::failure(kInvalidDataFile, missing_cards_words(held, counted));
}

// In a small file, counting every key's index and the card table costs
// less than opening it: a count that differs from the one kept is damage in
// an index (or a table written by another program), and the key files are
// made anew (46) before anything walks them.  Larger files leave it to the
// walks that reach an end.
base::Outcome SqliteDriver::check_small_counts() {
  std::int64_t pages = 0;
  base::Outcome st = single_int(db_, "PRAGMA page_count", pages);
  if (st.ok() && pages > kOpenCountPages) return {};
  base::Outcome differed;
  auto differs = [&](std::int64_t what, const std::string& sql, const std::string& name) {
    std::int64_t counted = -1, kept = 0;
    bool known = false;
    if (st.ok())
      st = each_row(db_, sql, "counts", [&](const Statement::Use& row) {
        counted = row.int64(0);
        return false;
      });
    if (st.ok()) st = kept_count(what, kept, known);
    if (!st.ok() || !known || counted == kept) return false;
    differed = base::Outcome::failure(kKeyFileMustBeRebuilt, name + " holds " + std::to_string(counted) +
                                                                 " entries, the file counts " + std::to_string(kept));
    return true;
  };
  if (differs(kCountOfRecords, "SELECT count(*) FROM card NOT INDEXED", "the card table")) return differed;
  for (const Key* key : kCardKeys)
    if (differs(key->number,
                "SELECT count(*) FROM card INDEXED BY " + index_name(*key) + " WHERE " + key_column(*key) +
                    " IS NOT NULL",
                "the index of " + std::string(key->name)))
      return differed;
  if (!st.ok()) return open_failure(st);
  return {};
}

base::Outcome SqliteDriver::verify(std::vector<std::string>& problems) {
  if (!db_) return base::Outcome::failure(kFileNotOpen, "not open");
  cursor_end();
  Census census;
  base::Outcome st = verify_engine(db_, problems);
  if (st.ok()) st = verify_indexes(db_, problems);
  if (st.ok()) st = verify_records(db_, checksums_, problems, census);
  if (st.ok()) st = verify_walks(*this, problems, census);
  if (st.ok()) st = verify_freed(db_, problems, census);
  if (st.ok()) st = verify_counts(db_, problems, census);
  if (st.ok() && history_kept_) st = verify_history(problems);
  // The cards missing from the card table are listed, as the key indexes still
  // know them.
  std::int64_t counted = 0;
  bool known = false;
  if (st.ok() && census.read_to_end) st = noted(kept_count(kCountOfRecords, counted, known), "counts: ", problems);
  if (st.ok() && known && counted > census.rows) {
    std::vector<MissingCard> cards;
    st = noted(missing_cards(cards), "missing cards: ", problems);
    for (std::string& line : missing_cards_lines(cards, counted - census.rows)) problems.push_back(std::move(line));
  }
  return st;
}

base::Outcome SqliteDriver::missing_cards(std::vector<MissingCard>& cards) {
  cards.clear();
  cursor_end();
  std::vector<std::int64_t> held;
  base::Outcome st = each_row(db_, "SELECT recno FROM card NOT INDEXED", "census", [&](const Statement::Use& row) {
    held.push_back(row.int64(0));
    return true;
  });
  if (!st.ok()) return st;
  std::sort(held.begin(), held.end());
  // Only an index as CREATE makes it answers the walk of its key below.
  std::map<std::string, std::string> indexes;
  st = each_row(db_, "SELECT name, sql FROM sqlite_schema WHERE type = 'index' AND tbl_name = 'card'", "census",
                [&](const Statement::Use& row) {
                  indexes[row.text(0)] = row.text(1);
                  return true;
                });
  if (!st.ok()) return st;
  std::map<std::int64_t, MissingCard> found;
  for (const Key* key : kCardKeys) {
    const auto it = indexes.find(index_name(*key));
    if (it == indexes.end() || it->second != index_sql(*key)) continue;
    // The index alone answers: its entries hold the value and the number.
    const std::string k = key_column(*key);
    st = each_row(db_, "SELECT " + k + ", recno FROM card INDEXED BY " + it->first + " WHERE " + k + " IS NOT NULL",
                  "census", [&](const Statement::Use& row) {
                    const std::int64_t recno = row.int64(1);
                    if (std::binary_search(held.begin(), held.end(), recno)) return true;
                    MissingCard& card = found[recno];
                    card.recno = recno;
                    if (!card.keys.empty() && card.keys.back().first == key) return true;
                    KeyValue value;
                    value.numeric = key->component->type == FieldType::Decimal;
                    if (value.numeric)
                      value.number = row.int64(0);
                    else
                      value.text.assign(std::string_view(static_cast<const char*>(row.blob(0)),
                                                         static_cast<std::size_t>(row.bytes(0))));
                    card.keys.emplace_back(key, value);
                    return true;
                  });
    // A damaged index gives what it gave up to the damage.
    if (!st.ok() && st.code() != kInvalidDataFile) return st;
  }
  for (auto& [recno, card] : found) cards.push_back(std::move(card));
  return {};
}

std::vector<std::string> SqliteDriver::missing_cards_lines(const std::vector<MissingCard>& cards,
                                                           std::int64_t missing_count) {
  std::vector<std::string> lines;
  for (const MissingCard& card : cards) {
    std::string line = "card " + std::to_string(card.recno) + " is missing from the card table; its key entries hold";
    for (std::size_t i = 0; i < card.keys.size(); ++i) {
      const auto& [key, value] = card.keys[i];
      line += std::string(i == 0 ? " " : ", ") + key->component->name + " ";
      line += value.numeric ? units_text(value.number, key->component->decimals)
                            : quoted(reinterpret_cast<const unsigned char*>(value.text.data()), value.text.size());
    }
    lines.push_back(line);
  }
  const std::int64_t unknown = missing_count - static_cast<std::int64_t>(cards.size());
  if (unknown > 0)
    lines.push_back(std::to_string(unknown) + " of the missing cards " + (unknown == 1 ? "has" : "have") +
                    " no entry left in the key indexes");
  return lines;
}

}  // namespace gs::data
