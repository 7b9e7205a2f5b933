#include "run/console_writer.h"

#include <gtest/gtest.h>

#include "support/fake_console.h"

namespace dirvex {
namespace {

using testing::FakeConsole;

TEST(ConsoleWriter, AnItemThatDoesNotFitStartsANewLine) {
  FakeConsole console(10);
  ConsoleWriter out(console);
  out.item("abcdef");
  out.item("ghij");      // fits exactly: the line is full, column 0
  out.item("klm");       // at column 0: no line end before it
  out.item("nopqrstu");  // 3 + 8 > 10
  EXPECT_EQ(console.output, "abcdefghijklm\r\nnopqrstu");
  EXPECT_EQ(out.column(), 8);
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
