// Runs that stop part way under a file-size limit, or at a directory where a
// late entry's companion file would be: what each leaves (both files, the
// console output, the exit status) must be what writing every record and
// every 512-byte block of the list at the moment it is due leaves. The
// expected outcome is worked out here from a complete run's files and
// output and the order of a run's steps, whatever the program buffers.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "support/program_test.h"

namespace dirvex::testing {
namespace {

constexpr long kRecord = 122;
constexpr long kBlock = 512;  // the list is written out in blocks of this size
constexpr int kEntries = 24;  // converted entries; one empty entry stands among them
constexpr int kLateEntry = 20;

const std::string kRestart = "Please correct and re-start.\r\n";
const std::string kDiskFull = "Disk full!\r\n" + kRestart;
// The list's last text cannot be written when the run's files are closed.
const std::string kListCloseFails =
    "\r\nDisk full in line 3 of module DIRVEX   at address 3101:0020\r\n";
const std::string kProbeFails =
    "\r\nPath/File access error in line 2 of module DIRVEX   at address 3201:0010\r\n";
// An older PMcomm file for appending: three records, a closing record made
// visible, and a partial record. Appending starts over its fourth record.
const std::string kOldPmcomm =
    std::string(3 * kRecord, 'o') + std::string(kRecord, 'c') + std::string(50, 't');

struct Scenario {
  const char* what;
  bool list;
  bool append;
  bool longSpec;    // a Qmodem specification of 255 bytes: the list's header is long
  int directoryAt;  // the converted entry whose companion file is a directory, or 0
};

struct Outcome {
  std::string pmcomm;
  std::string list;
  std::string output;
  int exitStatus = 0;
};

// What a complete run of the scenario left, without limit and directory.
struct CompleteRun {
  std::string pmcomm;
  std::string list;
  std::string dialogue;  // the output up to the summary
  std::string output;
  long startOffset = 0;         // where the run's first record starts
  std::vector<long> listAfter;  // list length after entry i (index 0: the header)
};

// `full` where the run wrote up to byte `end`, the older file's bytes behind.
std::string writtenUpTo(const CompleteRun& full, const std::string& old, long end) {
  auto n = static_cast<std::size_t>(std::min<long>(end, static_cast<long>(full.pmcomm.size())));
  std::string bytes = full.pmcomm.substr(0, n);
  if (old.size() > n) bytes += old.substr(n);
  return bytes;
}

// The outcome when each record is written as it comes and the list writes
// out its whole 512-byte blocks as soon as it holds them.
Outcome expected(const Scenario& s, const CompleteRun& full, std::optional<long> limit) {
  const std::string old = s.append ? kOldPmcomm : "";
  const long cap = limit.value_or(1L << 40);
  auto recordEnd = [&](int i) { return full.startOffset + i * kRecord; };
  auto listBytes = [&](long length) {
    return s.list ? full.list.substr(0, static_cast<std::size_t>(std::min(length, cap)))
                  : std::string("<missing>");
  };
  // The run ends; closing the files writes out what the list still holds.
  auto stop = [&](long pmcommEnd, long listTaken, const std::string& report, int status) {
    Outcome o{writtenUpTo(full, old, pmcommEnd), listBytes(listTaken), full.dialogue + report,
              status};
    if (s.list && listTaken > cap) {
      o.output += kListCloseFails;
      o.exitStatus = 2;
    }
    return o;
  };
  for (int i = 1; i <= kEntries + 1; ++i) {  // the last record is the closing record
    const long before = full.listAfter[static_cast<std::size_t>(i - 1)];
    if (recordEnd(i) > cap) return stop(cap, before, kDiskFull, 1);
    if (i > kEntries) break;
    if (i == s.directoryAt) return stop(recordEnd(i), before, kProbeFails, 2);
    const long after = full.listAfter[static_cast<std::size_t>(i)];
    if (s.list && after / kBlock > before / kBlock && after / kBlock * kBlock > cap) {
      return Outcome{writtenUpTo(full, old, recordEnd(i)), listBytes(cap),
                     full.dialogue + kDiskFull, 1};
    }
  }
  if (s.list && full.listAfter.back() > cap) {
    return Outcome{full.pmcomm, listBytes(cap), full.dialogue + kDiskFull, 1};
  }
  return Outcome{full.pmcomm, listBytes(full.listAfter.back()), full.output, 0};
}

class FaultEquivalence : public ProgramTest {
 protected:
  void prepare(const Scenario& s) {
    // Names with trailing blanks and long passwords make long list lines,
    // so that after a long header the list reaches its first block end
    // before the PMcomm file does.
    std::vector<QmodemRecord> records;
    for (int i = 1; i <= kEntries; ++i) {
      if (i == 3) records.push_back(QmodemRecord::empty());
      std::string name = "Board" + std::to_string(i);
      name.resize(27, ' ');
      std::string password(static_cast<std::size_t>(8 + i % 7), static_cast<char>('a' + i));
      records.push_back(
          QmodemRecord(name).password(password).companion(static_cast<std::int16_t>(i)));
    }
    std::string bytes;
    for (const QmodemRecord& r : records) bytes += r.bytes();
    spec_ = "QMODEM.FON";
    if (s.longSpec) {
      const std::string longDirectory(255 - 11, 'd');
      dir.makeDirectory(longDirectory);
      spec_ = longDirectory + "/QMODEM.FON";
    }
    ASSERT_EQ(spec_.size(), s.longSpec ? 255u : 10u);
    writeQmodem(bytes, spec_);
    companionDirectory_ = spec_.substr(0, spec_.size() - 3) + std::to_string(s.directoryAt);
  }

  std::string keys(const Scenario& s) const {
    return answers(std::string(s.list ? "y" : "n") + "t" + (s.append ? "a" : "o"),
                   spec_ == "QMODEM.FON" ? "" : spec_);
  }

  Outcome runOnce(const Scenario& s, std::optional<long> limit, bool withDirectory) {
    ::unlink(dir.path("PMCOMM.FON").c_str());
    ::unlink(dir.path("PASWORDS.LST").c_str());
    if (s.append) dir.write("PMCOMM.FON", kOldPmcomm);
    if (withDirectory) dir.makeDirectory(companionDirectory_);
    RunResult r = run(keys(s), RunSettings{.fileSizeLimit = limit});
    if (withDirectory) ::rmdir(dir.path(companionDirectory_).c_str());
    return Outcome{file("PMCOMM.FON"), file("PASWORDS.LST"), r.output, r.exitStatus};
  }

  CompleteRun completeRun(const Scenario& s) {
    Outcome o = runOnce(s, std::nullopt, false);
    CompleteRun full{o.pmcomm, o.list, "", o.output};
    const std::string tail = summary(kEntries + 1, kEntries, (s.append ? 3 : 0) + kEntries);
    EXPECT_EQ(o.exitStatus, 0);
    EXPECT_TRUE(o.output.size() > tail.size() && o.output.ends_with(tail)) << o.output;
    full.dialogue = o.output.substr(0, o.output.size() - tail.size());
    full.startOffset = s.append ? 3 * kRecord : 0;
    // Every entry has a password, so each has one line, after the header's
    // two lines.
    std::string text = spec_ + " password list... \r\n" + std::string(78, '=') + "\r\n";
    full.listAfter.push_back(static_cast<long>(text.size()));
    if (s.list) {
      EXPECT_EQ(o.list.substr(0, text.size()), text);
      for (std::size_t at = text.size(); at < o.list.size();) {
        at = o.list.find("\r\n", at) + 2;
        full.listAfter.push_back(static_cast<long>(at));
      }
      EXPECT_EQ(full.listAfter.size(), static_cast<std::size_t>(kEntries + 1));
    } else {
      full.listAfter.assign(kEntries + 1, full.listAfter[0]);
    }
    return full;
  }

  // Limits on both sides of every record's end and every block of the list.
  static std::vector<long> limits(const CompleteRun& full) {
    std::vector<long> out = {0, full.startOffset};
    for (int i = 1; i <= kEntries + 1; ++i) {
      out.push_back(full.startOffset + i * kRecord - 1);
      out.push_back(full.startOffset + i * kRecord);
    }
    const long listEnd = full.listAfter.back();
    for (long b = kBlock; b < listEnd; b += kBlock) {
      out.push_back(b - 1);
      out.push_back(b);
    }
    out.push_back(listEnd - 1);
    return out;
  }

  std::string spec_;
  std::string companionDirectory_;
};

TEST_F(FaultEquivalence, RunsThatStopPartWayLeaveWhatWritingEachAtOnceLeaves) {
  const Scenario scenarios[] = {
      {"list, overwrite", true, false, false, 0},
      {"no list, overwrite", false, false, false, 0},
      {"list, append", true, true, false, 0},
      {"list, long specification: the list fills first", true, false, true, 0},
      {"list, directory at a late entry", true, false, false, kLateEntry},
      {"no list, append, long specification, directory at a late entry", false, true, true,
       kLateEntry},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.what);
    prepare(s);
    const CompleteRun full = completeRun(s);
    std::vector<std::optional<long>> cases = {std::nullopt};
    for (long limit : limits(full)) cases.push_back(limit);
    int listFirst = 0;
    for (const std::optional<long>& limit : cases) {
      if (!limit && s.directoryAt == 0) continue;  // that is the complete run
      SCOPED_TRACE("limit " + (limit ? std::to_string(*limit) : std::string("none")));
      const Outcome want = expected(s, full, limit);
      const Outcome got = runOnce(s, limit, s.directoryAt != 0);
      EXPECT_EQ(got.exitStatus, want.exitStatus);
      EXPECT_EQ(got.output, want.output);
      EXPECT_EQ(got.pmcomm, want.pmcomm);
      EXPECT_EQ(got.list, want.list);
      // The list failed while the PMcomm file still had room.
      listFirst += want.output == full.dialogue + kDiskFull && limit &&
                   static_cast<long>(want.pmcomm.size()) < *limit;
    }
    if (s.longSpec && s.list) {
      EXPECT_GT(listFirst, 0);
    }
  }
}

// Companion files in a directory of their own are opened relative to it;
// the answers are those of opening each by its whole name, also when the
// held directory takes the last free file descriptor.
TEST_F(FaultEquivalence, ProbesInTheQmodemFilesDirectory) {
  dir.makeDirectory("sub");
  const QmodemRecord one = QmodemRecord("One").companion(5);
  const QmodemRecord two = QmodemRecord("Two").companion(7);
  writeQmodem(qmodemFile({one, two}), "sub/QMODEM.FON");
  dir.write("sub/QMODEM.5", "");
  dir.write("QMODEM.7", "");  // the working directory's does not count
  const std::string header = "sub/QMODEM.FON password list... \r\n" + std::string(78, '=') + "\r\n";
  const std::string listed =
      header + "One..........................." + std::string(17, ' ') + "sub/QMODEM.5\r\n";
  struct Row {
    const char* keys;
    std::optional<long> openFileLimit;  // standard streams, two directory files, the list
    bool directoryAsSecond;             // sub/QMODEM.7 is a directory
    int exitStatus;
    const char* list;
  };
  const std::string report =
      "\r\nPath/File access error in line 2 of module DIRVEX   at address 3201:0010\r\n";
  for (const Row& row : {
           Row{"yto", std::nullopt, false, 0, "listed"},
           Row{"yto", 7, false, 0, "listed"},            // the probe gets the last descriptor
           Row{"yto", 6, false, 0, "header"},            // none left: not found
           Row{"nto", 6, true, 2, nullptr},              // the last one shows the directory
           Row{"yto", std::nullopt, true, 2, "listed"},  // the first entry's line stays
       }) {
    SCOPED_TRACE(std::string(row.keys) + " " + std::to_string(row.openFileLimit.value_or(0)) +
                 (row.directoryAsSecond ? " directory" : ""));
    ::unlink(dir.path("PMCOMM.FON").c_str());
    ::unlink(dir.path("PASWORDS.LST").c_str());
    if (row.directoryAsSecond) dir.makeDirectory("sub/QMODEM.7");
    RunResult r =
        run(answers(row.keys, "sub/QMODEM.FON"), RunSettings{.openFileLimit = row.openFileLimit});
    if (row.directoryAsSecond) ::rmdir(dir.path("sub/QMODEM.7").c_str());
    EXPECT_EQ(r.exitStatus, row.exitStatus) << r.output;
    if (row.exitStatus == 0) {
      EXPECT_EQ(file("PMCOMM.FON"), pmcommRecord(one) + pmcommRecord(two) + closingRecord());
    } else {
      EXPECT_TRUE(r.output.size() > report.size() && r.output.ends_with(report)) << r.output;
      EXPECT_EQ(file("PMCOMM.FON"), pmcommRecord(one) + pmcommRecord(two));
    }
    if (row.list) {
      EXPECT_EQ(file("PASWORDS.LST"), std::string(row.list) == "listed" ? listed : header);
    } else {
      EXPECT_FALSE(dir.exists("PASWORDS.LST"));
    }
  }
}

}  // namespace
}  // namespace dirvex::testing
