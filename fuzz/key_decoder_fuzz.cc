// The key decoder on any bytes at any times: every byte is part of exactly
// one key, there are never more keys than bytes, a lone Esc comes only
// from the wait running out, a key taking an Esc back follows that Esc,
// and nothing is left pending once the waits have run out.
//
// Input: pairs of a byte and a gap: the milliseconds (times 4) since the
// byte before.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "fuzz_check.h"
#include "terminal/key_decoder.h"

namespace {

using dirvex::KeyDecoder;
using dirvex::TerminalKey;
using Code = TerminalKey::Code;

struct Count {
  long bytes = 0;
  long keys = 0;
  long counted = 0;
  bool lastWasEsc = false;

  void take(KeyDecoder& decoder, bool fromWait) {
    int n = 0;
    while (std::optional<TerminalKey> key = decoder.next()) {
      ++n;
      ++keys;
      DIRVEX_FUZZ_CHECK(key->bytes >= 1);
      counted += key->bytes;
      if (key->code == Code::kEsc) DIRVEX_FUZZ_CHECK(fromWait);
      if (key->afterEsc) DIRVEX_FUZZ_CHECK(lastWasEsc && n == 1);
      if (key->code != Code::kByte) DIRVEX_FUZZ_CHECK(key->byte == 0);
      lastWasEsc = key->code == Code::kEsc;
    }
    DIRVEX_FUZZ_CHECK(n <=
                      17);  // a late sequence given back as typed keys, and the byte that broke it
    DIRVEX_FUZZ_CHECK(keys <= bytes);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyDecoder decoder;
  Count count;
  long now = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    long at = now + 4L * data[i + 1];
    // Let the waits run out as a caller's poll would.
    while (decoder.waitMs(now) >= 0 && now + decoder.waitMs(now) <= at) {
      now += decoder.waitMs(now);
      decoder.expire(now);
      count.take(decoder, true);
    }
    now = at;
    decoder.expire(now);  // never early: gives nothing
    DIRVEX_FUZZ_CHECK(!decoder.next());
    decoder.feed(data[i], now);
    ++count.bytes;
    count.take(decoder, false);
  }
  now += KeyDecoder::kSequenceWindowMs + 1;
  decoder.expire(now);
  count.take(decoder, true);
  DIRVEX_FUZZ_CHECK(!decoder.pending());
  DIRVEX_FUZZ_CHECK(count.counted == count.bytes);
  return 0;
}
