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
#include <optional>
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
// The code of a text refused for a character that the card's character set
// lacks but whose nearest letter it has (nearest_cp437()): the text would be
// taken with Unmatched::kNearest.
inline constexpr int kNearestLetterExists = 2;

// Unmatched says what becomes of a character of a text that code page 437
// has no form of: the text is refused, or the character's nearest form in
// code page 437 (nearest_cp437()) is stored in its place.
enum class Unmatched { kRefused, kNearest };

// Gives the composed form (Unicode NFC) of the valid UTF-8 text `utf8`: a
// letter and the accents written after it become the one character that
// holds them all, wherever Unicode has one (e + U+0301 is é).
std::string composed_text(std::string_view utf8);

// Gives the code-page-437 bytes nearest to `character`: one character of a
// composed UTF-8 text with the combining marks that follow it, which has no
// code-page-437 form of its own.  The letter stripped of as few of its marks
// as leave one that code page 437 has (š is s, ǘ is ü), the marks kept in
// their order when equally many may stay; the quotes and dashes “ ” ‘ ’ – —
// as " ' - and … as three full stops; a mark with no letter before it is
// dropped (nothing).  None when no such form exists (€, ø).
std::optional<std::string> nearest_cp437(std::string_view character);

// Converts one field's text as a row gives it (UTF-8, blanks around it already
// dropped unless it was quoted) into the record; a text field loses the one
// apostrophe that the row put before a formula-like text.  Succeeds when the
// value fits the field; else fails with kValueDoesNotFit (or
// kNearestLetterExists), its text the reason ("21 characters, NAME holds
// 20"), and the record is left as it was.  A text must be valid UTF-8
// without control characters, every character in code page 437 once the
// text is composed (composed_text()), and at most the field's width once its
// trailing blanks are dropped; a character that code page 437 lacks is
// refused ("š cannot be stored: the card's character set has no such
// letter"), or with Unmatched::kNearest stored as its nearest form, when it
// has one and the text still fits; then `stored_as`, when given, receives
// the text as stored, in UTF-8 (it is left empty when no character was
// replaced).  A number, blanks around it allowed, is a sign, digits and at
// most the field's decimals (trailing zeros beyond them lose nothing),
// within the field's range; an empty number is zero.
base::Outcome set_field_from_csv(data::CardRecord& card, const data::Field& field, std::string_view text,
                                 Unmatched unmatched = Unmatched::kRefused,
                                 std::optional<std::string>* stored_as = nullptr);

// The failure of a text of `characters` characters that does not fit the
// text field `field`, met at `origin`: kValueDoesNotFit, "21 characters,
// NAME holds 20".
base::Outcome too_long_for(const data::Field& field, std::size_t characters,
                           base::SourceLocation origin = base::SourceLocation::current());

}  // namespace gs::transfer
