// A small in-memory model of the card file's operations, written from their
// contracts with plain sorted vectors: what the real storage layer must agree
// with after every operation.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "storage/card_record.h"
#include "storage/error_codes.h"
#include "storage/keys.h"
#include "storage/storage_driver.h"

namespace gs::testing {

using data::CardRecord;
using data::Entry;
using data::Key;

// Keeps two independent things: the current record, which put() and remove() act on, and the
// walk's place in a key's order. The place is held as a key entry, not an index, and the sorted
// entries are rebuilt for each move, so a walk carries on correctly after cards are added, changed
// or removed.
class CardModel {
 public:
  CardRecord buffer;
  int code = 0;

  // The state that survives closing and opening the file.
  std::map<std::int64_t, CardRecord> records;
  // add() takes numbers from the back: with cards 1 to 5, removing 2 and then 5 makes the next
  // adds use 5, 2 and then 6.
  std::vector<std::int64_t> freed;  // last freed at the back

  // Opening again starts with no current record and no walk.
  void reopen() {
    current_ = 0;
    key_ = nullptr;
    place_ = Place::None;
    eof_ = bof_ = false;
    code = 0;
  }

  void start_walk(const Key& key) {
    // Only the key's address is kept, so the key must outlive the walk.
    key_ = &key;
    place_ = Place::Outside;
    eof_ = bof_ = records.empty();
    code = 0;
  }
  void start_walk(const Key& key, std::int64_t recno) {
    key_ = &key;
    place_ = Place::Seek;
    // The sought value comes from the buffer as it is now; later changes to the buffer do not move
    // the place.
    seek_ = {data::key_value(key, buffer), recno};
    const auto e = entries();
    // The end is reported at once when no entry is at or after the sought one.
    eof_ = records.empty() || lower_bound(e, seek_) == static_cast<long>(e.size());
    bof_ = records.empty();
    code = 0;
  }

  void next() { read(next_index()); }
  void previous() { read(previous_index(), /*backward=*/true); }

  // Moves the place without loading the buffer or changing the current record. From index 4,
  // skip(3) starts at next index 5 and lands on 5 + 3 - 1 = 7; skip(-3) starts at 3 and lands on 3
  // - 3 + 1 = 1.
  void skip(std::int64_t count) {
    if (place_ == Place::None || count == 0) return;
    const auto e = entries();
    const long n = static_cast<long>(e.size());
    if (count > 0) {
      const long j = next_index() + static_cast<long>(count) - 1;
      if (j >= n)
        place_ = Place::AfterEnd;
      else
        at(e[static_cast<std::size_t>(j)]);
    } else {
      const long j = previous_index() + static_cast<long>(count) + 1;
      if (j < 0)
        place_ = Place::BeforeStart;
      else
        at(e[static_cast<std::size_t>(j)]);
    }
    // Worked out from the new place: a skip past the end of a non-empty key sets eof_ but leaves
    // bof_ false, since previous() can still read the last entry.
    eof_ = next_index() >= n;
    bof_ = previous_index() < 0;
    code = 0;
  }

  // Reads by number and leaves the walk's place alone. A miss clears the current record, so a
  // following put() or remove() is refused, but keeps the buffer.
  void get(std::int64_t recno) {
    const auto it = records.find(recno);
    if (recno <= 0 || it == records.end()) {
      current_ = 0;
      code = data::kRecordNotFound;
      return;
    }
    buffer = it->second;
    current_ = recno;
    code = 0;
  }

  void add() {
    std::int64_t recno;
    if (!freed.empty()) {
      recno = freed.back();
      freed.pop_back();
    } else {
      recno = records.empty() ? 1 : records.rbegin()->first + 1;
    }
    records[recno] = buffer;
    current_ = recno;
    code = 0;
  }

  void put() {
    if (current_ == 0) {
      code = data::kRecordNotAvailable;
      return;
    }
    // The walk's place keeps the old key value. If the change moves the card further on, next()
    // will meet it again.
    records[current_] = buffer;
    code = 0;
  }

  void remove() {
    if (current_ == 0) {
      code = data::kRecordNotAvailable;
      return;
    }
    records.erase(current_);
    freed.push_back(current_);
    // The walk's place stays at the removed entry, so next() goes on to the one that followed it.
    current_ = 0;
    code = 0;
  }

  int at_end() const { return records.empty() || eof_ ? 1 : 0; }
  int at_start() const { return records.empty() || bof_ ? 1 : 0; }
  std::int64_t current_record() const { return current_; }

  // The key's entries in order.
  std::vector<Entry> entries() const { return entries_of(*key_); }
  std::vector<Entry> entries_of(const Key& key) const {
    std::vector<Entry> e;
    // A card that the key excludes is missing here, so a key can have fewer entries than there are
    // records, even none.
    for (const auto& [recno, rec] : records)
      if (!data::key_excludes(key, rec)) e.push_back({data::key_value(key, rec), recno});
    std::sort(e.begin(), e.end(), less);
    return e;
  }

 private:
  enum class Place { None, Outside, Seek, At, BeforeStart, AfterEnd };

  // Equal key values are ordered by record number, which makes every entry distinct and its place
  // unambiguous.
  static bool less(const Entry& a, const Entry& b) {
    if (a.value != b.value) return a.value < b.value;
    return a.recno < b.recno;
  }
  static long lower_bound(const std::vector<Entry>& e, const Entry& x) {
    return std::lower_bound(e.begin(), e.end(), x, less) - e.begin();
  }
  static long upper_bound(const std::vector<Entry>& e, const Entry& x) {
    return std::upper_bound(e.begin(), e.end(), x, less) - e.begin();
  }

  void at(const Entry& e) {
    place_ = Place::At;
    at_ = e;
  }

  // The index that a next (previous) from the position reads: may lie outside
  // the entries, which means there is nothing to read.
  long next_index() const {
    if (place_ == Place::None) return 1L << 40;
    const auto e = entries();
    switch (place_) {
      case Place::Outside:
      case Place::BeforeStart: return 0;
      case Place::AfterEnd: return static_cast<long>(e.size());
      // The bound is searched by entry, so it works even when the card at the place has since been
      // removed.
      case Place::At: return upper_bound(e, at_);
      case Place::Seek: return lower_bound(e, seek_);
      case Place::None: break;
    }
    return 1L << 40;
  }
  long previous_index() const {
    if (place_ == Place::None) return -1;
    const auto e = entries();
    switch (place_) {
      case Place::Outside:
      case Place::AfterEnd: return static_cast<long>(e.size()) - 1;
      case Place::BeforeStart: return -1;
      case Place::At: return lower_bound(e, at_) - 1;
      // Going backward, an entry with the sought value is itself read first. With (B,2), (B,5),
      // (D,3), seeking (B,3) gives index 1, the equal value (B,5); seeking (C,0) finds D at index
      // 2 and so steps back to 1.
      case Place::Seek: {
        const long i = lower_bound(e, seek_);
        if (i < static_cast<long>(e.size()) && e[static_cast<std::size_t>(i)].value == seek_.value) return i;
        return i - 1;
      }
      case Place::None: break;
    }
    return -1;
  }

  void read(long j, bool backward = false) {
    if (place_ == Place::None) {
      code = data::kRecordNotAvailable;
      (backward ? bof_ : eof_) = true;
      return;
    }
    const auto e = entries();
    const long n = static_cast<long>(e.size());
    // A failed read sets just the flag of its direction; buffer, current record and place stay as
    // they were.
    if (j < 0 || j >= n) {
      code = data::kRecordNotAvailable;
      (backward ? bof_ : eof_) = true;
      return;
    }
    const Entry& hit = e[static_cast<std::size_t>(j)];
    buffer = records.at(hit.recno);
    current_ = hit.recno;
    at(hit);
    // The flags turn true on reading the last or first entry, not on the failed read after it; a
    // lone entry sets both.
    eof_ = j == n - 1;
    bof_ = j == 0;
    code = 0;
  }

  // 0 means no current record, which is why get() refuses numbers of 0 or less.
  std::int64_t current_ = 0;
  const Key* key_ = nullptr;
  Place place_ = Place::None;
  Entry seek_;
  Entry at_;
  bool eof_ = false;
  bool bof_ = false;
};

}  // namespace gs::testing
