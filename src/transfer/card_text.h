// A card as the rows of a transfer write it, and a field's text back into a
// card.
//
// A card's row: each text without its trailing blanks, its code-page-437
// characters written as their Unicode equivalents in UTF-8; YEAR as a whole
// number, VALUE with two decimals (12.50, -1.25); blank text and zero
// numbers as empty fields.  Rows end with CRLF.  A text that a spreadsheet
// would run as a formula (beginning, after any apostrophes, with '=', '+',
// '-' or '@') is written with an apostrophe before it, and reading the field
// takes exactly that apostrophe off again, so the round trip is exact;
// numbers are never written so.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/outcome.h"
#include "storage/card_record.h"

namespace gs::transfer {

// This is the header row, without its line end: the card's fields in their order.
inline constexpr std::string_view kCsvHeader = "SPORT,NAME,TEAM,POSITION,YEAR,BRAND,VALUE";

// Appends the card's row, with its CRLF.
void append_card_row(std::string& out, const data::CardRecord& card);

// The code of a field's text that its field cannot hold exactly; the
// failure's text tells why.
inline constexpr int kValueDoesNotFit = 1;

// Converts one field's text as a row gives it (UTF-8, blanks around it already
// dropped unless it was quoted) into the record; a text field loses the one
// apostrophe that the row put before a formula-like text.  Succeeds when the
// value fits the field; else fails with kValueDoesNotFit, its text the
// reason ("21 characters, NAME holds 20"), and the record is left as it was.
// A text must be valid UTF-8 without control characters, every character in
// code page 437, and at most the field's width once its trailing blanks are
// dropped; a number, blanks around it allowed, a sign, digits and at most
// the field's decimals (trailing zeros beyond them lose nothing), within the
// field's range; an empty number is zero.
base::Outcome set_field_from_csv(data::CardRecord& card, const data::Field& field, std::string_view text);

// The failure of a text of `characters` characters that does not fit the
// text field `field`, met at `origin`: kValueDoesNotFit, "21 characters,
// NAME holds 20".
base::Outcome too_long_for(const data::Field& field, std::size_t characters,
                           base::SourceLocation origin = base::SourceLocation::current());

}  // namespace gs::transfer
