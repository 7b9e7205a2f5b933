// What the command line answers of the dialogue before the run starts.
#ifndef DIRVEX_RUN_GIVEN_ANSWERS_H_
#define DIRVEX_RUN_GIVEN_ANSWERS_H_

#include <optional>
#include <string>

#include "host/backup_policy.h"

namespace dirvex {

// How --dry-run prints its preview: a text for people, or the rows alone
// for scripts.
enum class PreviewFormat { kText, kCsv, kJson };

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
  // Converts a Qmodem file that holds a PMcomm directory, and writes over
  // a PMcomm file that holds a Qmodem directory; both are refused without.
  bool force = false;
  // --dry-run: every step up to the first write, then the preview instead
  // of the conversion; nothing is written. Not an answer.
  bool dryRun = false;
  PreviewFormat preview = PreviewFormat::kText;
  std::string encoding = "cp437";  // of the texts in the preview's rows

  // True when the run has nothing to ask.
  bool complete() const {
    return listWanted && translateScripts && appendMode && qmodemSpec && pmcommSpec;
  }

  // True when the Qmodem directory is standard input (the operand "-");
  // qmodemSpec then only names it.
  bool qmodemFromInput() const { return qmodemSpec == "-"; }

  // True when at least one question or prompt is answered.
  bool any() const {
    return listWanted || translateScripts || appendMode || qmodemSpec || pmcommSpec;
  }
};

}  // namespace dirvex

#endif  // DIRVEX_RUN_GIVEN_ANSWERS_H_
