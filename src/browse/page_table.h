// page_table: the cards of the visible page, in key order, held in place.
//
// A PAGE_ROW holds a card's seven fields, each of the type and width it has
// in the record, and card_number, its record number.  The fields are kept
// in the record's own layout; the key field comes first only in the order
// in which a row is shown.  The table holds at most kPageRows + 1 rows:
// kPageRows between operations, one more for a moment while a card is added
// at one end and the card at the other end is dropped.  Nothing is
// allocated: the rows live in a fixed array.
#pragma once

#include <array>
#include <cstdint>

#include "storage/card_record.h"

namespace gs::browse {

inline constexpr int kPageRows = 17;

struct PageRow {
  data::CardRecord fields;
  std::int32_t card_number = 0;
};

class PageTable {
 public:
  static constexpr int kCapacity = kPageRows + 1;

  int size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }

  // Row k, 1-based; a row that the table does not hold reads as an empty
  // row with record number 0, which no card has.
  const PageRow& row(int k) const {
    static const PageRow none{};
    return k >= 1 && k <= size_ ? rows_[static_cast<std::size_t>(k - 1)] : none;
  }

  // Adds a row at the end; a table already full drops it.
  void append(const PageRow& r) {
    if (size_ < kCapacity) rows_[static_cast<std::size_t>(size_++)] = r;
  }
  // Inserts a row as row 1; a full table drops its last row to make room.
  void insert_first(const PageRow& r) {
    const int keep = size_ < kCapacity ? size_ : kCapacity - 1;
    for (int k = keep; k >= 1; --k) rows_[static_cast<std::size_t>(k)] = rows_[static_cast<std::size_t>(k - 1)];
    rows_[0] = r;
    size_ = keep + 1;
  }
  // Removes row k (1-based); the rows after it move up.
  void remove(int k) {
    if (k < 1 || k > size_) return;
    for (int i = k; i < size_; ++i) rows_[static_cast<std::size_t>(i - 1)] = rows_[static_cast<std::size_t>(i)];
    --size_;
  }

 private:
  std::array<PageRow, kCapacity> rows_{};
  int size_ = 0;
};

}  // namespace gs::browse
