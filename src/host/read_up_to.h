// The one loop that reads a descriptor from where it stands to its end, no
// further than a limit. Its callers differ only in what a failed read
// means, which they pass in: one throws the program's error, another
// answers the errno.
#ifndef DIRVEX_HOST_READ_UP_TO_H_
#define DIRVEX_HOST_READ_UP_TO_H_

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <sys/types.h>

#include "host/env.h"

namespace dirvex {

// What a caller's failure policy answers for a failed call.
enum class ReadFailure {
  kRetry,  // make the call again (after an EINTR, or after waiting)
  kStop,   // give up: the read answers false
};

// Waits until the FIFO `fd` of `env` has bytes or a writer that closed it:
// until a writer comes, a read would find the end at once. A failed wait
// is handed to `onFailure(errno)`, which may throw, or answer whether to
// wait again. Returns false when `onFailure` gave up.
template <typename OnFailure>
bool waitForFifoWriter(Env& env, int fd, OnFailure&& onFailure) {
  while (env.waitReadable(fd) < 0) {
    if (onFailure(errno) == ReadFailure::kStop) return false;
  }
  return true;
}

// Reads `fd` of `env` from where it stands into `bytes` until the end of
// the input or until `most` bytes are read, and leaves `bytes` holding
// what was read. The buffer starts at `first`
// bytes (at most `most`) and doubles as it fills. A read that fails (EINTR
// included) is handed to `onFailure(errno)`, which may throw, or answer
// whether to read again; when it gives up, `bytes` holds what was read
// before and the function returns false.
template <typename OnFailure>
bool readUpTo(Env& env, int fd, std::size_t most, std::size_t first,
              std::vector<std::uint8_t>& bytes, OnFailure&& onFailure) {
  bytes.clear();
  std::size_t done = 0;
  bool complete = true;
  while (done < most) {
    if (done == bytes.size()) bytes.resize(std::min(most, done == 0 ? first : done * 2));
    const ssize_t n = env.read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (onFailure(errno) == ReadFailure::kRetry) continue;
      complete = false;
      break;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return complete;
}

}  // namespace dirvex

#endif  // DIRVEX_HOST_READ_UP_TO_H_
