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
  // The Qmodem directory is standard input (the operand "-"); qmodemSpec
  // then only names it.
  bool qmodemFromInput = false;
  // Leaves out the banner, the announcement, the summary and the closing
  // text.
  bool quiet = false;

  // True when the run has nothing to ask.
  bool complete() const {
    return listWanted && translateScripts && appendMode && qmodemSpec && pmcommSpec;
  }

  // True when at least one question or prompt is answered.
  bool any() const {
    return listWanted || translateScripts || appendMode || qmodemSpec || pmcommSpec;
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
  // order.
  void closeAll() override;

  // From now on every failure the handler tells is named first on `apart`,
  // as one line "dirvex: NAME: REASON" ended by LF.
  void nameFailuresOn(ConsoleWriter& apart) { apart_ = &apart; }
  void telling(const Error& error) override;

  // The line that names `error`'s file and reason, LF included.
  std::string failureLine(const Error& error) const;

 private:
  void dialogue();
  void convert();
  void report(int entryCount, int convertedCount, int nextRecord);

  ConsoleWriter& out_;
  ConsoleWriter* apart_ = nullptr;
  GivenAnswers given_;
  RunOptions options_;
  std::string qmodemSpec_ = "QMODEM.FON";
  std::string pmcommSpec_ = "PMCOMM.FON";
  std::optional<QmodemDirectory> qmodem_;
  std::optional<PmcommDirectory> pmcomm_;
  std::optional<PasswordList> list_;
};

}  // namespace dirvex

#endif  // DIRVEX_RUN_CONVERSION_RUN_H_
