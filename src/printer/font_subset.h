// The part of a TrueType font that a document uses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.h"

namespace gs::printer {

// Gives the TrueType font `font` (its file's bytes) cut down to the
// characters `code_points`: their glyphs, the glyphs those are made of, and
// the font's .notdef glyph, each drawn as the whole font draws it (its
// outline, its hinting and its width kept).  The glyphs are numbered anew;
// the subset's character map gives each of the characters its glyph, so a
// document that finds its glyphs through that map (by character, as a
// simple TrueType font in PDF does) shows the same glyphs.  The tables of
// text layout (substitutions, positioning), which a document of placed
// glyphs never uses, are left out.  A fault when the font cannot be read as
// a font or cut down.
base::Result<std::string> font_subset(std::string_view font, const std::vector<char32_t>& code_points);

// Gives the six capital letters that name a subset of a font in a PDF document
// ("ABCDEF" of "ABCDEF+DejaVuSansMono"), derived from the subset's bytes:
// the same subset is always given the same letters.
std::string subset_tag(std::string_view subset);

}  // namespace gs::printer
