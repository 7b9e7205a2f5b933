#include "run/command_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dirvex {
namespace {

TEST(ReadCommandLine, TheFirstOptionDecidesAndEverythingElseIsIgnored) {
  struct Row {
    std::vector<const char*> arguments;
    Request request;
  };
  const Row rows[] = {
      {{}, Request::kRun},
      {{"QMODEM.FON", "-x", "--verbose"}, Request::kRun},
      {{"--help"}, Request::kHelp},
      {{"-h"}, Request::kHelp},
      {{"--version"}, Request::kVersion},
      {{"junk", "--version", "--help"}, Request::kVersion},
      {{"-h", "--version"}, Request::kHelp},
      {{"--", "--help"}, Request::kRun},
      {{"--helpme", "-help", "--HELP", "-hv", "--version=2", "-V", ""}, Request::kRun},
  };
  for (const Row& row : rows) {
    std::string shown;
    for (const char* a : row.arguments) shown += std::string(" [") + a + "]";
    EXPECT_EQ(readCommandLine(row.arguments), row.request) << shown;
  }
}

TEST(HelpText, FitsAnEightyColumnTerminal) {
  std::string_view text = helpText();
  ASSERT_EQ(text.back(), '\n');
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    EXPECT_LT(end - start, 80u) << text.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
}  // namespace dirvex
