/*
 * Stands in for a file system without touching a disk: names lead to shared nodes that hold type,
 * mode and bytes, and descriptors lead to open descriptions that point at the same nodes. A node
 * therefore lives on while a name or a descriptor still holds it, as an unlinked open file does.
 * Calls by name check folder permission and look the node up; calls by descriptor go through
 * openOf(). Failures set errno and return -1, like the system calls they model. Writes meet in
 * store(), where the file-size limit and the shared room are applied.
 */
#include "host/memory_env.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace dirvex {

namespace {

// Nodes all report this one device, so two files are told apart by inode alone.
constexpr dev_t kDevice = 7;

// The name without a leading "./".
std::string plain(const std::string& path) {
  // The map of names is keyed by this form, so a path must pass through here before a lookup or an
  // insert. "././a" gives "a", while "./" gives an empty name, which find() treats as no file.
  std::string name = path;
  while (name.starts_with("./")) name.erase(0, 2);
  return name;
}

// "a/b/c" gives "a/b", "x" gives "." and "/x" gives "/". Both "." and "/" give themselves, which
// is what lets the climb in refusal() come to an end.
std::string directoryOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

}  // namespace

// Inode numbers are counted up and not reused, so a lease recorded by inode cannot pass to a later
// file.
std::shared_ptr<MemoryEnv::Node> MemoryEnv::newNode(mode_t mode) {
  auto node = std::make_shared<Node>();
  node->inode = nextInode_++;
  node->mode = mode;
  return node;
}

// The name gets a fresh node rather than new bytes in the old one, so a descriptor already open on
// the old file goes on seeing the old bytes.
void MemoryEnv::put(const std::string& name, const std::string& bytes, mode_t mode) {
  auto node = newNode(S_IFREG | (mode & 07777));
  node->bytes = bytes;
  names_[plain(name)] = node;
}

// Names are matched exactly, so give the folder without a trailing slash: directoryOf("a/b") looks
// for "a", not "a/". Folders above it are not made.
void MemoryEnv::makeDirectory(const std::string& name) {
  names_[plain(name)] = newNode(S_IFDIR | 0755);
}

void MemoryEnv::makeFifo(const std::string& name) { names_[plain(name)] = newNode(S_IFIFO | 0644); }

std::optional<std::string> MemoryEnv::contents(const std::string& name) const {
  const auto node = find(name);
  if (!node || !S_ISREG(node->mode)) return std::nullopt;
  return node->bytes;
}

std::optional<mode_t> MemoryEnv::modeOf(const std::string& name) const {
  const auto node = find(name);
  if (!node) return std::nullopt;
  return node->mode & 07777;
}

// The mark sits on the node, so it follows the file through rename() and link(). A name that leads
// nowhere is ignored.
void MemoryEnv::lockElsewhere(const std::string& name) {
  if (const auto node = find(name)) node->lockedElsewhere = true;
}

void MemoryEnv::leaseElsewhere(const std::string& name) {
  if (const auto node = find(name)) leasedElsewhere_.insert(node->inode);
}

std::vector<std::string> MemoryEnv::names() const {
  std::vector<std::string> out;
  for (const auto& [name, node] : names_) out.push_back(name);
  return out;
}

// "." and "/" share one node that is kept outside the map of names, so it is not listed by names()
// and cannot be unlinked.
std::shared_ptr<MemoryEnv::Node> MemoryEnv::find(const std::string& path) const {
  const std::string name = plain(path);
  if (name == "." || name == "/" || name.empty()) {
    if (name.empty()) return nullptr;
    return root_;
  }
  const auto it = names_.find(name);
  return it == names_.end() ? nullptr : it->second;
}

bool MemoryEnv::directoryPartExists(const std::string& path) const {
  const auto dir = find(directoryOf(plain(path)));
  return dir && S_ISDIR(dir->mode);
}

// The pointer stays good while other descriptors are added, because a std::map does not move its
// entries, but not after this one is closed. Descriptor 0 is kept apart from the map, so close()
// does not know it and openCount() leaves it out.
MemoryEnv::Open* MemoryEnv::openOf(int fd) {
  if (fd == STDIN_FILENO) return standardInput_ ? &*standardInput_ : nullptr;
  const auto it = opens_.find(fd);
  return it == opens_.end() ? nullptr : &it->second;
}

int MemoryEnv::fail(int errnum) noexcept {
  errno = errnum;
  return -1;
}

// Descriptor numbers are not reused, so a call on a closed one fails with EBADF instead of
// reaching another file.
int MemoryEnv::addOpen(std::shared_ptr<Node> node, int flags) {
  const int fd = nextFd_++;
  opens_[fd] = Open{std::move(node), flags, 0, nextDescription_++};
  return fd;
}

void MemoryEnv::fill(const Node& node, struct stat* st) {
  *st = {};
  st->st_dev = kDevice;
  st->st_ino = node.inode;
  st->st_mode = node.mode;
  st->st_nlink = 1;
  st->st_size = static_cast<off_t>(node.bytes.size());
  st->st_blksize = 4096;
}

// Counts each node once, however many names and descriptors lead to it; a file of 10 bytes with
// two names takes 10, not 20. Open descriptions are walked too, so an unlinked file keeps its room
// until its last descriptor is closed.
std::size_t MemoryEnv::used() const {
  std::set<const Node*> seen;
  std::size_t total = 0;
  auto count = [&](const Node* node) {
    if (node && seen.insert(node).second) total += node->bytes.size();
  };
  for (const auto& [name, node] : names_) count(node.get());
  // An unnamed file that is gone gives a null pointer here, which count() skips.
  for (const auto& weak : unnamed_) count(weak.lock().get());
  for (const auto& [fd, open] : opens_) count(open.node.get());
  return total;
}

int MemoryEnv::open(const std::string& path, int flags, mode_t mode) noexcept {
  const std::string name = plain(path);
  if (name.empty()) return fail(ENOENT);
  const int access = flags & O_ACCMODE;
  // On Linux O_TMPFILE includes the O_DIRECTORY bit, so the whole mask is compared; testing for
  // any bit would take a plain folder open for this case. The path names the folder here, not the
  // file.
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    const auto dir = find(name);
    if (!dir) return fail(ENOENT);
    if (!S_ISDIR(dir->mode)) return fail(ENOTDIR);
    if (const int refused = refusal(name, dir.get(), W_OK | X_OK)) return fail(refused);
    auto node = newNode(S_IFREG | (mode & 07777));
    unnamed_.push_back(node);
    return addOpen(std::move(node), flags & ~O_TMPFILE);
  }
  if (const int refused = refusal(directoryOf(name), nullptr, X_OK)) return fail(refused);
  auto node = find(name);
  // Comes before the type and permission checks, so an exclusive create of an existing name tells
  // EEXIST whatever that name leads to.
  if (node && (flags & O_CREAT) && (flags & O_EXCL)) return fail(EEXIST);
  bool made = false;
  if (!node) {
    if (!(flags & O_CREAT)) return fail(ENOENT);
    if (!directoryPartExists(name)) return fail(ENOENT);
    if (const int refused = refusalToChange(name)) return fail(refused);
    node = newNode(S_IFREG | (mode & 07777));
    names_[name] = node;
    made = true;
  }
  if (S_ISDIR(node->mode) && access != O_RDONLY) return fail(EISDIR);
  if (!S_ISDIR(node->mode) && (flags & O_DIRECTORY)) return fail(ENOTDIR);
  // A file this open made may be used as the open asks, whatever its mode.
  const int wanted = access == O_RDONLY ? R_OK : access == O_WRONLY ? W_OK : R_OK | W_OK;
  // O_TRUNC asks for write permission even with O_RDONLY, so for an unprivileged user a file of
  // mode 0400 refuses that pair with EACCES.
  if (const int refused =
          made ? 0 : refusal(name, node.get(), wanted | ((flags & O_TRUNC) ? W_OK : 0))) {
    return fail(refused);
  }
  // As on Linux, a lease is met once access is granted.
  if (leasedElsewhere_.contains(node->inode)) {
    if (flags & O_NONBLOCK) return fail(EAGAIN);
    leasedElsewhere_.erase(node->inode);  // the holder gives it up
  }
  // Only a write-only open needs a reader on the other side; one for both reading and writing goes
  // through.
  if (S_ISFIFO(node->mode) && node->withoutReader && access == O_WRONLY) return fail(ENXIO);
  // Truncation waits until nothing can refuse the open any more, so a failed open leaves the bytes
  // as they were.
  if ((flags & O_TRUNC) && S_ISREG(node->mode) && access != O_RDONLY) node->bytes.clear();
  return addOpen(std::move(node), flags);
}

// The duplicate has a position of its own from here on, so reading a regular file through one does
// not move the other. A pipe's bytes are in the shared node, so what one reads is gone for the
// other.
int MemoryEnv::duplicateStandardInput() noexcept {
  if (!standardInput_) return fail(EBADF);
  const int fd = addOpen(standardInput_->node, standardInput_->flags);
  opens_[fd].position = standardInput_->position;
  return fd;
}

int MemoryEnv::makeTemporary(std::string& name) noexcept {
  if (!name.ends_with("XXXXXX")) return fail(EINVAL);
  if (!directoryPartExists(name)) return fail(ENOENT);
  if (const int refused = refusalToChange(name)) return fail(refused);
  // The first call turns "tXXXXXX" into "t100001", the next into "t100002". Only the last six
  // digits are used, so the name keeps its length.
  std::string letters = std::to_string(100000 + ++temporaries_);
  name.replace(name.size() - 6, 6, letters.substr(letters.size() - 6));
  auto node = newNode(S_IFREG | 0600);
  names_[plain(name)] = node;
  return addOpen(std::move(node), O_RDWR);
}

ssize_t MemoryEnv::read(int fd, void* buffer, std::size_t size) noexcept {
  Open* open = openOf(fd);
  if (!open) return fail(EBADF);
  if (S_ISFIFO(open->node->mode)) return takeFromStream(*open, buffer, size);
  // Goes through readAt() for its checks, then advances by what was really read, so a short read
  // or a failure leaves the position right.
  const ssize_t n = readAt(fd, buffer, size, open->position);
  if (n > 0) open->position += n;
  return n;
}

ssize_t MemoryEnv::readAt(int fd, void* buffer, std::size_t size, off_t offset) noexcept {
  Open* open = openOf(fd);
  if (!open) return fail(EBADF);
  if ((open->flags & O_ACCMODE) == O_WRONLY) return fail(EBADF);
  if (S_ISDIR(open->node->mode)) return fail(EISDIR);
  if (S_ISFIFO(open->node->mode)) return fail(ESPIPE);
  const std::string& bytes = open->node->bytes;
  if (offset < 0) return fail(EINVAL);
  const auto at = static_cast<std::size_t>(offset);
  if (at >= bytes.size()) return 0;
  // Cut at the end of the file: 4 bytes asked at offset 8 of a 10-byte file give 2, and the next
  // read there gives 0.
  const std::size_t n = std::min(size, bytes.size() - at);
  std::memcpy(buffer, bytes.data() + at, n);
  return static_cast<ssize_t>(n);
}

// Shared by write() and writeAt(); returns how many bytes were stored, which may be fewer than
// asked. The offset must not be negative, which writeAt() checks before it calls.
ssize_t MemoryEnv::store(Open& open, const void* bytes, std::size_t size, off_t offset) {
  if ((open.flags & O_ACCMODE) == O_RDONLY) return fail(EBADF);
  Node& node = *open.node;
  // Handled before the limits, so bytes sent into a FIFO use no room. They go to `taken`, apart
  // from the `bytes` that a reader of the FIFO gets.
  if (S_ISFIFO(node.mode)) {  // its reader takes them
    node.taken.append(static_cast<const char*>(bytes), size);
    return static_cast<ssize_t>(size);
  }
  const auto at = static_cast<std::size_t>(offset);
  std::size_t n = size;
  if (sizeLimit_ && S_ISREG(node.mode) && size > 0) {
    if (at >= *sizeLimit_) return fail(EFBIG);
    // With a limit of 10, a write of 4 bytes at offset 8 is cut to 2.
    n = std::min(n, *sizeLimit_ - at);
  }
  const std::size_t end = std::max(node.bytes.size(), at + n);
  if (room_) {
    // Only growth costs room, so bytes can be overwritten in place even when the room is full.
    const std::size_t grows = end - node.bytes.size();
    // The room may be set below what is already used; the test keeps the unsigned subtraction from
    // wrapping round.
    const std::size_t free = *room_ > used() ? *room_ - used() : 0;
    if (grows > free) {
      // With 10 bytes free, a write of 30 at offset 15 of a 20-byte file would grow it by 25; 20 +
      // 10 - 15 = 15 bytes fit, 5 over old bytes and 10 beyond them. An offset past the last byte
      // that could fit gives 0.
      const std::size_t fits = node.bytes.size() + free > at ? node.bytes.size() + free - at : 0;
      n = std::min(n, fits);
      if (n == 0) return fail(ENOSPC);
    }
  }
  // A write beyond the end fills the gap with zero bytes, as a hole in a file reads.
  if (node.bytes.size() < at + n) node.bytes.resize(at + n, '\0');
  std::memcpy(node.bytes.data() + at, bytes, n);
  return static_cast<ssize_t>(n);
}

ssize_t MemoryEnv::write(int fd, const void* bytes, std::size_t size) noexcept {
  Open* open = openOf(fd);
  if (!open) return fail(EBADF);
  const ssize_t n = store(*open, bytes, size, open->position);
  if (n > 0) open->position += n;
  return n;
}

ssize_t MemoryEnv::writeAt(int fd, const void* bytes, std::size_t size, off_t offset) noexcept {
  Open* open = openOf(fd);
  if (!open) return fail(EBADF);
  if (S_ISFIFO(open->node->mode)) return fail(ESPIPE);
  if (offset < 0) return fail(EINVAL);
  return store(*open, bytes, size, offset);
}

int MemoryEnv::fileStatus(int fd, struct stat* st) noexcept {
  Open* open = openOf(fd);
  if (!open) return fail(EBADF);
  fill(*open->node, st);
  return 0;
}

int MemoryEnv::nameStatus(const std::string& path, struct stat* st) noexcept {
  // Only search permission on the folders counts; the file's own bits do not stop a status call.
  if (const int refused = refusal(directoryOf(plain(path)), nullptr, X_OK)) return fail(refused);
  const auto node = find(path);
  if (!node) return fail(ENOENT);
  fill(*node, st);
  return 0;
}

int MemoryEnv::linkStatus(const std::string& path, struct stat* st) noexcept {
  // No symbolic links are modelled, so both kinds of status give the same answer.
  return nameStatus(path, st);
}

bool MemoryEnv::isTerminal(int fd) noexcept {
  const Open* open = openOf(fd);
  return open && open->node->terminal;
}

// Every file here is this process's: a name that exists may be used, as
// far as its permission bits allow for a user who is not root.
int MemoryEnv::accessible(const std::string& path, int mode) noexcept {
  if (const int refused = refusal(directoryOf(plain(path)), nullptr, X_OK)) return fail(refused);
  const auto node = find(path);
  if (!node) return fail(ENOENT);
  // F_OK is 0 and asks for no bit, so a name that exists passes once its folders let it be
  // reached.
  const int refused = refusal(plain(path), node.get(), mode);
  return refused ? fail(refused) : 0;
}

int MemoryEnv::statusFlags(int fd) noexcept {
  Open* open = openOf(fd);
  return open ? open->flags : fail(EBADF);
}

int MemoryEnv::setStatusFlags(int fd, int flags) noexcept {
  Open* open = openOf(fd);
  if (!open) return fail(EBADF);
  // The access mode is fixed when the file is opened; only the other flags can change, as with
  // F_SETFL.
  open->flags = (open->flags & O_ACCMODE) | (flags & ~O_ACCMODE);
  return 0;
}

// The lock belongs to the open description, not to the process: a second open of the same file is
// refused with EAGAIN while the holder is open, and the holder itself may ask again.
int MemoryEnv::lockForWriting(int fd) noexcept {
  Open* open = openOf(fd);
  if (!open) return fail(EBADF);
  Node& node = *open->node;
  if (node.lockedElsewhere) return fail(EAGAIN);
  if (node.lockedBy >= 0 && node.lockedBy != open->description) {
    // Held by another open description of this process.
    bool held = false;
    for (const auto& [other, o] : opens_) held = held || o.description == node.lockedBy;
    if (held) return fail(EAGAIN);
  }
  node.lockedBy = open->description;
  return 0;
}

// Nothing arrives later here, so a read can be answered at once, if only with the end.
int MemoryEnv::waitReadable(int fd) noexcept { return openOf(fd) ? 0 : fail(EBADF); }

bool MemoryEnv::waitWritable(int /*fd*/) noexcept { return true; }

int MemoryEnv::truncate(int fd) noexcept {
  Open* open = openOf(fd);
  if (!open) return fail(EBADF);
  if ((open->flags & O_ACCMODE) == O_RDONLY) return fail(EINVAL);
  // Positions stay where they were: after a truncate at position 5, a write of 3 bytes leaves 5
  // zero bytes and then those 3.
  open->node->bytes.clear();
  return 0;
}

int MemoryEnv::changeMode(int fd, mode_t mode) noexcept {
  Open* open = openOf(fd);
  if (!open) return fail(EBADF);
  open->node->mode = (open->node->mode & S_IFMT) | (mode & 07777);
  return 0;
}

int MemoryEnv::sync(int fd) noexcept { return openOf(fd) ? 0 : fail(EBADF); }

int MemoryEnv::close(int fd) noexcept {
  const auto it = opens_.find(fd);
  if (it == opens_.end()) return fail(EBADF);
  Node& node = *it->second.node;
  // The lock is given up before the erase, which may destroy the node if this was its last holder.
  if (node.lockedBy == it->second.description) node.lockedBy = -1;
  opens_.erase(it);
  return 0;
}

int MemoryEnv::unlink(const std::string& path) noexcept {
  const auto it = names_.find(plain(path));
  if (it == names_.end()) return fail(ENOENT);
  if (const int refused = refusalToChange(path)) return fail(refused);
  if (S_ISDIR(it->second->mode)) return fail(EISDIR);
  // Only the name goes; a descriptor still open can read and write the file.
  names_.erase(it);
  return 0;
}

int MemoryEnv::rename(const std::string& from, const std::string& to, bool noReplace) noexcept {
  const auto it = names_.find(plain(from));
  if (it == names_.end()) return fail(ENOENT);
  if (!directoryPartExists(to)) return fail(ENOENT);
  if (noReplace && find(to)) return fail(EEXIST);
  if (const int refused = refusalToChange(from)) return fail(refused);
  if (const int refused = refusalToChange(to)) return fail(refused);
  // Holds the node across the erase, so renaming a name to itself puts the same file back.
  auto node = it->second;
  names_.erase(it);
  names_[plain(to)] = std::move(node);
  return 0;
}

int MemoryEnv::link(const std::string& from, const std::string& to) noexcept {
  const auto node = find(from);
  if (!node) return fail(ENOENT);
  if (find(to)) return fail(EEXIST);
  if (!directoryPartExists(to)) return fail(ENOENT);
  if (const int refused = refusalToChange(to)) return fail(refused);
  // Both names now share one node, so a write or a mode change through either shows under both.
  names_[plain(to)] = node;
  return 0;
}

// Gives a name to an open file, such as one made with O_TMPFILE; what was written before shows up
// under the name in one step. An existing name is not replaced.
int MemoryEnv::linkOpen(int fd, const std::string& to) noexcept {
  Open* open = openOf(fd);
  if (!open) return fail(EBADF);
  if (find(to)) return fail(EEXIST);
  if (!directoryPartExists(to)) return fail(ENOENT);
  if (const int refused = refusalToChange(to)) return fail(refused);
  names_[plain(to)] = open->node;
  return 0;
}

int MemoryEnv::reopenForReading(int fd) noexcept {
  Open* open = openOf(fd);
  if (!open) return fail(EBADF);
  // A new description on the same node: it starts at position 0, and closing it does not release a
  // lock held through the first.
  return addOpen(open->node, O_RDONLY);
}

int MemoryEnv::forEachName(const std::string& path, void (*each)(void*, const char*),
                           void* context) noexcept {
  const auto dir = find(path);
  if (!dir) return fail(ENOENT);
  if (!S_ISDIR(dir->mode)) return fail(ENOTDIR);
  if (const int refused = refusal(plain(path), dir.get(), R_OK)) return fail(refused);
  const std::string folder = plain(path);
  for (const auto& [name, node] : names_) {
    const std::string part = directoryOf(name);
    // Only direct entries match: for "a", "a/b" is told and "a/b/c" is not.
    if (part != (folder.empty() ? "." : folder)) continue;
    const std::size_t slash = name.rfind('/');
    // The text lasts only for the call, so the callback must copy what it keeps. It must not
    // remove the name it is given, since the loop stands on that entry.
    each(context, (slash == std::string::npos ? name : name.substr(slash + 1)).c_str());
  }
  return 0;
}

std::shared_ptr<MemoryEnv::Node> MemoryEnv::newRoot() {
  auto node = std::make_shared<Node>();
  node->inode = 2;
  node->mode = S_IFDIR | 0755;
  return node;
}

int MemoryEnv::workingDirectory(std::string& name) noexcept {
  if (!workingDirectory_) return fail(ENOENT);
  // Copying the string may run out of memory, and an exception leaving a noexcept function would
  // end the process.
  try {
    name = *workingDirectory_;
  } catch (...) {
    return fail(ENOMEM);
  }
  return 0;
}

off_t MemoryEnv::position(int fd) noexcept {
  Open* open = openOf(fd);
  if (!open) return fail(EBADF);
  if (S_ISFIFO(open->node->mode)) return fail(ESPIPE);
  return open->position;
}

void MemoryEnv::setStandardInput(const std::string& bytes, Input kind) {
  const mode_t type = kind == Input::kRegularFile ? S_IFREG
                      : kind == Input::kPipe      ? S_IFIFO
                                                  : S_IFCHR;
  auto node = newNode(type | 0600);
  node->terminal = kind == Input::kTerminal;
  // A terminal's node stays empty, so a read from it gives the end at once.
  if (!node->terminal) node->bytes = bytes;
  standardInput_ = Open{std::move(node), O_RDONLY, 0, nextDescription_++};
}

void MemoryEnv::makeFifoWithoutReader(const std::string& name) {
  auto node = newNode(S_IFIFO | 0644);
  node->withoutReader = true;
  names_[plain(name)] = std::move(node);
}

void MemoryEnv::makeFifoWrittenWith(const std::string& name, const std::string& bytes) {
  auto node = newNode(S_IFIFO | 0644);
  node->withoutReader = true;
  node->bytes = bytes;
  names_[plain(name)] = std::move(node);
}

std::optional<std::string> MemoryEnv::fifoTaken(const std::string& name) const {
  const auto node = find(name);
  if (!node || !S_ISFIFO(node->mode)) return std::nullopt;
  return node->taken;
}

void MemoryEnv::setMode(const std::string& name, mode_t mode) {
  if (const auto node = find(name)) node->mode = (node->mode & S_IFMT) | (mode & 07777);
}

int MemoryEnv::refusal(const std::string& name, const Node* node, int mode) const {
  if (!unprivileged_) return 0;
  // Each folder on the way must be searchable.
  for (std::string folder = directoryOf(name);; folder = directoryOf(folder)) {
    const auto dir = find(folder);
    if (dir && S_ISDIR(dir->mode) && !(dir->mode & S_IXUSR)) return EACCES;
    if (folder == "." || folder == "/") break;
  }
  if (!node) {
    const auto named = find(name);
    if (!named) return 0;  // told by the lookup
    node = named.get();
  }
  const bool allowed = (!(mode & R_OK) || (node->mode & S_IRUSR)) &&
                       (!(mode & W_OK) || (node->mode & S_IWUSR)) &&
                       (!(mode & X_OK) || (node->mode & S_IXUSR));
  return allowed ? 0 : EACCES;
}

// What counts is the folder's write and search bits, not the file's own, so a file of mode 0400
// can still be removed or renamed.
int MemoryEnv::refusalToChange(const std::string& name) const {
  return refusal(directoryOf(plain(name)), nullptr, W_OK | X_OK);
}

ssize_t MemoryEnv::takeFromStream(Open& open, void* buffer, std::size_t size) {
  if ((open.flags & O_ACCMODE) == O_WRONLY) return fail(EBADF);
  std::string& bytes = open.node->bytes;
  const std::size_t n = std::min(size, bytes.size());
  std::memcpy(buffer, bytes.data(), n);
  // Bytes are taken out of the shared node, so they are read once whichever descriptor asks; an
  // empty stream gives 0, the end.
  bytes.erase(0, n);
  return static_cast<ssize_t>(n);
}

}  // namespace dirvex
