#include "run/console_writer.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_console.h"

namespace dirvex {
namespace {

using testing::FakeConsole;

// The wrap rule on a line of 10 columns.
TEST(ConsoleWriter, TheWrapRule) {
  struct Row {
    std::vector<std::string> items;
    std::string output;
    int column;
  };
  const Row rows[] = {
      // An item that does not fit the rest of the line starts a new one.
      {{"abcdef", "ghij", "nopqrstu"}, "abcdefghij\r\nnopqrstu", 8},
      // A line filled exactly holds output: the next item starts a new line.
      {{"abcdefghij", "k"}, "abcdefghij\r\nk", 1},
      {{"abcdef", "ghij", "k"}, "abcdefghij\r\nk", 1},
      {{"abcdef", "ghij"}, "abcdefghij", 10},
      {{"abcdefghijklmnopqrst", "u"}, "abcdefghijklmnopqrst\r\nu", 1},  // two full lines
      {{"abcdefghijk", "lm"}, "abcdefghijklm", 3},
      {{"abcdefghij", ""}, "abcdefghij", 10},
      // An item longer than the line is not preceded by a line end at its
      // line's start, and runs on into the next line.
      {{"0123456789abcde"}, "0123456789abcde", 5},
      {{"0123456789abcde", "xyzxyz"}, "0123456789abcde\r\nxyzxyz", 6},
  };
  for (const Row& row : rows) {
    FakeConsole console(10);
    ConsoleWriter out(console);
    for (const std::string& item : row.items) out.item(item);
    EXPECT_EQ(console.output, row.output);
    EXPECT_EQ(out.column(), row.column) << row.output;
  }
}

TEST(ConsoleWriter, RawBytesAndLineEnds) {
  FakeConsole console(10);
  ConsoleWriter out(console);
  out.item("abc");
  out.raw("echoed-text");  // takes no column
  EXPECT_EQ(out.column(), 3);
  out.lineEnd();
  EXPECT_EQ(out.column(), 0);
  EXPECT_EQ(console.output, "abcechoed-text\r\n");
}

TEST(ConsoleWriter, CountItems) {
  EXPECT_EQ(countItem(3), " 3 ");
  EXPECT_EQ(countItem(0), " 0 ");
  EXPECT_EQ(countItem(32767), " 32767 ");
  EXPECT_EQ(countItem(-5), "-5 ");
  EXPECT_EQ(countItem(INT_MIN), "-2147483648 ");
}

}  // namespace
}  // namespace dirvex
