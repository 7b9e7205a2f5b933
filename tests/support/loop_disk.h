// A small file system for full-disk tests.
#ifndef DIRVEX_TESTS_SUPPORT_LOOP_DISK_H_
#define DIRVEX_TESTS_SUPPORT_LOOP_DISK_H_

#include <string>

namespace dirvex::testing {

// A small ext4 file system with 1 KiB blocks, in an image file mounted
// through a loop device; the tests that need one skip where the machine
// cannot make or mount it.
class LoopDisk {
 public:
  explicit LoopDisk(const std::string& directory)
      : image_(directory + "/disk.img"), mountPoint_(directory + "/disk") {}
  ~LoopDisk() { unmount(); }
  LoopDisk(const LoopDisk&) = delete;
  LoopDisk& operator=(const LoopDisk&) = delete;

  // Makes a new file system of 2 MiB, mounts it, puts `pmcomm` on it as
  // PMCOMM.FON unless it is empty, and fills it up to leave `blocks` free
  // blocks. Returns false, with the reason, when it cannot.
  bool make(long blocks, std::string* why, const std::string& pmcomm = "");

  const std::string& path() const { return mountPoint_; }

  long freeBlocks() const;

  void unmount();

 private:
  std::string image_;
  std::string mountPoint_;
  bool mounted_ = false;
};

}  // namespace dirvex::testing

#endif  // DIRVEX_TESTS_SUPPORT_LOOP_DISK_H_
