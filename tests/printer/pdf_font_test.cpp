// The font of a PDF document: every one of the 256 characters shows on the
// rendered page as the font draws it, and a document embeds the subset of
// the font that its pages use, under a subset's name, so that a one-page
// report is a few tens of kilobytes, the same bytes each time.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "base/build_settings.h"
#include "printer/printer.h"
#include "reports/report_fixture.h"
#include "reports/report_procedures.h"
#include "support/outcomes.h"
#include "support/temp_dir.h"
#include "terminal/cp437.h"

namespace gs::reports::test {
namespace {

// What a command writes on its standard output.
std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    (void)::pclose(p);
  }
  return out;
}

// The first page of a PDF file rendered in grey at 100 dots an inch, cut to
// the text of its first eight lines and 32 columns (a PGM picture).
std::string first_lines_picture(const std::string& pdf) {
  return command_output("pdftoppm -r 100 -gray -f 1 -l 1 -x 72 -y 36 -W 276 -H 140 " + pdf + " 2>/dev/null");
}

// A job of the 256 byte values as text, 32 to a line, each line ended by
// the controls CR and LF.
void print_every_character(const std::string& pdf) {
  std::string bytes, controls;
  for (int b = 0; b < 256; ++b) {
    bytes += static_cast<char>(b);
    controls += '\0';
    if (b % 32 == 31) {
      bytes += "\r\n";
      controls += "\1\1";
    }
  }
  auto job = printer::open_printer({printer::Destination::Kind::Pdf, pdf, nullptr}, "t", terminal::cp437_table(), "t");
  ASSERT_TRUE(gs::testing::succeeded(job->write(bytes, controls)));
  ASSERT_TRUE(gs::testing::succeeded(job->finish()));
}

TEST(PdfFont, EveryCharacterShowsAsTheWholeFontDrawsIt) {
  gs::testing::TempDir dir;
  const std::string pdf = dir.file("every.pdf");
  print_every_character(pdf);
  const std::string picture = first_lines_picture(pdf);
  ASSERT_TRUE(picture.starts_with("P5\n276 140\n255\n")) << picture.substr(0, 40);
  EXPECT_TRUE(picture == golden("pdf_every_character.pgm", picture)) << "the rendered characters differ";
}

// The embedded font of a PDF document: its file's bytes, and the names the
// font dictionary and its descriptor give it.
struct EmbeddedFont {
  std::string base_font, font_name, file;
};

// The name that follows `key` in `pdf` ("/BaseFont /NAME" gives "NAME").
std::string name_after(const std::string& pdf, const std::string& key) {
  const std::size_t at = pdf.find(key + " /");
  if (at == std::string::npos) return "";
  const std::size_t start = at + key.size() + 2;
  return pdf.substr(start, pdf.find_first_of(" /[]<>()\n", start) - start);
}

EmbeddedFont embedded_font(const std::string& pdf) {
  EmbeddedFont font{name_after(pdf, "/BaseFont"), name_after(pdf, "/FontName"), ""};
  const std::size_t reference = pdf.find("/FontFile2 ");
  if (reference == std::string::npos) return font;
  const std::string object = "\n" + std::to_string(std::atoi(pdf.c_str() + reference + 11)) + " 0 obj\n";
  const std::size_t start = pdf.find(object);
  const std::size_t length = pdf.find("/Length ", start), stream = pdf.find(">>\nstream\n", start);
  if (start == std::string::npos || length == std::string::npos || stream == std::string::npos) return font;
  font.file = pdf.substr(stream + 10, std::strtoul(pdf.c_str() + length + 8, nullptr, 10));
  return font;
}

// A font read by FreeType from its file's bytes (which it keeps).
class Font {
 public:
  explicit Font(std::string bytes) : bytes_(std::move(bytes)) {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    if (library_ != nullptr && FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(bytes_.data()),
                                                  static_cast<FT_Long>(bytes_.size()), 0, &face_) != 0)
      face_ = nullptr;
  }
  ~Font() {
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  bool read() const { return face_ != nullptr; }
  long glyph_count() const { return face_->num_glyphs; }
  unsigned glyph_of(char32_t c) const { return FT_Get_Char_Index(face_, c); }

  // The glyph's outline in font units, its parts drawn in their places, and
  // its advance: "points x,y,tag ... | contour ends ... | advance".
  std::string outline(unsigned glyph) const {
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE) != 0) return "(cannot be loaded)";
    const FT_Outline& o = face_->glyph->outline;
    std::string text;
    for (int i = 0; i < o.n_points; ++i)
      text += std::to_string(o.points[i].x) + "," + std::to_string(o.points[i].y) + "," +
              std::to_string(o.tags[i] & 1) + " ";
    text += "|";
    for (int i = 0; i < o.n_contours; ++i) text += " " + std::to_string(o.contours[i]);
    return text + " | " + std::to_string(face_->glyph->advance.x);
  }

  // The glyphs that a composite glyph is made of (none for a simple one).
  std::vector<unsigned> parts(unsigned glyph) const {
    std::vector<unsigned> found;
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE) != 0) return found;
    if (face_->glyph->format != FT_GLYPH_FORMAT_COMPOSITE) return found;
    for (FT_UInt i = 0; i < face_->glyph->num_subglyphs; ++i) {
      FT_Int index = 0, arg1 = 0, arg2 = 0;
      FT_UInt flags = 0;
      FT_Matrix transform;
      if (FT_Get_SubGlyph_Info(face_->glyph, i, &index, &flags, &arg1, &arg2, &transform) == 0)
        found.push_back(static_cast<unsigned>(index));
    }
    return found;
  }

 private:
  std::string bytes_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

class PdfFontReport : public ReportTest {
 protected:
  // A one-page report whose names have code-page-437 letters made of parts
  // (é, ü: a letter and an accent) and box characters.
  void make_report_cards() {
    std::vector<TestCard> cards = kAab;
    cards[0].name = "Caf\x82 M\x81ller";
    cards[1].name = "\xC9\xCD\xBB";
    make_cards(cards);
  }
  // The PDF document of the report by sport, printed to `name` in the
  // test's directory.
  std::string print_pdf(const std::string& name) {
    const std::string pdf = dir_.file(name);
    print_to("pdf:" + pdf);
    report_by_sport();
    return gs::testing::read_file(pdf);
  }
};

TEST_F(PdfFontReport, AOnePageReportIsAFewTensOfKilobytesTheSameBytesEachTime) {
  make_report_cards();
  const std::string first = print_pdf("first.pdf"), second = print_pdf("second.pdf");
  ASSERT_TRUE(first.starts_with("%PDF-1.4\n"));
  EXPECT_LT(first.size(), 60u * 1024u) << "a one-page report's document";
  EXPECT_TRUE(first == second) << "two prints of the same report differ";
}

TEST_F(PdfFontReport, TheFontHoldsExactlyTheGlyphsOfThePrintedCharactersUnderASubsetsName) {
  make_report_cards();
  report_by_sport();  // the exact bytes, to the test's file: destination
  const std::string printed_bytes = printed();
  const EmbeddedFont embedded = embedded_font(print_pdf("r.pdf"));

  // The subset's name: six capitals, '+' and the font's name, the same in
  // the font and its descriptor.
  ASSERT_EQ(embedded.base_font.size(), 6u + 1u + 14u) << embedded.base_font;
  for (std::size_t i = 0; i < 6; ++i) EXPECT_TRUE(embedded.base_font[i] >= 'A' && embedded.base_font[i] <= 'Z');
  EXPECT_EQ(embedded.base_font.substr(6), "+DejaVuSansMono");
  EXPECT_EQ(embedded.font_name, embedded.base_font);

  const Font whole(gs::testing::read_file(GS_PDF_FONT)), subset(embedded.file);
  ASSERT_TRUE(whole.read());
  ASSERT_TRUE(subset.read()) << "the embedded font, " << embedded.file.size() << " bytes, is not a font";
  const auto& charset = terminal::cp437_table();
  std::set<char32_t> used;
  for (const char b : printed_bytes)
    if (b != '\r' && b != '\n' && b != '\f') used.insert(charset[static_cast<unsigned char>(b)]);
  ASSERT_TRUE(used.contains(U'\u00E9') && used.contains(U'\u2554') && used.contains(U' '));

  // The glyphs of the whole font that the printed characters need: .notdef,
  // each character's glyph and the glyphs it is made of.
  std::set<unsigned> needed{0};
  std::vector<unsigned> waiting;
  for (const char32_t c : used) waiting.push_back(whole.glyph_of(c));
  while (!waiting.empty()) {
    const unsigned glyph = waiting.back();
    waiting.pop_back();
    if (!needed.insert(glyph).second) continue;
    for (const unsigned part : whole.parts(glyph)) waiting.push_back(part);
  }
  EXPECT_EQ(subset.glyph_count(), static_cast<long>(needed.size()));
  EXPECT_LT(subset.glyph_count(), whole.glyph_count() / 20);

  // Each printed character has its glyph, drawn as the whole font draws it;
  // no other character of the set has one.
  for (const char32_t c : charset) {
    if (used.contains(c)) {
      ASSERT_NE(subset.glyph_of(c), 0u) << "U+" << std::hex << static_cast<unsigned>(c);
      EXPECT_EQ(subset.outline(subset.glyph_of(c)), whole.outline(whole.glyph_of(c)))
          << "U+" << std::hex << static_cast<unsigned>(c);
    } else {
      EXPECT_EQ(subset.glyph_of(c), 0u) << "U+" << std::hex << static_cast<unsigned>(c) << " is not printed";
    }
  }
  EXPECT_EQ(subset.outline(0), whole.outline(0)) << ".notdef";
}

}  // namespace
}  // namespace gs::reports::test
