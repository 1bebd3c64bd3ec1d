#include "transfer/external_sort.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <queue>
#include <utility>
#include <vector>

#include "base/escaped_names.h"
#include "base/file_descriptor.h"
#include "base/new_file.h"
#include "storage/error_codes.h"

namespace gs::transfer {

using namespace gs::data;

namespace {

// Tells where a card goes in the sort by `key`: the cards the key holds in its
// order (the value, then the record number), then those it leaves out in
// record-number order.  Record numbers are unique, so no two cards tie.
struct SortKey {
  bool excluded = false;
  KeyValue value;  // only when not excluded
  std::int64_t recno = 0;
};

SortKey sort_key(const Key& key, const CardRecord& card, std::int64_t recno) {
  SortKey k;
  k.excluded = key_excludes(key, card);
  if (!k.excluded) k.value = key_value(key, card);
  k.recno = recno;
  return k;
}

// Tells whether `a` goes before `b`.
bool goes_before(const SortKey& a, const SortKey& b) {
  if (a.excluded != b.excluded) return !a.excluded;
  if (!a.excluded) {
    const auto order = a.value <=> b.value;
    if (order != 0) return order < 0;
  }
  return a.recno < b.recno;
}

// A run holds one card in the temporary file as the record's bytes, then its
// record number in this machine's byte order (the file lives only as long as
// the sort).
constexpr std::size_t kEntryBytes = kRecordLength + sizeof(std::int64_t);

void put_entry(char* at, const CardRecord& card, std::int64_t recno) {
  std::memcpy(at, card.bytes.data(), kRecordLength);
  std::memcpy(at + kRecordLength, &recno, sizeof recno);
}

void get_entry(const char* at, CardRecord& card, std::int64_t& recno) {
  std::memcpy(card.bytes.data(), at, kRecordLength);
  std::memcpy(&recno, at + kRecordLength, sizeof recno);
}

// The sort's temporary file is a new file of the program's own
// (base/new_file.h), mode 0600, its name removed at once, so that only this
// process can reach it and nothing of it is left on disk once the descriptor
// closes, whichever way the program ends (the normal end, a fatal stop, a
// signal, kill -9).  Every failure is kept as a message naming the directory
// and the system's reason.
class TempFile {
 public:
  bool is_open() const { return fd_.valid(); }
  const std::string& failure() const { return failure_; }
  std::uint64_t size() const { return size_; }

  // Makes the file in `dir` ("": $TMPDIR, else /tmp); false on failure.
  bool create(const std::string& dir) {
    dir_ = dir;
    if (dir_.empty()) {
      const char* tmpdir = std::getenv("TMPDIR");
      dir_ = tmpdir && *tmpdir ? tmpdir : "/tmp";
    }
    base::NewFile made;
    if (!made.create(dir_, "grandstand-sort-", "", 0600, /*read_too=*/true)) {
      // A file made new under a random name is never one of the program's
      // own but through a link put there since; it is refused the same way.
      errno = made.error() != 0 ? made.error() : EEXIST;
      return fail();
    }
    base::Result<base::FileDescriptor> nameless = made.take_nameless();
    if (!nameless) {
      errno = nameless.code();
      return fail();
    }
    fd_ = std::move(*nameless);
    return true;
  }

  // Appends `n` bytes; false on failure (a full disk, a file too large).
  bool append(const char* data, std::size_t n) {
    while (n > 0) {
      const ssize_t wrote = ::write(fd_.get(), data, n);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        if (wrote == 0) errno = ENOSPC;
        return fail();
      }
      data += wrote;
      n -= static_cast<std::size_t>(wrote);
      size_ += static_cast<std::uint64_t>(wrote);
    }
    return true;
  }

  // Reads exactly `n` bytes from `offset`; false on failure.
  bool read(std::uint64_t offset, char* data, std::size_t n) {
    while (n > 0) {
      const ssize_t got = ::pread(fd_.get(), data, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        if (got == 0) errno = EIO;  // the file is shorter than what was written
        return fail();
      }
      data += got;
      n -= static_cast<std::size_t>(got);
      offset += static_cast<std::uint64_t>(got);
    }
    return true;
  }

 private:
  bool fail() {
    failure_ = "temporary file in " + base::escaped_name(dir_) + ": " + std::strerror(errno);
    return false;
  }

  base::FileDescriptor fd_;
  std::string dir_;
  std::string failure_;
  std::uint64_t size_ = 0;
};

// Holds one sorted run in memory: the cards as they were read, and the order to
// give them in.
class Run {
 public:
  bool empty() const { return order_.empty(); }
  std::size_t size() const { return order_.size(); }

  void add(const Key& key, const CardRecord& card, std::int64_t recno) {
    order_.push_back({sort_key(key, card, recno), static_cast<std::uint32_t>(cards_.size())});
    cards_.push_back(card);
  }

  void sort() {
    std::sort(order_.begin(), order_.end(), [](const Slot& a, const Slot& b) { return goes_before(a.key, b.key); });
  }

  // Gives the sorted run's cards to `to`; false when it refused one.
  bool give_to(CardSink& to) const {
    for (const Slot& s : order_)
      if (!to.add(cards_[s.index])) return false;
    return true;
  }

  // Appends the sorted run to `file`; false when a write failed.
  bool append_to(TempFile& file) const {
    constexpr std::size_t kEntries = 4096;
    std::vector<char> block(kEntries * kEntryBytes);
    std::size_t used = 0;
    for (const Slot& s : order_) {
      put_entry(block.data() + used, cards_[s.index], s.key.recno);
      used += kEntryBytes;
      if (used == block.size()) {
        if (!file.append(block.data(), used)) return false;
        used = 0;
      }
    }
    return file.append(block.data(), used);
  }

  void clear() {
    order_.clear();
    cards_.clear();
  }

  // Gives the memory back (the merge does not need it).
  void release() {
    std::vector<Slot>().swap(order_);
    std::vector<CardRecord>().swap(cards_);
  }

 private:
  struct Slot {
    SortKey key;
    std::uint32_t index;
  };
  std::vector<Slot> order_;
  std::vector<CardRecord> cards_;
};

// Reads one run in the temporary file, a block at a time.
class RunReader {
 public:
  RunReader(std::uint64_t begin, std::uint64_t end, std::size_t block_entries)
      : next_(begin), end_(end), block_(block_entries * kEntryBytes) {}

  // Steps to the run's next card; false at the end of the run or when the
  // file could not be read (`file.failure()` tells which).
  bool advance(const Key& key, TempFile& file) {
    if (used_ == filled_) {
      if (next_ == end_) return false;
      const std::uint64_t left = end_ - next_;
      filled_ = left < block_.size() ? static_cast<std::size_t>(left) : block_.size();
      if (!file.read(next_, block_.data(), filled_)) return false;
      next_ += filled_;
      used_ = 0;
    }
    std::int64_t recno = 0;
    get_entry(block_.data() + used_, card_, recno);
    used_ += kEntryBytes;
    key_ = sort_key(key, card_, recno);
    return true;
  }

  const CardRecord& card() const { return card_; }
  const SortKey& key() const { return key_; }

 private:
  std::uint64_t next_, end_;
  std::vector<char> block_;
  std::size_t filled_ = 0, used_ = 0;
  CardRecord card_;
  SortKey key_;
};

// The merge's read buffers take this much together, however many runs there
// are: the memory of a sort stays the same for any size of collection.
constexpr std::size_t kMergeBufferBytes = 4u << 20;

// Merges the runs of `file` (each `bounds[i]` to `bounds[i + 1]`) into
// `to`.  Returns false when a read failed or `to` refused a card; a read
// failure is told on `err`.
bool merge_runs(const Key& key, TempFile& file, const std::vector<std::uint64_t>& bounds, CardSink& to,
                std::FILE* err) {
  const std::size_t runs = bounds.size() - 1;
  const std::size_t block_entries = std::max<std::size_t>(16, kMergeBufferBytes / kEntryBytes / runs);
  std::vector<RunReader> readers;
  readers.reserve(runs);
  for (std::size_t i = 0; i < runs; ++i) readers.emplace_back(bounds[i], bounds[i + 1], block_entries);
  // The heap's top is the reader whose card goes first.
  auto later = [&](std::size_t a, std::size_t b) { return goes_before(readers[b].key(), readers[a].key()); };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> heap(later);
  auto step = [&](std::size_t i) {
    if (readers[i].advance(key, file)) {
      heap.push(i);
      return true;
    }
    return file.failure().empty();
  };
  for (std::size_t i = 0; i < runs; ++i)
    if (!step(i)) {
      std::fprintf(err, "grandstand: %s\n", file.failure().c_str());
      return false;
    }
  while (!heap.empty()) {
    const std::size_t i = heap.top();
    heap.pop();
    if (!to.add(readers[i].card())) return false;
    if (!step(i)) {
      std::fprintf(err, "grandstand: %s\n", file.failure().c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

bool sort_cards(CardFile& file, CardRecord& buffer, const Key& key, const ExportSort& sort, CardSink& to,
                std::FILE* err) {
  const std::size_t run_cards = std::max<std::size_t>(1, sort.run_cards);
  Run run;
  TempFile temp;
  std::vector<std::uint64_t> bounds{0};  // where each run starts in `temp`, then its end
  auto spill = [&] {
    run.sort();
    if ((!temp.is_open() && !temp.create(sort.temp_dir)) || !run.append_to(temp)) {
      std::fprintf(err, "grandstand: %s\n", temp.failure().c_str());
      return false;
    }
    bounds.push_back(temp.size());
    run.clear();
    return true;
  };
  for (std::int64_t recno = 0;;) {
    file.get_after(recno);
    if (file.error_code() != kNoError) break;
    recno = file.current_record();
    if (run.size() == run_cards && !spill()) return false;
    run.add(key, buffer, recno);
  }
  if (!temp.is_open()) {  // one run: straight from memory
    run.sort();
    return run.give_to(to);
  }
  if (!run.empty() && !spill()) return false;
  run.release();
  return merge_runs(key, temp, bounds, to, err);
}

}  // namespace gs::transfer
