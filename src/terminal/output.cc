/*
 * Hands the pending bytes to write() until none are left or an error sticks, going on after a
 * short write and retrying an interrupted one.
 */
#include "terminal/output.h"

#include <cerrno>

#include <unistd.h>

#include "host/writable_file.h"

namespace dirvex {

void Output::flush() {
  std::size_t done = 0;
  while (error_ == 0 && done < pending_.size()) {
    ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = errno;
    if (n == 0) error_ = kStoredNothing;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  pending_.clear();
}

}  // namespace dirvex
