// The dialogue on the terminal console's event loop, in-process: the whole
// program runs with its console on a scripted terminal, which feeds keys
// at exact times and resizes at given moments, with no pseudo-terminal and
// no sleep. What only a real terminal shows (its modes, signals, job
// control, a pipe's reader) is in terminal_test.cc.
#include <algorithm>
#include <cstdlib>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "run/program.h"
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
constexpr const char* kLeft = "\x1b[D";
constexpr long kEsc = KeyDecoder::kEscDelayMs;
constexpr long kWindow = KeyDecoder::kSequenceWindowMs;

// What a run left: its exit status, the bytes the screen got, the input
// it did not read.
struct LoopRun {
  int status = -1;
  std::string screen;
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

// LC_ALL set to a locale while it lives, as it was after.
class LocaleSetting {
 public:
  explicit LocaleSetting(const char* locale) {
    const char* before = std::getenv("LC_ALL");
    if (before != nullptr) before_ = before;
    had_ = before != nullptr;
    ::setenv("LC_ALL", locale, 1);
  }
  ~LocaleSetting() {
    if (had_) {
      ::setenv("LC_ALL", before_.c_str(), 1);
    } else {
      ::unsetenv("LC_ALL");
    }
  }
  LocaleSetting(const LocaleSetting&) = delete;
  LocaleSetting& operator=(const LocaleSetting&) = delete;

 private:
  std::string before_;
  bool had_ = false;
};

class TerminalLoop : public ProgramTest {
 protected:
  void SetUp() override {
    writeQmodem(qmodemFile({QmodemRecord("Harbor").password("pw").companion(1),
                            QmodemRecord::empty(), QmodemRecord("Copper").script("DIAL.SCR")}));
    dir.write("QMODEM.1", "");
    ::setenv("TERM", "xterm", 1);
  }

  // Runs the program in the test's directory, its standard input and
  // output the terminal `term`.
  LoopRun runOn(ScriptedTerminal& term) {
    const int screen = ::memfd_create("screen", 0);
    EXPECT_GE(screen, 0);
    const int home = ::open(".", O_RDONLY | O_DIRECTORY);
    EXPECT_EQ(::chdir(dir.path().c_str()), 0);
    LoopRun result;
    {
      TerminalConsole console(term, -1, screen, Screen::kTerminal);
      result.status = runProgram(console);
    }
    EXPECT_EQ(::fchdir(home), 0);
    ::close(home);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::pread(screen, buffer, sizeof buffer, static_cast<off_t>(result.screen.size()))) >
           0) {
      result.screen.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(screen);
    result.unread = term.unread();
    return result;
  }

  // The rows of a terminal of `width` columns that was sent `bytes`,
  // blanks at their ends cut off.
  static std::vector<std::string> rows(const std::string& bytes, int width) {
    static const CellWidths widths;
    ModelTerminal screen(width, widths);
    screen.write(bytes);
    EXPECT_EQ(screen.faults, "");
    std::vector<std::string> out;
    for (int r = 0; r < screen.rows(); ++r) {
      out.push_back(
          screen.text(static_cast<std::size_t>(r * width), static_cast<std::size_t>(width)));
    }
    return out;
  }

  // The last row of the screen that starts with `prefix`, or "<none>".
  static std::string rowStarting(const std::string& bytes, int width, const std::string& prefix) {
    std::vector<std::string> all = rows(bytes, width);
    for (auto r = all.rbegin(); r != all.rend(); ++r) {
      if (r->rfind(prefix, 0) == 0) return *r;
    }
    return "<none>";
  }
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
  constexpr long kPause = TerminalConsole::kKeyWaitPauseMs;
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
      LocaleSetting setting(locale);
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
  LocaleSetting setting("C.UTF-8");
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

}  // namespace
}  // namespace dirvex::testing
