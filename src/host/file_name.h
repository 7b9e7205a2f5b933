// The file names this program accepts: Linux names. "/" separates the
// components and every other byte but NUL is a name byte; a name is bad
// only when the system cannot take it as a name. Names are checked before
// a file of that name is opened; a name that breaks a rule is "Bad file
// name".
#ifndef DIRVEX_HOST_FILE_NAME_H_
#define DIRVEX_HOST_FILE_NAME_H_

#include <optional>
#include <string>
#include <string_view>

#include "errors/error.h"
#include "host/env.h"

namespace dirvex {

class FileNameRules {
 public:
  // `workingDirectory` is the absolute path that relative names are taken
  // from, or nullopt when the working directory cannot be read.
  explicit FileNameRules(std::optional<std::string> workingDirectory)
      : cwd_(std::move(workingDirectory)) {}

  // Rules for the working directory of `env`.
  static FileNameRules forWorkingDirectory(Env& env = Env::posix());

  // Returns 0 when `name` may be opened, otherwise the error number: "Bad
  // file name" for a NUL byte, a component longer than NAME_MAX bytes or a
  // name of PATH_MAX bytes or more; "Device unavailable" for a relative
  // name when the working directory cannot be read. An empty name is no
  // bad name: no file has it, so its open finds none.
  int check(std::string_view name) const;

  // Throws the error of check() for `site`, if any, naming `name` and the
  // rule it breaks.
  void require(std::string_view name, Site site) const;

 private:
  std::optional<std::string> cwd_;
};

}  // namespace dirvex

#endif  // DIRVEX_HOST_FILE_NAME_H_
