// Running procedures on the headless console, and reading the display back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "printer/printer.h"
#include "screen/runtime.h"
#include "terminal/headless_console.h"

namespace gs::testing {

// A fresh run time on a headless console, with every field kind installed.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The characters of display row `row` from `column`, `width` cells.
  static std::string text_at(int row, int column, int width);
  static std::uint8_t attr_at(int row, int column);
  // True when every cell of the span has this attribute.
  static bool span_attr(int row, int column, int width, std::uint8_t attr);
  // Runs `body` until it returns or the key script runs out.
  template <typename F>
  bool run_until_keys_run_out(F&& body) {
    try {
      body();
      return false;
    } catch (const terminal::KeysExhausted&) {
      return true;
    }
  }

  terminal::HeadlessConsole console;
  printer::MemoryPaper paper;  // where the test's reports are printed
};

}  // namespace gs::testing
