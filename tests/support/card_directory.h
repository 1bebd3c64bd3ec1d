// A screen test that runs in a directory of its own, where the card file
// CARD.DAT of the program (data::card_file) is made and opened; the directory
// and the file are gone when the test ends.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include "data/card_globals.h"
#include "support/screen_fixture.h"
#include "support/temp_dir.h"

namespace gs::testing {

class CardDirectoryTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_NE(::getcwd(old_dir_, sizeof old_dir_), nullptr);
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override {
    data::card_file.close();
    ASSERT_EQ(::chdir(old_dir_), 0);
    ScreenTest::TearDown();
  }

  TempDir dir_;
  char old_dir_[4096] = {};
};

}  // namespace gs::testing
