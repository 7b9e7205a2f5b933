/*
 * Forwards file operations to another Env, `base_`, and makes chosen calls fail or fall short on
 * the way. The operations that can fail ask meet() first, which counts the call and looks for a
 * matching fault; the method then sets errno and returns -1, or passes the call on. Faults name
 * files while most calls carry a descriptor, so the opening operations record each descriptor's
 * name and close() drops it.
 */
#include "host/fault_env.h"

#include <algorithm>
#include <cerrno>

namespace dirvex {

// Picks the first fault that fits, in the order of `faults_`, and uses up one of its firings.
// Calls count from 1 for each pair of file and operation, including those that no fault meets.
FaultEnv::Met FaultEnv::meet(const std::string& file, FaultOp op, std::optional<std::int64_t> start,
                             std::size_t size) {
  const std::uint64_t call = ++calls_[{file, op}];
  // `fault` is set whenever `fails` is, so callers may read its errnum after testing `fails`
  // alone.
  Met met{nullptr, size, false};
  for (Fault& fault : faults_) {
    // A count of 0 is used up; a negative one is not decremented below and so lasts for good.
    if (fault.op != op || fault.times == 0) continue;
    if (!fault.file.empty() && fault.file != file) continue;
    if (fault.call != 0 && fault.call != call) continue;
    // Plain reads and non-data operations give no start, so the offset does not narrow those
    // matches.
    if (fault.offset && start) {
      const std::int64_t end = *start + static_cast<std::int64_t>(size);
      // A write matches once it goes past the offset: with offset 100, 50 bytes from 50 end at 100
      // and pass, 51 do not. A read must cover byte 100 itself.
      if (op == FaultOp::kWrite && end <= *fault.offset) continue;
      if (op == FaultOp::kRead && (*fault.offset < *start || *fault.offset >= end)) continue;
    }
    if (op == FaultOp::kWrite && fault.errnum == 0 && fault.shortens > 0) {
      if (size <= fault.shortens) continue;
      // A short write, not an error: with `shortens` 512, a write of 4096 stores at most 512 and
      // the caller has to send the rest.
      met.size = fault.shortens;
    } else if (op == FaultOp::kWrite && fault.storesPrefix && fault.offset && start &&
               *start < *fault.offset) {
      // Offset 100 and 50 bytes from 80 leave 20 to store. The fault is neither used up nor
      // recorded yet; a write continuing at 100 meets it again and fails.
      met.size = static_cast<std::size_t>(*fault.offset - *start);
      return met;  // the next write fails
    } else {
      met.fails = true;
    }
    met.fault = &fault;
    if (fault.times > 0) --fault.times;
    firings_.push_back(Firing{file, op, start, size});
    return met;
  }
  return met;
}

const std::string& FaultEnv::nameOf(int fd) const {
  static const std::string kNone;
  const auto it = names_.find(fd);
  return it == names_.end() ? kNone : it->second;
}

int FaultEnv::open(const std::string& path, int flags, mode_t mode) noexcept {
  const Met met = meet(path, FaultOp::kOpen, std::nullopt, 0);
  if (met.fails) {
    errno = met.fault->errnum;
    return -1;
  }
  const int fd = base_.open(path, flags, mode);
  // An injected failure returns before the base is called, so O_CREAT creates nothing then.
  if (fd >= 0) names_[fd] = path;
  return fd;
}

int FaultEnv::duplicateStandardInput() noexcept {
  const int fd = base_.duplicateStandardInput();
  static const std::string kStandardInput(1, '-');
  if (fd >= 0) names_[fd] = kStandardInput;
  return fd;
}

int FaultEnv::makeTemporary(std::string& name) noexcept {
  const int fd = base_.makeTemporary(name);
  if (fd >= 0) names_[fd] = name;
  return fd;
}

int FaultEnv::reopenForReading(int fd) noexcept {
  const int again = base_.reopenForReading(fd);
  // The second descriptor gets the same name, so the file's faults and call counts cover it too.
  if (again >= 0) names_[again] = nameOf(fd);
  return again;
}

ssize_t FaultEnv::read(int fd, void* buffer, std::size_t size) noexcept {
  const Met met = meet(nameOf(fd), FaultOp::kRead, std::nullopt, size);
  if (met.fails) {
    errno = met.fault->errnum;
    return -1;
  }
  return base_.read(fd, buffer, size);
}

ssize_t FaultEnv::readAt(int fd, void* buffer, std::size_t size, off_t offset) noexcept {
  const Met met = meet(nameOf(fd), FaultOp::kRead, offset, size);
  if (met.fails) {
    errno = met.fault->errnum;
    return -1;
  }
  return base_.readAt(fd, buffer, size, offset);
}

ssize_t FaultEnv::writeThrough(int fd, const void* bytes, std::size_t size,
                               std::optional<off_t> offset) {
  // write() has no offset of its own, so its start is the count of bytes stored by earlier write()
  // calls on this descriptor, from 0; writeAt() leaves that count alone, as pwrite() leaves the
  // file position.
  const off_t start = offset ? *offset : positions_[fd];
  const Met met = meet(nameOf(fd), FaultOp::kWrite, start, size);
  if (met.fails) {
    errno = met.fault->errnum;
    return -1;
  }
  const ssize_t n =
      offset ? base_.writeAt(fd, bytes, met.size, *offset) : base_.write(fd, bytes, met.size);
  if (!offset && n > 0) positions_[fd] += n;
  return n;
}

ssize_t FaultEnv::write(int fd, const void* bytes, std::size_t size) noexcept {
  return writeThrough(fd, bytes, size, std::nullopt);
}

ssize_t FaultEnv::writeAt(int fd, const void* bytes, std::size_t size, off_t offset) noexcept {
  return writeThrough(fd, bytes, size, offset);
}

int FaultEnv::fileStatus(int fd, struct stat* st) noexcept {
  const Met met = meet(nameOf(fd), FaultOp::kStatus, std::nullopt, 0);
  if (met.fails) {
    errno = met.fault->errnum;
    return -1;
  }
  return base_.fileStatus(fd, st);
}

int FaultEnv::nameStatus(const std::string& path, struct stat* st) noexcept {
  return base_.nameStatus(path, st);
}

int FaultEnv::accessible(const std::string& path, int mode) noexcept {
  return base_.accessible(path, mode);
}

int FaultEnv::linkStatus(const std::string& path, struct stat* st) noexcept {
  return base_.linkStatus(path, st);
}

int FaultEnv::lockForWriting(int fd) noexcept {
  const Met met = meet(nameOf(fd), FaultOp::kLock, std::nullopt, 0);
  if (met.fails) {
    errno = met.fault->errnum;
    return -1;
  }
  return base_.lockForWriting(fd);
}

int FaultEnv::sync(int fd) noexcept {
  const Met met = meet(nameOf(fd), FaultOp::kSync, std::nullopt, 0);
  if (met.fails) {
    errno = met.fault->errnum;
    return -1;
  }
  return base_.sync(fd);
}

int FaultEnv::close(int fd) noexcept {
  // Must come before the erase, which would leave the fault no name to match. Erasing both entries
  // matters because the system reuses descriptor numbers: the next file would inherit an old
  // position.
  const Met met = meet(nameOf(fd), FaultOp::kClose, std::nullopt, 0);
  names_.erase(fd);
  positions_.erase(fd);
  // The descriptor is released even when the close fails, as on Linux.
  const int closed = base_.close(fd);
  if (met.fails) {
    errno = met.fault->errnum;
    return -1;
  }
  return closed;
}

}  // namespace dirvex
