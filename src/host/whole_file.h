// Reading a whole file into memory, its failures answered as errno values:
// for a caller that reports a failed file and goes on with the next.
#ifndef DIRVEX_HOST_WHOLE_FILE_H_
#define DIRVEX_HOST_WHOLE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/env.h"

namespace dirvex {

// What readWholeFile() found.
struct WholeFile {
  int errnum = 0;         // 0, or the errno of the failing open, stat or read
  bool tooLarge = false;  // the file holds more than the limit
  bool terminal = false;  // the file is a terminal: typed keys, not read
  bool regular = false;   // a regular file, not a stream (pipe, FIFO, device)
  std::vector<std::uint8_t> bytes;
};

// Reads the file `path` names, from its first byte to its end, but no more
// than `limit` bytes: a longer file is answered as tooLarge. The file is
// opened for reading only and without waiting (a FIFO without a writer
// does not hang the open), read with blocking reads, and closed again; it
// is never written, created or locked. A pipe or device is read until its
// end as a file is; a FIFO that no writer has opened yet is waited for (an
// ending signal ends the wait). A directory is EISDIR; a terminal is not
// read (`terminal`). Every call goes to `env`.
WholeFile readWholeFile(const std::string& path, std::size_t limit, Env& env = Env::posix());

// The same for the open descriptor `fd` of `env` (standard input, say),
// read from where it stands; the descriptor stays open.
WholeFile readWholeDescriptor(int fd, std::size_t limit, Env& env = Env::posix());

}  // namespace dirvex

#endif  // DIRVEX_HOST_WHOLE_FILE_H_
