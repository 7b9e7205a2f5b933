// The test directory itself: what its cleanup leaves alone.
#include "support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace dirvex::testing {
namespace {

// The test directory's cleanup opens up what a test locked away, but not
// through a link: the file a link points to keeps its mode.
TEST(TempDirCleanup, LeavesWhatALinkPointsTo) {
  TempDir outside;
  outside.write("target", "x", 0644);
  {
    TempDir inside;
    ASSERT_EQ(::symlink(outside.path("target").c_str(), inside.path("link").c_str()), 0);
  }
  struct stat st {};
  ASSERT_EQ(::stat(outside.path("target").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644U);
}

}  // namespace
}  // namespace dirvex::testing
