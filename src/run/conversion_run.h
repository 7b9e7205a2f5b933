// The conversion run: the whole life of the program, from the banner to
// the closing text.
#ifndef DIRVEX_RUN_CONVERSION_RUN_H_
#define DIRVEX_RUN_CONVERSION_RUN_H_

#include <optional>
#include <string>
#include <utility>

#include "directory/pmcomm_directory.h"
#include "directory/qmodem_directory.h"
#include "errors/handler.h"
#include "host/backup.h"
#include "host/file_name.h"
#include "passlist/password_list.h"
#include "run/console_writer.h"

namespace dirvex {

// The three answers of the dialogue, fixed for the whole run.
struct RunOptions {
  bool listWanted = false;
  bool translateScripts = false;
  bool appendMode = false;
};

// Answers given before the run, on the command line. An answer given here
// is not asked: its question or prompt is not shown and nothing is read
// for it. A file specification given here is used as it stands, under the
// same name rules as a typed one.
struct GivenAnswers {
  std::optional<bool> listWanted;
  std::optional<bool> translateScripts;
  std::optional<bool> appendMode;
  std::optional<std::string> qmodemSpec;
  std::optional<std::string> pmcommSpec;
  // Leaves out the banner, the announcement, the summary and the closing
  // text.
  bool quiet = false;
  // The backups of the PMcomm file and the list before they change.
  BackupPolicy backup;

  // True when the run has nothing to ask.
  bool complete() const {
    return listWanted && translateScripts && appendMode && qmodemSpec && pmcommSpec;
  }
};

// The password list's file name, in the working directory; the first
// question announces it.
inline constexpr const char* kPasswordListName = "PASWORDS.LST";

class ConversionRun final : public OpenFiles {
 public:
  explicit ConversionRun(ConsoleWriter& out, GivenAnswers given = {})
      : out_(out), given_(std::move(given)) {}

  // Runs the dialogue, the conversion and the report. Failures are thrown
  // (Error, InputEnded, BreakRequested); the files stay open for the
  // handler to close.
  void execute();

  // Closes the password list, the PMcomm file and the Qmodem file, in this
  // order. In a run that failed before it started writing, a PMcomm file
  // that the run created, still empty, is removed again. (A list the run
  // created gets its header when it is closed, and the list is made last,
  // once nothing but the conversion can fail.)
  void closeAll() override;

 private:
  void dialogue();
  void convert();
  void report(int entryCount, int convertedCount, int nextRecord);

  ConsoleWriter& out_;
  GivenAnswers given_;
  RunOptions options_;
  std::string qmodemSpec_ = "QMODEM.FON";
  std::string pmcommSpec_ = "PMCOMM.FON";
  std::optional<QmodemDirectory> qmodem_;
  std::optional<PmcommDirectory> pmcomm_;
  std::optional<PasswordList> list_;
  bool pmcommCreated_ = false;  // by this run
  bool writing_ = false;        // the conversion has begun
};

}  // namespace dirvex

#endif  // DIRVEX_RUN_CONVERSION_RUN_H_
