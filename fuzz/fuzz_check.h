// The one way a fuzz target reports a broken property: it names the
// property on standard error and aborts, which libFuzzer records as a crash
// together with the input.
#ifndef DIRVEX_FUZZ_FUZZ_CHECK_H_
#define DIRVEX_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

namespace dirvex::fuzz {

// Aborts with `property` when `holds` is false.
inline void check(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

}  // namespace dirvex::fuzz

// Checks the property `ok`, named by its own text.
#define DIRVEX_FUZZ_CHECK(ok) ::dirvex::fuzz::check((ok), #ok)

#endif  // DIRVEX_FUZZ_FUZZ_CHECK_H_
