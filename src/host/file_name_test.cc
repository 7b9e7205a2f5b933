/*
 * Tests the name rules on fixed names without opening a file: first the numbers check() returns
 * with and without a working directory, then the Error that require() throws.
 */
#include "host/file_name.h"

#include <gtest/gtest.h>

namespace dirvex {
namespace {

TEST(FileNameRules, Check) {
  // Only the presence of this directory matters to check(); its text is never joined to a name or
  // measured.
  const FileNameRules rules(std::string("/home/user/dir.with.periods"));
  struct Row {
    std::string name;
    int number;
  };
  // The slash rows separate the two limits: 4095 slashes hold only empty components, so one slash
  // more fails by total length alone.
  const Row rows[] = {
      {"QMODEM.FON", 0},
      {"qmodem.fon", 0},
      {"QMODEM", 0},
      {"QMODEM.-5", 0},
      {"old/QMODEM.FON", 0},
      {"/tmp/x.fon", 0},
      {"./QMODEM.FON", 0},
      {"../../../../QMODEM.FON", 0},
      {"/../x", 0},
      {"C:\\QM\\QMODEM.FON", 0},
      {"name with blanks", 0},
      {"caf\xC3\xA9.fon", 0},
      // Every byte but NUL and "/" is a name byte.
      {"QMODEM.FON.bak", 0},
      {"a+b.FON", 0},
      {"x[1].FON", 0},
      {"a,b.FON", 0},
      {"a;b=c|d*e?f:g\th\"i<j>k\x1f.x.y", 0},
      {"...", 0},
      {"", 0},  // no file has it: its open finds none
      {std::string("a\0b", 3), err::kBadFileName},
      // The system's limits: a component of NAME_MAX bytes, a name of
      // fewer than PATH_MAX bytes.
      {std::string(255, 'a'), 0},
      {std::string(256, 'a'), err::kBadFileName},
      {"d/" + std::string(256, 'a') + "/x", err::kBadFileName},
      {std::string(20, '/') + std::string(255, 'a') + std::string(20, '/'), 0},
      {std::string(4095, '/'), 0},
      {std::string(4096, '/'), err::kBadFileName},
  };
  for (const Row& row : rows) {
    // The brackets keep an empty name or one with blanks visible in a failure message.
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
    // 300 bytes is over NAME_MAX but well under PATH_MAX, so the component rule is what refuses
    // this name.
    rules.require(std::string(300, 'x'), Site::kProbeName);
    // Without this line a require() that returned normally would let the test pass.
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kBadFileName);
    EXPECT_EQ(e.lineNumber(), stage::kProbe);
    EXPECT_EQ(e.subject(), std::string(300, 'x'));
    EXPECT_EQ(e.reason(), "File name too long");
  }
}

}  // namespace
}  // namespace dirvex
