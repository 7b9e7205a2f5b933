// Whole runs with answers on the command line: the same files as the same
// answers typed, the refusals, runs that read nothing from standard input,
// and a terminal left as it was.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "support/program_test.h"
#include "support/pty_session.h"

namespace dirvex::testing {
namespace {

constexpr const char* kTryHelp = "Try 'dirvex --help' for more information.\n";
constexpr const char* kNoList =
    "dirvex: no answer to the password list question: give --list or --no-list\n";
constexpr const char* kNoScripts =
    "dirvex: no answer to the script name question: give --translate or --blank\n";
constexpr const char* kNoAppend =
    "dirvex: no answer to the append question: give --append or --overwrite\n";

// A PMcomm file of two records and the closing record, before the run.
std::string oldPmcomm() { return std::string(std::size_t{2} * 122, 'p') + closingRecord(); }

// Every file of a directory with its bytes and mode.
std::map<std::string, std::string> contents(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    struct stat st {};
    ::stat(entry.path().c_str(), &st);
    std::string bytes;
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    files[name] = std::to_string(st.st_mode & 07777) + ":" + bytes;
  }
  return files;
}

// Removes the first `what` from `text`, or fails.
void cut(std::string& text, std::string_view what) {
  const std::size_t at = text.find(what);
  ASSERT_NE(at, std::string::npos) << "no " << what << " in " << text;
  text.erase(at, what.size());
}

// Removes the first line that starts with `start`, its line end included.
void cutLine(std::string& text, std::string_view start) {
  const std::size_t at = text.find(start);
  ASSERT_NE(at, std::string::npos) << "no " << start << " in " << text;
  text.erase(at, text.find("\r\n", at) + 2 - at);
}

class CommandLine : public ProgramTest {
 protected:
  // The same tree in two directories: one for the typed run, one for the
  // command line.
  void SetUp() override {
    for (const TempDir* d : {&dir, &typed}) {
      for (const auto& entry : std::filesystem::directory_iterator(d->path())) {
        std::filesystem::remove_all(entry.path());
      }
      d->write("QMODEM.FON",
               qmodemFile({QmodemRecord("Harbor").password("pw").companion(1),
                           QmodemRecord::empty(), QmodemRecord("Copper").script("DIAL.SCR")}));
      d->write("QMODEM.1", "");
      d->write("old.fon", qmodemFile({QmodemRecord("Old One").script("OLD.SCR").password("x")}));
      d->write("q, 1.fon", qmodemFile({QmodemRecord("Comma")}));
      d->write("-odd.fon", qmodemFile({QmodemRecord("Dash").companion(-5)}));
      d->write("PMCOMM.FON", oldPmcomm());
    }
  }

  TempDir typed;
};

TEST_F(CommandLine, TheCommandLineWritesWhatTheSameAnswersTypedWrite) {
  struct Row {
    std::vector<std::string> arguments;
    std::string rest;   // standard input of the command-line run
    std::string typed;  // standard input of the typed run
    // The questions and prompts the command line answers: "L", "T", "A"
    // for the three questions, "Q", "P" for the two prompts.
    std::string given;
    bool quiet = false;
    std::string handlerLines;  // what the handler prints, if anything
    // The line in front of them on standard error in a run that asks nothing.
    std::string diagnostic = "";
  };
  const Row rows[] = {
      {{"-lto", "QMODEM.FON", "PMCOMM.FON"}, "", "yto\n\n", "LTAQP"},
      // Missing file operands take their defaults; the two line ends are
      // no replies and stay unread.
      {{"--list", "--translate", "--overwrite"}, "\n\n", "yto\n\n", "LTAQP"},
      {{"--no-list", "--blank", "--append", "old.fon", "new.fon"},
       "",
       "nbaold.fon\nnew.fon\n",
       "LTAQP"},
      {{"-Lba", "old.fon", "PMCOMM.FON"}, "", "nbaold.fon\nPMCOMM.FON\n", "LTAQP"},
      {{"--blank", "-La", "old.fon"}, "", "nbaold.fon\n\n", "LTAQP"},
      {{"old.fon", "-a", "-lt"}, "", "ytaold.fon\n\n", "LTAQP"},
      {{"-lta", "--", "-odd.fon"}, "", "yta-odd.fon\n\n", "LTAQP"},
      {{"-lbo", "q, 1.fon", "out file.fon"}, "", "ybo\"q, 1.fon\"\n\"out file.fon\"\n", "LTAQP"},
      // The last of two opposite answers holds.
      {{"--append", "--overwrite", "--no-list", "--list", "-b", "-t", "QMODEM.FON", "PMCOMM.FON"},
       "",
       "yto\n\n",
       "LTAQP"},
      // Abbreviated long options.
      {{"--li", "--tr", "--ap"}, "", "yta\n\n", "LTAQP"},
      {{"--quiet", "-lto", "QMODEM.FON", "PMCOMM.FON"}, "", "yto\n\n", "LTAQP", true},
      // Without an answer on the command line the keys are read.
      {{"-q"}, "nbo\n\n", "nbo\n\n", "", true},
      {{"-q", "-lba", "old.fon"}, "", "ybaold.fon\n\n", "LTAQP", true},
      // A missing file gets the message and the restart at the same step as
      // a typed one; every byte but NUL and "/" is a name byte.
      {{"-lto", "bad|name.fon", "PMCOMM.FON"},
       "",
       "ytobad|name.fon\n\n",
       "LTAQP",
       false,
       kNotFound,
       "dirvex: 'bad|name.fon': No such file or directory\n"},
      {{"-Lbo", "QMODEM.FON", "new*.fon"}, "", "nbo\nnew*.fon\n", "LTAQP"},
      {{"-lto", "missing.fon", "PMCOMM.FON"},
       "",
       "ytomissing.fon\n\n",
       "LTAQP",
       false,
       kNotFound,
       "dirvex: missing.fon: No such file or directory\n"},
      {{"-qLto", "QMODEM.FON", "none/PMCOMM.FON"},
       "",
       "nto\nnone/PMCOMM.FON\n",
       "LTAQP",
       true,
       kNotFound,
       "dirvex: none/PMCOMM.FON: No such file or directory\n"},
      {{"-lto", "missing.fon"},
       "",
       "ytomissing.fon\n\n",
       "LTAQP",
       false,
       kNotFound,
       "dirvex: missing.fon: No such file or directory\n"},
      // The password list names a file of the run.
      {{"-lto", "QMODEM.FON", "PASWORDS.LST"},
       "",
       "yto\nPASWORDS.LST\n",
       "LTAQP",
       false,
       kConflict,
       "dirvex: PASWORDS.LST: is the PMcomm file\n"},
  };
  for (const Row& row : rows) {
    std::string shown;
    for (const std::string& a : row.arguments) shown += " [" + a + "]";
    SCOPED_TRACE(shown);
    SetUp();
    const RunResult byKeys = runDirvex(typed.path(), {.input = row.typed});
    const RunResult byLine =
        runDirvex(dir.path(), {.input = row.rest, .arguments = row.arguments, .errorsApart = true});
    EXPECT_EQ(byLine.exitStatus, byKeys.exitStatus);
    EXPECT_EQ(contents(dir.path()), contents(typed.path()));

    // The output is the typed run's without what the command line answers.
    std::string want = byKeys.output;
    if (row.given.find('L') != std::string::npos) cut(want, kListPrompt);
    if (row.given.find('T') != std::string::npos) cut(want, kScriptPrompt);
    if (row.given.find('A') != std::string::npos) cut(want, kAppendPrompt);
    if (row.given.find('Q') != std::string::npos) cutLine(want, kQmodemLabel);
    if (row.given.find('P') != std::string::npos) cutLine(want, kPmcommLabel);
    if (row.quiet) {
      cut(want, kBanner);
      const std::size_t at = want.find("\r\nCreating ");
      ASSERT_NE(at, std::string::npos) << want;
      want.erase(at, want.find("...\r\n\r\n", at) + 7 - at);
      const std::size_t summary = want.find(" entries processed;");
      if (summary != std::string::npos) {
        const std::size_t lineEnd = want.rfind("\r\n", summary);
        want.erase(lineEnd == std::string::npos ? 0 : lineEnd + 2);
      }
    }
    if (row.given.size() == 5) {
      // Nothing was asked: the handler's lines went to standard error.
      EXPECT_EQ(byLine.errors, row.diagnostic + row.handlerLines);
      cut(want, row.handlerLines);
      EXPECT_EQ(byLine.output, want);
    } else {
      EXPECT_EQ(byLine.errors, "");
      EXPECT_EQ(byLine.output, want);
    }
  }
}

TEST_F(CommandLine, AFileOperandIsTakenAsItStands) {
  // No reply rules: blanks at either end are part of the name, and an empty
  // operand is an empty name, not the default.
  dir.write("  old qm  ", qmodemFile({QmodemRecord("Odd")}));
  RunResult r =
      runDirvex(dir.path(), {.arguments = {"-Lbo", "  old qm  ", " new "}, .errorsApart = true});
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_NE(r.output.find("Creating  new  from   old qm  ...\r\n"), std::string::npos) << r.output;
  EXPECT_EQ(file(" new "), PmcommRecord("Odd").bytes() + closingRecord());

  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-lto", "", "PMCOMM.FON"},
        std::vector<std::string>{"-lto", "QMODEM.FON", ""}}) {
    r = runDirvex(dir.path(), {.arguments = arguments, .errorsApart = true});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.errors, std::string("dirvex: '': No such file or directory\n") + kNotFound);
  }
  EXPECT_EQ(file("PMCOMM.FON"), oldPmcomm());
  EXPECT_FALSE(dir.exists("PASWORDS.LST"));
}

TEST_F(CommandLine, RefusalsComeBeforeAnythingElse) {
  ::unlink(dir.path("PMCOMM.FON").c_str());
  const auto before = contents(dir.path());
  struct Row {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Row rows[] = {
      {{"--verison"}, "dirvex: unrecognized option '--verison'\n"},
      {{"-x"}, "dirvex: invalid option -- 'x'\n"},
      {{"-lto", "-y", "QMODEM.FON", "PMCOMM.FON"}, "dirvex: invalid option -- 'y'\n"},
      {{"--list=x"}, "dirvex: option '--list' doesn't allow an argument\n"},
      {{"--no-list=", "--help"}, "dirvex: option '--no-list' doesn't allow an argument\n"},
      {{"--sh=1"}, "dirvex: option '--show' doesn't allow an argument\n"},
      {{"-lS"}, "dirvex: option requires an argument -- 'S'\n"},
      {{"--suff"}, "dirvex: option '--suffix' requires an argument\n"},
      {{"-lxt", "--list"}, "dirvex: invalid option -- 'x'\n"},
      {{"--list", "-xL"}, "dirvex: invalid option -- 'x'\n"},
      {{"--s=1"}, "dirvex: option '--s=1' is ambiguous; possibilities: '--suffix' '--show'\n"},
      {{"---x"}, "dirvex: unrecognized option '---x'\n"},
      {{"QMODEM.FON", "PMCOMM.FON", "third"}, "dirvex: extra operand 'third'\n"},
      {{"-lto", "a", "b", "c", "d"}, "dirvex: extra operand 'c'\n"},
      // An answer the command line leaves open is not read from a standard
      // input that is no terminal: a script's input may be anything.
      {{"-lt", "QMODEM.FON"}, kNoAppend},
      {{"QMODEM.FON", "PMCOMM.FON"}, kNoList},
      {{"-L", "-a"}, kNoScripts},
      {{"-q", "-lo"}, kNoScripts},
      // Standard input carries the directory.
      {{"-lt", "-"}, kNoAppend},
  };
  for (const Row& row : rows) {
    // Standard input on a file that holds answers, and on /dev/null.
    for (const std::optional<std::string>& input :
         {std::optional<std::string>("yto\n\n"), std::optional<std::string>()}) {
      RunResult r =
          runDirvex(dir.path(), {.input = input, .arguments = row.arguments, .errorsApart = true});
      EXPECT_EQ(r.exitStatus, 2) << row.message;
      EXPECT_EQ(r.output, "") << row.message;
      EXPECT_EQ(r.errors, row.message + kTryHelp);
      EXPECT_EQ(contents(dir.path()), before) << row.message;
    }
  }
}

TEST_F(CommandLine, NothingToAskReadsNothing) {
  const std::string converted = PmcommRecord("Harbor").bytes() +
                                PmcommRecord("Copper").script("DIAL.CMD").bytes() + closingRecord();
  const std::string output = std::string(kBanner) +
                             "\r\n"
                             "Creating PMCOMM.FON from QMODEM.FON...\r\n"
                             "\r\n" +
                             summary(3, 2, 2);
  const std::vector<std::string> everything = {"-lto", "QMODEM.FON", "PMCOMM.FON"};
  // Standard input on /dev/null, closed, or holding keys that must stay
  // unread (they would make a run without a list).
  for (int inputKind = 0; inputKind < 3; ++inputKind) {
    SetUp();
    RunSettings settings{.arguments = everything, .errorsApart = true};
    if (inputKind == 1) settings.closedDescriptors = {0};
    if (inputKind == 2) settings.input = "nbo\n\n";
    RunResult r = runDirvex(dir.path(), settings);
    EXPECT_EQ(r.exitStatus, 0) << inputKind;
    EXPECT_EQ(r.output, output) << inputKind;
    EXPECT_EQ(r.errors, "") << inputKind;
    EXPECT_EQ(file("PMCOMM.FON"), converted) << inputKind;
    EXPECT_TRUE(dir.exists("PASWORDS.LST")) << inputKind;
  }
}

TEST_F(CommandLine, ClosedStandardDescriptorsAreNotTakenByFiles) {
  const std::string converted =
      PmcommRecord("Harbor").bytes() + PmcommRecord("Copper").bytes() + closingRecord();
  const std::string list =
      listHeader() + "Harbor........................pw" + std::string(15, ' ') + "QMODEM.1\r\n";
  for (const std::vector<int>& closed :
       {std::vector<int>{0}, std::vector<int>{1}, std::vector<int>{2}, std::vector<int>{0, 1, 2}}) {
    SetUp();
    ::unlink(dir.path("PMCOMM.FON").c_str());
    RunResult r = runDirvex(dir.path(), {.arguments = {"-lbo", "QMODEM.FON", "PMCOMM.FON"},
                                         .closedDescriptors = closed});
    EXPECT_EQ(r.exitStatus, 0) << closed.size();
    EXPECT_EQ(file("PMCOMM.FON"), converted) << closed.size();
    EXPECT_EQ(file("PASWORDS.LST"), list) << closed.size();
  }
  // A message for a closed standard error goes nowhere, not into the
  // PMcomm file that would have taken its number.
  SetUp();
  dir.makeDirectory("PASWORDS.LST");
  RunResult r = runDirvex(
      dir.path(), {.arguments = {"-lbo", "QMODEM.FON", "PMCOMM.FON"}, .closedDescriptors = {0, 2}});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(file("PMCOMM.FON"), oldPmcomm());

  // With questions left, a closed standard input answers none of them.
  r = runDirvex(dir.path(), {.arguments = {"-t"}, .closedDescriptors = {0}});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_EQ(r.output, std::string(kNoList) + kTryHelp);
  // Without an answer on the command line it ends at the first question.
  r = runDirvex(dir.path(), {.arguments = {"-q"}, .closedDescriptors = {0}});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.output, kListPrompt);
}

TEST_F(CommandLine, TheFatalReportGoesToStandardErrorWhenNothingIsAsked) {
  std::filesystem::remove(dir.path("QMODEM.1"));
  dir.makeDirectory("QMODEM.1");
  RunResult r = runDirvex(
      dir.path(), {.arguments = {"-q", "-lto", "QMODEM.FON", "PMCOMM.FON"}, .errorsApart = true});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.errors,
            "dirvex: QMODEM.1: Is a directory\n"
            "\r\nPath/File access error in line 2 of module DIRVEX   at address 3201:0010\r\n");
}

class CommandLineOnATerminal : public ProgramTest {
 protected:
  void SetUp() override {
    writeQmodem(qmodemFile({QmodemRecord("Harbor").password("pw"), QmodemRecord("Copper")}));
  }
};

TEST_F(CommandLineOnATerminal, NothingToAskLeavesTheTerminalAlone) {
  const std::string converted = PmcommRecord("Harbor").bytes() + PmcommRecord("Copper").bytes();
  for (bool background : {false, true}) {
    SCOPED_TRACE(background ? "in the background" : "in the foreground");
    ::unlink(dir.path("PMCOMM.FON").c_str());
    // A key typed ahead, half a line: it is neither read nor flushed.
    PtySession s(dir.path(), 80, "y", "", {}, false,
                 {.arguments = {"-Lbo", "QMODEM.FON", "PMCOMM.FON"}, .background = background});
    EXPECT_EQ(s.wait(), 0);
    EXPECT_FALSE(s.stopped()) << "the program touched the terminal it does not own";
    EXPECT_TRUE(sameSettings(s.settings(), s.initialSettings()));
    EXPECT_EQ(s.unreadInput(), "y");
    EXPECT_NE(s.screen().find("PMcomm file now has 2 entries."), std::string::npos) << s.screen();
    EXPECT_EQ(file("PMCOMM.FON"), converted + closingRecord());
  }
}

TEST_F(CommandLineOnATerminal, TheFatalReportAwaitsNoKeyWhenNothingIsAsked) {
  dir.makeDirectory("QMODEM.0");
  PtySession s(dir.path(), 80, "", "", {}, false,
               {.arguments = {"-Lbo", "QMODEM.FON", "PMCOMM.FON"}});
  EXPECT_EQ(s.wait(), 2);
  EXPECT_NE(s.screen().find("Path/File access error in line 2 of module DIRVEX"), std::string::npos)
      << s.screen();
  EXPECT_EQ(s.screen().find("Hit any key"), std::string::npos) << s.screen();
  EXPECT_TRUE(sameSettings(s.settings(), s.initialSettings()));
}

TEST_F(CommandLineOnATerminal, AnswersLeftOpenAreAskedOnTheTerminal) {
  PtySession s(dir.path(), 80, "", "", {}, false, {.arguments = {"--quiet", "--no-list", "old"}});
  ASSERT_TRUE(s.waitFor("<B>lank? "));
  s.type("b");
  ASSERT_TRUE(s.waitFor("<O>verwrite file? "));
  s.type("o");
  ASSERT_TRUE(s.waitFor("PMcomm FON file specification <PMCOMM.FON>: "));
  s.type("\r");
  EXPECT_EQ(s.wait(), 1);  // "old" does not exist
  EXPECT_EQ(s.screen().find("Dirvex 1.00"), std::string::npos);
  EXPECT_EQ(s.screen().find("<Y/N>"), std::string::npos);
  EXPECT_EQ(s.screen().find("Qmodem FON"), std::string::npos);
  EXPECT_NE(s.screen().find("Path or file not found or NFG"), std::string::npos);
  EXPECT_TRUE(sameSettings(s.settings(), s.initialSettings()));
}

}  // namespace
}  // namespace dirvex::testing
