// The dialogue on a real terminal: the binary runs on a pseudo-terminal and
// the test types keys and reads the screen.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "support/program_test.h"
#include "support/pty_session.h"
#include "terminal/console_terminal.h"

namespace dirvex::testing {
namespace {

constexpr const char* kQuestion1 = "<Y/N> ";
constexpr const char* kQuestion2 = "<B>lank? ";
constexpr const char* kQuestion3 = "<O>verwrite file? ";
constexpr const char* kQmodemPrompt = "<QMODEM.FON>: ";
constexpr const char* kPmcommPrompt = "<PMCOMM.FON>: ";
constexpr const char* kLastLine = "Questions and reports are welcome at the Dirvex project.";

// The refused keys of a question: Enter, a digit, Up (which ends in "A"),
// F1, Ctrl-Up, Alt-y, Ctrl-C, a Linux console F1.
const std::string kRefusedKeys = "\r7\x1b[A\x1bOP\x1b[1;5A\x1by\x03\x1b[[A";

class Terminal : public ProgramTest {
 protected:
  void SetUp() override {
    writeQmodem(qmodemFile({QmodemRecord("Harbor").password("pw").companion(1),
                            QmodemRecord::empty(), QmodemRecord("Copper").script("DIAL.SCR")}));
    dir.write("QMODEM.1", "");
  }

  // Nothing was written in answer to the keys typed last.
  static void expectSilence(PtySession& s) {
    s.drain(100);
    EXPECT_EQ(s.unread(), "");
  }

  // The key wait of the fatal report and of "*Break*": the cursor waits
  // right behind "Hit any key to return to system"; the key (typed until
  // the program ends) is followed by one line end. Returns the exit status.
  static int returnToSystem(PtySession& s, std::string_view key) {
    if (!s.waitFor("Hit any key to return to system")) return -1;
    s.drain(200);
    EXPECT_EQ(s.unread(), "") << "nothing behind the text before the key";
    int status = s.pressUntilExit(key);
    const std::string tail = s.unread();  // may hold echoes of the key
    EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 1) << tail;
    return status;
  }

  // Waits out the escape timeout, so that the next key is not read as part
  // of a sequence.
  static void waitEscapeTimeout() {
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * TerminalConsole::kEscapeTimeoutMs));
  }
};

TEST_F(Terminal, TypedConversionEqualsTheRedirectedOne) {
  PtySession s(dir.path(), 80);
  ASSERT_TRUE(s.waitFor(kQuestion1));
  s.type("y");
  ASSERT_TRUE(s.waitFor(kQuestion2));
  s.type("t");
  ASSERT_TRUE(s.waitFor(kQuestion3));
  s.type("o");
  ASSERT_TRUE(s.waitFor(kQmodemPrompt));
  s.type("\r");
  ASSERT_TRUE(s.waitFor(kPmcommPrompt));
  s.type("\r");
  ASSERT_TRUE(s.waitFor(kLastLine));
  EXPECT_EQ(s.wait(), 0);
  EXPECT_TRUE(sameSettings(s.settings(), s.initialSettings()));
  const std::string pm = file("PMCOMM.FON"), list = file("PASWORDS.LST");

  ::unlink(dir.path("PMCOMM.FON").c_str());
  ::unlink(dir.path("PASWORDS.LST").c_str());
  EXPECT_EQ(run(answers("yto")).exitStatus, 0);
  EXPECT_EQ(file("PMCOMM.FON"), pm);
  EXPECT_EQ(file("PASWORDS.LST"), list);
}

TEST_F(Terminal, RefusedKeysAtTheQuestions) {
  const std::string old = std::string(122, 'r') + closingRecord();
  dir.write("PMCOMM.FON", old);
  PtySession s(dir.path(), 80);
  struct Question {
    const char* prompt;
    const char* otherLetter;  // a letter of another question
    const char* answer;
  };
  for (const Question& q : {Question{kQuestion1, "o", "n"}, Question{kQuestion2, "y", "b"},
                            Question{kQuestion3, "t", "o"}}) {
    // The prompt stands on a line of its own (the terminal turns LF into CR LF).
    ASSERT_TRUE(s.waitFor(std::string(q.prompt) + "\r\r\n"));
    s.type(kRefusedKeys);
    s.type(q.otherLetter);
    expectSilence(s);
    s.type("\x1b");  // a lone Esc
    waitEscapeTimeout();
    expectSilence(s);
    s.type(q.answer);
  }
  ASSERT_TRUE(s.waitFor(kQmodemPrompt));
  s.type("\r\r");
  ASSERT_TRUE(s.waitFor(kLastLine));
  EXPECT_EQ(s.wait(), 0);
  // Overwritten: the Up arrow never answered "Append".
  EXPECT_EQ(file("PMCOMM.FON").substr(0, 6), "Harbor");
  EXPECT_FALSE(dir.exists("PASWORDS.LST"));
}

TEST_F(Terminal, KeysTypedAheadAnswerTheQuestions) {
  PtySession s(dir.path(), 80, "yto");
  ASSERT_TRUE(s.waitFor(kQmodemPrompt));
  s.type("\r\r");
  ASSERT_TRUE(s.waitFor(kLastLine));
  EXPECT_EQ(s.wait(), 0);
  EXPECT_TRUE(dir.exists("PASWORDS.LST"));
}

TEST_F(Terminal, EditingAReply) {
  PtySession s(dir.path(), 80, "nbo");
  ASSERT_TRUE(s.waitFor(kQmodemPrompt));
  s.type("QMOXDEM.FON");
  for (int i = 0; i < 8; ++i) s.type("\x1b[D");
  s.type("\x1b[3~");                 // Delete: QMODEM.FON
  s.type("\x1b[H./");                // Home: ./QMODEM.FON
  s.type("\x1b[FZ\x7f");             // End, Z, Backspace
  s.type("\x1bOP\x1b[1;5A\x1b[5~");  // F1, Ctrl-Up, PgUp are never text
  s.type("\r");
  ASSERT_TRUE(s.waitFor(kPmcommPrompt));
  s.type("OUT.FON\x1b");  // Esc clears the reply
  waitEscapeTimeout();
  s.type("NEW.FOX\x15NEW.FON\r");  // so does Ctrl-U
  ASSERT_TRUE(s.waitFor("Creating NEW.FON from ./QMODEM.FON..."));
  EXPECT_EQ(s.wait(), 0);
  EXPECT_TRUE(dir.exists("NEW.FON"));
}

TEST_F(Terminal, TheKeyPastTheLimitBeeps) {
  PtySession s(dir.path(), 80, "nbo");
  ASSERT_TRUE(s.waitFor(kQmodemPrompt));
  s.type(std::string(255, 'a'));
  ASSERT_TRUE(s.waitFor(std::string(15, 'a')));
  s.drain(100);
  EXPECT_EQ(s.screen().find('\a'), std::string::npos);
  s.type("b");
  ASSERT_TRUE(s.waitFor("\a"));
  s.type(
      "\x15"
      "QMODEM.FON\r\r");
  ASSERT_TRUE(s.waitFor("Creating PMCOMM.FON from QMODEM.FON..."));
  EXPECT_EQ(s.wait(), 0);
}

TEST_F(Terminal, AReplyLongerThanTheWidth) {
  const std::string name = std::string(70, 'p') + ".FON";
  PtySession s(dir.path(), 40, "nbo");
  ASSERT_TRUE(s.waitFor(kQmodemPrompt));
  s.type("\r");
  ASSERT_TRUE(s.waitFor(kPmcommPrompt));
  s.type("xyz" + name);
  for (std::size_t i = 0; i < name.size(); ++i) s.type("\x1b[D");  // back across the wrap
  s.type("\x7f\x7f\x7f\r");
  ASSERT_TRUE(s.waitFor("...\r"));
  EXPECT_EQ(s.wait(), 0);
  EXPECT_TRUE(dir.exists(name));
}

TEST_F(Terminal, ReplyBytesShowAsTheLocaleHasThem) {
  // The C locale: the terminal is taken to speak UTF-8. A character shows
  // once whole; a byte that starts none shows as "?".
  {
    PtySession s(dir.path(), 80, "nbo", {}, {"LC_ALL=C"});
    ASSERT_TRUE(s.waitFor(kQmodemPrompt));
    s.type("caf\xC3\xA9\xE9x");
    ASSERT_TRUE(s.waitFor("caf\xC3\xA9"));
    ASSERT_TRUE(s.waitFor("?x"));
    EXPECT_EQ(s.screen().find('\xE9'), std::string::npos);  // never half a character
    s.type("\x15\r\r");
    EXPECT_EQ(s.wait(), 0);
  }
  // An 8-bit locale: every byte is a character of its own, shown at once.
  const std::string locales = dir.path("locales");
  dir.makeDirectory("locales");
  const std::string make = "localedef -i en_US -f ISO-8859-1 " + locales + "/en_US.ISO-8859-1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  PtySession s(dir.path(), 80, "nbo", {}, {"LC_ALL=en_US.ISO-8859-1", "LOCPATH=" + locales});
  ASSERT_TRUE(s.waitFor(kQmodemPrompt));
  s.type("caf\xE9");
  ASSERT_TRUE(s.waitFor("caf\xE9"));
  s.type("\x7f\x85");
  ASSERT_TRUE(s.waitFor("\x1b[1D\x1b[J?"));  // Backspace took one byte; 0x85 shows as "?"
  s.type("\x15\r\r");
  EXPECT_EQ(s.wait(), 0) << s.screen();
}

TEST_F(Terminal, RedoFromStart) {
  PtySession s(dir.path(), 80, "nbo");
  ASSERT_TRUE(s.waitFor(kQmodemPrompt));
  s.type("a,b\r");
  ASSERT_TRUE(s.waitFor("Redo from start"));
  s.type("\r\r");
  ASSERT_TRUE(s.waitFor("Creating PMCOMM.FON from QMODEM.FON..."));
  EXPECT_EQ(s.wait(), 0);
}

TEST_F(Terminal, CtrlCInAReplyBreaksOff) {
  PtySession s(dir.path(), 80, "nbo");
  ASSERT_TRUE(s.waitFor(kQmodemPrompt));
  s.type("QMO\x1b[D\x03");
  ASSERT_TRUE(s.waitFor("*Break*"));
  EXPECT_EQ(returnToSystem(s, "x"), 130);
  EXPECT_FALSE(dir.exists("PMCOMM.FON"));
  EXPECT_TRUE(sameSettings(s.settings(), s.initialSettings()));
}

TEST_F(Terminal, TheFatalReportWaitsForAKey) {
  dir.makeDirectory("QMODEM.0");
  writeQmodem(qmodemFile({QmodemRecord("Zero")}));
  PtySession s(dir.path(), 80, "nbo");
  ASSERT_TRUE(s.waitFor(kQmodemPrompt));
  s.type("\r\r");
  ASSERT_TRUE(
      s.waitFor("Path/File access error in line 2 of module DIRVEX   at address 3201:0010"));
  EXPECT_EQ(returnToSystem(s, "\x1b[A"), 2);
  EXPECT_TRUE(sameSettings(s.settings(), s.initialSettings()));
}

TEST_F(Terminal, SettingsAreRestoredAfterASignal) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    PtySession s(dir.path(), 80, "y");
    ASSERT_TRUE(s.waitFor(kQuestion2));
    EXPECT_FALSE(sameSettings(s.settings(), s.initialSettings()));
    s.signal(sig);
    EXPECT_EQ(s.wait(), 128 + sig);
    EXPECT_TRUE(sameSettings(s.settings(), s.initialSettings())) << sig;
  }
}

TEST_F(Terminal, AResizeMovesTheWrap) {
  const std::string spec = std::string(33, 'q') + "/QM.FON";  // 40 bytes
  dir.makeDirectory(std::string(33, 'q'));
  writeQmodem(qmodemFile({QmodemRecord("One")}), spec);
  for (bool resize : {false, true}) {
    PtySession s(dir.path(), 80, "nbo");
    ASSERT_TRUE(s.waitFor(kQmodemPrompt));
    s.type(spec + "\r");
    ASSERT_TRUE(s.waitFor(kPmcommPrompt));
    if (resize) s.resize(50);
    s.type("\r");
    ASSERT_TRUE(s.waitFor(kLastLine));
    EXPECT_EQ(s.wait(), 0);
    const std::string oneLine = "Creating PMCOMM.FON from " + spec + "...";
    const std::string twoLines = "Creating PMCOMM.FON from \r\r\n" + spec + "...";
    EXPECT_NE(s.screen().find(resize ? twoLines : oneLine), std::string::npos) << s.screen();
  }
}

TEST_F(Terminal, OutputToAFile) {
  dir.makeDirectory("QMODEM.0");
  writeQmodem(qmodemFile({QmodemRecord("Zero")}));
  PtySession s(dir.path(), 80, "\x1b[Anbo", "log.txt");
  s.type("QMODEM.FON\r");
  ASSERT_TRUE(s.waitFor("QMODEM.FON\r"));  // the reply is shown on the terminal
  s.type("\r");
  EXPECT_EQ(s.wait(), 2);  // no key wait
  EXPECT_EQ(file("log.txt"),
            defaultDialogue().substr(0, defaultDialogue().find("Qmodem FON")) +
                "Qmodem FON file specification <QMODEM.FON>: QMODEM.FON\r\n"
                "PMcomm FON file specification <PMCOMM.FON>: \r\n"
                "\r\nCreating PMCOMM.FON from QMODEM.FON...\r\n\r\n"
                "\r\nPath/File access error in line 2 of module DIRVEX   at address 3201:0010\r\n");
  EXPECT_EQ(s.screen().find("Create password list"), std::string::npos);
  EXPECT_TRUE(sameSettings(s.settings(), s.initialSettings()));
}

}  // namespace
}  // namespace dirvex::testing
