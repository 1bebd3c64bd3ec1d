// The one naming of the file a replacement keeps, shared by the rebuild and
// the restore of a backup.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "base/file_names.h"
#include "support/temp_dir.h"

namespace gs::base {
namespace {

TEST(KeptFileName, IsTheBakNameUntilItIsTakenThenADatedOneThatNothingHas) {
  gs::testing::TempDir dir;
  const std::string target = dir.file("CARD.DAT");
  std::ofstream(target) << "cards";
  EXPECT_EQ(kept_file_name(target), target + ".bak");

  std::ofstream(target + ".bak") << "kept before";
  const std::string dated = kept_file_name(target);
  EXPECT_TRUE(
      std::regex_match(dated, std::regex(std::regex_replace(target, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                                         R"(\.\d{8}-\d{6}(-\d+)?\.bak)")))
      << dated;
  EXPECT_FALSE(std::ifstream(dated).good());
}

}  // namespace
}  // namespace gs::base
