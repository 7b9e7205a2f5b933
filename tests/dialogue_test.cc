// The dialogue of whole runs with redirected standard input: the questions,
// the reply rules, the end of the input, and the wrap rule.
#include "support/program_test.h"

namespace dirvex::testing {
namespace {

class Dialogue : public ProgramTest {
 protected:
  void SetUp() override { writeQmodem(qmodemFile({QmodemRecord("One")})); }
  std::string announcement(const std::string& pm, const std::string& qm) {
    return "\r\n\r\nCreating " + pm + " from " + qm + "...\r\n\r\n";
  }
};

TEST_F(Dialogue, RefusedKeysAreSkippedSilently) {
  dir.write("PMCOMM.FON", std::string(122, 'r') + closingRecord());
  // Every byte is a key: CR, LF, digits, Esc, Ctrl-C and other letters are
  // refused; each question takes its own letters in either case.
  RunResult r =
      run(answers("\r\n1\x1b\x03xY"
                  "9\rnAq\tb"
                  "Yxa"));
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.output, defaultDialogue() + summary(1, 1, 2));  // appended
  EXPECT_EQ(file("PMCOMM.FON"),
            std::string(122, 'r') + PmcommRecord("One").bytes() + closingRecord());
  EXPECT_EQ(file("PASWORDS.LST"), listHeader());
}

TEST_F(Dialogue, LineEndsOfEitherKind) {
  for (const char* input : {"yto\n\n", "YTO\r\n\r\n", "yto\r\r", "yto\r\n\n"}) {
    RunResult r = run(input);
    EXPECT_EQ(r.exitStatus, 0) << input;
    EXPECT_EQ(r.output, defaultDialogue() + summary(1, 1, 1)) << input;
  }
}

TEST_F(Dialogue, RepliesAreTakenByTheReplyRules) {
  writeQmodem(qmodemFile({QmodemRecord("One")}), "old qm.fon");
  writeQmodem(qmodemFile({QmodemRecord("One")}), "lower.fon");
  struct Row {
    std::string qmodemReply;
    std::string pmcommReply;
    std::string qmodemSpec;
    std::string pmcommSpec;
  };
  const Row rows[] = {
      {"   lower.fon   ", "\t new.fon", "lower.fon", "new.fon"},
      {"\"old qm.fon\"", "  \"out file.fon  ", "old qm.fon", "out file.fon  "},
      {"", "   ", "QMODEM.FON", "PMCOMM.FON"},
      {"\"\"", "\"\"  ", "QMODEM.FON", "PMCOMM.FON"},
  };
  for (const Row& row : rows) {
    RunResult r = run(answers("nbo", row.qmodemReply, row.pmcommReply));
    EXPECT_EQ(r.exitStatus, 0) << row.qmodemReply;
    EXPECT_NE(r.output.find("Qmodem FON file specification <QMODEM.FON>: " + row.qmodemReply +
                            "\r\nPMcomm FON file specification <PMCOMM.FON>: " + row.pmcommReply +
                            announcement(row.pmcommSpec, row.qmodemSpec)),
              std::string::npos)
        << r.output;
    EXPECT_TRUE(dir.exists(row.pmcommSpec)) << row.pmcommSpec;
  }
}

TEST_F(Dialogue, RedoFromStart) {
  RunResult r =
      run("nbo"
          "a,b\n"
          "\"x\" y\n"
          "lower.fon\n"
          "\n");
  EXPECT_EQ(r.exitStatus, 1);  // lower.fon does not exist here
  EXPECT_NE(r.output.find("Qmodem FON file specification <QMODEM.FON>: a,b\r\n"
                          "\r\nRedo from start\r\n"
                          "\"x\" y\r\n"
                          "\r\nRedo from start\r\n"
                          "lower.fon\r\n"
                          "PMcomm FON file specification <PMCOMM.FON>: \r\n"
                          "\r\nCreating PMCOMM.FON from lower.fon...\r\n\r\n"
                          "Path or file not found or NFG\r\n"),
            std::string::npos)
      << r.output;
}

TEST_F(Dialogue, TheReplyHoldsAtMost255Bytes) {
  const std::string name(251, 'q');
  writeQmodem(qmodemFile({QmodemRecord("One")}), name + ".FON");
  RunResult r = run(answers("nbo", name + ".FONXYZ"));
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_NE(r.output.find("<QMODEM.FON>: " + name + ".FON\a\a\a\r\n"), std::string::npos);
}

TEST_F(Dialogue, TheInputEndingAtAQuestion) {
  RunResult r = run("yt");
  EXPECT_EQ(r.exitStatus, 1);
  const std::string d = defaultDialogue();
  EXPECT_EQ(r.output, d.substr(0, d.find("Qmodem FON")));
  EXPECT_FALSE(dir.exists("PMCOMM.FON"));
  EXPECT_EQ(runDirvex(dir.path(), RunSettings{}).exitStatus, 1);  // no input at all
}

TEST_F(Dialogue, TheInputEndingInAReply) {
  for (const char* input : {"yto", "ytoQMO", "yto\n"}) {
    RunResult r = run(input);
    EXPECT_EQ(r.exitStatus, 2) << input;
    EXPECT_NE(r.output.find("\r\nInput past end of file in line 1 of module DIRVEX   at address "),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("Hit any key"), std::string::npos);
    EXPECT_FALSE(dir.exists("PMCOMM.FON"));
  }
}

// Redirected input: what follows the dialogue's last reply is left for the
// next reader, from a file (set back) and from a pipe (read byte by byte).
TEST_F(Dialogue, TheInputLeavesWhatFollowsTheLastReply) {
  dir.write("in.txt", "nto\r\n\nls -l\n");
  for (const char* how :
       {R"(("$DIRVEX"; cat) < in.txt > out.txt)", R"(cat in.txt | ("$DIRVEX"; cat) > out.txt)"}) {
    SCOPED_TRACE(how);
    const RunResult r = runDirvex(dir.path(), {.shellScript = how});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    const std::string out = file("out.txt");
    EXPECT_TRUE(
        out.ends_with("Questions and reports are welcome at the Dirvex project.\r\nls -l\n"))
        << out;
  }
}

TEST_F(Dialogue, TheWrapRuleBreaksTheAnnouncement) {
  // 9 + 10 + 6 = 25 columns before the Qmodem specification; 60 more do not
  // fit into an 80-column line.
  const std::string spec = std::string(52, 'w') + "/QM.FON";
  dir.makeDirectory(std::string(52, 'w'));
  writeQmodem(qmodemFile({QmodemRecord("One")}), spec);
  RunResult r = run(answers("nbo", spec));
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_NE(r.output.find("\r\nCreating PMCOMM.FON from \r\n" + spec + "...\r\n"),
            std::string::npos)
      << r.output;
  // The prompt with a long current specification is one item as well.
  const std::string longPm = std::string(71, 'p') + ".FON";
  r = run(answers("nbo", "", longPm));
  EXPECT_NE(r.output.find("\r\nCreating \r\n" + longPm + "\r\n from QMODEM.FON...\r\n"),
            std::string::npos)
      << r.output;
}

}  // namespace
}  // namespace dirvex::testing
