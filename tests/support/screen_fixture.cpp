/*
 * Gives each test its own run time and in-memory printer, and reads the display back cell by cell
 * through the shared screen::runtime().
 */
#include "support/screen_fixture.h"

#include "printer/printer.h"
#include "screen/menu_field.h"

namespace gs::testing {

void ScreenTest::SetUp() {
  screen::reset_runtime(&console);
  screen::install_field_kinds();
  // Reports printed by a test go to paper in memory, never to a printer.
  printer::set_destination({printer::Destination::Kind::Memory, "", &paper});
}

void ScreenTest::TearDown() {
  // The printer and the run time were given addresses of this fixture's members, so both are
  // detached here, before those members are destroyed.
  printer::set_destination({});
  screen::reset_runtime(nullptr);
}

std::string ScreenTest::text_at(int row, int column, int width) {
  std::string s;
  for (int c = column; c < column + width; ++c) s += static_cast<char>(screen::runtime().display().at(row, c).ch);
  return s;
}

std::uint8_t ScreenTest::attr_at(int row, int column) { return screen::runtime().display().at(row, column).attr; }

bool ScreenTest::span_attr(int row, int column, int width, std::uint8_t attr) {
  for (int c = column; c < column + width; ++c)
    if (screen::runtime().display().at(row, c).attr != attr) return false;
  return true;
}

}  // namespace gs::testing
