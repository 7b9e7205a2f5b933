#include "host/file_name.h"

#include <gtest/gtest.h>

namespace dirvex {
namespace {

TEST(FileNameRules, Check) {
  const FileNameRules rules(std::string("/home/user/dir.with.periods"));
  struct Row {
    std::string name;
    int number;
  };
  const Row rows[] = {
      {"QMODEM.FON", 0},
      {"qmodem.fon", 0},
      {"QMODEM", 0},
      {"QMODEM.-5", 0},
      {"old/QMODEM.FON", 0},
      {"/tmp/x.fon", 0},
      {"./QMODEM.FON", 0},
      {"../QMODEM.FON", 0},
      {"C:QMODEM.FON", 0},
      {"C:\\QM\\QMODEM.FON", 0},  // a backslash is an ordinary character here
      {"name with blanks", 0},
      {"caf\xC3\xA9.fon", 0},
      {"a\tb", err::kBadFileName},
      {std::string("a\0b", 3), err::kBadFileName},
      {"a\x1f", err::kBadFileName},
      {"a\"b", err::kBadFileName},
      {"a+b", err::kBadFileName},
      {"a,b", err::kBadFileName},
      {"a;b", err::kBadFileName},
      {"a<b", err::kBadFileName},
      {"a=b", err::kBadFileName},
      {"a>b", err::kBadFileName},
      {"a[b", err::kBadFileName},
      {"a]b", err::kBadFileName},
      {"a|b", err::kBadFileName},
      {"a*", err::kBadFileName},
      {"a?", err::kBadFileName},
      {"1:x", err::kBadFileName},
      {"AB:x", err::kBadFileName},
      {":x", err::kBadFileName},
      {"QMODEM.FON.BAK", err::kBadFileName},
      {"a.b/QMODEM.FON", 0},
      {"a.b.c/QMODEM.FON", err::kBadFileName},
      {"...", err::kBadFileName},
      {"../../../QMODEM.FON", 0},
      {"../../../../QMODEM.FON", err::kBadFileName},
      {"/../x", err::kBadFileName},
      {"/tmp/../../x", err::kBadFileName},
      {std::string(4000, 'a') + "/" + std::string(100, 'b'), err::kBadFileName},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(rules.check(row.name), row.number) << "[" << row.name << "]";
  }
}

TEST(FileNameRules, RelativeNamesNeedAWorkingDirectory) {
  const FileNameRules rules(std::nullopt);
  EXPECT_EQ(rules.check("QMODEM.FON"), err::kDeviceUnavailable);
  EXPECT_EQ(rules.check("/tmp/QMODEM.FON"), 0);
}

TEST(FileNameRules, RequireThrowsForItsLine) {
  const FileNameRules rules(std::string("/"));
  try {
    rules.require("a*", Site::kProbeName, line::kProbe);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kBadFileName);
    EXPECT_EQ(e.lineNumber(), line::kProbe);
  }
}

}  // namespace
}  // namespace dirvex
