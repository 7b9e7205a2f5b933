#include "errors/handler.h"

#include <vector>

#include <gtest/gtest.h>

#include "support/fake_console.h"

namespace dirvex {
namespace {

using testing::FakeConsole;

class RecordingFiles final : public OpenFiles {
 public:
  void closeAll() override {
    ++closes;
    if (!failures.empty()) {
      const Error e = failures.front();
      failures.erase(failures.begin());
      throw Error(e);
    }
  }
  int closes = 0;
  std::vector<Error> failures;
};

TEST(FatalReportLine, Format) {
  EXPECT_EQ(fatalReportLine(Error(err::kTooManyFiles, Site::kListCreate)),
            "Too many files in line 1 of module DIRVEX   at address 3101:0010");
  EXPECT_EQ(fatalReportLine(Error(err::kPathFileAccess, Site::kProbeOpen, line::kProbe)),
            "Path/File access error in line 2 of module DIRVEX   at address 3201:0010");
  EXPECT_EQ(fatalReportLine(Error(200, Site::kQmodemRead, line::kHandler)),
            "Unprintable error in line 3 of module DIRVEX   at address 2101:0030");
}

TEST(HandleError, ShortMessagesForTheRunsFileErrors) {
  struct Row {
    int number;
    const char* message;
  };
  for (const Row& row :
       {Row{err::kFileNotFound, "Path or file not found or NFG"},
        Row{err::kBadFileName, "Path or file not found or NFG"},
        Row{err::kPathFileAccess, "Path or file not found or NFG"},
        Row{err::kPathNotFound, "Path or file not found or NFG"}, Row{err::kDiskFull, "Disk full!"},
        Row{err::kPermissionDenied, "File access conflict"},
        Row{err::kFileAlreadyOpen, "File access conflict"}}) {
    FakeConsole console;
    console.interactiveConsole = true;
    ConsoleWriter out(console);
    RecordingFiles files;
    EXPECT_EQ(handleError(Error(row.number, Site::kPmcommOpen), out, files), exit_status::kRestart);
    EXPECT_EQ(console.output, std::string(row.message) + "\r\nPlease correct and re-start.\r\n");
    EXPECT_EQ(files.closes, 1);
    EXPECT_EQ(console.keyWaits, 0) << "no key wait after the restart message";
  }
}

TEST(HandleError, FatalReportForOtherErrorsAndOtherLines) {
  for (const Error& e :
       {Error(err::kDeviceIoError, Site::kQmodemRead), Error(err::kOverflow, Site::kQmodemCount),
        Error(err::kInputPastEnd, Site::kReadReply),
        Error(err::kFileNotFound, Site::kProbeOpen, line::kHandler),
        Error(err::kPathFileAccess, Site::kProbeOpen, line::kProbe)}) {
    FakeConsole console;
    ConsoleWriter out(console);
    RecordingFiles files;
    EXPECT_EQ(handleError(e, out, files), exit_status::kFatal);
    EXPECT_EQ(console.output, "\r\n" + fatalReportLine(e) + "\r\n");
    EXPECT_EQ(files.closes, 1);
  }
}

TEST(HandleError, AFailingCloseInTheRestartStepGetsTheFatalReport) {
  FakeConsole console;
  ConsoleWriter out(console);
  RecordingFiles files;
  files.failures = {Error(err::kDiskFull, Site::kListWrite)};
  EXPECT_EQ(handleError(Error(err::kDiskFull, Site::kPmcommWriteEntry), out, files),
            exit_status::kFatal);
  EXPECT_EQ(console.output,
            "Disk full!\r\nPlease correct and re-start.\r\n\r\n"
            "Disk full in line 3 of module DIRVEX   at address 3101:0020\r\n");
}

TEST(HandleError, AFailingCloseInTheFatalReportGetsASecondReportAndOneKeyWait) {
  FakeConsole console;
  console.interactiveConsole = true;
  ConsoleWriter out(console);
  RecordingFiles files;
  files.failures = {Error(err::kDiskFull, Site::kListWrite)};
  EXPECT_EQ(handleError(Error(err::kDeviceIoError, Site::kQmodemRead), out, files),
            exit_status::kFatal);
  EXPECT_EQ(console.output,
            "\r\nDevice I/O error in line 1 of module DIRVEX   at address 2101:0030\r\n"
            "\r\nDisk full in line 3 of module DIRVEX   at address 3101:0020\r\n"
            "\r\nHit any key to return to system\r\n");
  EXPECT_EQ(console.keyWaits, 1);
  // The cursor waits right behind the text.
  EXPECT_EQ(console.outputAtKeyWait, console.output.substr(0, console.output.size() - 2));
}

}  // namespace
}  // namespace dirvex
