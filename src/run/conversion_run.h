// The conversion run: the whole life of the program, from the banner to
// the closing text.
#ifndef DIRVEX_RUN_CONVERSION_RUN_H_
#define DIRVEX_RUN_CONVERSION_RUN_H_

#include <optional>
#include <string>
#include <utility>

#include "directory/default_names.h"
#include "directory/pmcomm_directory.h"
#include "directory/qmodem_directory.h"
#include "errors/handler.h"
#include "errors/outcome.h"
#include "host/backup.h"
#include "host/file_name.h"
#include "host/signals.h"
#include "host/write_log.h"
#include "passlist/password_list.h"
#include "run/console_writer.h"
#include "run/given_answers.h"
#include "run/preview.h"

namespace dirvex {

// The three answers of the dialogue, fixed for the whole run.
struct RunOptions {
  bool listWanted = false;
  bool translateScripts = false;
  bool appendMode = false;
};

// The password list's file name, in the working directory; the first
// question announces it.
inline constexpr const char* kPasswordListName = "PASWORDS.LST";

class ConversionRun final : public OpenFiles {
 public:
  // The run writes on `out`; the handler's messages and reports go to
  // `reports`, which is `out` itself or a writer on standard error. The
  // run's files are those of `env`.
  ConversionRun(ConsoleWriter& out, ConsoleWriter& reports, GivenAnswers given = {},
                Env& env = Env::posix())
      : out_(out), reports_(reports), given_(std::move(given)), env_(env) {}

  // Runs the dialogue, the conversion and the report under the error
  // handler, and returns how the run ended, the files closed:
  // - kCompleted: the summary and the closing text are shown;
  // - kRestart or kFatal: a failure, after the handler's message and the
  //   restart step, or its fatal report (see handleError);
  // - kFatal also after a backup that could not be made (told on standard
  //   error) and after a console output that failed before any file was
  //   opened (the console's outputError(), for the caller to tell);
  // - kBreak: Ctrl-C in a reply;
  // - kInputEnded: the input ended at a single-key question;
  // - kEndingSignal: a signal kept once the run began with its files; the
  //   signal is to end the program.
  Outcome execute();

  // Forces the PMcomm file to the disk, then closes the password list, the
  // PMcomm file and the Qmodem file, in this order. A PMcomm file that the run created and left
  // empty (the run failed before or at its first record) is removed again, while it is still
  // locked. (A list the run created gets its header when it is closed.)
  void closeAll() override;

 private:
  // execute() without the handler: failures are thrown, the files left
  // open for the handler to close.
  Outcome proceed();
  // The handler's writer; what the run wrote before comes out first.
  ReportOutput& handlerOut();
  // The banner and the dialogue: nullopt once every answer is taken, or
  // how the run ends when the dialogue ends it (kBreak, kInputEnded).
  std::optional<Outcome> dialogue();
  // The conversion: kCompleted, or kEndingSignal when it finds a kept
  // signal (after the Qmodem read, between two entries, after a record
  // that the log stopped at, or after its last writes), the files still
  // open.
  Outcome convert();
  // Closes the files after a kept signal: kEndingSignal.
  Outcome stopForSignal();
  void report(int entryCount, int convertedCount, int nextRecord);

  ConsoleWriter& out_;
  ConsoleWriter& reports_;
  GivenAnswers given_;
  Env& env_;
  RunOptions options_;
  std::string qmodemSpec_ = kDefaultQmodemName;
  std::string pmcommSpec_ = kDefaultPmcommName;
  WriteLog log_{signals::interrupted};  // outlives the files it writes to
  std::optional<QmodemDirectory> qmodem_;
  std::optional<PmcommDirectory> pmcomm_;
  std::optional<PasswordList> list_;
  bool pmcommCreated_ = false;      // by this run
  std::optional<Preview> preview_;  // --dry-run's rows
};

}  // namespace dirvex

#endif  // DIRVEX_RUN_CONVERSION_RUN_H_
