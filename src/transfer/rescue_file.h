// The rescue file of a rebuild holds the cards it set aside, as CSV in the
// export's columns (card_text.h) followed by RECNO, the card's number in the
// old file, and REASON, why it was set aside.  Every cell is written by the
// one cell writer (csv.h), so that `grandstand import --ignore-column RECNO
// --ignore-column REASON` takes the cards back once they are mended.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "storage/rescued_card.h"

namespace gs::transfer {

// This is the header row of the rescue file, without its line end.
inline constexpr std::string_view kRescueColumns = ",RECNO,REASON";
std::string rescue_header();

// Appends the row of one card set aside, with its CRLF.
void append_rescue_row(std::string& out, const data::RescuedCard& card);

// Writes the header and a row for each card to the descriptor `fd`, which
// stays the caller's: 0, or the system's error number of the write that
// failed.
int write_rescue_file(int fd, const std::vector<data::RescuedCard>& cards);

}  // namespace gs::transfer
