// Ctrl-C at a file prompt, with dirvex run in a loop by an interactive
// shell on a terminal: the program ends by SIGINT, as any program that
// Ctrl-C ends, so the shell stops the loop, and shows status 130.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_runner.h"
#include "support/temp_dir.h"

namespace dirvex::testing {
namespace {

constexpr const char* kPrompt = "PROMPT> ";

// An interactive shell on a new terminal of 80 columns, started in
// `directory` with the program's path in $DIRVEX.
class InteractiveShell {
 public:
  InteractiveShell(const std::vector<std::string>& command, const std::string& directory) {
    std::vector<std::string> environment = {
        "TERM=xterm",        "LC_ALL=C",           std::string("PS1=") + kPrompt,
        "HOME=" + directory, "PATH=/usr/bin:/bin", "DIRVEX=" + dirvexBinary(false)};
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = command;
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (::chdir(directory.c_str()) != 0) ::_exit(120);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(122);
    }
  }
  ~InteractiveShell() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  InteractiveShell(const InteractiveShell&) = delete;
  InteractiveShell& operator=(const InteractiveShell&) = delete;

  bool started() const { return pid_ > 0; }

  void type(std::string_view keys) { (void)!::write(master_, keys.data(), keys.size()); }

  // Reads until `text` shows behind what earlier waits took; false after
  // `timeoutMs` without it.
  bool waitFor(std::string_view text, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const std::size_t at = screen_.find(text, consumed_);
      if (at != std::string::npos) {
        consumed_ = at + text.size();
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd ready{master_, POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) return false;
      screen_.append(buf, static_cast<std::size_t>(n));
    }
  }

  const std::string& screen() const { return screen_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::string screen_;
  std::size_t consumed_ = 0;
};

// Runs `loop` in an interactive `shell` on a terminal, answers the first
// run's questions and types Ctrl-C at its file prompt: the loop stops there
// and the shell shows status 130.
void expectCtrlCStopsTheLoop(const std::vector<std::string>& shell, const std::string& loop) {
  const TempDir dir;
  InteractiveShell sh(shell, dir.path());
  ASSERT_TRUE(sh.started());
  ASSERT_TRUE(sh.waitFor(kPrompt)) << sh.screen();
  sh.type(loop + "; echo over\n");
  ASSERT_TRUE(sh.waitFor("<Y/N>")) << sh.screen();
  sh.type("yto");
  ASSERT_TRUE(sh.waitFor(kQmodemLabel)) << sh.screen();
  sh.type("old\x03");
  ASSERT_TRUE(sh.waitFor("*Break*")) << sh.screen();
  ASSERT_TRUE(sh.waitFor("Hit any key to return to system")) << sh.screen();
  // The key wait takes no key typed during its pause: a key until the
  // shell's prompt is back; Ctrl-U clears the keys the shell got.
  bool back = false;
  for (int i = 0; i < 100 && !back; ++i) {
    sh.type("x");
    back = sh.waitFor(kPrompt, 50);
  }
  ASSERT_TRUE(back) << sh.screen();
  sh.type(
      "\x15"
      "echo \"status $?\"\n");
  EXPECT_TRUE(sh.waitFor("status 130")) << sh.screen();
  // Neither the rest of the loop nor what follows it ran.
  EXPECT_EQ(sh.screen().find("next 1"), std::string::npos) << sh.screen();
  EXPECT_EQ(sh.screen().find("\nover"), std::string::npos) << sh.screen();
  EXPECT_EQ(sh.screen().find("* Dirvex"), sh.screen().rfind("* Dirvex")) << sh.screen();
}

const std::vector<std::vector<std::string>> kShells = {
    {"/bin/bash", "--norc", "--noprofile", "-i"},
    {"/bin/dash", "-i"},
};

TEST(ShellLoop, CtrlCAtAFilePromptStopsTheShellsLoop) {
  for (const std::vector<std::string>& shell : kShells) {
    SCOPED_TRACE(shell.front());
    expectCtrlCStopsTheLoop(shell, "for i in 1 2; do \"$DIRVEX\"; echo \"next $i\"; done");
  }
}

// A script's shell is in the program's process group, the terminal's
// foreground job: the Ctrl-C reaches it as it would in the terminal's usual
// mode, and the script stops too.
TEST(ShellLoop, CtrlCAtAFilePromptStopsAScriptsLoop) {
  for (const char* script : {"bash", "dash"}) {
    SCOPED_TRACE(script);
    expectCtrlCStopsTheLoop(
        kShells.front(),
        std::string(script) + " -c 'for i in 1 2; do \"$DIRVEX\"; echo \"next $i\"; done'");
  }
}

}  // namespace
}  // namespace dirvex::testing
