// The reader of one Qmodem dialing directory file. The file is only read.
#ifndef DIRVEX_DIRECTORY_QMODEM_DIRECTORY_H_
#define DIRVEX_DIRECTORY_QMODEM_DIRECTORY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "directory/qmodem_entry.h"
#include "host/file.h"

namespace dirvex {

class QmodemDirectory {
 public:
  // The most entries a file may hold: entry numbers are signed 16-bit.
  static constexpr std::int64_t kMaxEntries = 32767;

  // Opens an existing file for reading only; a missing file is not created
  // ("File not found", or "Path not found" for a missing directory). A
  // directory of that name is "Path/File access error", a file of more than
  // kMaxEntries whole records "Overflow".
  static QmodemDirectory open(const std::string& spec);

  // Returns the number of whole 118-byte records; a trailing partial record
  // does not count. Reads all of them in one go. More than kMaxEntries is
  // "Overflow".
  std::int16_t entryCount();

  // Returns entry n, 1 <= n <= entryCount().
  QmodemEntry readEntry(std::int16_t n) const;

  // The number of entries that are not empty.
  int nonEmptyCount() const;

  FileIdentity identity() const { return identity_; }
  bool isOpen() const { return file_.isOpen(); }

  // Closes the file; a failure of the close is reported.
  void close();

 private:
  QmodemDirectory(File file, FileIdentity identity) : file_(std::move(file)), identity_(identity) {}

  File file_;
  FileIdentity identity_;
  std::vector<std::uint8_t> records_;
};

}  // namespace dirvex

#endif  // DIRVEX_DIRECTORY_QMODEM_DIRECTORY_H_
