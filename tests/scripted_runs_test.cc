// Whole runs from scripts and pipes: a Qmodem directory on a pipe, a FIFO,
// a device or standard input; no answer taken from a script's own input;
// Linux names, typed and as operands; the line that names a failure's file.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/program_test.h"
#include "support/pty_session.h"

namespace dirvex::testing {
namespace {

// 700 records, more than one read of a pipe takes: empty ones among them,
// passwords on every other one, and a partial record at the end.
std::string manyRecords() {
  std::string bytes;
  for (int i = 0; i < 700; ++i) {
    if (i % 7 == 3) {
      bytes += QmodemRecord::empty().bytes();
      continue;
    }
    bytes += QmodemRecord("Entry " + std::to_string(i))
                 .password(i % 2 == 1 ? "pw" + std::to_string(i) : "")
                 .bytes();
  }
  return bytes + std::string(50, 'x');
}

// The list without its header line, which names the Qmodem file.
std::string withoutHeader(const std::string& list) { return list.substr(list.find("\r\n") + 2); }

class Scripted : public ProgramTest {
 protected:
  RunResult shell(const std::string& script) {
    return runDirvex(dir.path(), {.errorsApart = true, .shellScript = script});
  }
  void remove(const std::string& name) { std::filesystem::remove(dir.path(name)); }
};

TEST_F(Scripted, ADirectoryWithoutBytePositionsConvertsAsAFileOfItsBytes) {
  writeQmodem(manyRecords());
  const RunResult byFile = shell(R"("$DIRVEX" -qlto QMODEM.FON REF.FON)");
  ASSERT_EQ(byFile.exitStatus, 0) << byFile.errors;
  const std::string pmcomm = file("REF.FON");
  const std::string list = file("PASWORDS.LST");
  ASSERT_EQ(pmcomm.size(), (600u + 1) * 122);

  struct Row {
    const char* script;
    const char* spec;  // as the list's header names it
  };
  const Row rows[] = {
      {R"(cat QMODEM.FON | "$DIRVEX" -qlto /dev/stdin OUT.FON)", "/dev/stdin"},
      {R"(cat QMODEM.FON | "$DIRVEX" -qlto - OUT.FON)", "-"},
      {R"("$DIRVEX" -qlto - OUT.FON <QMODEM.FON)", "-"},
      {R"("$DIRVEX" -qlto <(cat QMODEM.FON) OUT.FON)", "/dev/fd/"},
      // A writer that comes late and writes in parts: read up to the end,
      // not what is there at the open.
      {R"({ sleep 0.2; head -c 1000 QMODEM.FON; sleep 0.1; tail -c +1001 QMODEM.FON; } |
          "$DIRVEX" -qlto - OUT.FON)",
       "-"},
      {R"(mkfifo f && { cat QMODEM.FON >f & } && "$DIRVEX" -qlto f OUT.FON)", "f"},
      // A FIFO that no writer has opened yet is waited for.
      {R"(mkfifo f && { (sleep 0.3; cat QMODEM.FON >f) & } && "$DIRVEX" -qlto f OUT.FON)", "f"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    remove("OUT.FON");
    remove("PASWORDS.LST");
    remove("f");
    const RunResult r = shell(row.script);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(file("OUT.FON"), pmcomm);
    const std::string written = file("PASWORDS.LST");
    EXPECT_TRUE(written.starts_with(row.spec)) << written.substr(0, 40);
    EXPECT_EQ(withoutHeader(written), withoutHeader(list));
  }

  // The summary counts what the pipe held.
  remove("OUT.FON");
  const RunResult r = shell(R"(cat QMODEM.FON | "$DIRVEX" -Lbo - OUT.FON)");
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_NE(r.output.find("Creating OUT.FON from -...\r\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(summary(700, 600, 600)), std::string::npos) << r.output;
}

TEST_F(Scripted, AStreamWithoutAnEndIsAnOverflowBeforeThePmcommFileIsMade) {
  const std::string report =
      ": more than 32767 entries\n"
      "\r\nOverflow in line 1 of module DIRVEX   at address 2101:0025\r\n";
  struct Row {
    const char* script;
    const char* spec;
  };
  for (const Row& row : {
           Row{R"("$DIRVEX" -qLto /dev/zero OUT.FON)", "/dev/zero"},
           Row{R"(yes | "$DIRVEX" -qLto - OUT.FON)", "-"},
           Row{R"(head -c $((32768 * 118)) /dev/zero | "$DIRVEX" -qLto - OUT.FON)", "-"},
       }) {
    SCOPED_TRACE(row.script);
    const RunResult r = shell(row.script);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.errors, "dirvex: " + std::string(row.spec) + report);
    EXPECT_FALSE(dir.exists("OUT.FON"));
  }
  // One byte less holds 32767 entries (all empty here) and a partial one.
  const RunResult r = shell(R"(head -c $((32768 * 118 - 1)) /dev/zero | "$DIRVEX" -Lbo - OUT.FON)");
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_NE(r.output.find(summary(32767, 0, 0)), std::string::npos) << r.output;
  EXPECT_EQ(file("OUT.FON"), closingRecord());
}

TEST_F(Scripted, ASocketIsReadAsStandardInputOnly) {
  const std::string bytes = qmodemFile({QmodemRecord("One"), QmodemRecord("Two")});
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  const pid_t writer = ::fork();
  if (writer == 0) {
    ::close(ends[1]);
    (void)!::write(ends[0], bytes.data(), bytes.size());
    ::_exit(0);
  }
  ::close(ends[0]);
  const RunResult r =
      runDirvex(dir.path(), {.arguments = {"-qLbo", "-", "OUT.FON"}, .inputDescriptor = ends[1]});
  ::close(ends[1]);
  ::waitpid(writer, nullptr, 0);
  EXPECT_EQ(r.exitStatus, 0) << r.output;
  EXPECT_EQ(file("OUT.FON"),
            PmcommRecord("One").bytes() + PmcommRecord("Two").bytes() + closingRecord());
}

TEST_F(Scripted, ATerminalIsNoQmodemFile) {
  for (const char* spec : {"-", "/dev/tty"}) {
    SCOPED_TRACE(spec);
    PtySession s(dir.path(), 80, "", "", {}, false, {.arguments = {"-qLto", spec, "OUT.FON"}});
    EXPECT_EQ(s.wait(), 1);
    // Line ends as the terminal shows them.
    EXPECT_NE(s.screen().find("dirvex: " + std::string(spec) + ": is a terminal"),
              std::string::npos)
        << s.screen();
    EXPECT_NE(s.screen().find("Path or file not found or NFG"), std::string::npos) << s.screen();
    EXPECT_FALSE(dir.exists("OUT.FON"));
  }
}

TEST_F(Scripted, ALoopKeepsItsInput) {
  dir.makeDirectory("a");
  dir.makeDirectory("b");
  writeQmodem(qmodemFile({QmodemRecord("From a")}), "a/QMODEM.FON");
  writeQmodem(qmodemFile({QmodemRecord("From b")}), "b/QMODEM.FON");
  // Each run takes the PMcomm file's default; the loop's next line is no
  // answer of the run before.
  const RunResult r = shell(R"(printf '%s\n' a/QMODEM.FON b/QMODEM.FON |
      while read -r f; do "$DIRVEX" -q -Lta "$f" || exit; echo "$f"; done)");
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_EQ(r.output, "a/QMODEM.FON\nb/QMODEM.FON\n");
  EXPECT_EQ(file("PMCOMM.FON"),
            PmcommRecord("From a").bytes() + PmcommRecord("From b").bytes() + closingRecord());
}

TEST_F(Scripted, AMissingAnswerIsNotReadFromAPipe) {
  writeQmodem(qmodemFile({QmodemRecord("One")}));
  // The keys a run without arguments would take.
  const RunResult r = shell(R"(printf 'yto\n\n' | "$DIRVEX" -lt QMODEM.FON)");
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.errors,
            "dirvex: no answer to the append question: give --append or --overwrite\n"
            "Try 'dirvex --help' for more information.\n");
  EXPECT_FALSE(dir.exists("PMCOMM.FON"));
  EXPECT_FALSE(dir.exists("PASWORDS.LST"));
}

TEST_F(Scripted, EveryByteButNulAndSlashIsANameByte) {
  struct Row {
    std::string name;
    std::string typed;  // the reply that gives it
  };
  const Row rows[] = {
      {"QMODEM.FON.bak", "QMODEM.FON.bak"},
      {"a+b.FON", "a+b.FON"},
      {"x[1].FON", "x[1].FON"},
      {"a,b.FON", "\"a,b.FON\""},
      {"a;b=c.FON", "  a;b=c.FON  "},
      {"a|b<c>d.FON", "a|b<c>d.FON"},
      {"a*b?.FON", "a*b?.FON"},
      {"a:b.FON", "a:b.FON"},
      {"a\tb.FON", "a\tb.FON"},
      {"v.1.2.3", "v.1.2.3"},
      {"...", "..."},
      {"q\"x\".FON", "q\"x\".FON"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QmodemRecord record(row.name);
    writeQmodem(qmodemFile({record}), row.name);
    const std::string converted = PmcommRecord(row.name).bytes() + closingRecord();
    // As operands.
    RunResult r = runDirvex(
        dir.path(), {.arguments = {"-qLbo", row.name, row.name + ".out"}, .errorsApart = true});
    EXPECT_EQ(r.exitStatus, 0) << r.errors;
    EXPECT_EQ(file(row.name + ".out"), converted);
    remove(row.name + ".out");
    // Typed; the reply rules are those of every reply.
    const std::string typedOut =
        row.typed.starts_with('"') ? "\"" + row.name + ".2\"" : row.name + ".2";
    r = run(answers("nbo", row.typed, typedOut));
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_NE(r.output.find("Creating " + row.name + ".2 from " + row.name + "...\r\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(file(row.name + ".2"), converted);
    remove(row.name + ".2");
  }
  // "-" as the PMcomm operand is a file of that name, and so is a typed
  // "-" as the Qmodem file.
  RunResult r = runDirvex(dir.path(), {.input = std::string("not read"),
                                       .arguments = {"-qLbo", "QMODEM.FON.bak", "-"}});
  EXPECT_EQ(r.exitStatus, 0) << r.output;
  EXPECT_EQ(file("-"), PmcommRecord("QMODEM.FON.bak").bytes() + closingRecord());
  remove("-");
  writeQmodem(qmodemFile({QmodemRecord("Dash")}), "-");
  r = run(answers("nbo", "-", "dash.out"));
  EXPECT_EQ(r.exitStatus, 0) << r.output;
  EXPECT_EQ(file("dash.out"), PmcommRecord("Dash").bytes() + closingRecord());
}

TEST_F(Scripted, OnlyTheSystemsLimitsMakeABadName) {
  writeQmodem(qmodemFile({QmodemRecord("One")}));
  const std::string longComponent(256, 'N');                  // NAME_MAX is 255
  const std::string longPath = std::string(4095, '/') + "x";  // PATH_MAX is 4096
  for (const std::string& name : {longComponent, "d/" + longComponent, longPath}) {
    for (bool asQmodem : {true, false}) {
      SCOPED_TRACE(name.substr(0, 10) + "... of " + std::to_string(name.size()) + " bytes" +
                   (asQmodem ? " as the Qmodem file" : " as the PMcomm file"));
      const std::vector<std::string> arguments =
          asQmodem ? std::vector<std::string>{"-qLbo", name, "OUT.FON"}
                   : std::vector<std::string>{"-qLbo", "QMODEM.FON", name};
      const RunResult r = runDirvex(dir.path(), {.arguments = arguments, .errorsApart = true});
      EXPECT_EQ(r.exitStatus, 1);
      EXPECT_EQ(r.errors, "dirvex: " + name + ": File name too long\n" + kNotFound);
      EXPECT_FALSE(dir.exists("OUT.FON"));
    }
  }
}

TEST_F(Scripted, ARunThatAsksNothingNamesTheFileOfItsFailure) {
  writeQmodem(qmodemFile({QmodemRecord("One").companion(1)}));
  writeQmodem(qmodemFile({QmodemRecord("Two")}), "PASWORDS.LST");
  dir.makeDirectory("adir");
  struct Row {
    std::vector<std::string> arguments;
    std::string errors;
  };
  const Row rows[] = {
      {{"-qLto", "none.fon", "OUT.FON"},
       "dirvex: none.fon: No such file or directory\n" + kNotFound},
      {{"-qLto", "adir", "OUT.FON"}, "dirvex: adir: Is a directory\n" + kNotFound},
      {{"-qLto", "QMODEM.FON", "no/OUT.FON"},
       "dirvex: no/OUT.FON: No such file or directory\n" + kNotFound},
      {{"-qLto", "QMODEM.FON", "./QMODEM.FON"},
       "dirvex: ./QMODEM.FON: is the Qmodem file\n" + kConflict},
      {{"-qlto", "PASWORDS.LST", "OUT.FON"},
       "dirvex: PASWORDS.LST: is the Qmodem file\n" + kConflict},
      {{"-qLto", "QMODEM.FON", "/dev/full"},
       "dirvex: /dev/full: No space left on device\n" + kDiskFull},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments[1] + " " + row.arguments[2]);
    const RunResult r = runDirvex(dir.path(), {.arguments = row.arguments, .errorsApart = true});
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.errors, row.errors);
  }
  // A run that asks keeps its screen as ever: no such line.
  const RunResult r = run(answers("nto", "none.fon"));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_TRUE(r.output.ends_with("...\r\n\r\n" + kNotFound)) << r.output;
}

}  // namespace
}  // namespace dirvex::testing
