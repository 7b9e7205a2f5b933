/*
 * Builds an ext4 image that has an exact number of free blocks. make() formats and mounts it, adds
 * the optional file, then grows a filler until freeBlocks() reports the wanted count, which it
 * checks again after a sync. mounted_ links make() and unmount(), so that only a mount made here
 * is undone.
 */
#include "support/loop_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>

namespace dirvex::testing {

bool LoopDisk::make(long blocks, std::string* why, const std::string& pmcomm) {
  unmount();
  ::unlink(image_.c_str());
  ::mkdir(mountPoint_.c_str(), 0755);
  // The && chain stops at the first step that fails and passes its status on; -m 0 keeps no blocks
  // back for root.
  const std::string command = "truncate -s 2M '" + image_ +
                              "' && mkfs.ext4 -q -F -b 1024 -m 0 -O ^has_journal "
                              "-U 6f9a2c4e-1b7d-4e8a-9c3f-5d2e8b1a7c60 -E hash_seed="
                              "3c1e5a7b-2d4f-4a6c-8e0b-9f1d3b5c7e92 '" +
                              image_ + "' >/dev/null 2>&1 && mount -o loop '" + image_ + "' '" +
                              mountPoint_ + "' >/dev/null 2>&1";
  if (::geteuid() != 0) {
    *why = "not root";
    return false;
  }
  if (std::system("command -v mkfs.ext4 >/dev/null") != 0) {
    *why = "mkfs.ext4 is not installed";
    return false;
  }
  const int status = std::system(command.c_str());
  if (status != 0) {
    *why = "mkfs.ext4 or mount -o loop failed here";
    return false;
  }
  // A failure from here on leaves the disk mounted until unmount() or the next make().
  mounted_ = true;
  if (!pmcomm.empty()) {
    const int fd = ::open((mountPoint_ + "/PMCOMM.FON").c_str(), O_WRONLY | O_CREAT, 0644);
    const bool written =
        fd >= 0 && ::write(fd, pmcomm.data(), pmcomm.size()) == static_cast<ssize_t>(pmcomm.size());
    if (fd >= 0) ::close(fd);
    if (!written) {
      *why = "cannot write PMCOMM.FON";
      return false;
    }
  }
  // One file that takes all but `blocks` of the free blocks.
  const std::string filler = mountPoint_ + "/filler";
  // Growing the filler can use up blocks for its own metadata, so each pass measures again: with
  // 100 free and 10 wanted, the first asks for 90 KiB.
  for (int tries = 0; tries < 8 && freeBlocks() > blocks; ++tries) {
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    struct stat st {};
    ::fstat(fd, &st);
    const long more = freeBlocks() - blocks;
    if (::fallocate(fd, 0, st.st_size, more * 1024) != 0) {
      ::fallocate(fd, 0, st.st_size, (more - 1) * 1024);
    }
    ::close(fd);
  }
  ::sync();
  if (freeBlocks() != blocks) {
    *why = "cannot leave " + std::to_string(blocks) + " free blocks";
    return false;
  }
  return true;
}

long LoopDisk::freeBlocks() const {
  struct statvfs vfs {};
  // The -1 ends the filling loop and fails the final comparison for any count from 0 up.
  if (::statvfs(mountPoint_.c_str(), &vfs) != 0) return -1;
  return static_cast<long>(vfs.f_bavail * vfs.f_frsize / 1024);
}

void LoopDisk::unmount() {
  if (mounted_) ::umount2(mountPoint_.c_str(), 0);
  mounted_ = false;
}

}  // namespace dirvex::testing
