/*
 * Builds small SQLite card files through data::CardFile and then inspects or alters them behind
 * its back, by SQL on a separate connection or by bytes written at computed offsets. The makers
 * start from make_card_file(); the older format is that file changed by poke(). The page helpers
 * chain: root_page() asks the schema for a page number, last_card_leaf() follows it through the
 * raw b-tree bytes, and patch_file() does the writing for the byte-level changes. Problems are
 * mostly reported as gtest failures inside the helpers, so an ASSERT leaves the helper but not the
 * test that called it.
 */
#include "support/card_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>
#include <xxhash.h>

#include <cstring>

#include "data/card_file.h"
#include "support/program_end.h"
#include "support/temp_dir.h"

namespace gs::testing {

void make_card_file(const std::string& path, int cards) {
  data::CardRecord buffer;
  data::CardFile file(buffer, path);
  file.create();
  ASSERT_EQ(file.error_code(), 0) << path;
  // The cards come as one import, as a collection begun from a spreadsheet
  // does: its history names them by number, so that each record's bytes lie
  // in the file once, where a test finds them.
  file.begin_batch();
  // Card 3, for example, is Hockey, "Player 3", year 1953 and a value of 300 units, which is 3.00.
  for (int i = 0; i < cards; ++i) {
    buffer.set_text(data::kCarSport, i % 2 ? "Hockey" : "Golf");
    buffer.set_text(data::kCarName, "Player " + std::to_string(i));
    buffer.set_units(data::kCarYear, 1950 + i);
    buffer.set_units(data::kCarValue, 100 * i);
    file.add();
  }
  // The error code is checked after the commit, so the caller gets a file whose whole batch has
  // been written.
  file.commit_batch();
  ASSERT_EQ(file.error_code(), 0) << path;
}

void make_file_before_checksums(const std::string& path, int cards, bool counts) {
  make_card_file(path, cards);
  // Dropping the column gives the engine the card table's text of that
  // format, byte for byte.
  poke(path, std::string("ALTER TABLE card DROP COLUMN ck; DROP TABLE history; PRAGMA user_version=1") +
                 (counts ? "" : "; DROP TABLE counts"));
}

// Values go out row by row, so two rows of two columns give four numbers. SQLite's integer
// conversion applies: a NULL reads as 0, and cannot be told from a stored 0 here.
std::vector<std::int64_t> query_numbers(const std::string& path, const std::string& sql) {
  std::vector<std::int64_t> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(st); ++i) out.push_back(sqlite3_column_int64(st, i));
    } else {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

std::int64_t expected_checksum(std::int64_t recno, const std::string& record) {
  std::string bytes;
  // Shifting from 56 down to 0 puts the high byte first whatever the machine's byte order: record
  // number 258 becomes six zero bytes, then 01 02.
  for (int shift = 56; shift >= 0; shift -= 8)
    bytes += static_cast<char>(static_cast<std::uint64_t>(recno) >> shift & 0xFF);
  bytes += record;
  const XXH64_hash_t hash = XXH3_64bits(bytes.data(), bytes.size());
  std::int64_t value = 0;
  // Copying the bits keeps the hash intact in a signed number; a hash with its top bit set comes
  // out negative, as SQLite's signed integers hold it.
  std::memcpy(&value, &hash, sizeof value);
  return value;
}

std::vector<CardChecksum> card_checksums(const std::string& path) {
  std::vector<CardChecksum> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT recno, rec, ck FROM card ORDER BY recno", -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        const std::int64_t recno = sqlite3_column_int64(st, 0);
        // SQLite's blob pointer lasts only until the next step or finalize, so the bytes are
        // copied into a string of their own.
        const std::string record(static_cast<const char*>(sqlite3_column_blob(st, 1)),
                                 static_cast<std::size_t>(sqlite3_column_bytes(st, 1)));
        // A NULL checksum counts as absent, and the && below then makes `right` false without
        // comparing anything.
        const bool present = sqlite3_column_type(st, 2) == SQLITE_INTEGER;
        out.push_back({recno, present, present && sqlite3_column_int64(st, 2) == expected_checksum(recno, record)});
      }
    } else {
      ADD_FAILURE() << path << ": " << sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

void replace_in_file(const std::string& path, const std::string& from, const std::string& to) {
  // Equal lengths keep every later byte at its offset; a longer or shorter text would overwrite or
  // leave bytes that belong to something else.
  ASSERT_EQ(from.size(), to.size());
  const std::string bytes = read_file(path);
  const auto at = bytes.find(from);
  ASSERT_NE(at, std::string::npos) << from << " is not in " << path;
  // The second search starts one byte after the first hit, so an overlapping occurrence is found
  // too.
  ASSERT_EQ(bytes.find(from, at + 1), std::string::npos) << from << " lies in " << path << " more than once";
  patch_file(path, static_cast<std::int64_t>(at), to);
}

bool poke(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path;
    // SQLite normally hands out a connection even when opening fails, and it must still be closed.
    sqlite3_close(db);
    return false;
  }
  char* err = nullptr;
  const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK;
  EXPECT_TRUE(ok) << sql << ": " << (err ? err : "");
  // The message was allocated by SQLite and must go back to its own free; on success it is null,
  // which sqlite3_free accepts.
  sqlite3_free(err);
  sqlite3_close(db);
  return ok;
}

void patch_file(const std::string& path, std::int64_t offset, const std::string& bytes) {
  // Without O_CREAT or O_TRUNC the file must already exist and keeps the bytes around the patch.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  // EXPECT rather than ASSERT, so that a short write still reaches the close below.
  EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

int open_code(const std::string& path) {
  data::CardRecord buffer;
  data::CardFile file(buffer, path);
  file.open();
  return file.error_code();
}

void expect_open_codes(const std::vector<OpenCase>& cases) {
  for (const OpenCase& c : cases) {
    // A new directory for each case keeps the files of one case out of the next.
    TempDir dir;
    std::string path = dir.file("CARD.DAT");
    c.prepare(dir.path(), path);
    EXPECT_EQ(open_code(path), c.code) << c.name;
  }
}

std::string journal(std::uint32_t count, std::uint32_t pages, std::uint32_t page_size, int records, bool magic) {
  std::string j(512, '\0');
  const unsigned char engine_magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
  for (int i = 0; i < 8; ++i) j[static_cast<std::size_t>(i)] = static_cast<char>(magic ? engine_magic[i] : 'J');
  // Writes the journal header's numbers most significant byte first, as the format has them:
  // 0x1234 becomes 00 00 12 34.
  auto put = [&j](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) j[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
  };
  put(8, count);
  put(12, 0x1234);  // the checksum's nonce
  put(16, pages);
  put(20, 512);
  put(24, page_size);
  // A page record is a 4-byte page number, the page and a 4-byte checksum, hence the 8 extra
  // bytes. Two records of 4096-byte pages give 512 + 2 * 4104 = 8720 bytes in all.
  j += std::string(static_cast<std::size_t>(records) * (page_size + 8), '\0');
  return j;
}

namespace {

// Page offsets below are computed from this size, so it must match the page size of the card
// files.
constexpr std::int64_t kPage = 4096;

// Where the page's b-tree header starts: page 1 holds the file's header first.
std::int64_t header_of(std::int64_t page) { return (page - 1) * kPage + (page == 1 ? 100 : 0); }

// The cast to unsigned char stops a byte of 0x80 or more from being sign-extended over the bytes
// already read.
std::uint32_t be32_at(const std::string& bytes, std::int64_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[static_cast<std::size_t>(at + i)]);
  return v;
}

}  // namespace

std::int64_t root_page(const std::string& path, const std::string& name) {
  sqlite3* db = nullptr;
  // SQLite numbers pages from 1, so 0 stands for "not found" and fails the check at the end.
  std::int64_t root = 0;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = ?", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      root = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  EXPECT_GT(root, 0) << "no root page of " << name << " in " << path;
  return root;
}

std::int64_t last_card_leaf(const std::string& path) {
  const std::int64_t root = root_page(path, "card");
  const std::string bytes = read_file(path);
  const auto type = static_cast<unsigned char>(bytes[static_cast<std::size_t>(header_of(root))]);
  // 0x0D marks a table leaf and 0x05 an interior table page. A small table has its root as its one
  // leaf.
  if (type == 0x0D) return root;
  EXPECT_EQ(type, 0x05) << "the card table's root is neither a leaf nor an interior page";
  // An interior page keeps its right-most child's number 8 bytes into its header. With the root on
  // page 3 the header is at 8192 and the pointer at 8200.
  const std::int64_t leaf = be32_at(bytes, header_of(root) + 8);
  EXPECT_EQ(static_cast<unsigned char>(bytes[static_cast<std::size_t>(header_of(leaf))]), 0x0D)
      << "the card table has more than two levels";
  return leaf;
}

void lower_cell_count(const std::string& path, std::int64_t page, int by) {
  const std::string bytes = read_file(path);
  // The cell count is two bytes, high byte first, 3 bytes into the b-tree header. Lowering 300 by
  // 1 writes 299 as 01 2B; the cells' own bytes stay in the page.
  const std::int64_t at = header_of(page) + 3;
  const int cells = static_cast<unsigned char>(bytes[static_cast<std::size_t>(at)]) << 8 |
                    static_cast<unsigned char>(bytes[static_cast<std::size_t>(at + 1)]);
  ASSERT_GE(cells, by) << "page " << page << " holds " << cells << " cells";
  const int lowered = cells - by;
  patch_file(path, at, std::string{static_cast<char>(lowered >> 8), static_cast<char>(lowered & 0xFF)});
}

void swap_pages(const std::string& path, std::int64_t a, std::int64_t b) {
  // Both pages come from this one copy, read before either write; reading again after the first
  // write would put page b's bytes in both places.
  const std::string bytes = read_file(path);
  patch_file(path, (a - 1) * kPage, bytes.substr(static_cast<std::size_t>((b - 1) * kPage), kPage));
  patch_file(path, (b - 1) * kPage, bytes.substr(static_cast<std::size_t>((a - 1) * kPage), kPage));
}

// The division drops a partial page at the end: 8192 and 10000 bytes both give 2.
std::uint32_t pages_of(const std::string& path) { return static_cast<std::uint32_t>(read_file(path).size() / 4096); }

std::string log_of_fatal_read(const std::string& path, const std::string& name,
                              const std::function<void(data::CardFile&)>& read) {
  // Set before the read, so that the fatal end logs to the file that is returned below.
  base::set_error_log_path(data::error_log_beside(path));
  const int code = program_end_code([&] {
    data::CardRecord buffer;
    data::CardFile file(buffer, path);
    file.open();
    // A failed ASSERT returns from the lambda, so `read` is not run on a file that did not open.
    ASSERT_EQ(file.error_code(), 0) << name;
    read(file);
  });
  EXPECT_EQ(code, base::kFatalExitCode) << name;
  return read_file(data::error_log_beside(path));
}

}  // namespace gs::testing
