#include "terminal/console.h"

#include <cerrno>

#include <unistd.h>

#include "terminal/console_stream.h"
#include "terminal/console_terminal.h"
#include "terminal/output.h"

namespace dirvex {

void Output::flush() {
  std::size_t done = 0;
  while (error_ == 0 && done < pending_.size()) {
    ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = errno;
    if (n == 0) error_ = EIO;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  pending_.clear();
}

std::unique_ptr<Console> openConsole() {
  if (::isatty(STDIN_FILENO)) return std::make_unique<TerminalConsole>(STDIN_FILENO, STDOUT_FILENO);
  return std::make_unique<StreamConsole>(STDIN_FILENO, STDOUT_FILENO);
}

}  // namespace dirvex
