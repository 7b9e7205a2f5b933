// The key decoder on any bytes at any times: there are never more keys than
// bytes (but for a paste ended by the time), an Esc key comes only from an
// ESC byte, pasted bytes come only between a paste's start and its end,
// and nothing is left pending once the waits have run out.
//
// Input: pairs of a byte and a gap: the milliseconds (times 4) since the
// byte before. A gap of 255 also switches between the two Esc modes, as
// the dialogue does between a reply and a question.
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
  long escBytes = 0;  // ESC bytes fed outside a paste
  long keys = 0;
  long escKeys = 0;
  long timedEnds = 0;  // pastes ended by the time
  bool inPaste = false;

  void take(KeyDecoder& decoder, bool fromWait) {
    int n = 0;
    while (std::optional<TerminalKey> key = decoder.next()) {
      ++n;
      ++keys;
      if (key->code == Code::kEsc) DIRVEX_FUZZ_CHECK(++escKeys <= escBytes);
      if (key->code == Code::kPasteEnd && fromWait) ++timedEnds;
      if (key->code != Code::kByte) DIRVEX_FUZZ_CHECK(!key->pasted);
      if (key->code != Code::kByte && key->code != Code::kKeypad) DIRVEX_FUZZ_CHECK(key->byte == 0);
      if (key->pasted) DIRVEX_FUZZ_CHECK(inPaste);
      if (key->code == Code::kPasteStart) inPaste = true;
      if (key->code == Code::kPasteEnd) inPaste = false;
    }
    // An end marker's start given back as pasted bytes, and the byte that
    // broke it; ESC O and its digits given back, and the byte behind them.
    DIRVEX_FUZZ_CHECK(n <= 8);
    DIRVEX_FUZZ_CHECK(keys <= bytes + timedEnds);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyDecoder decoder;
  Count count;
  bool questions = false;
  long now = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    long at = now + 4L * data[i + 1];
    if (data[i + 1] == 255) {
      questions = !questions;
      decoder.setEscMode(questions ? KeyDecoder::EscMode::kIgnored : KeyDecoder::EscMode::kKey);
    }
    // Let the waits run out as a caller's poll would.
    while (decoder.waitMs(now) >= 0 && now + decoder.waitMs(now) <= at) {
      now += decoder.waitMs(now);
      decoder.expire(now);
      count.take(decoder, true);
    }
    now = at;
    decoder.expire(now);  // never early: gives nothing
    DIRVEX_FUZZ_CHECK(!decoder.next());
    if (data[i] == 0x1B && !count.inPaste) ++count.escBytes;
    decoder.feed(data[i], now);
    ++count.bytes;
    count.take(decoder, false);
  }
  now += KeyDecoder::kSequenceWindowMs + 1;
  decoder.expire(now);
  count.take(decoder, true);
  DIRVEX_FUZZ_CHECK(!decoder.pending());
  DIRVEX_FUZZ_CHECK(!count.inPaste);
  return 0;
}
