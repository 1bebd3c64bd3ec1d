// The PDF printer renders the bytes of a job as a PDF document, as a line
// printer would print them, and streams it to its sink page by page.
//
// The controls move the print position: CR to column 1, LF one line down,
// FF to the top of a new sheet.  Every text byte is printed as the glyph of
// the character set, through a font whose encoding gives each of the 256
// byte values its glyph; in the content stream a byte is written either as
// itself (letters, digits, plain punctuation) or as an octal escape, so no
// text can end the string it stands in or act as a PDF operator.  A sheet
// is an A4 page in a 10-point monospaced font on 11-point lines; it holds
// kMaxLines lines, and a longer run of lines without a form feed goes on on
// the next page.
//
// Only the sheet being printed is held in memory; a finished page goes to
// the sink with the next write, so that a write that fails leaves the
// document as it was and can be sent again.
//
// The font is embedded at the end of the document, as the subset of its
// glyphs that the pages use (font_subset.h): the glyphs of the byte values
// printed, found by the font's character map through the encoding's glyph
// names, so that each shows as in the whole font.  The font takes the name
// PDF gives a subset, a tag of six capitals derived from the subset and
// '+' before the font's own name, so the same document is the same bytes.
// A font that cannot be cut down is embedded whole, under its own name.
#include <bitset>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/build_settings.h"
#include "printer/byte_sink.h"
#include "printer/font_subset.h"

namespace gs::printer {

namespace {

// Gives the font file's bytes, read once: every document embeds the same font.
const std::string& font_file() {
  static const std::string bytes = [] {
    std::string data;
    std::ifstream in(GS_PDF_FONT, std::ios::binary);
    if (in) data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return data;
  }();
  return bytes;
}

constexpr int kMaxLines = 70;
constexpr std::size_t kMaxColumns = 132;
constexpr int kPageWidth = 595, kPageHeight = 842;
constexpr int kLeft = 56, kTopBaseline = 800, kLeading = 11, kFontSize = 10;
// These are the first objects; each page then takes two: its content and
// itself.
constexpr int kCatalog = 1, kPages = 2, kFont = 3, kDescriptor = 4, kFontFile = 5, kToUnicode = 6, kEncoding = 7;
constexpr int kFirstPageObject = 8;

std::string glyph_name(char32_t c) {
  char name[16];
  (void)std::snprintf(name, sizeof name, c > 0xFFFF ? "/u%06X" : "/uni%04X", static_cast<unsigned>(c));
  return name;
}

class PdfPrinter final : public Printer {
 public:
  PdfPrinter(std::unique_ptr<ByteSink> sink, const CharacterSet& charset) : sink_(std::move(sink)), charset_(charset) {
    lines_.resize(kMaxLines);
  }

  base::Outcome write(std::string_view bytes, std::string_view controls) override {
    if (!begun_) begin_document();
    if (base::Outcome sent = send_pending(); !sent) return sent;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char b = bytes[i];
      if (i < controls.size() && controls[i] != 0) {
        if (b == '\r') {
          column_ = 0;
        } else if (b == '\n') {
          if (++row_ >= kMaxLines) end_page();
        } else if (b == '\f') {
          end_page();
        }
        continue;
      }
      put(b);
    }
    return {};
  }

  base::Outcome finish() override {
    if (!begun_) return {};
    if (!ended_) {
      if (page_used_ || pages_ == 0) end_page();
      end_document();
      ended_ = true;
    }
    if (base::Outcome sent = send_pending(); !sent) return sent;
    if (base::Outcome finished = sink_->finish(); !finished) return finished;
    begun_ = false;
    return {};
  }

  void cancel() override {
    sink_->cancel();
    pending_.clear();
    begun_ = false;
  }

  // Keeps the document as far as it reached the sink: what is still pending
  // (the last page, the document's end) is dropped.
  void keep() override {
    if (!begun_) return;
    pending_.clear();
    sink_->keep();
    begun_ = false;
  }

  bool started() const override { return begun_; }
  std::string where() const override { return sink_->where(); }

 private:
  void put(char b) {
    std::string& line = lines_[static_cast<std::size_t>(row_)];
    if (static_cast<std::size_t>(column_) >= kMaxColumns) return;
    if (line.size() <= static_cast<std::size_t>(column_)) line.resize(static_cast<std::size_t>(column_) + 1, ' ');
    line[static_cast<std::size_t>(column_)] = b;
    ++column_;
    page_used_ = true;
  }

  // Starts an object at the current end of the document.
  void object(int number) {
    if (offsets_.size() < static_cast<std::size_t>(number)) offsets_.resize(static_cast<std::size_t>(number), 0);
    offsets_[static_cast<std::size_t>(number - 1)] = sent_ + pending_.size();
    pending_ += std::to_string(number) + " 0 obj\n";
  }

  void stream_object(int number, const std::string& dictionary, const std::string& data) {
    object(number);
    pending_ += "<<" + dictionary + " /Length " + std::to_string(data.size()) + ">>\nstream\n";
    pending_ += data;
    pending_ += "\nendstream\nendobj\n";
  }

  void begin_document() {
    begun_ = true;
    ended_ = false;
    pages_ = 0;
    sent_ = 0;
    offsets_.clear();
    pending_ = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    object(kCatalog);
    pending_ += "<</Type /Catalog /Pages 2 0 R>>\nendobj\n";
    used_.reset();
    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n"
        "/CMapName /GS-CP-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
    for (int block = 0; block < 256; block += 64) {
      cmap += "64 beginbfchar\n";
      for (int i = block; i < block + 64; ++i) {
        char entry[32];
        const char32_t c = charset_[static_cast<std::size_t>(i)] == 0 ? U' ' : charset_[static_cast<std::size_t>(i)];
        (void)std::snprintf(entry, sizeof entry, "<%02X> <%04X>\n", i, static_cast<unsigned>(c));
        cmap += entry;
      }
      cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
    stream_object(kToUnicode, "", cmap);
    object(kEncoding);
    pending_ += "<</Type /Encoding /Differences [0";
    for (int i = 0; i < 256; ++i) {
      const char32_t c = charset_[static_cast<std::size_t>(i)];
      pending_ += (i % 8 == 0 ? "\n" : " ") + (c == 0 || c == U' ' ? std::string("/space") : glyph_name(c));
    }
    pending_ += "]>>\nendobj\n";
  }

  // Embeds the font, a TrueType monospaced font, as the subset of the glyphs
  // the pages used, when its file is there.
  void embed_font() {
    const std::string& font_data = font_file();
    std::set<char32_t> used_characters;
    for (std::size_t i = 0; i < 256; ++i) {
      // The characters are taken as the encoding names them: a byte without a
      // character is a space.
      if (used_[i]) used_characters.insert(charset_[i] == 0 ? U' ' : charset_[i]);
    }
    std::string name = "DejaVuSansMono";
    std::string embedded;
    if (!font_data.empty()) {
      base::Result<std::string> subset = font_subset(font_data, std::vector<char32_t>(used_characters.begin(),
                                                                                      used_characters.end()));
      if (subset.ok()) {
        embedded = std::move(subset.value());
        name = subset_tag(embedded) + "+" + name;
      } else {
        embedded = font_data;
      }
    }
    stream_object(kFontFile, " /Length1 " + std::to_string(embedded.size()), embedded);
    object(kDescriptor);
    pending_ += "<</Type /FontDescriptor /FontName /" + name +
                " /Flags 33 /FontBBox [-558 -375 718 1028]"
                " /ItalicAngle 0 /Ascent 760 /Descent -240 /CapHeight 729 /StemV 80";
    if (!embedded.empty()) pending_ += " /FontFile2 5 0 R";
    pending_ += ">>\nendobj\n";
    object(kFont);
    pending_ += "<</Type /Font /Subtype /TrueType /BaseFont /" + name + " /FirstChar 0 /LastChar 255 /Widths [";
    for (int i = 0; i < 256; ++i) pending_ += i % 16 == 0 ? "\n602" : " 602";
    pending_ += "] /FontDescriptor 4 0 R /Encoding 7 0 R /ToUnicode 6 0 R>>\nendobj\n";
  }

  // The finished sheet becomes a page of the document (in `pending_`).
  void end_page() {
    std::string content = "BT\n/F1 " + std::to_string(kFontSize) + " Tf\n" + std::to_string(kLeading) + " TL\n" +
                          std::to_string(kLeft) + " " + std::to_string(kTopBaseline) + " Td\n";
    int at = 0;  // the line the text position stands on
    for (int r = 0; r < kMaxLines; ++r) {
      std::string& line = lines_[static_cast<std::size_t>(r)];
      const auto last = line.find_last_not_of(' ');
      if (last == std::string::npos) {
        line.clear();
        continue;
      }
      for (; at < r; ++at) content += "T*\n";
      content += '(';
      for (std::size_t i = 0; i <= last; ++i) {
        const auto b = static_cast<unsigned char>(line[i]);
        used_[b] = true;
        if (b >= 0x20 && b < 0x7F && b != '(' && b != ')' && b != '\\' && b != '%') {
          content += static_cast<char>(b);
        } else {
          char esc[5];
          (void)std::snprintf(esc, sizeof esc, "\\%03o", b);
          content += esc;
        }
      }
      content += ") Tj\n";
      line.clear();
    }
    content += "ET";
    const int content_object = kFirstPageObject + 2 * pages_;
    stream_object(content_object, "", content);
    object(content_object + 1);
    pending_ += "<</Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(kPageWidth) + " " +
                std::to_string(kPageHeight) + "] /Resources <</Font <</F1 3 0 R>>>> /Contents " +
                std::to_string(content_object) + " 0 R>>\nendobj\n";
    ++pages_;
    row_ = 0;
    column_ = 0;
    page_used_ = false;
  }

  void end_document() {
    embed_font();
    object(kPages);
    pending_ += "<</Type /Pages /Count " + std::to_string(pages_) + " /Kids [";
    for (int p = 0; p < pages_; ++p) pending_ += std::to_string(kFirstPageObject + 2 * p + 1) + " 0 R\n";
    pending_ += "]>>\nendobj\n";
    const std::size_t xref = sent_ + pending_.size();
    pending_ += "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets_) {
      char entry[24];
      (void)std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", off);
      pending_ += entry;
    }
    pending_ += "trailer\n<</Size " + std::to_string(offsets_.size() + 1) + " /Root 1 0 R>>\nstartxref\n" +
                std::to_string(xref) + "\n%%EOF\n";
  }

  base::Outcome send_pending() {
    if (pending_.empty()) return {};
    if (base::Outcome written = sink_->write(pending_); !written) return written;
    sent_ += pending_.size();
    pending_.clear();
    return {};
  }

  std::unique_ptr<ByteSink> sink_;
  const CharacterSet& charset_;
  std::vector<std::string> lines_;
  std::bitset<256> used_;  // the byte values the document's pages print
  int row_ = 0, column_ = 0;
  bool page_used_ = false;
  bool begun_ = false, ended_ = false;
  int pages_ = 0;
  std::size_t sent_ = 0;
  std::vector<std::size_t> offsets_;
  std::string pending_;
};

}  // namespace

std::unique_ptr<Printer> pdf_printer(std::unique_ptr<ByteSink> sink, const CharacterSet& charset) {
  return std::make_unique<PdfPrinter>(std::move(sink), charset);
}

}  // namespace gs::printer
