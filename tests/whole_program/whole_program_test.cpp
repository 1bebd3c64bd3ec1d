// The whole program from start-up under seeded random keys: menus, the seven
// browses, the update form's add, change and delete, help, the Ctrl-Break
// stop box and the reports, with the list, the form's writes and the file
// checked against a model of the collection after every key (the driver's
// head comment, support/program_driver.h, tells the oracle).  10,000 keys
// for each of five seeds, a collection of 5,000 cards, and two seeds with
// storage faults and kills in the form's writes; a failure names the seed
// and the key.
#include <gtest/gtest.h>

#include <cstdint>

#include "support/program_driver.h"

namespace gs::testing {
namespace {

constexpr long kKeysPerSeed = 10'000;

class WholeProgram : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(WholeProgram, RandomKeysFromStartUpKeepTheListsAndTheFileRight) {
  ProgramDriver driver(GetParam());
  ASSERT_TRUE(driver.run(kKeysPerSeed)) << driver.failure();
  const DriverStats& s = driver.stats();
  EXPECT_EQ(s.keys, kKeysPerSeed);
  // Every screen was reached and every way through the form was taken.
  for (int v = 0; v < 7; ++v) EXPECT_GT(s.browse_waits[v], 0) << "browse " << v;
  EXPECT_GT(s.browse_checks, kKeysPerSeed / 4);
  EXPECT_GT(s.main_waits, 0);
  EXPECT_GT(s.reports_waits, 0);
  EXPECT_GT(s.help_waits, 0);
  EXPECT_GT(s.break_boxes, 0);
  EXPECT_GT(s.ends_by_break, 0);
  for (int a = 1; a <= 3; ++a) {
    EXPECT_GT(s.written[a], 0) << "action " << a;
    EXPECT_GT(s.forms[a], s.written[a]) << "action " << a << " never abandoned";
  }
  EXPECT_GT(s.reports, s.reports_stopped);
  EXPECT_GT(s.reports_stopped, 0);
  EXPECT_GT(s.reports_compared, 0) << "a sport report compared byte for byte";
  // The file was compared with the model after every end of the program.
  EXPECT_GE(s.starts, 3);
  EXPECT_EQ(s.file_checks, s.starts);
}

INSTANTIATE_TEST_SUITE_P(Seeds, WholeProgram, ::testing::Values(1u, 2u, 3u, 20260417u, 0x5EEDu));

// A collection of thousands of cards, so that every key's b-tree has more
// than one level and the pages, the locator and the reports cross them.
constexpr int kLargeCollection = 5'000;
constexpr long kLargeKeys = 1'200;

TEST(WholeProgramLarge, ThousandsOfCardsKeepTheListsAndTheFileRight) {
  ProgramDriver driver(77, kLargeCollection);
  ASSERT_TRUE(driver.run(kLargeKeys)) << driver.failure();
  const DriverStats& s = driver.stats();
  EXPECT_EQ(s.keys, kLargeKeys);
  EXPECT_GT(s.browse_checks, kLargeKeys / 4);
  for (int a = 1; a <= 3; ++a) EXPECT_GT(s.written[a], 0) << "action " << a;
  EXPECT_EQ(s.file_checks, s.starts);
}

}  // namespace
}  // namespace gs::testing

namespace gs::testing {
namespace {

// Storage faults and kills: a third of the form's writes meet a failing
// disk at a chosen I/O call, a sixth run in a child process killed at one.
// Every write the program took as done is in the file, a failed or killed
// one is there whole or not at all and nothing else changed, and the run
// goes on from start-up.
class WholeProgramFaults : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(WholeProgramFaults, EveryWriteTakenAsDoneSurvivesAndAFailedOneChangesNothing) {
  constexpr long kKeys = 6'000;
  ProgramDriver driver(GetParam(), 45, /*faults=*/true);
  ASSERT_TRUE(driver.run(kKeys)) << driver.failure();
  const DriverStats& s = driver.stats();
  EXPECT_EQ(s.keys, kKeys);
  EXPECT_GT(s.faults, 0);
  EXPECT_GT(s.fault_stops, 0);
  EXPECT_GT(s.faults_undone, 0);
  EXPECT_GT(s.kills_in_write, 0);
  EXPECT_GT(s.kills, s.kills_in_write) << "some killed forms finished their write first";
  for (int a = 1; a <= 3; ++a) EXPECT_GT(s.written[a], 0) << "action " << a;
  EXPECT_EQ(s.file_checks, s.starts);
}

INSTANTIATE_TEST_SUITE_P(Seeds, WholeProgramFaults, ::testing::Values(41u, 42u));

}  // namespace
}  // namespace gs::testing
