// The order of the run's writes to its two written files. PMcomm records
// wait in a batch, and the password list keeps its text, yet what any run
// leaves must be what writing each record at once, and each of the list's
// 512-byte blocks as soon as it is full, leaves. So both are written out
// before any failure is reported, and when a write fails, the waiting
// records and blocks are written in that order, up to the failing one,
// which is then reported. When a record cannot be written, the entries from
// its own on were, as far as anyone can see, never probed or listed: their
// lines are dropped. When the list fails, the later records were never due.
//
// A write of several records or blocks that fails, whatever the error, may
// have stored less than writing each at once would have (a file system may
// refuse a large write whole for one block it cannot have): they are then
// written again one record and one block at a time, and so is everything
// after them in the run, so that a full disk stops at the very record or
// block where writing each at once stops. When the first failure was not
// for lack of room, the run ends all the same: the waiting entries' records
// and blocks are written one at a time, and unless one of those fails, the
// first failure is reported once they are; the closing record is not
// written.
#ifndef DIRVEX_RUN_PENDING_WRITES_H_
#define DIRVEX_RUN_PENDING_WRITES_H_

#include <array>
#include <cstdint>
#include <optional>

#include "directory/pmcomm_directory.h"
#include "passlist/password_list.h"

namespace dirvex {

class PendingWrites {
 public:
  // Takes over the write-out of `pmcomm` and of `list` (nullptr: no list)
  // for a run that converts at most `entries` entries.
  PendingWrites(PmcommDirectory& pmcomm, PasswordList* list, int entries);

  // Called before PMcomm record `record` is written: the list's position
  // where that record's entry is listed.
  void startRecord(int record);

  // Called once an entry is written, probed and listed: writes out when
  // the batch is full.
  void endRecord();

  // Writes the waiting PMcomm records and the list's due blocks in the
  // run's order, with the outcome of writing each at once; a failure is
  // thrown.
  void writePending();

  // On the way out of a failing step: writes what waits, so that a write
  // that fails is reported instead.
  void settle();

 private:
  // Whether both files are regular files on disks with room for all the
  // run could write: then the list can be cut back, and the order of the
  // writes cannot change where a full disk stops them.
  bool hasRoomForRun(int entries) const;
  std::uint64_t listMark(int record) const;
  void writeInOrder();
  void writeRecordsUpTo(int record);
  void writeListUntil(std::uint64_t end);
  void writeFailed(const Error& error);

  PmcommDirectory& pmcomm_;
  PasswordList* list_;
  bool fastWrites_ = false;
  // A write of several failed: from then on every record and block is a
  // write of its own.
  bool oneAtATime_ = false;
  // The first failure that was not for lack of room, still to be told.
  std::optional<Error> untold_;
  bool failed_ = false;  // writePending() has thrown
  // The list's positions for the records that may be waiting in the batch.
  std::array<std::uint64_t, PmcommDirectory::kBatchRecords> listMarks_{};
};

}  // namespace dirvex

#endif  // DIRVEX_RUN_PENDING_WRITES_H_
