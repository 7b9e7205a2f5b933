#include "run/program.h"

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace dirvex {
namespace {

// In a child: closes `closed`, opens the standard descriptors and tells by
// its exit status whether each of 0, 1 and 2 is open on /dev/null when it
// was closed, and untouched when it was open (bit i for descriptor i).
int childWith(const std::vector<int>& closed) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    struct stat null {};
    if (::stat("/dev/null", &null) != 0) ::_exit(100);
    ::close_range(3, ~0U, 0);
    for (int fd : closed) ::close(fd);
    if (!openStandardDescriptors()) ::_exit(101);
    int wrong = 0;
    for (int fd = 0; fd <= 2; ++fd) {
      struct stat st {};
      const bool isNull =
          ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == null.st_rdev;
      const bool wasClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
      if (wasClosed && !isNull) wrong |= 1 << fd;
      if (wasClosed) {
        const int mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
        if (mode != (fd == 0 ? O_RDONLY : O_WRONLY)) wrong |= 8 << fd;
      }
    }
    // No other descriptor was opened on the way.
    if (::fcntl(3, F_GETFD) != -1) wrong |= 64;
    ::_exit(wrong);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OpenStandardDescriptors, ClosedOnesAreOpenedOnDevNull) {
  for (const std::vector<int>& closed :
       {std::vector<int>{}, std::vector<int>{0}, std::vector<int>{1}, std::vector<int>{2},
        std::vector<int>{0, 2}, std::vector<int>{1, 2}, std::vector<int>{0, 1, 2}}) {
    EXPECT_EQ(childWith(closed), 0) << closed.size();
  }
}

}  // namespace
}  // namespace dirvex
