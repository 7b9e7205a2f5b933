/*
 * Turns an error number into one diagnostic line, falling back to a fixed text when building the
 * longer one throws.
 */
#include "run/output_failure.h"

#include <cstring>
#include <string>

#include "errors/diagnostics.h"

namespace dirvex {

void reportOutputFailure(int error) noexcept {
  const char* reason = error != 0 ? std::strerror(error) : "nothing written";
  try {
    tell(std::string("cannot write to standard output: ") + reason);
  } catch (...) {
    tell("cannot write to standard output");  // no memory for the reason
  }
}

}  // namespace dirvex
