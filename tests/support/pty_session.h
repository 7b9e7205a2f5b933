// Runs the real dirvex binary on a pseudo-terminal: keys are typed into the
// master side and the screen bytes read back from it.
#ifndef DIRVEX_TESTS_SUPPORT_PTY_SESSION_H_
#define DIRVEX_TESTS_SUPPORT_PTY_SESSION_H_

#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>
#include <termios.h>

namespace dirvex::testing {

// How the program is started, beyond the usual foreground job.
struct PtyLaunch {
  // The program leads a session of its own on the terminal, as the
  // command of a tmux pane or an xterm: its process group is orphaned.
  bool sessionLeader = false;
  // Standard input is the terminal opened by name for reading only, as
  // `dirvex </dev/tty` has it.
  bool inputReadOnly = false;
  // With throughTee: the copier writes to the log only, as `| cat > log`.
  bool unshownPipe = false;
  // Standard output is a pipe whose reader is gone.
  bool closedPipe = false;
  // Signals ignored when the program starts, as `trap '' HUP` leaves them.
  std::vector<int> ignoredSignals;
  // The shell writes what bash writes at a stop and at `fg`: its notice,
  // a prompt and the command, each ending in a line end.
  bool shellReports = false;
  // With throughTee: the copier waits this long before each read, as a
  // busy reader would.
  int pipeDelayMs = 0;
  // Arguments behind the program name.
  std::vector<std::string> arguments;
  // The program is a job that does not own the terminal, so that a change
  // of its settings or a read stops the job.
  bool background = false;
  // The program runs in a session of its own without a controlling
  // terminal, as `setsid -w dirvex` has it: no resize reaches it as
  // SIGWINCH.
  bool otherSession = false;
};

// The program runs as the foreground job of a small shell of the session's
// own, as from an interactive shell: it can be stopped, and the shell then
// takes the terminal back and puts its settings as they were (canonical,
// with echo) until foreground() continues the job.
class PtySession {
 public:
  // Starts dirvex in `directory` on a new terminal of `columns` columns.
  // Standard output goes to `outputFile` (relative to the directory) when
  // it is not empty, to the terminal otherwise; with `throughTee`, it goes
  // down a pipe to a copier that writes it to the terminal and to
  // `outputFile`, as `dirvex | tee outputFile` does. `typedAhead` is typed
  // before the program starts; `environment` holds NAME=VALUE settings for
  // the program, after TERM=xterm.
  PtySession(const std::string& directory, int columns, std::string_view typedAhead = {},
             const std::string& outputFile = {}, const std::vector<std::string>& environment = {},
             bool throughTee = false, const PtyLaunch& launch = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void type(std::string_view keys);

  // Reads screen bytes until `text` appears behind what earlier waits
  // consumed; returns false after `timeoutMs` without it.
  bool waitFor(std::string_view text, int timeoutMs = 5000);

  // Reads what arrives within `ms` milliseconds.
  void drain(int ms);

  // Everything the screen received so far.
  const std::string& screen() const { return screen_; }
  // What arrived behind the last successful waitFor.
  std::string unread() const { return screen_.substr(consumed_); }

  void resize(int columns);
  // Sends `sig` to the program.
  void signal(int sig);

  // Waits until the program has stopped and the shell has the terminal
  // back; false after `timeoutMs` without.
  bool waitStopped(int timeoutMs = 5000);
  // True when the shell has reported a stop of the program that was not
  // seen before (by waitStopped or here).
  bool stopped();
  // Continues the stopped program in the foreground, as `fg` does.
  void foreground();

  // Waits for the program to end; returns 128 + the signal that ended it,
  // or its exit status (negative above 128: never taken for a signal).
  int wait(int timeoutMs = 10000);

  // The terminal's current settings, and those it had before the program
  // started.
  struct termios settings() const;
  const struct termios& initialSettings() const { return initial_; }

  // Types `key` again and again until the program ends, for a key wait
  // that discards keys typed too early; returns the exit status.
  int pressUntilExit(std::string_view key, int timeoutMs = 10000);

  // The bytes waiting in the terminal's input queue, read without waiting
  // for a line: what the program left unread.
  std::string unreadInput();

 private:
  bool readSome(int timeoutMs);

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;         // the shell
  pid_t programPid_ = -1;  // the program, the job's process group leader
  int report_ = -1;        // the shell's reports: "S" when the job stopped
  int command_ = -1;       // to the shell: "f" to continue the job
  struct termios initial_ {};
  std::string screen_;
  std::size_t consumed_ = 0;
};

// Compares the settings that the program changes and must restore.
bool sameSettings(const struct termios& a, const struct termios& b);

}  // namespace dirvex::testing

#endif  // DIRVEX_TESTS_SUPPORT_PTY_SESSION_H_
