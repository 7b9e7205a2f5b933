/*
 * Checks the two format rules and the count of records in use on files put together from fixture
 * records. A table runs each file through both rules, because the answer of one does not settle
 * the other. Pseudo-random files then show that neither rule passes by chance, and a small mixed
 * file checks the count.
 */
#include "directory/content_rules.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "support/pmcomm_fixture.h"
#include "support/qmodem_fixture.h"

namespace dirvex {
namespace {

using namespace std::string_literals;
using testing::closingRecord;
using testing::PmcommRecord;
using testing::QmodemRecord;

// The span borrows the string's bytes, so the string must outlive it; a temporary argument lasts
// only to the end of the full expression.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(ContentRules, TellEachFormatByItsOwnBytes) {
  const std::string entry = PmcommRecord("Alpha").bytes();
  // In pmcommEntries, nullopt means refused, while 0 means a directory without entries. The
  // closing record alone passes both rules: its 122 zero bytes hold one empty 118-byte record, and
  // the 4 bytes left over are ignored. The cut-off one is 121 bytes long, so it is never read as a
  // record.
  const struct {
    const char* what;
    std::string bytes;
    std::optional<std::size_t> pmcommEntries;
    bool qmodem;
  } rows[] = {
      {"empty file", "", std::nullopt, true},
      {"closing record alone", closingRecord(), 0, true},
      {"two entries and the closing record", entry + entry + closingRecord(), 2, false},
      {"entries and a trailing partial record", entry + closingRecord() + "\1\2\3"s, 1, false},
      {"a cut-off closing record", entry + std::string(121, '\0'), std::nullopt, false},
      {"no closing record", entry + entry, std::nullopt, false},
      {"a record without the fixed words", entry + std::string(122, '\7') + closingRecord(),
       std::nullopt, false},
      {"Qmodem entries", QmodemRecord("A").bytes() + QmodemRecord("B").password("pw").bytes(),
       std::nullopt, true},
      {"a name of 27 bytes", QmodemRecord().nameLengthByte(27).bytes(), std::nullopt, true},
      {"a name of 28 bytes", QmodemRecord().nameLengthByte(28).bytes(), std::nullopt, false},
      {"phone 20", QmodemRecord().byteAt(30, 20).bytes(), std::nullopt, false},
      {"script 13", QmodemRecord().byteAt(57, 13).bytes(), std::nullopt, false},
      {"password 15", QmodemRecord().byteAt(87, 15).bytes(), std::nullopt, false},
      // An empty entry is not checked beyond its name's length byte.
      {"an empty entry with stray bytes",
       QmodemRecord::empty().byteAt(30, 0xFF).byteAt(87, 0xFF).bytes(), std::nullopt, true},
      {"a Qmodem record and a partial one", QmodemRecord("A").bytes() + "\xFF\xFF"s, std::nullopt,
       true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(pmcommEntriesBeforeClosing(bytesOf(row.bytes)), row.pmcommEntries) << row.what;
    // A count of 0 must still be a directory, so this compares has_value() and not the number.
    EXPECT_EQ(isPmcommDirectory(bytesOf(row.bytes)), row.pmcommEntries.has_value()) << row.what;
    EXPECT_EQ(holdsQmodemDirectory(bytesOf(row.bytes)), row.qmodem) << row.what;
  }
}

// Random bytes of record lengths almost never pass either rule: each
// rule asks for more than chance gives.
TEST(ContentRules, RandomBytesPassNeitherRule) {
  std::mt19937 random(20270103);  // NOLINT(cert-msc32-c,cert-msc51-cpp): a failure repeats
  // The distribution is over int because the standard does not allow character types there; the
  // loop narrows each value.
  std::uniform_int_distribution<int> byte(0, 255);
  int pmcomm = 0, qmodem = 0;
  for (int round = 0; round < 500; ++round) {
    // 118 * 122 / 2 = 7198 is the smallest length that both record sizes divide, giving 61 Qmodem
    // or 59 PMcomm records with nothing left over. The rounds use one, two and three times that.
    std::string bytes(std::size_t{118 * 122 / 2} * static_cast<std::size_t>(1 + round % 3), '\0');
    for (char& c : bytes) c = static_cast<char>(byte(random));
    // Each bool adds 0 or 1, so the totals count the files that passed.
    pmcomm += isPmcommDirectory(bytesOf(bytes));
    qmodem += holdsQmodemDirectory(bytesOf(bytes));
  }
  EXPECT_EQ(pmcomm, 0);
  EXPECT_EQ(qmodem, 0);
}

TEST(ContentRules, CountsTheQmodemRecordsInUse) {
  // Three whole records, the middle one empty, and one stray byte: the expected count is 2.
  const std::string file = QmodemRecord("A").bytes() + QmodemRecord::empty().bytes() +
                           QmodemRecord("C").bytes() + "\x05"s;
  EXPECT_EQ(nonEmptyQmodemRecords(bytesOf(file)), 2u);
  EXPECT_EQ(nonEmptyQmodemRecords(bytesOf("")), 0u);
}

}  // namespace
}  // namespace dirvex
