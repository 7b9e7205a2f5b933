// Names and option words in every kind of diagnostic line: quoted as
// coreutils quotes them, no byte of them a control byte on the terminal.
#include <sys/stat.h>

#include "support/program_test.h"

namespace dirvex::testing {
namespace {

// Closes the errors of the command-line rows only; a failed conversion, a failed backup and a
// failed --show end without it.
constexpr const char* kTryHelp = "Try 'dirvex --help' for more information.\n";
// The system's text for a missing file, put straight behind the quoted name. The conversion's rows
// add kNotFound behind it, the --show rows do not.
constexpr const char* kMissing = ": No such file or directory\n";

class Diagnostics : public ProgramTest {};

// The rows run the program in one folder and compare its error text byte for byte. A name with
// only a blank gets plain single quotes, while a control byte is set apart as $'...' with an octal
// or letter escape: ESC becomes $'\033', a tab $'\t'. An apostrophe alone turns the quotes into
// double ones, but next to a control byte it is written '\''.
TEST_F(Diagnostics, QuoteNamesAndWordsAsCoreutilsDoes) {
  // The backup row and the row with the missing target folder need a readable Qmodem file, or they
  // would stop at that file instead.
  writeQmodem(QmodemRecord("Board").bytes());
  dir.write("p q.FON", PmcommRecord("Old").bytes() + closingRecord());
  dir.makeDirectory("p q.FON~");  // where its backup should go
  const struct Row {
    std::vector<std::string> arguments;
    // Goes into LC_ALL and decides which bytes are printable: C3 A9 stands as it is under C.UTF-8
    // but becomes \303\251 under C.
    std::string locale;
    int status;
    std::string errors;
  } rows[] = {
      // The conversion's failures.
      {{"-q", "-lto", "no\nsuch", "P.FON"},
       "C",
       1,
       "dirvex: 'no'$'\\n''such'" + std::string(kMissing) + kNotFound},
      {{"-q", "-lto", "a b.FON", "P.FON"},
       "C",
       1,
       "dirvex: 'a b.FON'" + std::string(kMissing) + kNotFound},
      {{"-q", "-lto", "QMODEM.FON", "x\x1b[2J/P.FON"},
       "C",
       1,
       "dirvex: 'x'$'\\033''[2J/P.FON'" + std::string(kMissing) + kNotFound},
      {{"-q", "-lto", "\xc3\xa9.FON", "P.FON"},
       "C.UTF-8",
       1,
       "dirvex: \xc3\xa9.FON" + std::string(kMissing) + kNotFound},
      {{"-q", "-lto", "\xc3\xa9.FON", "P.FON"},
       "C",
       1,
       "dirvex: ''$'\\303\\251''.FON'" + std::string(kMissing) + kNotFound},
      // A backup that cannot be made, both names quoted.
      {{"-q", "-Lto", "--backup=simple", "QMODEM.FON", "p q.FON"},
       "C",
       2,
       "dirvex: 'p q.FON': cannot back up to 'p q.FON~': Is a directory\n"},
      // --show.
      {{"--show", "it's\a.FON"}, "C", 2, "dirvex: 'it'\\''s'$'\\a''.FON'" + std::string(kMissing)},
      {{"--show", "it's.FON"}, "C", 2, "dirvex: \"it's.FON\"" + std::string(kMissing)},
      // The command line's words.
      {{"-lto", "a", "b", "c\td"},
       "C",
       2,
       "dirvex: extra operand 'c'$'\\t''d'\n" + std::string(kTryHelp)},
      {{"--x\x1b"}, "C", 2, "dirvex: unrecognized option '--x'$'\\033'\n" + std::string(kTryHelp)},
      {{"-\x7f"}, "C", 2, "dirvex: invalid option -- ''$'\\177'\n" + std::string(kTryHelp)},
      {{"--list=\n"},
       "C",
       2,
       "dirvex: option '--list' doesn't allow an argument\n" + std::string(kTryHelp)},
      {{"-q", "-lto", "--backup=\x9b"},
       "C",
       2,
       "dirvex: invalid argument ''$'\\233' for '--backup'\nValid arguments are: 'none', 'off', "
       "'simple', 'never', 'existing', 'nil', 'numbered', 't'\n" +
           std::string(kTryHelp)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.errors);
    const RunResult r = runDirvex(
        dir.path(),
        {.arguments = row.arguments, .errorsApart = true, .environment = {"LC_ALL=" + row.locale}});
    EXPECT_EQ(r.exitStatus, row.status);
    EXPECT_EQ(r.errors, row.errors);
  }
  // The backup that could not be made must stop the overwrite before the old records are touched.
  EXPECT_EQ(file("p q.FON"), PmcommRecord("Old").bytes() + closingRecord());
}

}  // namespace
}  // namespace dirvex::testing
