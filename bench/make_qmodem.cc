// Writes a Qmodem dialing directory for the benchmark: make_qmodem COUNT FILE.
// Every entry is in use and has a password; entry i has companion number i.
// The records come from the encoder the tests use.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/qmodem_fixture.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_qmodem COUNT FILE\n");
    return 2;
  }
  const long count = std::strtol(argv[1], nullptr, 10);
  std::FILE* out = std::fopen(argv[2], "wb");
  if (count < 0 || count > 32767 || !out) {
    std::fprintf(stderr, "make_qmodem: bad count or file\n");
    return 2;
  }
  for (long i = 1; i <= count; ++i) {
    char phone[16];
    std::snprintf(phone, sizeof phone, "555-%05ld", i);
    const std::string r = dirvex::testing::QmodemRecord("Board number " + std::to_string(i))
                              .phone(phone)
                              .password("pw" + std::to_string(i))
                              .companion(static_cast<std::int16_t>(i))
                              .bytes();
    (void)std::fwrite(r.data(), 1, r.size(), out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
