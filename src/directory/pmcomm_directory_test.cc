#include "directory/pmcomm_directory.h"

#include <gtest/gtest.h>

#include <string>

#include "host/write_log.h"
#include "support/temp_dir.h"

namespace dirvex {
namespace {

TEST(PmcommDirectoryDeathTest, ClosingAFileWithWritesWaitingIsAFault) {
  testing::TempDir dir;
  const std::string name = dir.path("PMCOMM.FON");
  EXPECT_DEATH(
      {
        WriteLog log;
        PmcommDirectory pmcomm = PmcommDirectory::open(name, FileIdentity{});
        pmcomm.writeClosingRecord(log, 1);
        pmcomm.close(log);
      },
      "closed with records still waiting");
}

}  // namespace
}  // namespace dirvex
