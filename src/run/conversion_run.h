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
  // The run's files are those of `env`.
  explicit ConversionRun(ConsoleWriter& out, GivenAnswers given = {}, Env& env = Env::posix())
      : out_(out), given_(std::move(given)), env_(env) {}

  // Runs the dialogue, the conversion and the report, and returns how the
  // run ended: kCompleted, kBreak (Ctrl-C in a reply), kInputEnded (at a
  // single-key question), or kEndingSignal (kept while the files were
  // written: they are closed, and the signal is to end the program).
  // Failures are thrown (Error, and BackupFailed and OutputFailed, which
  // are told on standard error); the files stay open for the handler to
  // close.
  Outcome execute();

  // Forces the PMcomm file to the disk, then closes the password list, the
  // PMcomm file and the Qmodem file, in this order. A PMcomm file that the run created and left
  // empty (the run failed before or at its first record) is removed again, while it is still
  // locked. (A list the run created gets its header when it is closed.)
  void closeAll() override;

 private:
  // The banner and the dialogue: nullopt once every answer is taken, or
  // how the run ends when the dialogue ends it (kBreak, kInputEnded).
  std::optional<Outcome> dialogue();
  // The conversion: kCompleted, or kEndingSignal when a kept signal stops
  // it between two entries, the files still open.
  Outcome convert();
  // Closes the files after a kept signal: kEndingSignal.
  Outcome stopForSignal();
  void report(int entryCount, int convertedCount, int nextRecord);

  ConsoleWriter& out_;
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
