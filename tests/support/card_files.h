// Small card files for tests, and ways to change one from outside, as
// another program, a bad copy or a hostile sender would.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gs::data {
class CardFile;
}

namespace gs::testing {

// Makes a card file of `cards` cards (sports Golf and Hockey in turn, names
// "Player 0" ..., years from 1950, values 0, 1.00 ...) and closes it.
void make_card_file(const std::string& path, int cards);

// Makes a card file of `cards` cards as make_card_file() does, in the
// format before the checksums as a program of that format left it: no
// checksum column, format version 1, and no counts table unless `counts`
// (the format before the counts were kept had none), and closes it.
void make_file_before_checksums(const std::string& path, int cards, bool counts);

// Runs SQL on a card file directly, as another program would (its own
// connection, no checks).  False, with a test failure, when the SQL fails.
bool poke(const std::string& path, const std::string& sql);

// The numbers in the rows of `sql`, every column of every row in order,
// read through a connection of the test's own.
std::vector<std::int64_t> query_numbers(const std::string& path, const std::string& sql);

// The checksum that a card must carry, worked out here from what it is:
// XXH3-64 of its record number as 8 bytes, most significant first, then its
// record's bytes, as a signed 64-bit number.
std::int64_t expected_checksum(std::int64_t recno, const std::string& record);

// For every card of the file, in record-number order: its number, whether
// it holds a checksum, and whether that checksum is the one it must carry.
struct CardChecksum {
  std::int64_t recno;
  bool present;
  bool right;
};
std::vector<CardChecksum> card_checksums(const std::string& path);

// Changes the one place in the file where `from` lies to `to` (as long as
// `from`), as a damaged disk or a hostile copy would; a test failure when
// `from` lies anywhere else too, or nowhere.
void replace_in_file(const std::string& path, const std::string& from, const std::string& to);

// Overwrites bytes of a file in place, at `offset`.
void patch_file(const std::string& path, std::int64_t offset, const std::string& bytes);

// A rollback journal as the engine writes one, of one sector of 512 bytes
// holding only its header, followed by `records` page records of zeros: the
// engine's magic (unless `magic` is false), the count of records `count`,
// the size in pages to put the file back to `pages`, and `page_size`.
std::string journal(std::uint32_t count, std::uint32_t pages, std::uint32_t page_size = 4096, int records = 0,
                    bool magic = true);

// Damage to the pages of a card file (of 4096 bytes each) as a bad copy or
// a failing disk leaves it, below anything the engine would check on the
// way: the root page of the table or index `name`; the card table's last
// leaf (its root when that is a leaf, else the page its root's right-most
// pointer leads to, for a table of two levels); a page's count of cells
// lowered by `by`, so that its last cells are no longer read; two pages
// swapped.
std::int64_t root_page(const std::string& path, const std::string& name);
std::int64_t last_card_leaf(const std::string& path);
void lower_cell_count(const std::string& path, std::int64_t page, int by);
void swap_pages(const std::string& path, std::int64_t a, std::int64_t b);

// The number of pages of the card file at `path` (of 4096 bytes).
std::uint32_t pages_of(const std::string& path);

// The code that OPEN reports for the file, the file closed again afterwards.
int open_code(const std::string& path);

// Opens the card file at `path` (a test failure, named `name`, unless OPEN
// reports 0), runs `read` on it and checks that the reading ends the program
// with the fatal exit code; returns the error log written beside the file.
std::string log_of_fatal_read(const std::string& path, const std::string& name,
                              const std::function<void(data::CardFile&)>& read);

// One file prepared in a fresh directory and the code OPEN must report for
// it: `prepare` makes the file at `path` (or names another path).
struct OpenCase {
  const char* name;
  std::function<void(const std::string& dir, std::string& path)> prepare;
  int code;
};

// Prepares each case in a directory of its own and checks OPEN's code.
void expect_open_codes(const std::vector<OpenCase>& cases);

}  // namespace gs::testing
