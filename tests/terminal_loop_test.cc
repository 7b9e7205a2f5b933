// The dialogue on the terminal console's event loop, in-process: the whole
// program runs with its console on a scripted terminal, which feeds keys
// at exact times, resizes and stops at given moments, with no
// pseudo-terminal and no sleep; standard output is the terminal, or a file
// or pipe beside it. What only a real terminal shows (its modes, signals,
// job control, a pipe's reader) is in terminal_test.cc.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "run/program.h"
#include "support/model_screens.h"
#include "support/model_terminal.h"
#include "support/program_test.h"
#include "support/scripted_terminal.h"
#include "terminal/cell_width.h"
#include "terminal/console_terminal.h"
#include "terminal/key_decoder.h"
#include "terminal/line_editor.h"

namespace dirvex::testing {
namespace {

constexpr const char* kQuestion1 = "Create password list PASWORDS.LST from QMODEM.FON? <Y/N> \r\n";
constexpr const char* kQuestion2 = "<T>ranslate script names to *.CMD or leave them <B>lank? \r\n";
constexpr const char* kQuestion3 = "<A>ppend new records to PMCOMM.FON or <O>verwrite file? \r\n";
constexpr const char* kQmodemLabel = "Qmodem FON file specification <QMODEM.FON>: ";
constexpr const char* kPmcommLabel = "PMcomm FON file specification <PMCOMM.FON>: ";
constexpr const char* kPasteOn = "\x1b[?2004h";
constexpr const char* kPasteOff = "\x1b[?2004l";
constexpr const char* kKeyWait = "Hit any key to return to system";
constexpr const char* kLeft = "\x1b[D";
constexpr long kEsc = KeyDecoder::kEscDelayMs;
constexpr long kWindow = KeyDecoder::kSequenceWindowMs;
constexpr long kPause = TerminalConsole::kKeyWaitPauseMs;

// How often `what` stands in `screen`.
std::size_t count(const std::string& screen, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = screen.find(what); at != std::string::npos;
       at = screen.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// What a run left: its exit status, the bytes the terminal got, those
// standard output got (the same when it is the terminal), the input it
// did not read.
struct LoopRun {
  int status = -1;
  std::string screen;
  std::string output;
  std::string unread;

  // The screen from the first `from` on, up to the first `to` behind it
  // (or the end).
  std::string between(const std::string& from, const std::string& to = {}) const {
    const std::size_t start = screen.find(from);
    if (start == std::string::npos) return "<no " + from + ">";
    const std::size_t begin = start + from.size();
    const std::size_t end = to.empty() ? std::string::npos : screen.find(to, begin);
    return screen.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  }
  bool shows(const std::string& text) const { return screen.find(text) != std::string::npos; }
};

// An environment variable set to `value` while it lives, as it was after.
class EnvSetting {
 public:
  EnvSetting(const char* name, const char* value) : name_(name) {
    const char* before = std::getenv(name);
    if (before != nullptr) before_ = before;
    had_ = before != nullptr;
    ::setenv(name, value, 1);
  }
  ~EnvSetting() {
    if (had_) {
      ::setenv(name_.c_str(), before_.c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  EnvSetting(const EnvSetting&) = delete;
  EnvSetting& operator=(const EnvSetting&) = delete;

 private:
  std::string name_;
  std::string before_;
  bool had_ = false;
};

// All that `fd` holds.
std::string contents(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(out.size()))) > 0) {
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

class TerminalLoop : public ProgramTest {
 protected:
  void SetUp() override {
    writeQmodem(qmodemFile({QmodemRecord("Harbor").password("pw").companion(1),
                            QmodemRecord::empty(), QmodemRecord("Copper").script("DIAL.SCR")}));
    dir.write("QMODEM.1", "");
    ::setenv("TERM", "xterm", 1);
  }

  // Runs the program in the test's directory, its standard input the
  // terminal `term`, its standard output the terminal too or, as `screen`
  // says, a file or a pipe beside it (whose reader shows nothing).
  LoopRun runOn(ScriptedTerminal& term, Screen screen = Screen::kTerminal) {
    terminal_ = ::memfd_create("terminal", 0);
    EXPECT_GE(terminal_, 0);
    const int output = screen == Screen::kTerminal ? terminal_ : ::memfd_create("output", 0);
    EXPECT_GE(output, 0);
    const int home = ::open(".", O_RDONLY | O_DIRECTORY);
    EXPECT_EQ(::chdir(dir.path().c_str()), 0);
    LoopRun result;
    {
      // Beside a file or pipe, the console writes the terminal through
      // its input's descriptor, open for writing here.
      TerminalConsole console(term, screen == Screen::kTerminal ? -1 : terminal_, output, screen);
      result.status = runProgram(console);
    }
    EXPECT_EQ(::fchdir(home), 0);
    ::close(home);
    result.screen = contents(terminal_);
    result.output = contents(output);
    if (output != terminal_) ::close(output);
    ::close(terminal_);
    terminal_ = -1;
    result.unread = term.unread();
    return result;
  }

  // While a run goes on (in a look of its script): what the terminal got
  // so far.
  std::string screenNow() const { return contents(terminal_); }

  // The rows of the screen, empty rows at its end left out.
  static std::vector<std::string> shownRows(const std::string& bytes, int width) {
    std::vector<std::string> all = rows(bytes, width);
    while (!all.empty() && all.back().empty()) all.pop_back();
    return all;
  }

 private:
  int terminal_ = -1;
};

TEST_F(TerminalLoop, AReturnsLfWithinATenthOfASecondIsItsOwn) {
  // The CR of the first reply at 10 ms, its LF `lfAfter` later, then
  // NEW.FON and a CR: an LF up to 100 ms behind the CR is the Return's;
  // later, it is an Enter of its own at the PMcomm prompt.
  struct Case {
    long lfAfter;
    const char* pmcomm;
    const char* unread;
  };
  for (const Case& c : {Case{2, "NEW.FON", ""}, Case{50, "NEW.FON", ""}, Case{100, "NEW.FON", ""},
                        Case{150, "PMCOMM.FON", "NEW.FON\r"}}) {
    SCOPED_TRACE(c.lfAfter);
    ::unlink(dir.path("NEW.FON").c_str());
    ::unlink(dir.path("PMCOMM.FON").c_str());
    ScriptedTerminal term(80);
    term.type(0, "nbo").type(10, "\r").type(10 + c.lfAfter, "\n").type(11 + c.lfAfter, "NEW.FON\r");
    const LoopRun run = runOn(term);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.shows(std::string("Creating ") + c.pmcomm + " from QMODEM.FON..."))
        << run.screen;
    EXPECT_EQ(run.unread, c.unread);
  }
}

TEST_F(TerminalLoop, NothingIsReadBehindTheLastReply) {
  // Behind the last reply's CR: its LF, a moment later or at once, a
  // command typed ahead, a key of the same write; all stay for the shell.
  struct Case {
    long at;
    const char* behind;
  };
  for (const Case& c : {Case{2, "\n"}, Case{0, "\nls -l\r\n"}, Case{0, "ls -l\r\x1b[A"},
                        Case{0, "x"}, Case{300, "ls"}}) {
    SCOPED_TRACE(c.behind);
    ScriptedTerminal term(80);
    term.type(0, "nbo\r\nOUT.FON\r").type(c.at, c.behind);
    const LoopRun run = runOn(term);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.shows("Creating OUT.FON from QMODEM.FON..."));
    EXPECT_EQ(run.unread, c.behind);
  }
}

TEST_F(TerminalLoop, RefusedKeysAtTheQuestions) {
  // Enter, a digit, Up (which ends in "A"), F1, Ctrl-Up, Esc and a digit in
  // one write, Alt-Up, Ctrl-C, a Linux console F1, a letter of another
  // question, a lone Esc: nothing is written for them; the answer (the
  // marker) is the first key taken.
  const std::string old = std::string(122, 'r') + closingRecord();
  dir.write("PMCOMM.FON", old);
  const std::string refused =
      "\r7\x1b[A\x1bOP\x1b[1;5A\x1b"
      "7\x1b\x1b[A\x03\x1b[[A";
  ScriptedTerminal term(80);
  long at = 0;
  for (const char* keys : {"o", "y", "t"}) {
    term.type(at, refused + keys).type(at + 1, "\x1b");
    at += kWindow + 10;
    term.type(at, keys == std::string("o") ? "n" : keys == std::string("y") ? "b" : "o");
    at += 10;
  }
  term.type(at, "\r\r");
  const LoopRun run = runOn(term);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.between(kQuestion1, "<T>"), "");
  EXPECT_EQ(run.between(kQuestion2, "<A>"), "");
  EXPECT_EQ(run.between(kQuestion3, "Qmodem"), "");
  // Overwritten: the Up arrow never answered "Append".
  EXPECT_EQ(file("PMCOMM.FON").substr(0, 6), "Harbor");
  EXPECT_FALSE(dir.exists("PASWORDS.LST"));
}

TEST_F(TerminalLoop, ASplitSequenceStaysOneKeyAtAQuestion) {
  // A Down arrow cut in two past the lone Esc's delay, and F1 cut as far
  // apart as the window of a sequence allows: never "B", never "O". A
  // marker key answers each question behind them.
  ScriptedTerminal term(80);
  term.type(0, "y")
      .type(1, "\x1b")
      .type(1 + 3 * kEsc, "[B")
      .type(2 + 3 * kEsc, "t")
      .type(200, "\x1b")
      .type(200 + kWindow - 1, "OP")
      .type(200 + kWindow, "o\r\r");
  const LoopRun run = runOn(term);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.between(kQuestion2, "<A>"), "");
  EXPECT_EQ(run.between(kQuestion3, "Qmodem"), "");
  EXPECT_TRUE(run.shows("Creating PMCOMM.FON from QMODEM.FON..."));
}

TEST_F(TerminalLoop, AtAFilePromptEscTakesEffectAndWhatFollowsIsTyped) {
  // Esc, then OS2.FON typed at 150 ms a key: the reply is cleared and
  // becomes OS2.FON; no late key takes the Esc back. The rest of a
  // sequence split as widely (F1 cut in two) is typed text.
  constexpr long kGap = 150;
  static_assert(kGap > kEsc && kGap < kWindow);
  ScriptedTerminal term(80);
  term.type(0, "nboold.fon\x1b").type(kGap, "OP");
  term.type(kGap + 10, "\x15QMODEM.FON\r").type(2 * kGap, "old.fon\x1b");
  long at = 2 * kGap;
  for (char c : std::string("OS2.FON")) term.type(at += kGap, std::string(1, c));
  term.type(at + 10, "\r");
  const LoopRun run = runOn(term);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.between(kQmodemLabel, kPmcommLabel).find("OP"), std::string::npos);
  EXPECT_EQ(rowStarting(run.screen, 80, kPmcommLabel), std::string(kPmcommLabel) + "OS2.FON");
  EXPECT_TRUE(run.shows("Creating OS2.FON from QMODEM.FON..."));
  EXPECT_TRUE(dir.exists("OS2.FON"));
}

TEST_F(TerminalLoop, TheSizeIsReadAtEachReply) {
  // The announcement of a 40-byte name wraps at the width of the moment:
  // 80 columns, or 50 after a resize at the Qmodem prompt, with SIGWINCH
  // or without (setsid -w): the PMcomm reply reads the size as it starts.
  const std::string spec = std::string(33, 'q') + "/QM.FON";  // 40 bytes
  dir.makeDirectory(std::string(33, 'q'));
  writeQmodem(qmodemFile({QmodemRecord("One")}), spec);
  const std::string oneLine = "Creating PMCOMM.FON from " + spec + "...";
  const std::string twoLines = "Creating PMCOMM.FON from \r\n" + spec + "...";
  enum class Resize { kNone, kSignalled, kSilent };
  for (Resize resize : {Resize::kNone, Resize::kSignalled, Resize::kSilent}) {
    SCOPED_TRACE(static_cast<int>(resize));
    ScriptedTerminal term(80);
    term.type(0, "nbo");
    if (resize != Resize::kNone) term.resize(10, 50, resize == Resize::kSignalled);
    term.type(200, spec + "\r").type(300, "\r");
    const LoopRun run = runOn(term);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.shows(resize == Resize::kNone ? oneLine : twoLines)) << run.screen;
  }
}

TEST_F(TerminalLoop, AResizeRedrawsInPlaceWhereTheReplyStaysOneRow) {
  // 80, 60, 100 columns: label and reply fit one row at each, so they are
  // drawn again where they stand, and the screen shows them once.
  ScriptedTerminal term(80);
  term.type(0, "nbo\rabc").resize(10, 60).resize(200, 100).type(400, "X\r");
  const LoopRun run = runOn(term);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.screen.find(std::string("\r\x1b[J") + kPmcommLabel + "abc"), std::string::npos);
  const std::vector<std::string> shown = rows(run.screen, 100);
  EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                          [](const std::string& r) { return r.rfind(kPmcommLabel, 0) == 0; }),
            1);
  EXPECT_EQ(rowStarting(run.screen, 100, kPmcommLabel), std::string(kPmcommLabel) + "abcX");
  EXPECT_TRUE(run.shows("Creating abcX from QMODEM.FON..."));
}

TEST_F(TerminalLoop, AResizeStormIsTakenOnceItSettles) {
  // Resizes 10 ms apart while the window is dragged: one redraw, in the
  // last size, once none came for a while.
  ScriptedTerminal term(80);
  term.type(0, "nbo\rabc");
  for (int i = 0; i < 5; ++i) term.resize(10 + 10 * i, 60 - 2 * i);
  term.type(400, "\r");
  const LoopRun run = runOn(term);
  EXPECT_EQ(run.status, 0);
  const std::string redraw = std::string("\x1b[J") + kPmcommLabel + "abc";
  const std::size_t first = run.screen.find(redraw);
  ASSERT_NE(first, std::string::npos) << run.screen;
  EXPECT_EQ(run.screen.find(redraw, first + 1), std::string::npos);
}

TEST_F(TerminalLoop, AReplyThatEndsAtTheLastColumn) {
  // 44 + 36 = 80 columns: the next prompt follows on the next line, with
  // no empty line between.
  const std::string spec = std::string(32, 'q') + ".FON";
  writeQmodem(qmodemFile({QmodemRecord("One")}), spec);
  ScriptedTerminal term(80);
  term.type(0, "nbo" + spec + "\x1b[H\x1b[F\r").type(10, "\r");
  const LoopRun run = runOn(term);
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> shown = rows(run.screen, 80);
  auto line = std::find(shown.begin(), shown.end(), kQmodemLabel + spec);
  ASSERT_NE(line, shown.end()) << run.screen;
  EXPECT_EQ(*(line + 1), std::string(kPmcommLabel).substr(0, 43));
}

TEST_F(TerminalLoop, AReplyLongerThanTheWidth) {
  const std::string name = std::string(70, 'p') + ".FON";
  std::string keys = "nbo\rxyz" + name;
  for (std::size_t i = 0; i < name.size(); ++i) keys += kLeft;  // back across the wrap
  ScriptedTerminal term(40);
  term.type(0, keys + "\x7f\x7f\x7f\r");
  const LoopRun run = runOn(term);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(dir.exists(name));
}

TEST_F(TerminalLoop, TheBellAtTheLimit) {
  // 255 keys fill the reply without a bell; 45 more in one paste ring
  // once; a key after a pause of kBellQuietMs rings again, one before it
  // does not.
  constexpr long kQuiet = LineEditor::kBellQuietMs;
  ScriptedTerminal term(80);
  term.type(0, "nbo" + std::string(255, 'a'))
      .type(10, std::string(45, 'a'))
      .type(10 + kQuiet - 1, "b")
      .type(10 + 2 * kQuiet, "b")
      .type(20 + 2 * kQuiet, "\x15QMODEM.FON\r\r");
  const LoopRun run = runOn(term);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(std::count(run.screen.begin(), run.screen.end(), '\a'), 2);
  EXPECT_TRUE(run.shows("Creating PMCOMM.FON from QMODEM.FON..."));
}

TEST_F(TerminalLoop, RedoFromStart) {
  ScriptedTerminal term(80);
  term.type(0, "nboa,b\r").type(200, "\r\r");
  const LoopRun run = runOn(term);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.shows("a,b\x1b[?2004l\r\n\r\nRedo from start\r\n\x1b[?2004h")) << run.screen;
  EXPECT_TRUE(run.shows("Creating PMCOMM.FON from QMODEM.FON..."));
}

TEST_F(TerminalLoop, TheKeyWaitTakesOneKeyAfterItsPause) {
  // Ctrl-C at a prompt: "*Break*", then the key wait, which throws away
  // what was typed in its pause and takes the first key behind it. The
  // 31 columns of its text fill the row at a width of 31: the cursor
  // waits on the row below and the key's line end adds no row, also when
  // the window narrows meanwhile.
  const std::string text = "Hit any key to return to system";
  struct Case {
    int width;
    int resizeTo;
    const char* afterText;
  };
  for (const Case& c : {Case{80, 0, "\r\n"}, Case{31, 0, "\r\n"}, Case{31, 20, "\r\n"}}) {
    SCOPED_TRACE(c.width);
    ScriptedTerminal term(c.width);
    term.type(0, "nboQMO\x03").type(kPause - 1, "ab");
    if (c.resizeTo > 0) term.resize(kPause + 10, c.resizeTo);
    term.type(kPause + 200, "x").type(kPause + 201, "y");
    const LoopRun run = runOn(term);
    EXPECT_EQ(run.status, 130);
    EXPECT_EQ(term.discarded, "ab");
    EXPECT_EQ(run.unread, "y");
    EXPECT_EQ(run.between(text), c.afterText);
    EXPECT_TRUE(run.shows("QMO\x1b[?2004l*Break*\r\n" + text));
  }
}

TEST_F(TerminalLoop, CtrlZShowsTheQuestionAgainBelow) {
  // Stopped and continued at once (fg): the question again on a fresh
  // line; in an orphaned job, or with Ctrl-Z not the suspend key, nothing
  // moves and the marker key answers.
  for (bool stops : {true, false}) {
    SCOPED_TRACE(stops);
    ScriptedTerminal term(80);
    term.orphanedJob = !stops;
    term.type(0, "\x1a").type(10, "nbo\r\r");
    const LoopRun run = runOn(term);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(term.stops, stops ? 1 : 0);
    EXPECT_EQ(run.between(kQuestion1, "<T>"),
              stops ? std::string(80, ' ') + "\r" + kQuestion1 : "");
  }
}

TEST_F(TerminalLoop, EditingAReply) {
  // Left, Delete, Home, End, Backspace; F1, Ctrl-Up and PgUp are never
  // text; Esc clears the reply once its delay is over, and so does Ctrl-U.
  std::string keys = "nboQMOXDEM.FON";
  for (int i = 0; i < 8; ++i) keys += kLeft;
  keys += "\x1b[3~\x1b[H./\x1b[FZ\x7f\x1bOP\x1b[1;5A\x1b[5~\rOUT.FON\x1b";
  ScriptedTerminal term(80);
  term.type(0, keys).type(kEsc, "NEW.FOX\x15NEW.FON\r");
  const LoopRun run = runOn(term);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.shows("Creating NEW.FON from ./QMODEM.FON..."));
  EXPECT_TRUE(dir.exists("NEW.FON"));
}

TEST_F(TerminalLoop, AByteThatBreaksASequenceIsAKeyOfItsOwn) {
  // Enter after a cut sequence still ends the reply; an Esc after the
  // Linux console's prefix still clears.
  ScriptedTerminal term(80);
  term.type(0, "nbo\x1b[1\rOLD.FON\x1b[[\x1b").type(kEsc, "NEW.FON\r");
  const LoopRun run = runOn(term);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.shows("Creating NEW.FON from QMODEM.FON..."));
}

TEST_F(TerminalLoop, AStopAtAReplyShowsItAgainInTheNewWidth) {
  // Ctrl-Z at the PMcomm prompt, continued in a window of 30 columns: the
  // label and the reply again on a fresh line, in two rows, and Home # End
  // % land where the reply is.
  ScriptedTerminal term(80);
  term.columnsAfterStop = 30;
  term.type(0, "nbo\rabc\x1a").type(10, "\x1b[H#\x1b[F%\r");
  const LoopRun run = runOn(term);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(term.stops, 1);
  const std::size_t again = run.screen.rfind(std::string("\x1b[J") + kPmcommLabel);
  ASSERT_NE(again, std::string::npos) << run.screen;
  const std::vector<std::string> shown = rows(run.screen.substr(again), 30);
  ASSERT_GE(shown.size(), 2U);
  EXPECT_EQ(shown[0], "PMcomm FON file specification");
  EXPECT_EQ(shown[1], "<PMCOMM.FON>: #abc%");
  EXPECT_TRUE(dir.exists("#abc%"));
}

TEST_F(TerminalLoop, AStopLeavesATallReplyInFullForTheShell) {
  // A reply taller than a window of 20 columns and 6 rows, its top edited,
  // then a stop, by Ctrl-Z and from outside: the reply is left in full as
  // it stands, the cursor behind it, so that the shell's lines go below it
  // and the scrollback holds it once; after fg it is edited on.
  std::string reply;
  for (int i = 0; i < 120; ++i) reply += static_cast<char>('a' + i % 26);
  const std::string shown = std::string(kQmodemLabel) + "X" + reply;
  static const CellWidths widths;
  for (bool ctrlZ : {true, false}) {
    SCOPED_TRACE(ctrlZ);
    ScriptedTerminal term(20, 6);
    term.type(0, "nbo" + reply + "\x1b[HX");
    if (ctrlZ) {
      term.type(10, "\x1a");
    } else {
      term.stop(10);
    }
    term.type(20, "\x1b[F!\x03").type(kPause + 100, "x");
    const LoopRun run = runOn(term);
    EXPECT_EQ(run.status, 130);
    EXPECT_EQ(term.stops, 1);
    // The screen as the shell gets it: bracketed paste is turned off for
    // the stop, once the reply is laid out.
    const std::string atStop = run.screen.substr(0, run.screen.find("\x1b[?2004l"));
    for (auto wrap :
         {ModelTerminal::Wrap::kXterm, ModelTerminal::Wrap::kTmux, ModelTerminal::Wrap::kScreen}) {
      SCOPED_TRACE(static_cast<int>(wrap));
      ModelTerminal screen(20, widths, true, wrap, 6);
      screen.write(atStop);
      EXPECT_EQ(screen.faults, "");
      std::vector<std::string> held;
      for (int r = 0; r <= screen.cursorRowIndex(); ++r) held.push_back(screen.rowText(r));
      std::vector<std::string> want;
      for (std::size_t at = 0; at < shown.size(); at += 20) {
        std::string row = shown.substr(at, 20);
        want.push_back(row.erase(row.find_last_not_of(' ') + 1));
      }
      ASSERT_GE(held.size(), want.size());
      EXPECT_EQ(std::vector<std::string>(held.end() - static_cast<long>(want.size()), held.end()),
                want);
      EXPECT_EQ(std::count(held.begin(), held.end(), want[2]), 1);
    }
    // Shown again after fg, and edited on there.
    ModelTerminal screen(20, widths, true, ModelTerminal::Wrap::kXterm, 6);
    screen.write(run.screen);
    std::vector<std::string> held;
    for (int r = 0; r <= screen.cursorRowIndex(); ++r) held.push_back(screen.rowText(r));
    EXPECT_EQ(std::count(held.begin(), held.end(), "lmnop!*Break*"), 1)
        << ::testing::PrintToString(held);
  }
}

TEST_F(TerminalLoop, WideCharactersTakeTheirCells) {
  // "a日本b", three times Left, "X"; "😀x", twice Left, "Y": the edit lands
  // behind the right character. In the C locale the terminal is taken to
  // speak UTF-8, with the widths of UTF-8.
  const std::string left = kLeft;
  struct Case {
    std::string keys;
    std::string reply;
  };
  const Case cases[] = {
      {"a\xE6\x97\xA5\xE6\x9C\xAC"
       "b" +
           left + left + left + "X",
       "aX\xE6\x97\xA5\xE6\x9C\xAC"
       "b"},
      {"\xF0\x9F\x98\x80x" + left + left + "Y", "Y\xF0\x9F\x98\x80x"},
  };
  for (const char* locale : {"C.UTF-8", "C"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(locale) + " " + c.reply);
      EnvSetting setting("LC_ALL", locale);
      ::unlink(dir.path(c.reply).c_str());
      ScriptedTerminal term(80);
      term.type(0, "nbo\r" + c.keys).type(10, "\r");
      const LoopRun run = runOn(term);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(rowStarting(run.screen, 80, kPmcommLabel), kPmcommLabel + c.reply);
      EXPECT_TRUE(run.shows("Creating " + c.reply + " from QMODEM.FON..."));
    }
  }
}

TEST_F(TerminalLoop, IllFormedUtf8ShowsByteForByte) {
  // An overlong form, a surrogate and a code point past U+10FFFF: each byte
  // is a "?" of its own, and Left and Backspace take one of them. Ctrl-C at
  // the next prompt, so that no line shows the name's bytes as they stand.
  EnvSetting setting("LC_ALL", "C.UTF-8");
  ScriptedTerminal term(80);
  term.type(0,
            "nboa\xE0\x80\xAF"
            "b" +
                std::string(kLeft) + "\x7f\xED\xA0\x80\xF4\x90\x80\x80\r")
      .type(10, "\x03")
      .type(1000, "x");
  const LoopRun run = runOn(term);
  EXPECT_EQ(run.status, 130);
  EXPECT_EQ(rowStarting(run.screen, 80, kQmodemLabel), std::string(kQmodemLabel) + "a?????????b");
  EXPECT_EQ(run.screen.find("\xE0\x80"), std::string::npos);
}

TEST_F(TerminalLoop, AnEndingSignalEndsTheKeyWait) {
  ScriptedTerminal term(80);
  term.type(0, "nboQMO\x03").endingSignal(1000).type(2000, "x");
  const LoopRun run = runOn(term);
  EXPECT_EQ(run.unread, "x");
  EXPECT_TRUE(run.shows("Hit any key to return to system"));
}

TEST_F(TerminalLoop, AnEndOfInputAtAReply) {
  // The terminal hangs up at a prompt: the reply is cut off by the error
  // "Input past end of file".
  ScriptedTerminal term(80);
  term.type(0, "nboQMO").hangUp(50);
  const LoopRun run = runOn(term);
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.shows("Input past end of file")) << run.screen;
}

TEST_F(TerminalLoop, AKeyHeldDownPastTheLimitBeepsOnce) {
  // 255 keys fill the reply; five more in one write, as a key held down,
  // beep once.
  ScriptedTerminal term(80);
  term.type(0, "nbo" + std::string(255, 'a')).type(10, "bbbbb").type(20, "\x15QMODEM.FON\r\r");
  const LoopRun run = runOn(term);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.shows("Creating PMCOMM.FON from QMODEM.FON..."));
  EXPECT_EQ(std::count(run.screen.begin(), run.screen.end(), '\a'), 1);
}

TEST_F(TerminalLoop, ReplyBytesShowAsTheLocaleHasThem) {
  // The C locale: the terminal is taken to speak UTF-8. A character shows
  // once whole; a byte that starts none shows as "?".
  {
    EnvSetting setting("LC_ALL", "C");
    ScriptedTerminal term(80);
    term.type(0, "nbocaf\xC3\xA9\xE9x").type(10, "\x15\r\r");
    const LoopRun run = runOn(term);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.shows("caf\xC3\xA9"));
    EXPECT_TRUE(run.shows("?x"));
    EXPECT_EQ(run.screen.find('\xE9'), std::string::npos);  // never half a character
  }
  // An 8-bit locale: every byte is a character of its own, shown at once.
  const std::string locales = dir.path("locales");
  dir.makeDirectory("locales");
  const std::string make = "localedef -i en_US -f ISO-8859-1 " + locales + "/en_US.ISO-8859-1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  EnvSetting path("LOCPATH", locales.c_str());
  EnvSetting setting("LC_ALL", "en_US.ISO-8859-1");
  ScriptedTerminal term(80);
  term.type(0, "nbocaf\xE9").type(10, "\x7f\x85").type(20, "\x15\r\r");
  const LoopRun run = runOn(term);
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(run.shows("caf\xE9"));
  EXPECT_TRUE(run.shows("\x1b[1D\x1b[J?"));  // Backspace took one byte; 0x85 shows as "?"
}

TEST_F(TerminalLoop, TheFatalReportWaitsForAKey) {
  // The cursor waits right behind "Hit any key to return to system"; the
  // key after the pause, Up, ends the wait, taken whole, and one line end
  // follows.
  dir.makeDirectory("QMODEM.0");
  writeQmodem(qmodemFile({QmodemRecord("Zero")}));
  ScriptedTerminal term(80);
  term.type(0, "nbo\r\r").type(kPause + 100, "\x1b[A");
  const LoopRun run = runOn(term);
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(
      run.shows("Path/File access error in line 2 of module DIRVEX   at address 3201:0010"));
  EXPECT_EQ(run.between(kKeyWait), "\r\n");
  EXPECT_EQ(run.unread, "");
}

TEST_F(TerminalLoop, EscAndTheNextKeyInOneWrite) {
  // At the questions Esc is refused and the letter answers; Esc then "Oo"
  // is keypad "/", one refused key. At a prompt Esc clears, and Enter or a
  // letter behind it still counts.
  EnvSetting setting("LC_ALL", "C.UTF-8");
  ScriptedTerminal term(80);
  term.type(0, "\x1by")
      .type(10,
            "\x1b"
            "b")
      .type(20, "\x1bOo\x1bo")
      .type(30, "old\x1b\r")
      .type(40, "old\x1b\xC3\xA9\x1bnew.fon\r");
  const LoopRun run = runOn(term);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.shows("Creating new.fon from QMODEM.FON..."));
  EXPECT_FALSE(dir.exists("old"));
  EXPECT_TRUE(dir.exists("PASWORDS.LST"));  // Y
  EXPECT_EQ(file("new.fon").substr(0, 6), "Harbor");
}

TEST_F(TerminalLoop, TheKeyWaitIsShownAgainAfterAStop) {
  // Stopped from outside at "Hit any key to return to system", in its
  // pause or once it waits for the key: on fg the text again, on a fresh
  // line, and the key ends the wait.
  for (long stopAt : {kPause / 2, kPause + 50}) {
    SCOPED_TRACE(stopAt);
    ScriptedTerminal term(80);
    term.type(0, "nbo\x03").stop(stopAt).type(kPause + 100, "x");
    const LoopRun run = runOn(term);
    EXPECT_EQ(run.status, 130);
    EXPECT_EQ(term.stops, 1);
    const std::vector<std::string> shown = shownRows(run.screen, 80);
    ASSERT_GE(shown.size(), 3U);
    EXPECT_EQ(
        std::vector<std::string>(shown.end() - 3, shown.end()),
        (std::vector<std::string>{std::string(kQmodemLabel) + "*Break*", kKeyWait, kKeyWait}));
    EXPECT_EQ(run.unread, "");
  }
}

TEST_F(TerminalLoop, RedrawsGoToTheTerminalOnly) {
  // A stop and a resize at a reply, with the output in a file and down a
  // pipe: the terminal gets the redraws; the output gets the dialogue as a
  // redirected run has it, with no escape sequence and no label twice.
  for (Screen screen : {Screen::kFile, Screen::kPipe}) {
    SCOPED_TRACE(static_cast<int>(screen));
    ScriptedTerminal term(80);
    term.type(0, "nboQMO").stop(10).resize(20, 60).type(300, "DEM.FON\r\r");
    const LoopRun run = runOn(term, screen);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(term.stops, 1);
    EXPECT_NE(run.screen.find(std::string("\x1b[J") + kQmodemLabel + "QMO"), std::string::npos)
        << run.screen;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
    std::string want = defaultDialogue();
    want.insert(want.find(kQmodemLabel) + std::strlen(kQmodemLabel), "QMODEM.FON");
    EXPECT_EQ(run.output.substr(0, want.size()), want);
  }
}

TEST_F(TerminalLoop, AResizeWhileAReplyIsOpen) {
  // The reply is shown again on a fresh line in the new width, and edits
  // land there, whether the terminal reflows its lines or not.
  const std::string name = std::string(56, 'p') + ".FON";
  for (auto [from, to] : {std::pair{40, 80}, std::pair{20, 100}}) {
    SCOPED_TRACE(from);
    ScriptedTerminal term(from);
    term.type(0, "nbo\r").resize(10, to).type(200, name + "\x1b[Hx").type(210, "\r");
    const LoopRun run = runOn(term);
    EXPECT_EQ(run.status, 0);
    const std::size_t redrawn = run.screen.rfind(std::string("\r\n\x1b[J") + kPmcommLabel);
    ASSERT_NE(redrawn, std::string::npos) << run.screen;
    const std::vector<std::string> shown = rows(run.screen.substr(redrawn + 2), to);
    ASSERT_GE(shown.size(), 2U);
    EXPECT_EQ(shown[0] + shown[1], std::string(kPmcommLabel) + "x" + name);
    EXPECT_TRUE(run.shows("Creating x" + name));
  }
}

TEST_F(TerminalLoop, ADumbTerminalGetsNoEscapeSequences) {
  // Left, Delete, Home, End, Backspace and Esc, with backspaces and
  // characters written again.
  EnvSetting dumb("TERM", "dumb");
  std::string keys = "nboQMOXDEM.FON";
  for (int i = 0; i < 8; ++i) keys += kLeft;
  keys += "\x1b[3~";   // Delete: QMODEM.FON
  keys += "\x1b[H./";  // Home: ./QMODEM.FON
  keys += "\x1b[FZ\x7f\rOUT.FON\x1b";
  ScriptedTerminal term(80);
  term.type(0, keys).type(kWindow + 100, "NEW.FON\r");
  const LoopRun run = runOn(term);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.shows("Creating NEW.FON from ./QMODEM.FON..."));
  const std::size_t start = run.screen.find(kQmodemLabel);
  ASSERT_NE(start, std::string::npos);
  EXPECT_EQ(run.screen.find('\x1b', start), std::string::npos);
  EXPECT_EQ(rowStarting(run.screen, 80, kQmodemLabel), std::string(kQmodemLabel) + "./QMODEM.FON");
  EXPECT_EQ(rowStarting(run.screen, 80, kPmcommLabel), std::string(kPmcommLabel) + "NEW.FON");
}

TEST_F(TerminalLoop, KeyWaitsTakeACharacterWhole) {
  // A character of two or three bytes is one key: at a question it is
  // refused whole, and a byte that does not continue it is a key of its
  // own (the marker, which answers); at "Hit any key to return to system"
  // it ends the wait, all of it taken: the next one is left whole.
  EnvSetting setting("LC_ALL", "C.UTF-8");
  for (const std::string key : {"\xC3\xA9", "\xE6\x97\xA5"}) {
    SCOPED_TRACE(key);
    ScriptedTerminal term(80);
    term.type(0, key)
        .type(1, key.substr(0, 1) + "n")
        .type(2, "bo\x03")
        .type(kPause + 100, key)
        .type(kPause + 200, key);
    const LoopRun run = runOn(term);
    EXPECT_EQ(run.status, 130);
    EXPECT_EQ(run.between(kQuestion1, "<T>"), "");
    EXPECT_EQ(run.unread, key);
  }
}

TEST_F(TerminalLoop, NoCursorLeftInTheWrapBehindARowFilledExactly) {
  // The PMcomm label fills one row at 44 columns and two at 22: the cursor
  // waits at the start of the next row, where the reply begins; an empty
  // reply then gives no empty row below the label.
  for (int width : {44, 22}) {
    SCOPED_TRACE(width);
    std::string atReply;
    ScriptedTerminal term(width);
    term.type(0, "nbo\r").look(10, [&] { atReply = screenNow(); }).type(20, "\r");
    const LoopRun run = runOn(term);
    EXPECT_EQ(run.status, 0);
    ASSERT_TRUE(atReply.ends_with(kPasteOn)) << atReply;  // the reply is open
    const std::string lastRow =
        std::string(kPmcommLabel).substr(44 - static_cast<std::size_t>(width));
    const std::string shownRow = lastRow.substr(0, lastRow.size() - 1);
    expectCursorAtARowStart(atReply, width, shownRow);
    const std::vector<std::string> shown = rows(run.screen, width);
    auto label = std::find(shown.begin(), shown.end(), shownRow);
    ASSERT_NE(label, shown.end()) << run.screen;
    ASSERT_GE(shown.end() - label, 3);
    EXPECT_EQ(*(label + 1), "");
    EXPECT_EQ((label + 2)->rfind("Creating", 0), 0U);
  }
  // The key wait's 31 columns at a width of 31: once the pause is over the
  // cursor waits on the row below, and the key's line end leaves no empty
  // row.
  std::string atWait;
  ScriptedTerminal term(31);
  term.type(0, "nbo\x03").look(kPause + 10, [&] { atWait = screenNow(); }).type(kPause + 20, "x");
  const LoopRun run = runOn(term);
  EXPECT_EQ(run.status, 130);
  expectCursorAtARowStart(atWait, 31, kKeyWait);
  expectCursorAtARowStart(run.screen, 31, kKeyWait);
}

TEST_F(TerminalLoop, BracketedPasteIsOnWhileAReplyIsEdited) {
  {
    // A paste is text: its line ends neither end the reply nor show, nor
    // do its other control characters (a pasted Ctrl-Z or Ctrl-C is no
    // key).
    std::string atFirst;
    ScriptedTerminal term(80);
    term.type(0, "nbo")
        .look(5, [&] { atFirst = screenNow(); })
        .type(10, "\x1b[200~QMODEM\r\n.FON\x1b[201~\r")
        .type(20, "\x1b[200~NEW\x1a\x03.FON\r\x1b[201~")
        .type(30, "\r");
    const LoopRun run = runOn(term);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(term.stops, 0);
    EXPECT_EQ(count(atFirst, kPasteOn), 1U);
    EXPECT_EQ(count(atFirst, kPasteOff), 0U);
    EXPECT_EQ(rowStarting(run.screen, 80, kPmcommLabel), std::string(kPmcommLabel) + "NEW.FON");
    EXPECT_TRUE(run.shows("Creating NEW.FON from QMODEM.FON..."));
    EXPECT_EQ(count(run.screen, kPasteOn), 2U);
    EXPECT_EQ(count(run.screen, kPasteOff), 2U);
    EXPECT_LT(run.screen.rfind(kPasteOff), run.screen.find("Creating"));
  }
  {
    // Off while stopped, on again after fg, off at Ctrl-C before "*Break*".
    ScriptedTerminal term(80);
    term.type(0, "nboQMO\x1a").type(10, "\x03").type(kPause + 100, "x");
    const LoopRun run = runOn(term);
    EXPECT_EQ(run.status, 130);
    EXPECT_EQ(term.stops, 1);
    const std::string& screen = run.screen;
    const std::size_t again = screen.rfind(std::string(kQmodemLabel) + "QMO");  // after fg
    ASSERT_NE(again, std::string::npos) << screen;
    const std::size_t stopped = screen.find(kPasteOff, screen.find(kPasteOn));
    EXPECT_LT(stopped, again);
    EXPECT_EQ(count(screen.substr(0, again), kPasteOn), 2U);
    EXPECT_EQ(count(screen, kPasteOn), 2U);
    EXPECT_EQ(count(screen, kPasteOff), 2U);
    EXPECT_LT(screen.rfind(kPasteOff), screen.find("*Break*"));
    EXPECT_EQ(run.between(kKeyWait), "\r\n");
  }
}

}  // namespace
}  // namespace dirvex::testing
