/*
 * Checks the count of cards a read gave against the card table's rows and the file's own kept
 * count, and tells a shortfall as one line on `err`.
 */
#include "transfer/cards_met.h"

#include <string>
#include <vector>

#include "base/escaped_names.h"
#include "storage/storage_driver.h"

namespace gs::transfer {

namespace {

// At most this many card numbers are listed when cards could not be read.
constexpr std::size_t kMaxNumbersTold = 50;

}  // namespace

bool every_card_met(data::CardFile& file, std::int64_t read, std::FILE* err) {
  std::int64_t held = 0, counted = 0;
  std::vector<std::int64_t> unread;
  file.cards_not_read(read, held, unread);
  const bool kept = file.counted_cards(counted);
  // A file that gives no count is judged by its table alone.
  const bool missing = kept && counted > held;
  // Both tests are needed: with 9 read, 9 held and 10 counted, the first alone would pass.
  if (held == read && !missing) return true;
  std::fprintf(err, "grandstand: %s: ", base::escaped_name(file.path()).c_str());
  if (missing) {
    std::fputs(data::missing_cards_words(held, counted).c_str(), err);
    if (held != read) std::fprintf(err, "; %lld of them could be read", static_cast<long long>(read));
  } else {
    std::fprintf(err, "the file holds %lld cards, %lld could be read", static_cast<long long>(held),
                 static_cast<long long>(read));
  }
  // Either branch leaves the line open; this ends it.
  std::fputs((data::unread_cards_words(unread, kMaxNumbersTold) + "; run grandstand check\n").c_str(), err);
  return false;
}

}  // namespace gs::transfer
