// A terminal for the console's event loop, in-process: the test scripts
// what the user types, when, and which signals come at which moment, on a
// clock of the script's own that moves only as the console waits. Nothing
// sleeps; every time is exact.
#ifndef DIRVEX_TESTS_SUPPORT_SCRIPTED_TERMINAL_H_
#define DIRVEX_TESTS_SUPPORT_SCRIPTED_TERMINAL_H_

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "terminal/terminal_io.h"

namespace dirvex::testing {

class ScriptedTerminal : public TerminalIo {
 public:
  explicit ScriptedTerminal(int columns, int rows = 24) : size_{columns, rows} {}

  // The script, in the order of its times; steps of one time in the order
  // given. The input ends behind the last step.
  // `bytes` can be read from `atMs` on.
  ScriptedTerminal& type(long atMs, std::string bytes);
  // The window gets `columns`; with `signalled`, SIGWINCH comes with it
  // (without, as `setsid -w` has it).
  ScriptedTerminal& resize(long atMs, int columns, bool signalled = true);
  // SIGCONT from outside.
  ScriptedTerminal& continueJob(long atMs);
  // A stop from outside (SIGTSTP), and `fg` at once: the stop's handler
  // puts the terminal as it was and back, as at Ctrl-Z, while the console
  // waits; in a window of `columnsAfterStop` columns when that is not 0.
  ScriptedTerminal& stop(long atMs);
  // Calls `look` at `atMs`, while the console waits (all it wrote is out):
  // the screen of that moment. Nothing else changes.
  ScriptedTerminal& look(long atMs, std::function<void()> look);
  // A signal that ends the program (SIGTERM).
  ScriptedTerminal& endingSignal(long atMs);
  // The terminal hangs up: the input ends there, not behind the last step.
  ScriptedTerminal& hangUp(long atMs);

  // How the job stops: `stops` counts the stops, by Ctrl-Z and from
  // outside; a stopped job is continued at once, as `fg` would, in a window
  // of `columnsAfterStop` columns when that is not 0.
  bool orphanedJob = false;
  bool ctrlZStops = true;
  int columnsAfterStop = 0;
  int stops = 0;

  // The bytes scripted but not read: what is left for the next program.
  std::string unread() const;
  // The bytes thrown away by discardTypedAhead().
  std::string discarded;

  long now() override { return clock_; }
  bool wait(long deadlineMs) override;
  void pause(long deadlineMs) override;
  std::optional<std::uint8_t> read() override;
  Size windowSize() override { return size_; }
  bool takeResized() override { return take(resized_); }
  bool takeContinued() override { return take(continued_); }
  bool takeSizeChanged() override { return take(sizeChanged_); }
  bool ending() override { return ending_; }
  void stopJob() override;
  bool orphaned() override { return orphanedJob; }
  void discardTypedAhead(long pauseMs) override;

 private:
  struct Step {
    enum class Kind { kBytes, kResize, kSilentResize, kContinue, kStop, kEnding, kHangUp, kLook };
    long atMs;
    Kind kind;
    std::string bytes;
    int columns = 0;
    std::function<void()> look;
  };
  // The job stopped and continued, the terminal's handling of the stop
  // around it.
  void stopAndContinue();
  ScriptedTerminal& add(Step step);
  // Moves the clock to `toMs`, carrying out the steps due by then.
  void advance(long toMs);
  // When the next step is due; -1: none is left.
  long nextStep(bool signalsOnly) const;
  static bool take(bool& flag) {
    const bool was = flag;
    flag = false;
    return was;
  }

  std::vector<Step> script_;
  std::size_t done_ = 0;
  std::deque<char> readable_;
  long clock_ = 0;
  Size size_;
  bool ended_ = false;
  bool resized_ = false;
  bool continued_ = false;
  bool sizeChanged_ = true;
  bool ending_ = false;
};

}  // namespace dirvex::testing

#endif  // DIRVEX_TESTS_SUPPORT_SCRIPTED_TERMINAL_H_
