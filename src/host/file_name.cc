/*
 * Judges a name by its bytes and by whether a working directory is known, without looking it up in
 * the file system; check() picks the error number and require() throws it with a reason.
 */
#include "host/file_name.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace dirvex {

namespace {

// True when a component of `name` is longer than NAME_MAX bytes.
bool hasLongComponent(std::string_view name) {
  std::size_t start = 0;
  // For "ab/c" the passes measure 2 and 1 bytes, then start is 5, past the size of 4, and the loop
  // ends.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (end - start > NAME_MAX) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

FileNameRules FileNameRules::forWorkingDirectory(Env& env) {
  std::string cwd;
  if (env.workingDirectory(cwd) != 0) return FileNameRules(std::nullopt);
  return FileNameRules(std::move(cwd));
}

int FileNameRules::check(std::string_view name) const {
  // The system takes a name as a NUL-terminated string of fewer than
  // PATH_MAX bytes.
  if (name.find('\0') != std::string_view::npos) return err::kBadFileName;
  if (name.size() >= PATH_MAX || hasLongComponent(name)) return err::kBadFileName;
  // The empty name is ruled out first because front() needs at least one byte.
  if (!name.empty() && name.front() != '/' && !cwd_) return err::kDeviceUnavailable;
  return 0;
}

void FileNameRules::require(std::string_view name, Site site) const {
  const int number = check(name);
  if (number == 0) return;
  const char* reason = number == err::kBadFileName ? std::strerror(ENAMETOOLONG)
                                                   : "the working directory cannot be read";
  // A NUL is named as the reason even when the name is also too long, matching the order in
  // check().
  if (number == err::kBadFileName && name.find('\0') != std::string_view::npos) {
    reason = "holds a NUL byte";
  }
  throw Error(number, site).about(std::string(name), reason);
}

}  // namespace dirvex
