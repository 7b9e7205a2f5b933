/*
 * Reads typed values out of the raw 118-byte Qmodem record on each call, caching nothing, so a
 * change to `bytes` shows in the next result. Texts go through the length-prefix decoder and
 * integers through the readers in directory/coding.h.
 */
#include "directory/qmodem_entry.h"

#include "directory/coding.h"

namespace dirvex {

std::string QmodemEntry::name() const { return decodeLengthPrefixed(nameField()); }
std::string QmodemEntry::phoneNumber() const { return decodeLengthPrefixed(phoneField()); }
std::string QmodemEntry::password() const { return decodeLengthPrefixed(passwordField()); }
// The integer readers get the address of the field's first byte, which may be odd, as at 79, 107
// and 111.
std::int16_t QmodemEntry::dataBits() const { return getInt16(&bytes[kDataBitsOffset]); }
std::int16_t QmodemEntry::stopBits() const { return getInt16(&bytes[kStopBitsOffset]); }
std::int32_t QmodemEntry::dateDays() const { return getInt32(&bytes[kDateOffset]); }
std::int16_t QmodemEntry::carriedValue() const { return getInt16(&bytes[kCarriedOffset]); }
std::int16_t QmodemEntry::companionNumber() const { return getInt16(&bytes[kCompanionOffset]); }
std::int32_t QmodemEntry::baudRate() const { return getInt32(&bytes[kBaudOffset]); }

}  // namespace dirvex
