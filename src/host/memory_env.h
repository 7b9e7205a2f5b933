// A file system in memory, for tests: names that lead to files with a
// device and inode, modes, open file descriptions with their locks, and a
// room that all files share. Only what the run asks of a file system is
// modelled; a name's directory part must be a directory made here (or the
// working directory, "." or "/").
#ifndef DIRVEX_HOST_MEMORY_ENV_H_
#define DIRVEX_HOST_MEMORY_ENV_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/env.h"

namespace dirvex {

class MemoryEnv final : public Env {
 public:
  // Puts a regular file `name` holding `bytes` with `mode` in place of
  // whatever the name gave.
  void put(const std::string& name, const std::string& bytes, mode_t mode = 0644);
  void makeDirectory(const std::string& name);
  // A FIFO that has a reader: it takes every byte written to it.
  void makeFifo(const std::string& name);
  // What the regular file `name` holds, or nothing when the name gives none.
  std::optional<std::string> contents(const std::string& name) const;
  std::optional<mode_t> modeOf(const std::string& name) const;
  // Another process holds `name` locked for writing.
  void lockElsewhere(const std::string& name);
  // All files together may hold at most `bytes` bytes (none: no limit). A
  // write that would pass it stores what fits, and one that fits nothing
  // fails with ENOSPC.
  void setRoom(std::optional<std::size_t> bytes) { room_ = bytes; }
  // The descriptors still open.
  std::size_t openCount() const { return opens_.size(); }
  // A file-size limit on every write, as RLIMIT_FSIZE sets one for a
  // process that ignores SIGXFSZ (none: no limit): a write that starts at
  // or beyond `bytes` stores nothing and fails with EFBIG, and one that
  // would pass it stores the bytes below the limit and returns their
  // count. Files already longer keep their bytes.
  void setFileSizeLimit(std::optional<std::size_t> bytes) { sizeLimit_ = bytes; }
  // Another process holds a write lease on the file `name`. While it lasts,
  // an open that its mode allows but that must not block (O_NONBLOCK)
  // fails with EAGAIN, as Linux refuses it; an open that may block waits,
  // as on Linux, until the holder gives the lease up, which here is at
  // once: the lease ends and the open goes on. A stat by name is not
  // refused.
  void leaseElsewhere(const std::string& name);
  // Every name there is, in order.
  std::vector<std::string> names() const;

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
  bool isTerminal(int fd) noexcept override;
  int accessible(const std::string& path, int mode) noexcept override;
  int statusFlags(int fd) noexcept override;
  int setStatusFlags(int fd, int flags) noexcept override;
  int lockForWriting(int fd) noexcept override;
  int waitReadable(int fd) noexcept override;
  bool waitWritable(int fd) noexcept override;
  int truncate(int fd) noexcept override;
  int changeMode(int fd, mode_t mode) noexcept override;
  int sync(int fd) noexcept override;
  int close(int fd) noexcept override;
  int unlink(const std::string& path) noexcept override;
  int rename(const std::string& from, const std::string& to, bool noReplace) noexcept override;
  int link(const std::string& from, const std::string& to) noexcept override;
  int linkOpen(int fd, const std::string& to) noexcept override;
  int reopenForReading(int fd) noexcept override;
  int forEachName(const std::string& path, void (*each)(void*, const char*),
                  void* context) noexcept override;
  int workingDirectory(std::string& name) noexcept override;
  off_t position(int fd) noexcept override;

  // Standard input, FIFOs as other processes hold them, the working
  // directory, and access checked as for a user who is not root.

  // What standard input is open on.
  enum class Input {
    kRegularFile,  // a file redirected with "<": it has byte positions
    kPipe,         // a pipe or other stream: read once, without positions
    kTerminal,     // a terminal: typed keys (`bytes` are never read)
  };
  // Standard input (descriptor 0) holds `bytes`; until this is called it
  // is closed (EBADF). A duplicate starts where standard input stands.
  void setStandardInput(const std::string& bytes, Input kind);
  // A FIFO that no process has open for reading: an open for writing is
  // refused with ENXIO (a blocking one would wait without end).
  void makeFifoWithoutReader(const std::string& name);
  // A FIFO that a writer opens, writes `bytes` into and closes: a reader
  // reads them, then the end. It has no reader of its own.
  void makeFifoWrittenWith(const std::string& name, const std::string& bytes);
  // What the reader of the FIFO `name` took of what was written into it,
  // or nothing when the name gives no FIFO.
  std::optional<std::string> fifoTaken(const std::string& name) const;
  // Sets the permission bits of `name`, a folder ("." and "/" too) or a
  // file.
  void setMode(const std::string& name, mode_t mode);
  // Checks every access by the permission bits as the system checks them
  // for a user who is not root and owns every file: the owner's bits, and
  // search permission in each folder a name passes through. A refused
  // open, lookup, accessible(), new name or removed name fails with
  // EACCES. Off (as for root): every access is allowed.
  void setUnprivileged(bool unprivileged) { unprivileged_ = unprivileged; }
  // The working directory's absolute name; none: it cannot be read
  // (ENOENT, as for one that was removed).
  void setWorkingDirectory(std::optional<std::string> name) { workingDirectory_ = std::move(name); }

 private:
  struct Node {
    ino_t inode = 0;
    mode_t mode = 0;  // type and permission bits
    std::string bytes;
    bool lockedElsewhere = false;
    int lockedBy = -1;  // the open description holding the lock
    // A FIFO: whether another process has it open for reading, and what
    // that reader took; its `bytes` are what a writer put in for reading.
    bool withoutReader = false;
    std::string taken;
    bool terminal = false;  // a character device that is a terminal
  };
  struct Open {
    std::shared_ptr<Node> node;
    int flags = 0;
    off_t position = 0;
    int description = 0;
  };

  std::shared_ptr<Node> newNode(mode_t mode);
  std::shared_ptr<Node> find(const std::string& path) const;
  bool directoryPartExists(const std::string& path) const;
  Open* openOf(int fd);
  int fail(int errnum) noexcept;
  int addOpen(std::shared_ptr<Node> node, int flags);
  ssize_t store(Open& open, const void* bytes, std::size_t size, off_t offset);
  std::size_t used() const;
  static void fill(const Node& node, struct stat* st);

  std::map<std::string, std::shared_ptr<Node>> names_;
  std::map<int, Open> opens_;
  std::vector<std::weak_ptr<Node>> unnamed_;  // O_TMPFILE files, counted in the room
  std::optional<std::size_t> room_;
  std::optional<std::size_t> sizeLimit_;
  std::set<ino_t> leasedElsewhere_;  // the files under another process's lease
  ino_t nextInode_ = 100;
  int nextFd_ = 10;
  int nextDescription_ = 1;
  unsigned temporaries_ = 0;

  // Whether an access to `name` (whose node is `node`, if any) for `mode`
  // (R_OK, W_OK, X_OK) is refused: the errno (EACCES), or 0.
  int refusal(const std::string& name, const Node* node, int mode) const;
  // The same for adding or removing a name in the folder of `name`.
  int refusalToChange(const std::string& name) const;
  ssize_t takeFromStream(Open& open, void* buffer, std::size_t size);

  static std::shared_ptr<Node> newRoot();
  std::shared_ptr<Node> root_ = newRoot();  // the working directory, "." and "/"
  std::optional<Open> standardInput_;
  std::optional<std::string> workingDirectory_ = "/memory";
  bool unprivileged_ = false;
};

}  // namespace dirvex

#endif  // DIRVEX_HOST_MEMORY_ENV_H_
