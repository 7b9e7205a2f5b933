// The keys a terminal sends by escape sequences, on a real terminal: the
// binary runs on a pseudo-terminal and the test types the sequences.
#include <string>

#include "support/program_test.h"
#include "support/pty_session.h"

namespace dirvex::testing {
namespace {

constexpr const char* kQuestion1 = "<Y/N> ";
constexpr const char* kQuestion2 = "<B>lank? ";
constexpr const char* kQuestion3 = "<O>verwrite file? ";
constexpr const char* kQmodemPrompt = "<QMODEM.FON>: ";
constexpr const char* kPmcommPrompt = "<PMCOMM.FON>: ";

class TerminalKeys : public ProgramTest {
 protected:
  void SetUp() override { writeQmodem(qmodemFile({QmodemRecord("Harbor").password("pw")})); }
};

// A program that crashed left the application keypad and mouse reporting
// on: keypad keys, mouse reports and focus reports are one key each, never
// an answer at a question (their bytes hold letters that would answer),
// and at a prompt the keypad gives its characters and its Enter ends the
// reply. Each question is answered by a letter typed behind them, so what
// answered shows in the files.
TEST_F(TerminalKeys, KeypadMouseAndFocusAreOneKeyEach) {
  const std::string old = std::string(122, 'r') + closingRecord();
  dir.write("PMCOMM.FON", old);
  dir.write("NEW12.FON", old);
  // Keypad Enter, keypad "/" (Esc then "Oo" in one write), keypad 7, an
  // X10 mouse click whose bytes are letters, SGR and urxvt mouse reports,
  // focus in and out.
  const std::string sequences =
      "\x1bOM\x1bOo\x1bOw\x1b[MyOt\x1b[MbAo\x1b[<0;12;5M\x1b[<0;12;5m\x1b[32;1;1M\x1b[I\x1b[O";
  PtySession s(dir.path(), 80);
  ASSERT_TRUE(s.waitFor(std::string(kQuestion1) + "\r\r\n"));
  s.type(sequences + "n");
  ASSERT_TRUE(s.waitFor(std::string(kQuestion2) + "\r\r\n"));
  s.type(sequences + "b");
  ASSERT_TRUE(s.waitFor(std::string(kQuestion3) + "\r\r\n"));
  s.type(sequences + "a");
  ASSERT_TRUE(s.waitFor(kQmodemPrompt));
  s.type("\x1b[<0;3;4M\x1b[I\x1bOM");  // a click and a focus report do nothing
  ASSERT_TRUE(s.waitFor(kPmcommPrompt));
  s.type("NEW\x1bOq\x1bOr\x1bOn\x1b[MaOy\x1b[OFON\x1bOM");
  ASSERT_TRUE(s.waitFor("Creating NEW12.FON from QMODEM.FON..."));
  EXPECT_EQ(s.wait(), 0);
  EXPECT_FALSE(dir.exists("PASWORDS.LST"));  // N
  EXPECT_EQ(file("PMCOMM.FON"), old);
  // Appended (A): the old record stays, Harbor behind it.
  const std::string appended = file("NEW12.FON");
  EXPECT_EQ(appended.substr(0, 122), old.substr(0, 122));
  EXPECT_EQ(appended.substr(122, 6), "Harbor");
}

}  // namespace
}  // namespace dirvex::testing
