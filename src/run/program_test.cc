#include "run/program.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/fake_console.h"
#include "support/qmodem_fixture.h"
#include "support/temp_dir.h"

namespace dirvex {
namespace {

std::deque<Key> keysOf(std::string_view letters) {
  std::deque<Key> keys;
  for (char c : letters) keys.push_back(Key{Key::Kind::kByte, static_cast<std::uint8_t>(c)});
  return keys;
}

// Every way a run ends, in-process: what the console shows last and the
// exit status.
TEST(RunProgram, EachEndingHasItsLastTextAndStatus) {
  const std::string firstQuestion = "Create password list PASWORDS.LST from QMODEM.FON? <Y/N> \r\n";
  const std::string firstPrompt = "Qmodem FON file specification <QMODEM.FON>: ";
  {
    SCOPED_TRACE("input ended at a question");
    testing::FakeConsole console;
    EXPECT_EQ(runProgram(console), 1);
    EXPECT_TRUE(console.output.ends_with(firstQuestion)) << console.output;
  }
  {
    SCOPED_TRACE("input ended at a reply");
    testing::FakeConsole console;
    console.keys = keysOf("NTO");
    EXPECT_EQ(runProgram(console), 2);
    EXPECT_TRUE(console.output.ends_with(
        firstPrompt +
        "\r\nInput past end of file in line 1 of module DIRVEX   at address 1101:0010\r\n"))
        << console.output;
  }
  {
    SCOPED_TRACE("Break");
    testing::FakeConsole console;
    console.interactiveConsole = true;
    console.keys = keysOf("NTO");
    console.replies = {"\x03"};  // Ctrl-C at once
    EXPECT_EQ(runProgram(console), 130);
    EXPECT_TRUE(
        console.output.ends_with(firstPrompt + "*Break*\r\nHit any key to return to system\r\n"))
        << console.output;
    EXPECT_EQ(console.keyWaits, 1);
  }
  testing::TempDir dir;
  GivenAnswers given{.listWanted = false,
                     .translateScripts = true,
                     .appendMode = false,
                     .qmodemSpec = dir.path("QMODEM.FON"),
                     .pmcommSpec = dir.path("PMCOMM.FON")};
  {
    SCOPED_TRACE("restart");
    testing::FakeConsole console;
    EXPECT_EQ(runProgram(console, given), 1);
    EXPECT_TRUE(console.output.ends_with(
        "Path or file not found or NFG\r\nPlease correct and re-start.\r\n"))
        << console.output;
    EXPECT_FALSE(dir.exists("PMCOMM.FON"));
  }
  {
    SCOPED_TRACE("completed");
    dir.write("QMODEM.FON", testing::qmodemFile({testing::QmodemRecord("One")}));
    testing::FakeConsole console;
    EXPECT_EQ(runProgram(console, given), 0);
    EXPECT_TRUE(
        console.output.ends_with("Questions and reports are welcome at the Dirvex project.\r\n"))
        << console.output;
    EXPECT_EQ(dir.read("PMCOMM.FON")->size(), 2U * 122U);
  }
}

// Input that ends at any of the three questions, and Ctrl-C at either
// prompt, end the run right there: nothing more is asked.
TEST(RunProgram, EachQuestionAndPromptCanEndTheDialogue) {
  const std::string questions[] = {"Create password list PASWORDS.LST from QMODEM.FON? <Y/N> \r\n",
                                   "<T>ranslate script names to *.CMD or leave them <B>lank? \r\n",
                                   "<A>ppend new records to PMCOMM.FON or <O>verwrite file? \r\n"};
  const std::string answers = "NTO";
  for (std::size_t answered = 0; answered < std::size(questions); ++answered) {
    SCOPED_TRACE("input ended at question " + std::to_string(answered + 1));
    testing::FakeConsole console;
    console.keys = keysOf(answers.substr(0, answered));
    console.replies = {"never read"};
    EXPECT_EQ(runProgram(console), 1);
    EXPECT_TRUE(console.output.ends_with(questions[answered])) << console.output;
    EXPECT_EQ(console.replies.size(), 1U);
  }
  const std::string prompts[] = {"Qmodem FON file specification <QMODEM.FON>: ",
                                 "PMcomm FON file specification <PMCOMM.FON>: "};
  for (std::size_t replied = 0; replied < std::size(prompts); ++replied) {
    SCOPED_TRACE("Break at prompt " + std::to_string(replied + 1));
    testing::FakeConsole console;
    console.interactiveConsole = true;
    console.keys = keysOf(answers);
    for (std::size_t i = 0; i < replied; ++i) console.replies.emplace_back("");
    console.replies.emplace_back("typed\x03");
    console.replies.emplace_back("never read");
    EXPECT_EQ(runProgram(console), 130);
    EXPECT_TRUE(console.output.ends_with(prompts[replied] +
                                         "typed*Break*\r\nHit any key to return to system\r\n"))
        << console.output;
    EXPECT_EQ(console.replies.size(), 1U);
    EXPECT_EQ(console.keyWaits, 1);
  }
}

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
