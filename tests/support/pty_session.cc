/*
 * Opens a pseudo-terminal and forks a small shell process, which forks dirvex as its job and, when
 * asked, a copier behind a pipe. Two more pipes tie the session to the shell: on one the shell
 * sends the program's pid and then an 'S' at each stop, on the other the session sends a byte that
 * continues the job. Screen bytes gather in screen_ through readSome, and consumed_ marks how far
 * waitFor has matched. Once wait or pressUntilExit has reaped the shell, pid_ is -1.
 */
#include "support/pty_session.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/program_runner.h"

namespace dirvex::testing {

namespace {

// The copier of a pipe to the terminal (unless it is -1) and a log file, as
// tee.
[[noreturn]] void copy(int from, int terminal, int log, int delayMs) {
  char buf[4096];
  for (;;) {
    if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    ssize_t n = ::read(from, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // End of input comes when the last write end of the pipe is closed, so every process that
    // holds one must close it or end.
    if (n <= 0) ::_exit(0);
    if (terminal >= 0 && ::write(terminal, buf, static_cast<std::size_t>(n)) < 0) ::_exit(1);
    if (log >= 0 && ::write(log, buf, static_cast<std::size_t>(n)) < 0) ::_exit(1);
  }
}

// The session's shell: runs the program as its foreground job, reports
// stops and continues the job when told; ends with the program's status,
// or by the signal that ended it.
[[noreturn]] void runShell(int slave, const struct termios& initial, int report, int command,
                           const std::string& directory, const std::string& outputFile,
                           const std::vector<std::string>& environment, bool throughTee,
                           const PtyLaunch& launch) {
  ::setsid();
  // A session leader has to take the terminal as its controlling one itself, so the shell leaves
  // it free in that case. SIGTTOU is ignored next because the shell calls tcsetpgrp and tcsetattr
  // while the job's group owns the terminal, which would otherwise stop it.
  if (!launch.sessionLeader) ::ioctl(slave, TIOCSCTTY, 0);
  ::signal(SIGTTOU, SIG_IGN);
  ::signal(SIGTTIN, SIG_IGN);
  // Statuses 120 to 127 mark failed steps of this function, 122 being a failed exec in the child;
  // they reach the test through wait like a status of the program.
  if (::chdir(directory.c_str()) != 0) ::_exit(120);
  int pipeEnds[2] = {-1, -1};
  pid_t copier = -1;
  if (throughTee) {
    if (::pipe(pipeEnds) != 0) ::_exit(121);
    copier = ::fork();
    if (copier == 0) {
      ::close(pipeEnds[1]);
      int log = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      copy(pipeEnds[0], launch.unshownPipe ? -1 : slave, log, launch.pipeDelayMs);
    }
  } else if (launch.closedPipe) {
    // With the read end closed before the fork, no process holds it, and the program's first write
    // to the pipe fails with SIGPIPE or EPIPE.
    if (::pipe(pipeEnds) != 0) ::_exit(121);
    ::close(pipeEnds[0]);
    pipeEnds[0] = -1;
  }
  const std::string& binary = dirvexBinary(false);
  ProgramArguments argv(launch.arguments);
  pid_t program = ::fork();
  if (program == 0) {
    if (launch.sessionLeader || launch.otherSession) {
      ::setsid();
      if (!launch.otherSession) ::ioctl(slave, TIOCSCTTY, 0);
    } else {
      ::setpgid(0, 0);
      // This has to come while SIGTTOU is still ignored, since the new group is in the background
      // until the call succeeds.
      if (!launch.background) ::tcsetpgrp(slave, ::getpid());
    }
    ::signal(SIGTTOU, SIG_DFL);
    ::signal(SIGTTIN, SIG_DFL);
    // A signal whose default dumps core leaves no core file behind.
    struct rlimit noCore {};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // Ignored signals stay ignored across execv, whereas handlers would be reset.
    for (int sig : launch.ignoredSignals) ::signal(sig, SIG_IGN);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    if (launch.inputReadOnly) {
      int in = ::open(::ttyname(slave), O_RDONLY);
      ::dup2(in, 0);
    }
    if (throughTee || launch.closedPipe) {
      ::dup2(pipeEnds[1], 1);
    } else if (!outputFile.empty()) {
      int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
    }
    ::close_range(3, ~0U, 0);
    ::putenv(const_cast<char*>("TERM=xterm"));
    // putenv keeps the pointer and does not copy, so the strings must live until execv; the
    // caller's vector does.
    for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
    ::execv(binary.c_str(), argv.argv());
    ::_exit(122);
  }
  // Parent and child both set the group, so it exists whichever of them runs first.
  if (!launch.sessionLeader && !launch.otherSession) ::setpgid(program, program);
  if (throughTee || launch.closedPipe) {
    // The shell gives up its pipe ends here; a write end kept open would leave the copier without
    // an end of input and the wait for it below would hang.
    if (pipeEnds[0] >= 0) ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
  }
  // The pid is the first message on the report pipe, and the constructor blocks until it arrives.
  if (::write(report, &program, sizeof program) != sizeof program) ::_exit(123);
  int status = 0;
  for (;;) {
    if (::waitpid(program, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      ::_exit(124);
    }
    if (!WIFSTOPPED(status)) break;
    ::tcsetpgrp(slave, ::getpgrp());
    ::tcsetattr(slave, TCSANOW, &initial);
    constexpr std::string_view kStopped = "\n[1]+  Stopped                 dirvex\n$ fg\n";
    if (launch.shellReports && ::write(slave, kStopped.data(), kStopped.size()) < 0) ::_exit(127);
    char c = 'S';
    // The report follows the terminal's return to the shell and its initial settings, so a test
    // that has seen the stop can check those settings at once.
    if (::write(report, &c, 1) != 1) ::_exit(125);
    // Blocks until foreground() writes a byte. If the session's end of the pipe is closed instead,
    // the read returns 0 and the shell ends.
    if (::read(command, &c, 1) != 1) ::_exit(126);
    if (launch.shellReports && ::write(slave, "dirvex\n", 7) != 7) ::_exit(127);
    ::tcsetpgrp(slave, program);
    ::kill(-program, SIGCONT);
  }
  // Waiting for the copier means that the log is fully written by the time the shell's end is
  // seen.
  if (copier > 0) ::waitpid(copier, nullptr, 0);
  // The shell ends as the program ended, by its signal too, so that the
  // session tells a signal from an exit status.
  if (WIFSIGNALED(status)) {
    struct rlimit noCore {};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::signal(WTERMSIG(status), SIG_DFL);
    sigset_t sig;
    sigemptyset(&sig);
    sigaddset(&sig, WTERMSIG(status));
    ::sigprocmask(SIG_UNBLOCK, &sig, nullptr);
    ::raise(WTERMSIG(status));
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// 128 + the signal that ended the shell, else its exit status, negative
// above 128, so that it is never taken for a signal.
int statusCode(int status) {
  // SIGINT is signal 2 and gives 130, while a plain exit status of 130 gives -130 and one of 1
  // stays 1.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status) > 128 ? -WEXITSTATUS(status) : WEXITSTATUS(status);
}

}  // namespace

PtySession::PtySession(const std::string& directory, int columns, std::string_view typedAhead,
                       const std::string& outputFile, const std::vector<std::string>& environment,
                       bool throughTee, const PtyLaunch& launch) {
  struct winsize ws {};
  ws.ws_row = 24;
  ws.ws_col = static_cast<unsigned short>(columns);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) {
    throw std::runtime_error("openpty failed");
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  ::tcgetattr(slave_, &initial_);
  // Typed before the fork, the keys already wait in the terminal's queue when the program starts.
  if (!typedAhead.empty()) type(typedAhead);
  int report[2], command[2];
  if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(command, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  dirvexBinary(false);  // found before the fork
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(master_);
    ::close(report[0]);
    ::close(command[1]);
    runShell(slave_, initial_, report[1], command[0], directory, outputFile, environment,
             throughTee, launch);
  }
  ::close(report[1]);
  ::close(command[0]);
  report_ = report[0];
  command_ = command[1];
  // If the shell ends before it reports, its write end closes and the read comes back short
  // instead of hanging.
  if (::read(report_, &programPid_, sizeof programPid_) != sizeof programPid_) {
    throw std::runtime_error("the program did not start");
  }
}

// The program is killed apart from the shell because killing the shell would not end it. After a
// successful wait both are gone and pid_ is -1, so no reused pid is hit.
PtySession::~PtySession() {
  if (pid_ > 0) {
    if (programPid_ > 0) ::kill(programPid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ::close(master_);
  ::close(slave_);
  ::close(report_);
  ::close(command_);
}

bool PtySession::waitStopped(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    struct pollfd pfd {
      report_, POLLIN, 0
    };
    // A zero timeout only checks for a report; the waiting is done in readSome, so output keeps
    // flowing meanwhile. Each report is one byte and is taken once, here or in stopped().
    if (::poll(&pfd, 1, 0) > 0) {
      char c = 0;
      return ::read(report_, &c, 1) == 1 && c == 'S';
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    readSome(10);
  }
}

bool PtySession::stopped() {
  struct pollfd pfd {
    report_, POLLIN, 0
  };
  char c = 0;
  // At the shell's end the pipe reads as ended, not as a report.
  return ::poll(&pfd, 1, 0) > 0 && ::read(report_, &c, 1) == 1 && c == 'S';
}

std::string PtySession::unreadInput() {
  struct termios t = settings();
  struct termios raw = t;
  // Without ICANON, and with VMIN and VTIME at 0, a read returns 0 as soon as the queue is empty,
  // which readToEnd takes as the end. TCSANOW leaves the queued bytes in place. They are consumed
  // by this call.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(slave_, TCSANOW, &raw);
  std::string bytes = readToEnd(slave_);
  ::tcsetattr(slave_, TCSANOW, &t);
  return bytes;
}

// Call this once per reported stop: a byte sent early stays in the pipe and would continue the
// next stop immediately.
void PtySession::foreground() {
  char c = 'f';
  if (::write(command_, &c, 1) != 1) throw std::runtime_error("the shell is gone");
}

void PtySession::type(std::string_view keys) {
  std::size_t done = 0;
  while (done < keys.size()) {
    // A write may take only part of the keys, so the loop goes on from the first byte not yet
    // taken.
    ssize_t n = ::write(master_, keys.data() + done, keys.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("typing failed");
    done += static_cast<std::size_t>(n);
  }
}

// Does at most one read, and returns false on a timeout as well as on an end or error.
bool PtySession::readSome(int timeoutMs) {
  struct pollfd pfd {
    master_, POLLIN, 0
  };
  int ready = ::poll(&pfd, 1, timeoutMs);
  if (ready <= 0) return false;
  char buf[4096];
  ssize_t n = ::read(master_, buf, sizeof buf);
  if (n <= 0) return false;
  screen_.append(buf, static_cast<std::size_t>(n));
  return true;
}

bool PtySession::waitFor(std::string_view text, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Searching the whole unconsumed tail finds text that was split over two reads. A 5-byte text
    // found at 14 moves consumed_ to 19, skipping whatever came before it.
    std::size_t at = screen_.find(text, consumed_);
    if (at != std::string::npos) {
      consumed_ = at + text.size();
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return false;
    readSome(static_cast<int>(left));
  }
}

// Uses up the full time even when the terminal falls quiet early.
void PtySession::drain(int ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return;
    readSome(static_cast<int>(left));
  }
}

// Setting the size on the master makes the kernel send SIGWINCH to the terminal's foreground group
// if the size changed.
void PtySession::resize(int columns) {
  struct winsize ws {};
  ws.ws_row = 24;
  ws.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &ws);
}

void PtySession::signal(int sig) { ::kill(programPid_, sig); }

int PtySession::wait(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  for (;;) {
    // Keep reading, so that the program never blocks on a full terminal.
    readSome(10);
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
    // -1 cannot be mistaken for a result, since negative statuses start at -129. pid_ is kept, so
    // the destructor still kills the processes.
    if (std::chrono::steady_clock::now() > deadline) return -1;
  }
  pid_ = -1;
  // Picks up the last output, which may arrive after the final read above.
  drain(20);
  return statusCode(status);
}

int PtySession::pressUntilExit(std::string_view key, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    // The key is repeated about every 25 ms, sooner when output arrives.
    type(key);
    readSome(25);
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      drain(20);
      return statusCode(status);
    }
  }
  return -1;
}

struct termios PtySession::settings() const {
  struct termios t {};
  ::tcgetattr(slave_, &t);
  return t;
}

bool sameSettings(const struct termios& a, const struct termios& b) {
  // Line speeds are not compared.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace dirvex::testing
