// The dialogue on a real terminal: the binary runs on a pseudo-terminal and
// the test types keys and reads the screen. Here: what only a real terminal
// shows (its modes and their restore, signals, job control, a pipe's
// reader, the terminal opened anew for writing) and one run for each
// behaviour the manual names; the rest, in detail and at exact times, is
// in terminal_loop_test.cc.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "support/model_screens.h"
#include "support/model_terminal.h"
#include "support/program_test.h"
#include "support/pty_session.h"
#include "terminal/cell_width.h"
#include "terminal/key_decoder.h"

namespace dirvex::testing {
namespace {

using dirvex::KeyDecoder;

constexpr const char* kQuestion1 = "<Y/N> ";
constexpr const char* kQuestion2 = "<B>lank? ";
constexpr const char* kQuestion3 = "<O>verwrite file? ";
constexpr const char* kQmodemPrompt = "<QMODEM.FON>: ";
constexpr const char* kPmcommPrompt = "<PMCOMM.FON>: ";
constexpr const char* kLastLine = "Questions and reports are welcome at the Dirvex project.";

constexpr const char* kQmodemLabel = "Qmodem FON file specification <QMODEM.FON>: ";
constexpr const char* kPmcommLabel = "PMcomm FON file specification <PMCOMM.FON>: ";
constexpr const char* kLeft = "\x1b[D";

// The first question's row, as the screen shows it.
const std::string kRow1 = "Create password list PASWORDS.LST from QMODEM.FON? <Y/N>";
// What the session's shell writes at a stop and a `fg`, as rows.
const std::vector<std::string> kShellReport = {"[1]+  Stopped                 dirvex", "$ fg",
                                               "dirvex"};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The refused keys of a question: Enter, a digit, Up (which ends in "A"),
// F1, Ctrl-Up, Esc and a digit in one write, Alt-Up, Ctrl-C, a Linux
// console F1.
const std::string kRefusedKeys =
    "\r7\x1b[A\x1bOP\x1b[1;5A\x1b"
    "7\x1b\x1b[A\x03\x1b[[A";

class Terminal : public ProgramTest {
 protected:
  void SetUp() override {
    writeQmodem(qmodemFile({QmodemRecord("Harbor").password("pw").companion(1),
                            QmodemRecord::empty(), QmodemRecord("Copper").script("DIAL.SCR")}));
    dir.write("QMODEM.1", "");
  }

  // Waits for `shown`, what the marker key typed behind the keys under
  // test shows; nothing was written for those keys: the screen holds
  // nothing between the last `before` and `shown`.
  static void expectNothingBefore(PtySession& s, const std::string& before,
                                  const std::string& shown) {
    ASSERT_TRUE(s.waitFor(shown));
    const std::string& screen = s.screen();
    const std::size_t end = screen.rfind(shown);
    const std::size_t start = screen.rfind(before, end);
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(screen.substr(start + before.size(), end - start - before.size()), "");
  }

  // The key wait of the fatal report and of "*Break*": the cursor waits
  // right behind "Hit any key to return to system"; the key (typed until
  // the program ends) is followed by one line end. Returns the exit status.
  static int returnToSystem(PtySession& s, std::string_view key) {
    if (!s.waitFor("Hit any key to return to system")) return -1;
    int status = s.pressUntilExit(key);
    const std::string tail = s.unread();  // may hold echoes of the key
    EXPECT_EQ(tail.rfind("\r\r\n", 0), 0U) << "nothing behind the text before the key";
    EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 1) << tail;
    return status;
  }

  static void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  // Waits until the last row of the screen that starts with `prefix` reads
  // `want`; fails with the row as it stands then.
  static ::testing::AssertionResult showsRow(PtySession& s, int width, const std::string& prefix,
                                             const std::string& want) {
    std::string row = rowStarting(s.screen(), width, prefix);
    for (int i = 0; i < 500 && row != want; ++i) {
      s.drain(10);
      row = rowStarting(s.screen(), width, prefix);
    }
    if (row == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the row reads " << ::testing::PrintToString(row)
                                         << ", not " << ::testing::PrintToString(want);
  }

  // Waits until the rows of the screen, empty rows at its end left out,
  // end with `want`; fails with the rows as they stand then.
  static ::testing::AssertionResult showsLastRows(PtySession& s, int width,
                                                  const std::vector<std::string>& want) {
    std::vector<std::string> last;
    for (int i = 0; i < 500; ++i) {
      std::vector<std::string> all = rows(s.screen(), width);
      while (!all.empty() && all.back().empty()) all.pop_back();
      last.assign(all.end() - static_cast<long>(std::min(all.size(), want.size())), all.end());
      if (last == want) return ::testing::AssertionSuccess();
      s.drain(10);
    }
    return ::testing::AssertionFailure() << "the last rows read " << ::testing::PrintToString(last);
  }

  // Waits until the terminal is in the dialogue's keyboard mode again.
  static bool waitKeyboardMode(PtySession& s) {
    for (int i = 0; i < 500; ++i) {
      if (!sameSettings(s.settings(), s.initialSettings())) return true;
      s.drain(10);
    }
    return false;
  }
};

TEST_F(Terminal, TypedConversionEqualsTheRedirectedOne) {
  // Refused keys before the first answer write nothing; a letter right
  // behind Esc still answers.
  PtySession s(dir.path(), 80);
  ASSERT_TRUE(s.waitFor(std::string(kQuestion1) + "\r\r\n"));
  ASSERT_TRUE(waitKeyboardMode(s));
  s.type(kRefusedKeys + "\x1by");
  ASSERT_TRUE(s.waitFor(kQuestion2));
  EXPECT_EQ(s.screen().find(kQuestion1) + std::string(kQuestion1).size() + 3,
            s.screen().find("<T>ranslate"));
  s.type("t");
  ASSERT_TRUE(s.waitFor(kQuestion3));
  s.type("o");
  ASSERT_TRUE(s.waitFor(kQmodemPrompt));
  // A reply refused, typed again: 255 keys fill it, five more in one
  // write, as a key held down, beep once; Ctrl-U cuts them all, and Enter
  // keeps the name shown.
  s.type("a,b\r");
  ASSERT_TRUE(s.waitFor("Redo from start"));
  s.type(std::string(255, 'a'));
  ASSERT_TRUE(s.waitFor(std::string(15, 'a')));
  s.type("bbbbb");
  ASSERT_TRUE(s.waitFor("\a"));
  s.type("\x15\r");
  ASSERT_TRUE(s.waitFor(kPmcommPrompt));
  s.type("\r");
  ASSERT_TRUE(s.waitFor(kLastLine));
  EXPECT_EQ(s.wait(), 0);
  EXPECT_TRUE(sameSettings(s.settings(), s.initialSettings()));
  EXPECT_EQ(std::count(s.screen().begin(), s.screen().end(), '\a'), 1);
  const std::string pm = file("PMCOMM.FON"), list = file("PASWORDS.LST");

  ::unlink(dir.path("PMCOMM.FON").c_str());
  ::unlink(dir.path("PASWORDS.LST").c_str());
  EXPECT_EQ(run(answers("yto")).exitStatus, 0);
  EXPECT_EQ(file("PMCOMM.FON"), pm);
  EXPECT_EQ(file("PASWORDS.LST"), list);
}

TEST_F(Terminal, CtrlCInAReplyBreaksOff) {
  // In a UTF-8 locale a character shows whole, and at the key wait one of
  // two bytes is one key, all of it taken: none of its bytes is left alone
  // for the shell.
  const std::string key = "\xC3\xA9";
  PtySession s(dir.path(), 80, "nbo", {}, {"LC_ALL=C.UTF-8"});
  ASSERT_TRUE(s.waitFor(kQmodemPrompt));
  s.type("QMO" + key + "\x1b[D\x03");
  ASSERT_TRUE(s.waitFor("*Break*"));
  EXPECT_NE(s.screen().find("QMO" + key), std::string::npos);
  EXPECT_EQ(returnToSystem(s, key), 130);
  const std::string left = s.unreadInput();  // keys typed after the program ended
  EXPECT_EQ(left.size() % key.size(), 0U) << left;
  EXPECT_TRUE(left.empty() || left.rfind(key, 0) == 0) << left;
  EXPECT_FALSE(dir.exists("PMCOMM.FON"));
  EXPECT_TRUE(sameSettings(s.settings(), s.initialSettings()));
}

TEST_F(Terminal, ASignalEndsTheKeyWaitOfAReport) {
  // The files are open when the report comes: a signal then still ends the
  // program at once, with the terminal as it was.
  dir.makeDirectory("QMODEM.0");
  writeQmodem(qmodemFile({QmodemRecord("Zero")}));
  PtySession s(dir.path(), 80, "nbo");
  ASSERT_TRUE(s.waitFor(kQmodemPrompt));
  s.type("\r\r");
  ASSERT_TRUE(s.waitFor("Hit any key to return to system"));
  ASSERT_TRUE(waitKeyboardMode(s));
  s.signal(SIGTERM);
  EXPECT_EQ(s.wait(), 128 + SIGTERM);
  EXPECT_TRUE(sameSettings(s.settings(), s.initialSettings()));
}

TEST_F(Terminal, SettingsAreRestoredAfterASignal) {
  // Every signal from outside whose default ends the program, at a
  // question and in a reply: the terminal is as it was, and the program
  // ends by that signal.
  const std::vector<int> ending = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1,
                                   SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,
                                   SIGPWR,  SIGXCPU, SIGRTMIN,  SIGRTMAX};
  for (int sig : ending) {
    for (bool inReply : {false, true}) {
      SCOPED_TRACE(std::to_string(sig) + (inReply ? " in a reply" : " at a question"));
      PtySession s(dir.path(), 80, inReply ? "nbo" : "y");
      ASSERT_TRUE(s.waitFor(inReply ? kQmodemPrompt : kQuestion2));
      ASSERT_TRUE(waitKeyboardMode(s));
      s.signal(sig);
      EXPECT_EQ(s.wait(), 128 + sig);
      EXPECT_TRUE(sameSettings(s.settings(), s.initialSettings()));
    }
  }
}

TEST_F(Terminal, SignalsIgnoredAtTheStartStayIgnored) {
  // trap '' HUP INT USR1; exec dirvex
  PtyLaunch launch;
  launch.ignoredSignals = {SIGHUP, SIGINT, SIGUSR1};
  PtySession s(dir.path(), 80, "y", {}, {}, false, launch);
  ASSERT_TRUE(s.waitFor(kQuestion2));
  for (int sig : launch.ignoredSignals) s.signal(sig);
  s.type("to");
  ASSERT_TRUE(s.waitFor(kQmodemPrompt));
  for (int sig : launch.ignoredSignals) s.signal(sig);
  s.type("\r\r");
  ASSERT_TRUE(s.waitFor(kLastLine));
  EXPECT_EQ(s.wait(), 0);
}

TEST_F(Terminal, OutputIntoAPipeWithoutReader) {
  // dirvex | head -n 0: the first write fails; SIGPIPE is ignored, the
  // dialogue ends at once with one line on standard error, status 2, the
  // terminal as it was and no file made.
  PtyLaunch launch;
  launch.closedPipe = true;
  PtySession s(dir.path(), 80, {}, {}, {}, false, launch);
  EXPECT_EQ(s.wait(), 2);
  EXPECT_EQ(s.screen(), "dirvex: cannot write to standard output: Broken pipe\r\n");
  EXPECT_TRUE(sameSettings(s.settings(), s.initialSettings()));
  EXPECT_FALSE(dir.exists("PMCOMM.FON"));
}

TEST_F(Terminal, AnOrphanedJobDoesNotStop) {
  // The program is the command of a window (xterm -e dirvex): no shell
  // could continue it, so Ctrl-Z is a refused key, and a SIGCONT from
  // outside shows nothing again.
  PtyLaunch launch;
  launch.sessionLeader = true;
  PtySession s(dir.path(), 80, {}, {}, {}, false, launch);
  ASSERT_TRUE(s.waitFor(std::string(kQuestion1) + "\r\r\n"));
  ASSERT_TRUE(waitKeyboardMode(s));
  s.type("\x1a");
  s.signal(SIGCONT);
  s.type("n");
  expectNothingBefore(s, std::string(kQuestion1) + "\r\r\n", "<T>ranslate");
  EXPECT_FALSE(sameSettings(s.settings(), s.initialSettings()));
  s.type("bo");
  ASSERT_TRUE(s.waitFor(kQmodemPrompt));
  s.type("\r");
  ASSERT_TRUE(s.waitFor(kPmcommPrompt));
  s.type("ab");
  ASSERT_TRUE(s.waitFor("ab"));
  s.type("\x1a");
  s.signal(SIGCONT);
  s.signal(SIGTSTP);  // from outside: the system drops it
  s.type("c");
  expectNothingBefore(s, "ab", "c");
  EXPECT_FALSE(sameSettings(s.settings(), s.initialSettings()));
  s.type("\r");
  ASSERT_TRUE(s.waitFor("Creating abc from QMODEM.FON..."));
  EXPECT_EQ(s.wait(), 0);
  EXPECT_TRUE(showsRow(s, 80, kPmcommLabel, std::string(kPmcommLabel) + "abc"));
}

TEST_F(Terminal, OutputToAFile) {
  // dirvex >log.txt, and dirvex </dev/tty >log.txt with the terminal open
  // for reading only: the dialogue is shown on the terminal as well, the
  // reply is echoed there, and the file reads like a redirected run.
  dir.makeDirectory("QMODEM.0");
  writeQmodem(qmodemFile({QmodemRecord("Zero")}));
  for (bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly);
    PtyLaunch launch;
    launch.inputReadOnly = readOnly;
    PtySession s(dir.path(), 80, "\x1b[Anbo", "log.txt", {}, false, launch);
    // Once the keyboard mode is on, only the program echoes what is typed.
    ASSERT_TRUE(waitKeyboardMode(s));
    ASSERT_TRUE(s.waitFor(kQmodemPrompt));
    s.type("QMODEM.FOX\x7fN\r");
    EXPECT_TRUE(showsRow(s, 80, kQmodemLabel, std::string(kQmodemLabel) + "QMODEM.FON"));
    s.type("\r");
    EXPECT_EQ(s.wait(), 2);  // no key wait
    EXPECT_EQ(file("log.txt"),
              defaultDialogue().substr(0, defaultDialogue().find("Qmodem FON")) +
                  "Qmodem FON file specification <QMODEM.FON>: QMODEM.FON\r\n"
                  "PMcomm FON file specification <PMCOMM.FON>: \r\n"
                  "\r\nCreating PMCOMM.FON from QMODEM.FON...\r\n\r\n"
                  "\r\nPath/File access error in line 2 of module DIRVEX   at address "
                  "3201:0010\r\n");
    const std::vector<std::string> shown = rows(s.screen(), 80);
    for (const char* line :
         {"* Dirvex 1.00", "Create password list PASWORDS.LST from QMODEM.FON? <Y/N>",
          "PMcomm FON file specification <PMCOMM.FON>:"}) {
      EXPECT_NE(std::find(shown.begin(), shown.end(), line), shown.end()) << line;
    }
    // The dialogue, not what follows it.
    EXPECT_EQ(s.screen().find("Creating"), std::string::npos);
    EXPECT_TRUE(sameSettings(s.settings(), s.initialSettings()));
  }
}

TEST_F(Terminal, ASplitSequenceStaysOneKeyAtAQuestion) {
  // Past the lone Esc's delay, and inside the window of a sequence.
  constexpr int kGapMs = static_cast<int>(KeyDecoder::kEscDelayMs) * 3;
  constexpr int kLongGapMs = static_cast<int>(KeyDecoder::kSequenceWindowMs) / 2;
  static_assert(kGapMs < KeyDecoder::kSequenceWindowMs / 2);
  PtySession s(dir.path(), 80, "y");
  ASSERT_TRUE(s.waitFor(std::string(kQuestion2) + "\r\r\n"));
  // A Down arrow cut in two, as a slow link delivers it: never "B".
  s.type("\x1b");
  sleepMs(kGapMs);
  s.type("[B");
  s.type("t");
  expectNothingBefore(s, std::string(kQuestion2) + "\r\r\n", "<A>ppend");
  ASSERT_TRUE(s.waitFor("\r\r\n"));
  // F1 cut the same way, and further apart: never "O".
  s.type("\x1b");
  sleepMs(kLongGapMs);
  s.type("OP");
  s.type("o");
  expectNothingBefore(s, std::string(kQuestion3) + "\r\r\n", "Qmodem FON");
  s.type("\r\r");
  ASSERT_TRUE(s.waitFor("Creating PMCOMM.FON from QMODEM.FON..."));
  EXPECT_EQ(s.wait(), 0);
}

TEST_F(Terminal, AtAFilePromptEscTakesEffectAndWhatFollowsIsTyped) {
  // Esc, then OS2.FON typed at 150 ms a key: the reply is cleared and
  // becomes OS2.FON; no late key takes the Esc back. The rest of a
  // sequence split as widely shows as typed text before Enter.
  constexpr int kGapMs = 150;
  static_assert(kGapMs > KeyDecoder::kEscDelayMs && kGapMs < KeyDecoder::kSequenceWindowMs);
  PtySession s(dir.path(), 80, "nbo");
  ASSERT_TRUE(s.waitFor(kQmodemPrompt));
  s.type("old.fon\x1b");
  ASSERT_TRUE(s.waitFor("\x1b[J"));
  sleepMs(kGapMs);
  s.type("OP");  // F1 cut in two
  EXPECT_TRUE(showsRow(s, 80, kQmodemLabel, std::string(kQmodemLabel) + "OP"));
  s.type("\x15QMODEM.FON\r");
  ASSERT_TRUE(s.waitFor(kPmcommPrompt));
  s.type("old.fon\x1b");
  ASSERT_TRUE(s.waitFor("\x1b[J"));
  for (char c : std::string("OS2.FON")) {
    sleepMs(kGapMs);
    s.type(std::string(1, c));
  }
  EXPECT_TRUE(showsRow(s, 80, kPmcommLabel, std::string(kPmcommLabel) + "OS2.FON"));
  s.type("\r");
  ASSERT_TRUE(s.waitFor("Creating OS2.FON from QMODEM.FON..."));
  EXPECT_EQ(s.wait(), 0);
  EXPECT_TRUE(dir.exists("OS2.FON"));
}

TEST_F(Terminal, StoppedFromOutsideAndContinued) {
  // SIGTSTP at a reply: the terminal is the shell's while stopped; on fg
  // the label and the reply are shown again on a fresh line (the row the
  // shell left the cursor at, when that is empty), and an edit lands where
  // the reply is.
  const std::string reply = std::string(kPmcommLabel) + "abcdefgh";
  for (bool shellReports : {false, true}) {
    SCOPED_TRACE(shellReports);
    PtyLaunch launch;
    launch.shellReports = shellReports;
    PtySession s(dir.path(), 80, "nbo", {}, {}, false, launch);
    ASSERT_TRUE(s.waitFor(kQmodemPrompt));
    s.type("\r");
    ASSERT_TRUE(s.waitFor(kPmcommPrompt));
    s.type("abcdefgh");
    ASSERT_TRUE(s.waitFor("abcdefgh"));
    s.signal(SIGTSTP);
    ASSERT_TRUE(s.waitStopped());
    EXPECT_TRUE(sameSettings(s.settings(), s.initialSettings()));
    s.foreground();
    EXPECT_TRUE(showsLastRows(
        s, 80, shellReports ? kShellReport + std::vector{reply} : std::vector{reply, reply}));
    ASSERT_TRUE(waitKeyboardMode(s));
    for (int i = 0; i < 3; ++i) s.type(kLeft);
    s.type("X");
    EXPECT_TRUE(showsRow(s, 80, kPmcommLabel, std::string(kPmcommLabel) + "abcdeXfgh"));
    s.type("\r");
    ASSERT_TRUE(s.waitFor("Creating abcdeXfgh from QMODEM.FON..."));
    EXPECT_EQ(s.wait(), 0);
    ::unlink(dir.path("abcdeXfgh").c_str());
  }
  // SIGSTOP, which cannot be caught, at a question: on fg the keyboard mode
  // is back, the question is shown again, and a key answers unechoed.
  for (bool shellReports : {false, true}) {
    SCOPED_TRACE(shellReports);
    PtyLaunch launch;
    launch.shellReports = shellReports;
    PtySession s(dir.path(), 80, {}, {}, {}, false, launch);
    ASSERT_TRUE(s.waitFor(std::string(kQuestion1) + "\r\r\n"));
    s.signal(SIGSTOP);
    ASSERT_TRUE(s.waitStopped());
    s.foreground();
    ASSERT_TRUE(waitKeyboardMode(s));
    EXPECT_TRUE(showsLastRows(
        s, 80, shellReports ? kShellReport + std::vector{kRow1} : std::vector{kRow1, kRow1}));
    s.type("y");
    ASSERT_TRUE(s.waitFor(kQuestion2));
    EXPECT_EQ(s.screen().find(std::string(kQuestion1) + "y"), std::string::npos);
    s.type("to\r\r");
    EXPECT_EQ(s.wait(), 0);
  }
}

TEST_F(Terminal, CtrlZStopsTheJob) {
  PtyLaunch launch;
  launch.shellReports = true;
  PtySession s(dir.path(), 80, {}, {}, {}, false, launch);
  ASSERT_TRUE(s.waitFor(std::string(kQuestion1) + "\r\r\n"));
  s.type("\x1a");
  ASSERT_TRUE(s.waitStopped());
  EXPECT_TRUE(sameSettings(s.settings(), s.initialSettings()));  // restored first
  s.foreground();
  ASSERT_TRUE(waitKeyboardMode(s));
  // The question again, right below the shell's lines.
  EXPECT_TRUE(showsLastRows(s, 80, kShellReport + std::vector{kRow1}));
  s.type("nbo");
  ASSERT_TRUE(s.waitFor(kQmodemPrompt));
  ASSERT_TRUE(s.waitFor("\x1b[?2004h"));
  s.type("QMO\x1a");
  ASSERT_TRUE(s.waitStopped());
  EXPECT_TRUE(sameSettings(s.settings(), s.initialSettings()));
  // Bracketed paste off before the stop, on again after fg.
  ASSERT_TRUE(s.waitFor("QMO\x1b[?2004l"));
  s.foreground();
  ASSERT_TRUE(s.waitFor("\x1b[?2004h"));
  EXPECT_TRUE(showsLastRows(s, 80, kShellReport + std::vector{std::string(kQmodemLabel) + "QMO"}));
  ASSERT_TRUE(waitKeyboardMode(s));
  // A paste after the resume is text, its line end left out.
  s.type("\x1b[200~DEM\r.FON\x1b[201~\r\r");
  ASSERT_TRUE(s.waitFor("Creating PMCOMM.FON from QMODEM.FON..."));
  EXPECT_EQ(s.wait(), 0);
}

TEST_F(Terminal, OutputThroughAPipeToTheSameScreen) {
  // dirvex | tee log, and dirvex </dev/tty | tee log: each reply shows
  // once, edited in place across the wrap behind its label, and goes into
  // the log.
  for (bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly);
    PtyLaunch launch;
    launch.inputReadOnly = readOnly;
    PtySession s(dir.path(), 40, "nbo", "log.txt", {}, true, launch);
    ASSERT_TRUE(s.waitFor(kQmodemPrompt));
    s.type("QMODEM.FOX\x7fN");
    s.type("\x1b[H\x1b[3~Q");  // Home, Delete, Q: across the wrap
    s.type("\r");
    ASSERT_TRUE(s.waitFor(kPmcommPrompt));
    s.type("\r");
    ASSERT_TRUE(s.waitFor(kLastLine));
    EXPECT_EQ(s.wait(), 0);
    std::vector<std::string> shown = rows(s.screen(), 40);
    auto label = std::find(shown.begin(), shown.end(), std::string(kQmodemLabel).substr(0, 40));
    ASSERT_NE(label, shown.end()) << s.screen();
    EXPECT_EQ(*(label + 1), "N>: QMODEM.FON");
    EXPECT_EQ((label + 2)->rfind("PMcomm FON", 0), 0U);
    const std::string log = file("log.txt");
    EXPECT_NE(log.find(std::string(kQmodemLabel) + "QMODEM.FON\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Creating PMCOMM.FON from QMODEM.FON..."), std::string::npos);
    EXPECT_EQ(log.find("\x1b[?2004"), std::string::npos);  // the paste mode: the terminal's only
    EXPECT_NE(s.screen().find("\x1b[?2004h"), std::string::npos);
  }
}

TEST_F(Terminal, TheEchoWaitsForThePipesReader) {
  // A reader that takes its time: keys typed ahead are echoed behind the
  // label once the reader has shown it, not before.
  PtyLaunch launch;
  launch.pipeDelayMs = 150;
  PtySession s(dir.path(), 80, "nboabc", "log.txt", {}, true, launch);
  EXPECT_TRUE(showsRow(s, 80, kQmodemLabel, std::string(kQmodemLabel) + "abc"));
  s.type("\x15\r\r");
  ASSERT_TRUE(s.waitFor(kLastLine));
  EXPECT_EQ(s.wait(), 0);
}

TEST_F(Terminal, ADumbTerminalWrapsAndReprintsOverARowStart) {
  // 50 columns: the reply wraps behind the 44 of the label. Home goes back
  // over the row start, where a dumb terminal's backspace does not go: the
  // label and the reply are shown again on a fresh line, and the edit
  // lands there.
  PtySession s(dir.path(), 50, "nbo", {}, {"TERM=dumb"});
  ASSERT_TRUE(s.waitFor(kQmodemPrompt));
  s.type("\r");
  ASSERT_TRUE(s.waitFor(kPmcommPrompt));
  const std::size_t start = s.screen().size();
  s.type("abcdefghij");
  ASSERT_TRUE(s.waitFor("ghij"));
  s.type("\x1b[HX\r");
  ASSERT_TRUE(s.waitFor("Creating Xabcdefghij from QMODEM.FON..."));
  EXPECT_EQ(s.wait(), 0);
  EXPECT_EQ(s.screen().find('\x1b', start), std::string::npos);
  const std::vector<std::string> shown = rows(s.screen(), 50);
  auto label = std::find(shown.begin(), shown.end(), std::string(kPmcommLabel) + "Xabcde");
  ASSERT_NE(label, shown.end()) << s.screen();
  ASSERT_GE(shown.end() - label, 2);
  EXPECT_EQ(*(label + 1), "fghij");
}

TEST_F(Terminal, ReadlineKeysReachTheEditor) {
  // On the terminal in its keyboard mode, which takes none of them for
  // itself: Alt-D as ESC d in one write, Ctrl-Y, Ctrl-T, Ctrl-_ and Ctrl-L.
  PtySession s(dir.path(), 80, "nbo");
  ASSERT_TRUE(s.waitFor(kQmodemPrompt));
  s.type("\r");
  ASSERT_TRUE(s.waitFor(kPmcommPrompt));
  s.type(
      "NEW.FON\x01\x1b"
      "d");                 // Ctrl-A, Alt-D: .FON
  s.type("\x19\x14X\x1f");  // Ctrl-Y, Ctrl-T, X, Ctrl-_: NE.WFON
  s.type("\x0c");           // Ctrl-L
  ASSERT_TRUE(s.waitFor("\x1b[H\x1b[2J"));
  EXPECT_TRUE(showsRow(s, 80, kPmcommLabel, std::string(kPmcommLabel) + "NE.WFON"));
  s.type("\r");
  ASSERT_TRUE(s.waitFor("Creating NE.WFON from QMODEM.FON..."));
  EXPECT_EQ(s.wait(), 0);
  EXPECT_TRUE(dir.exists("NE.WFON"));
}

TEST_F(Terminal, FaultSignalsPutTheTerminalBack) {
  // Sent from outside while a reply is edited, with bracketed paste on: the
  // terminal is as it was, paste mode off, and the program ends by the
  // signal's default action. In a sanitizer build the sanitizer's own
  // handler still reports the faults it takes.
#if defined(__SANITIZE_ADDRESS__)
  const std::vector<int> sanitizerTakes = {SIGSEGV, SIGBUS, SIGFPE};
#else
  const std::vector<int> sanitizerTakes;
#endif
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
    SCOPED_TRACE(sig);
    PtySession s(dir.path(), 80, "nbo");
    ASSERT_TRUE(s.waitFor(kQmodemPrompt));
    ASSERT_TRUE(s.waitFor("\x1b[?2004h"));
    s.signal(sig);
    const int status = s.wait();
    if (std::find(sanitizerTakes.begin(), sanitizerTakes.end(), sig) != sanitizerTakes.end()) {
      EXPECT_EQ(status, 1);
      EXPECT_NE(s.screen().find("Sanitizer"), std::string::npos);
    } else {
      EXPECT_EQ(status, 128 + sig);
    }
    EXPECT_TRUE(sameSettings(s.settings(), s.initialSettings()));
    EXPECT_GT(s.screen().rfind("\x1b[?2004l"), s.screen().rfind("\x1b[?2004h"));
  }
}

TEST_F(Terminal, AResizeWhileStoppedIsSeenOnResume) {
  // The window narrowed while the job was stopped, so the resize went to
  // the shell. At a reply: shown again in the new width, and Home # End %
  // land where the reply is.
  {
    PtySession s(dir.path(), 80, "nbo");
    ASSERT_TRUE(s.waitFor(kQmodemPrompt));
    s.type("\r");
    ASSERT_TRUE(s.waitFor(kPmcommPrompt));
    s.type("abc\x1a");
    ASSERT_TRUE(s.waitStopped());
    s.resize(30);
    s.foreground();
    ASSERT_TRUE(waitKeyboardMode(s));
    ASSERT_TRUE(s.waitFor(std::string("\x1b[J") + kPmcommLabel + "abc"));
    s.type("\x1b[H#\x1b[F%");
    const std::vector<std::string> want = {"PMcomm FON file specification", "<PMCOMM.FON>: #abc%"};
    std::vector<std::string> shown;
    for (int i = 0; i < 500 && shown != want; ++i) {
      s.drain(10);
      const std::string& screen = s.screen();
      shown = rows(screen.substr(screen.rfind(std::string("\x1b[J") + kPmcommLabel)), 30);
    }
    EXPECT_EQ(shown, want);
    s.type("\r");
    EXPECT_EQ(s.wait(), 0);
    EXPECT_TRUE(dir.exists("#abc%"));
  }
  // At a question: the lines that follow wrap at the new width.
  const std::string spec = std::string(33, 'q') + "/QM.FON";  // 40 bytes
  dir.makeDirectory(std::string(33, 'q'));
  writeQmodem(qmodemFile({QmodemRecord("One")}), spec);
  PtySession s(dir.path(), 80, "nb");
  ASSERT_TRUE(s.waitFor(std::string(kQuestion3) + "\r\r\n"));
  ASSERT_TRUE(waitKeyboardMode(s));
  s.type("\x1a");
  ASSERT_TRUE(s.waitStopped());
  s.resize(50);
  s.foreground();
  ASSERT_TRUE(waitKeyboardMode(s));
  s.type("o" + spec + "\r\r");
  ASSERT_TRUE(s.waitFor(kLastLine));
  EXPECT_EQ(s.wait(), 0);
  EXPECT_NE(s.screen().find("Creating PMCOMM.FON from \r\r\n" + spec + "..."), std::string::npos);
}

TEST_F(Terminal, AResizeRedrawsInPlaceWhereTheReplyStaysOneRow) {
  // 80, 60, 100 columns: label and reply fit one row at each, so they are
  // drawn again where they stand, and the screen shows them once.
  PtySession s(dir.path(), 80, "nbo");
  ASSERT_TRUE(s.waitFor(kQmodemPrompt));
  s.type("\r");
  ASSERT_TRUE(s.waitFor(kPmcommPrompt));
  s.type("abc");
  ASSERT_TRUE(s.waitFor("abc"));
  for (int columns : {60, 100}) {
    s.resize(columns);
    ASSERT_TRUE(s.waitFor(std::string("\r\x1b[J") + kPmcommLabel + "abc"));
  }
  s.type("X");
  EXPECT_TRUE(showsRow(s, 100, kPmcommLabel, std::string(kPmcommLabel) + "abcX"));
  const std::vector<std::string> shown = rows(s.screen(), 100);
  EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                          [](const std::string& r) { return r.rfind(kPmcommLabel, 0) == 0; }),
            1);
  s.type("\r");
  ASSERT_TRUE(s.waitFor("Creating abcX from QMODEM.FON..."));
  EXPECT_EQ(s.wait(), 0);
}

TEST_F(Terminal, AReturnThatSendsCrLf) {
  // xterm's line-feed mode: Return sends CR LF in one write. The LF does
  // not answer the next prompt; behind the last reply nothing is read, so
  // its LF and what follows are left for the shell.
  {
    PtySession s(dir.path(), 80, "nbo");
    ASSERT_TRUE(s.waitFor(kQmodemPrompt));
    s.type("\r\n");
    ASSERT_TRUE(s.waitFor(kPmcommPrompt));
    ASSERT_TRUE(s.waitFor("\x1b[?2004h"));
    s.type("NEW.FON\r\n");
    ASSERT_TRUE(s.waitFor("Creating NEW.FON from QMODEM.FON..."));
    EXPECT_EQ(s.wait(), 0);
    EXPECT_EQ(s.unreadInput(), "\n");
  }
  // Typed ahead behind the last reply, after earlier Returns that sent CR
  // LF: a command, with or without the LF of the last Return.
  for (const std::string behind : {"\nls -l\r\n", "ls"}) {
    SCOPED_TRACE(behind);
    PtySession s(dir.path(), 80);
    ASSERT_TRUE(s.waitFor(std::string(kQuestion1) + "\r\r\n"));
    ASSERT_TRUE(waitKeyboardMode(s));
    s.type("nbo\r\nOUT.FON\r" + behind);
    ASSERT_TRUE(s.waitFor("Creating OUT.FON from QMODEM.FON..."));
    EXPECT_EQ(s.wait(), 0);
    EXPECT_EQ(s.unreadInput(), behind);
  }
}

TEST_F(Terminal, AReturnWhoseLfComesAMomentLater) {
  // A serial line: the LF 2 ms behind the CR of the first reply is that
  // Return's, and does not answer the PMcomm prompt.
  PtySession s(dir.path(), 80, "nto");
  ASSERT_TRUE(s.waitFor(kQmodemPrompt));
  ASSERT_TRUE(s.waitFor("\x1b[?2004h"));
  s.type("\r");
  sleepMs(2);
  s.type("\nNEW.FON\r");
  ASSERT_TRUE(s.waitFor("Creating NEW.FON from QMODEM.FON..."));
  EXPECT_EQ(s.wait(), 0);
  EXPECT_FALSE(dir.exists("PMCOMM.FON"));
  EXPECT_EQ(s.unreadInput(), "");
}

TEST_F(Terminal, TheSizeIsReadWithoutSigwinch) {
  // setsid -w: the window narrows to 50 columns and no SIGWINCH comes; the
  // size read at the replies makes the announcement wrap at 50.
  const std::string spec = std::string(33, 'q') + "/QM.FON";  // 40 bytes
  dir.makeDirectory(std::string(33, 'q'));
  writeQmodem(qmodemFile({QmodemRecord("One")}), spec);
  PtyLaunch launch;
  launch.otherSession = true;
  PtySession s(dir.path(), 80, "nb", {}, {}, false, launch);
  ASSERT_TRUE(s.waitFor(std::string(kQuestion3) + "\r\r\n"));
  ASSERT_TRUE(waitKeyboardMode(s));
  s.resize(50);
  s.type("o" + spec + "\r\r");
  ASSERT_TRUE(s.waitFor(kLastLine));
  EXPECT_EQ(s.wait(), 0);
  EXPECT_NE(s.screen().find("Creating PMCOMM.FON from \r\r\n" + spec + "..."), std::string::npos);
}

TEST_F(Terminal, StartedInTheBackgroundThenBroughtToTheForeground) {
  // dirvex &, then fg: the job stops as it takes the terminal, before the
  // dialogue shows; once continued, the first question is shown once.
  PtyLaunch launch;
  launch.background = true;
  PtySession s(dir.path(), 80, {}, {}, {}, false, launch);
  ASSERT_TRUE(s.waitStopped());
  s.foreground();
  ASSERT_TRUE(s.waitFor(std::string(kQuestion1) + "\r\r\n"));
  ASSERT_TRUE(waitKeyboardMode(s));
  s.type("nbo\r\r");
  ASSERT_TRUE(s.waitFor(kLastLine));
  EXPECT_EQ(s.wait(), 0);
  const std::vector<std::string> shown = rows(s.screen(), 80);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), kRow1), 1) << s.screen();
}

TEST_F(Terminal, BreakDownAPipeEndsTheTerminalsLineOnly) {
  // dirvex | cat, Ctrl-C at a prompt: standard output ends at "*Break*";
  // the terminal, once the reader has shown it, gets a line end of its
  // own, so that the shell's prompt starts a row.
  PtySession s(dir.path(), 80, "nbo", "log.txt", {}, true);
  ASSERT_TRUE(s.waitFor(kQmodemPrompt));
  s.type("QMO\x03");
  EXPECT_EQ(s.wait(), 130);
  const std::string log = file("log.txt");
  EXPECT_TRUE(log.ends_with(std::string(kQmodemLabel) + "QMO*Break*")) << log;
  expectCursorAtARowStart(s.screen(), 80, std::string(kQmodemLabel) + "QMO*Break*");
}

}  // namespace
}  // namespace dirvex::testing
