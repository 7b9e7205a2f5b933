// The writer of one PMcomm dialing directory file. Records are written in
// place; the file is never emptied or shortened.
#ifndef DIRVEX_DIRECTORY_PMCOMM_DIRECTORY_H_
#define DIRVEX_DIRECTORY_PMCOMM_DIRECTORY_H_

#include <cstdint>
#include <string>

#include "directory/pmcomm_entry.h"
#include "host/file.h"

namespace dirvex {

class PmcommDirectory {
 public:
  // The highest record number: record numbers are signed 16-bit.
  static constexpr std::int64_t kMaxRecord = 32767;

  // Opens the file for reading and writing, creating it empty when missing.
  // When it is the file `source` (the open Qmodem file), nothing is opened
  // and the error is "File already open": writing would destroy the input.
  static PmcommDirectory open(const std::string& spec, FileIdentity source);

  // Returns the first record number to write: 1 when overwriting; when
  // appending, the number of whole records (the last one is written over),
  // or 1 for a file without one. Above kMaxRecord is "Overflow".
  std::int16_t startRecord(bool appendMode) const;

  // Writes `entry` as record n (from 1). On a failure the file is closed at
  // once; the bytes already stored stay.
  void writeEntry(std::int16_t n, const PmcommEntry& entry);

  // Writes the closing record, 122 zero bytes, as record n.
  void writeClosingRecord(std::int16_t n);

  FileIdentity identity() const { return identity_; }
  bool isOpen() const { return file_.isOpen(); }

  // Forces the records to the disk and closes the file.
  void close();

 private:
  PmcommDirectory(File file, FileIdentity identity) : file_(std::move(file)), identity_(identity) {}
  void writeRecord(std::int16_t n, const std::uint8_t* bytes, Site site);

  File file_;
  FileIdentity identity_;
};

}  // namespace dirvex

#endif  // DIRVEX_DIRECTORY_PMCOMM_DIRECTORY_H_
