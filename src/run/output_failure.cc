#include "run/output_failure.h"

#include <cstring>
#include <string>

#include <unistd.h>

namespace dirvex {

void reportOutputFailure(int error) noexcept {
  try {
    std::string message = "dirvex: cannot write to standard output: ";
    message += error != 0 ? std::strerror(error) : "nothing written";
    message += '\n';
    (void)!::write(STDERR_FILENO, message.data(), message.size());
  } catch (...) {
    // No memory for the message: standard error stays silent.
  }
}

}  // namespace dirvex
