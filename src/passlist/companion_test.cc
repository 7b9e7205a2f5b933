#include "passlist/companion.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/temp_dir.h"

namespace dirvex {
namespace {

// Each probe looks the name up anew: a directory renamed or removed during
// the run answers as a lookup by name does ("Path not found"), not "not
// found".
TEST(CompanionProbe, AnswersAsALookupByName) {
  testing::TempDir dir;
  dir.makeDirectory("sub");
  dir.write("sub/QMODEM.5", "");
  const FileNameRules names = FileNameRules::forWorkingDirectory();
  CompanionProbe probe(dir.path("sub/QMODEM."), names);
  EXPECT_TRUE(probe.probe(5));
  EXPECT_FALSE(probe.probe(6));
  ASSERT_EQ(std::rename(dir.path("sub").c_str(), dir.path("moved").c_str()), 0);
  try {
    probe.probe(5);
    ADD_FAILURE() << "found in a directory that is gone";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kPathNotFound);
    EXPECT_EQ(e.lineNumber(), line::kProbe);
  }
}

}  // namespace
}  // namespace dirvex
