// The font of a PDF document: every one of the 256 characters shows on the
// rendered page as the font draws it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "printer/printer.h"
#include "reports/report_fixture.h"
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
  std::string error;
  auto job = printer::open_printer({printer::Destination::Kind::Pdf, pdf, nullptr}, "t", terminal::cp437_table(), "t");
  ASSERT_TRUE(job->write(bytes, controls, error)) << error;
  ASSERT_TRUE(job->finish(error)) << error;
}

TEST(PdfFont, EveryCharacterShowsAsTheWholeFontDrawsIt) {
  gs::testing::TempDir dir;
  const std::string pdf = dir.file("every.pdf");
  print_every_character(pdf);
  const std::string picture = first_lines_picture(pdf);
  ASSERT_TRUE(picture.starts_with("P5\n276 140\n255\n")) << picture.substr(0, 40);
  EXPECT_TRUE(picture == golden("pdf_every_character.pgm", picture)) << "the rendered characters differ";
}

}  // namespace
}  // namespace gs::reports::test
