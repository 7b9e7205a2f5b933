#include "run/console_writer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_console.h"

namespace dirvex {
namespace {

using testing::FakeConsole;

TEST(ConsoleWriter, AnItemThatDoesNotFitStartsANewLine) {
  FakeConsole console(10);
  ConsoleWriter out(console);
  out.item("abcdef");
  out.item("ghij");      // fits exactly
  out.item("nopqrstu");  // 6 + 4 + 8 > 10
  EXPECT_EQ(console.output, "abcdefghij\r\nnopqrstu");
  EXPECT_EQ(out.column(), 8);
}

TEST(ConsoleWriter, ALineFilledExactlyHoldsOutput) {
  struct Row {
    std::vector<std::string> items;
    std::string output;
    int column;
  };
  const Row rows[] = {
      {{"abcdefghij", "k"}, "abcdefghij\r\nk", 1},
      {{"abcdef", "ghij", "k"}, "abcdefghij\r\nk", 1},
      {{"abcdef", "ghij"}, "abcdefghij", 10},
      {{"abcdefghijklmnopqrst", "u"}, "abcdefghijklmnopqrst\r\nu", 1},  // two full lines
      {{"abcdefghijk", "lm"}, "abcdefghijklm", 3},
      {{"abcdefghij", ""}, "abcdefghij", 10},
  };
  for (const Row& row : rows) {
    FakeConsole console(10);
    ConsoleWriter out(console);
    for (const std::string& item : row.items) out.item(item);
    EXPECT_EQ(console.output, row.output);
    EXPECT_EQ(out.column(), row.column) << row.output;
  }
}

TEST(ConsoleWriter, AnItemLongerThanTheLineIsNotPrecededByALineEnd) {
  FakeConsole console(10);
  ConsoleWriter out(console);
  out.item("0123456789abcde");  // 15 at column 0
  EXPECT_EQ(out.column(), 5);
  out.item("xyzxyz");  // 5 + 6 > 10
  EXPECT_EQ(console.output, "0123456789abcde\r\nxyzxyz");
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
}

}  // namespace
}  // namespace dirvex
