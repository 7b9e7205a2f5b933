/*
 * Runs the error handler against a recording console and a recording set of files, then compares
 * the exact text, the outcome and the counts of closes or key waits. A test can queue failures for
 * the files to throw on closing, which leads the handler into a further report. The console keeps
 * the default of not naming failures, so no diagnostic line is written to standard error here.
 */
#include "errors/handler.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dirvex {
namespace {

// Collects what the handler writes, items and line ends as CR LF.
class RecordingOutput final : public ReportOutput {
 public:
  void item(std::string_view text) override { output += text; }
  void lineEnd() override { output += "\r\n"; }
  bool waitsForKey() const override { return interactiveConsole; }
  void awaitKey() override {
    ++keyWaits;
    // Kept because the handler ends the line after the wait, so the final output alone cannot show
    // where the cursor stood.
    outputAtKeyWait = output;
  }
  void flush() override {}

  std::string output;
  bool interactiveConsole = false;
  int keyWaits = 0;
  std::string outputAtKeyWait;  // the output when the last key wait began
};

class RecordingFiles final : public OpenFiles {
 public:
  void closeAll() override {
    ++closes;
    if (!failures.empty()) {
      // Copied and removed before the throw, so a queued failure is thrown once. The restart step
      // closes again after a failed close, and with one failure queued that second call succeeds.
      const Error e = failures.front();
      failures.erase(failures.begin());
      throw Error(e);
    }
  }
  int closes = 0;
  std::vector<Error> failures;
};

TEST(FatalReportLine, Format) {
  // The site 0x31010010 is split into 3101:0010. Two spaces fill the module name to eight
  // characters and one more precedes "at", hence three.
  EXPECT_EQ(fatalReportLine(Error(err::kTooManyFiles, Site::kListCreate)),
            "Too many files in line 1 of module DIRVEX   at address 3101:0010");
  EXPECT_EQ(fatalReportLine(Error(err::kPathFileAccess, Site::kProbeOpen, stage::kProbe)),
            "Path/File access error in line 2 of module DIRVEX   at address 3201:0010");
  EXPECT_EQ(fatalReportLine(Error(200, Site::kQmodemRead, stage::kHandler)),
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
    RecordingOutput out;
    // With a console that would wait, the zero key waits below show that the restart path does not
    // ask for one.
    out.interactiveConsole = true;
    RecordingFiles files;
    EXPECT_EQ(handleError(Error(row.number, Site::kPmcommOpen), out, files), Outcome::kRestart);
    EXPECT_EQ(out.output, std::string(row.message) + "\r\nPlease correct and re-start.\r\n");
    EXPECT_EQ(files.closes, 1);
    EXPECT_EQ(out.keyWaits, 0) << "no key wait after the restart message";
  }
}

TEST(HandleError, FatalReportForOtherErrorsAndOtherLines) {
  struct Row {
    Error error;
    const char* report = nullptr;
  };
  for (const Row& row : {
           Row{Error(err::kDeviceIoError, Site::kQmodemRead),
               "Device I/O error in line 1 of module DIRVEX   at address 2101:0030"},
           Row{Error(err::kOverflow, Site::kQmodemCount),
               "Overflow in line 1 of module DIRVEX   at address 2101:0025"},
           Row{Error(err::kInputPastEnd, Site::kReadReply),
               "Input past end of file in line 1 of module DIRVEX   at address 1101:0010"},
           Row{Error(err::kFileNotFound, Site::kProbeOpen, stage::kHandler),
               "File not found in line 3 of module DIRVEX   at address 3201:0010"},
           Row{Error(err::kPathFileAccess, Site::kProbeOpen, stage::kProbe),
               "Path/File access error in line 2 of module DIRVEX   at address 3201:0010"},
       }) {
    RecordingOutput out;
    RecordingFiles files;
    EXPECT_EQ(handleError(row.error, out, files), Outcome::kFatal);
    EXPECT_EQ(out.output, "\r\n" + std::string(row.report) + "\r\n");
    EXPECT_EQ(files.closes, 1);
  }
}

TEST(HandleError, AFailingCloseInTheRestartStepGetsTheFatalReport) {
  RecordingOutput out;
  RecordingFiles files;
  files.failures = {Error(err::kDiskFull, Site::kListWrite)};
  EXPECT_EQ(handleError(Error(err::kDiskFull, Site::kPmcommWriteEntry), out, files),
            Outcome::kFatal);
  EXPECT_EQ(out.output,
            "Disk full!\r\nPlease correct and re-start.\r\n\r\n"
            "Disk full in line 3 of module DIRVEX   at address 3101:0020\r\n");
}

// The failed close is reported but not tried again, and the key wait comes after both reports.
TEST(HandleError, AFailingCloseInTheFatalReportGetsASecondReportAndOneKeyWait) {
  RecordingOutput out;
  out.interactiveConsole = true;
  RecordingFiles files;
  files.failures = {Error(err::kDiskFull, Site::kListWrite)};
  EXPECT_EQ(handleError(Error(err::kDeviceIoError, Site::kQmodemRead), out, files),
            Outcome::kFatal);
  EXPECT_EQ(out.output,
            "\r\nDevice I/O error in line 1 of module DIRVEX   at address 2101:0030\r\n"
            "\r\nDisk full in line 3 of module DIRVEX   at address 3101:0020\r\n"
            "\r\nHit any key to return to system\r\n");
  EXPECT_EQ(out.keyWaits, 1);
  // The cursor waits right behind the text.
  EXPECT_EQ(out.outputAtKeyWait, out.output.substr(0, out.output.size() - 2));
}

}  // namespace
}  // namespace dirvex
