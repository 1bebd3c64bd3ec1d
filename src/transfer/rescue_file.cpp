/*
 * Builds the whole rescue text in memory, each card's export row lengthened by two cells, then
 * writes it to the descriptor.
 */
#include "transfer/rescue_file.h"

#include <unistd.h>

#include <cerrno>

#include "transfer/card_text.h"
#include "transfer/csv.h"

namespace gs::transfer {

std::string rescue_header() { return std::string(kCsvHeader) + std::string(kRescueColumns); }

void append_rescue_row(std::string& out, const data::RescuedCard& card) {
  append_card_row(out, card.record);
  out.resize(out.size() - 2);  // the card's row without its CRLF
  out += ',';
  append_cell(out, std::to_string(card.recno), CellKind::Number);
  out += ',';
  append_cell(out, card.reason, CellKind::Text);
  out += "\r\n";
}

int write_rescue_file(int fd, const std::vector<data::RescuedCard>& cards) {
  std::string text = rescue_header() + "\r\n";
  for (const data::RescuedCard& card : cards) append_rescue_row(text, card);
  // A write may take only part of the text: if 4096 of 10000 bytes go, the next pass offers the
  // other 5904.
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno, so EIO is returned; a leftover 0 would read as success.
    if (n <= 0) return n < 0 ? errno : EIO;
    at += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace gs::transfer
