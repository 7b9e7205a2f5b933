// The conversion's preview (--dry-run): the plan of a run, one row per
// entry with every change the conversion makes to it, and a summary. The
// run feeds it what its own steps found; the changes come from the code
// that builds the PMcomm entries.
#ifndef DIRVEX_RUN_PREVIEW_H_
#define DIRVEX_RUN_PREVIEW_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "directory/entry_changes.h"
#include "directory/pmcomm_entry.h"
#include "directory/qmodem_entry.h"
#include "run/given_answers.h"
#include "show/code_page.h"

namespace dirvex {

// What the run found before its first write.
struct PreviewPlan {
  std::string qmodemSpec;
  bool qmodemFromInput = false;  // the operand "-"
  std::string pmcommSpec;
  int entryCount = 0;              // whole records of the Qmodem file
  bool pmcommExists = false;       // else the run creates it
  bool pmcommRegular = true;       // a regular file or none
  std::int64_t pmcommRecords = 0;  // whole records it holds now
  bool appendMode = false;
  int startRecord = 1;
  bool listWanted = false;
  std::string listName;
  bool listRegular = true;  // a regular file or none
  bool translateScripts = false;
  bool backups = false;  // --backup makes backups
};

class Preview {
 public:
  // Rows in `format`, their texts decoded from the code page `encoding`
  // (cp437, cp850, ..., or raw).
  Preview(PreviewFormat format, std::string_view encoding);

  // Takes the row of one converted entry: Qmodem record `qmodemRecord`,
  // written as PMcomm record `pmcommRecord` as `built`, with `changes`, its
  // companion file `companionName` found or not, whether a list is made
  // and whether it takes the entry.
  void addEntry(int qmodemRecord, int pmcommRecord, const QmodemEntry& entry,
                const PmcommEntry& built, const EntryChanges& changes, bool companionFound,
                std::string_view companionName, bool listWanted, bool listed);

  // The whole preview, once every entry is in: as text, the plan, the
  // "Not checked:" line, the rows and the summary, lines ended by LF; as
  // CSV (a header row, CR LF) or JSON Lines, the rows only.
  std::string finish(const PreviewPlan& plan) const;

 private:
  // The run's own changes beside the entry's: where its password and
  // companion file go.
  enum class ListChange : std::uint8_t {
    kPasswordListed,
    kPasswordLost,
    kCompanionListed,
    kCompanionLost,
  };
  static constexpr std::size_t kKinds = kEntryChangeKinds + 4;

  std::string planText(const PreviewPlan& plan) const;
  std::string summaryText() const;

  PreviewFormat format_;
  std::unique_ptr<CodePage> page_;
  bool escapeCsv_;  // CSV to a terminal
  std::string rows_;
  int entries_ = 0;
  int changed_ = 0;
  int listed_ = 0;  // entries the list takes
  std::array<int, kKinds> counts_{};
};

}  // namespace dirvex

#endif  // DIRVEX_RUN_PREVIEW_H_
