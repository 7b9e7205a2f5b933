#include "passlist/companion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>

#include "support/temp_dir.h"

namespace dirvex {
namespace {

TEST(BaseName, TheFolderKeptTheLastComponentCutBehindItsFirstPeriod) {
  const std::pair<const char*, const char*> rows[] = {
      {"QMODEM.FON", "QMODEM."},
      {"pmcomm.fon", "pmcomm."},
      {"QMODEM", ""},
      {".FON", "."},
      {"./QMODEM.FON", "./QMODEM."},
      {"../x/QMODEM.FON", "../x/QMODEM."},
      {"/srv/dial.d/QMODEM.FON", "/srv/dial.d/QMODEM."},
      {"old.d/QMODEM.FON.bak", "old.d/QMODEM."},
      {"old.d/QMODEM", "old.d/"},
      {"a.b/c.d/", "a.b/c.d/"},
      {"C:\\QM.DIR\\QMODEM.FON", "C:\\QM."},  // a backslash is a name byte
  };
  for (const auto& [spec, base] : rows) EXPECT_EQ(baseName(spec), base) << spec;
}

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
    EXPECT_EQ(e.lineNumber(), stage::kProbe);
  }
}

}  // namespace
}  // namespace dirvex
