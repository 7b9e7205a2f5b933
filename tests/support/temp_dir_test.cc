// The test directory itself: what its cleanup leaves alone, and where the
// tests' temporary files go.
#include "support/temp_dir.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/program_runner.h"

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

// TMPDIR for the time of a test, put back as it was.
class TmpdirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("TMPDIR")) saved_ = old;
    ASSERT_EQ(::setenv("TMPDIR", root_.path().c_str(), 1), 0);
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  TempDir root_;
  std::optional<std::string> saved_;
};

// The test directories and the runner's input files go in $TMPDIR, and a
// run leaves nothing there, also one whose working directory is gone (the
// input's path is not taken through it).
TEST_F(TmpdirTest, TheTestsFilesGoInTmpdirAndLeaveNothing) {
  EXPECT_EQ(temporaryRoot(), root_.path());
  {
    TempDir dir;
    EXPECT_EQ(dir.path().rfind(root_.path() + "/dirvex-test-", 0), 0U) << dir.path();
    RunSettings settings;
    settings.input = "yto\n\n";
    settings.removeWorkingDirectory = true;
    runDirvex(dir.path(), settings);
    dir.makeDirectory("");  // for its cleanup
    settings.removeWorkingDirectory = false;
    runDirvex(dir.path(), settings);
    EXPECT_EQ(root_.names().size(), 1U);
  }
  EXPECT_TRUE(root_.names().empty()) << *root_.names().begin();
  ::setenv("TMPDIR", "", 1);
  EXPECT_EQ(temporaryRoot(), "/tmp");
}

}  // namespace
}  // namespace dirvex::testing
