// How the host's failures become the program's error numbers.
#ifndef DIRVEX_HOST_ERRNO_MAP_H_
#define DIRVEX_HOST_ERRNO_MAP_H_

#include <string_view>

namespace dirvex {

// The kind of file operation that failed; the same errno can mean different
// things for an open and for a write.
enum class FileOp {
  kOpen,     // open of an existing directory file
  kCreate,   // open of a directory file that may create it
  kRewrite,  // open of the password list, which may create it
  kRead,
  kWrite,
  kClose,
  kProbe,  // the companion probe's open for reading
};

// Returns the error number for a failure `errnum` of `op`. `directoryExists`
// tells, for ENOENT, whether the directory part of the name exists: a missing
// file is "File not found", a missing directory "Path not found".
int errorNumberFor(int errnum, FileOp op, bool directoryExists) noexcept;

}  // namespace dirvex

#endif  // DIRVEX_HOST_ERRNO_MAP_H_
