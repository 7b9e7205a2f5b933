// An Env that passes every operation to another one, but fails those its
// faults name: by the file (the name it was opened under), by the
// operation, by the call number among that file's calls of that operation,
// and by the byte offset a read or write reaches. A fault may last, fire a
// number of times (room that runs out and comes back), store a prefix or
// nothing before it fails, or only shorten a write's count.
#ifndef DIRVEX_HOST_FAULT_ENV_H_
#define DIRVEX_HOST_FAULT_ENV_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/env.h"

namespace dirvex {

enum class FaultOp { kOpen, kRead, kWrite, kStatus, kLock, kSync, kClose };

struct Fault {
  std::string file;  // the name as opened; empty: every file
  FaultOp op = FaultOp::kWrite;
  int errnum = EIO;  // 0 with `shortens`: a short count, no failure
  // Only the `call`th call of `op` on the file (from 1) meets the fault;
  // 0: every call.
  std::uint64_t call = 0;
  // A write that reaches past `offset`, or a read that covers it, meets
  // the fault; none: every call.
  std::optional<std::int64_t> offset;
  // A write that meets the fault first stores the bytes in front of the
  // offset and returns their count; the next call fails.
  bool storesPrefix = false;
  // The fault only shortens a write: it stores at most `shortens` bytes.
  std::size_t shortens = 0;
  // How many times the fault fires; -1: it lasts.
  int times = -1;
};

class FaultEnv final : public Env {
 public:
  explicit FaultEnv(Env& base, std::vector<Fault> faults = {})
      : base_(base), faults_(std::move(faults)) {}

  void add(const Fault& fault) { faults_.push_back(fault); }

  // A call that met a fault: its file, operation, offset and size.
  struct Firing {
    std::string file;
    FaultOp op;
    std::optional<std::int64_t> start;
    std::size_t size;
  };
  const std::vector<Firing>& firings() const { return firings_; }

  int open(const std::string& path, int flags, mode_t mode) noexcept override;
  int duplicateStandardInput() noexcept override;
  int makeTemporary(std::string& name) noexcept override;
  ssize_t read(int fd, void* buffer, std::size_t size) noexcept override;
  ssize_t readAt(int fd, void* buffer, std::size_t size, off_t offset) noexcept override;
  ssize_t write(int fd, const void* bytes, std::size_t size) noexcept override;
  ssize_t writeAt(int fd, const void* bytes, std::size_t size, off_t offset) noexcept override;
  int fileStatus(int fd, struct stat* st) noexcept override;
  int nameStatus(const std::string& path, struct stat* st) noexcept override;
  int linkStatus(const std::string& path, struct stat* st) noexcept override;
  bool isTerminal(int fd) noexcept override { return base_.isTerminal(fd); }
  int accessible(const std::string& path, int mode) noexcept override;
  int statusFlags(int fd) noexcept override { return base_.statusFlags(fd); }
  int setStatusFlags(int fd, int flags) noexcept override {
    return base_.setStatusFlags(fd, flags);
  }
  int lockForWriting(int fd) noexcept override;
  int waitReadable(int fd) noexcept override { return base_.waitReadable(fd); }
  bool waitWritable(int fd) noexcept override { return base_.waitWritable(fd); }
  int truncate(int fd) noexcept override { return base_.truncate(fd); }
  int changeMode(int fd, mode_t mode) noexcept override { return base_.changeMode(fd, mode); }
  int sync(int fd) noexcept override;
  int close(int fd) noexcept override;
  int unlink(const std::string& path) noexcept override { return base_.unlink(path); }
  int rename(const std::string& from, const std::string& to, bool noReplace) noexcept override {
    return base_.rename(from, to, noReplace);
  }
  int link(const std::string& from, const std::string& to) noexcept override {
    return base_.link(from, to);
  }
  int linkOpen(int fd, const std::string& to) noexcept override { return base_.linkOpen(fd, to); }
  int reopenForReading(int fd) noexcept override;
  int forEachName(const std::string& path, void (*each)(void*, const char*),
                  void* context) noexcept override {
    return base_.forEachName(path, each, context);
  }
  int workingDirectory(std::string& name) noexcept override { return base_.workingDirectory(name); }
  off_t position(int fd) noexcept override { return base_.position(fd); }

 private:
  // What a call meets: nothing, a failure, or a shortened write.
  struct Met {
    Fault* fault = nullptr;
    std::size_t size = 0;  // the bytes to pass on (writes)
    bool fails = false;
  };
  Met meet(const std::string& file, FaultOp op, std::optional<std::int64_t> start,
           std::size_t size);
  const std::string& nameOf(int fd) const;
  ssize_t writeThrough(int fd, const void* bytes, std::size_t size, std::optional<off_t> offset);

  Env& base_;
  std::vector<Fault> faults_;
  std::map<int, std::string> names_;  // of the open descriptors
  std::map<int, off_t> positions_;    // of the descriptors written without offsets
  std::map<std::pair<std::string, FaultOp>, std::uint64_t> calls_;
  std::vector<Firing> firings_;
};

}  // namespace dirvex

#endif  // DIRVEX_HOST_FAULT_ENV_H_
