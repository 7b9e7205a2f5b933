#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/file.h"
#include "host/signals.h"
#include "support/temp_dir.h"

namespace dirvex {
namespace {

// An ending signal that lands after the write log last looked for one, just
// before a write to a list whose reader stopped reading: the write returns
// at once, as one that the signal broke off, instead of waiting for a reader
// that never comes (the alarm, a second signal, would end the process then);
// the next one does not wait either.
TEST(FileDeathTest, AWriteMadeOnceASignalIsKeptDoesNotWait) {
  testing::TempDir dir;
  const std::string fifo = dir.path("PASWORDS.LST");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EXIT(
      {
        signals::install();
        signals::defer();
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        File list = File::openForRewrite(fifo, 0600, Site::kListCreate);
        // Another writer fills the pipe.
        const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        const std::vector<std::uint8_t> block(512, 'x');
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        (void)::raise(SIGTERM);
        (void)::alarm(5);
        const std::int64_t n = list.writeSome(0, block);
        const std::int64_t again = list.writeSome(0, block);
        ::_exit(reader >= 0 && n == -EINTR && again == -EAGAIN && signals::caught() == SIGTERM ? 0
                                                                                               : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(DirectoryPart, ExistsAsADirectory) {
  EXPECT_TRUE(directoryPartExists("QMODEM.FON"));
  EXPECT_TRUE(directoryPartExists("/tmp/none-such"));
  EXPECT_TRUE(directoryPartExists("/x"));
  EXPECT_FALSE(directoryPartExists("/no-such-directory-here/x"));
}

}  // namespace
}  // namespace dirvex
