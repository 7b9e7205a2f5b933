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

class PtySession {
 public:
  // Starts dirvex in `directory` on a new terminal of `columns` columns.
  // Standard output goes to `outputFile` (relative to the directory) when
  // it is not empty, to the terminal otherwise. `typedAhead` is typed
  // before the program starts; `environment` holds NAME=VALUE settings for
  // the program.
  PtySession(const std::string& directory, int columns, std::string_view typedAhead = {},
             const std::string& outputFile = {}, const std::vector<std::string>& environment = {});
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
  void signal(int sig);

  // Waits for the program to end; returns its exit status, or 128 + signal.
  int wait(int timeoutMs = 10000);

  // The terminal's current settings, and those it had before the program
  // started.
  struct termios settings() const;
  const struct termios& initialSettings() const { return initial_; }

  // Types `key` again and again until the program ends, for a key wait
  // that discards keys typed too early; returns the exit status.
  int pressUntilExit(std::string_view key, int timeoutMs = 10000);

 private:
  bool readSome(int timeoutMs);

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  struct termios initial_ {};
  std::string screen_;
  std::size_t consumed_ = 0;
};

// Compares the settings that the program changes and must restore.
bool sameSettings(const struct termios& a, const struct termios& b);

}  // namespace dirvex::testing

#endif  // DIRVEX_TESTS_SUPPORT_PTY_SESSION_H_
