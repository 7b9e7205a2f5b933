/*
 * Checks readCommandLine and helpText, the former mainly by tables whose rows pair an argument
 * list with the result it must give. Accepted answers are folded by lettersOf into a short string,
 * so that one comparison covers the three questions and the two flags, and shown puts the
 * arguments of the failing row into the message. Where the text on standard error is part of the
 * result, the call runs inside a capture that is ended before the checks.
 */
#include "run/command_line.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dirvex {
namespace {

// Brackets keep an empty argument and blanks visible in a failure message: "a" followed by ""
// gives " [a] []".
std::string shown(const std::vector<const char*>& arguments) {
  std::string text;
  for (const char* a : arguments) text += std::string(" [") + a + "]";
  return text;
}

// What a command line answers, in the dialogue's letters: "-" for an
// answer left to the dialogue.
struct Answers {
  // The first three places are fixed, one for each question; "q" and "f" follow only when set, so
  // the string has three to five letters.
  std::string keys;  // list, scripts, append: "ytoq" and so on
  std::optional<std::string> qmodemSpec;
  std::optional<std::string> pmcommSpec;
};

Answers lettersOf(const GivenAnswers& given) {
  // Three states come in: an empty optional must be told apart from a given "no", so it is tested
  // before the value is read.
  auto letter = [](const std::optional<bool>& answer, char yes, char no) {
    return !answer ? '-' : *answer ? yes : no;
  };
  Answers a;
  a.keys += letter(given.listWanted, 'y', 'n');
  a.keys += letter(given.translateScripts, 't', 'b');
  a.keys += letter(given.appendMode, 'a', 'o');
  // Flags answer no question, so an unset one leaves no "-" behind. The order is fixed here,
  // whatever the order of the arguments.
  if (given.quiet) a.keys += 'q';
  if (given.force) a.keys += 'f';
  a.qmodemSpec = given.qmodemSpec;
  a.pmcommSpec = given.pmcommSpec;
  return a;
}

// The second parameter keeps its default, a terminal, so what a row leaves open stays open. The
// row with "-" and no second operand is the exception: standard input is then taken by the
// directory, and the PMcomm name is filled in with its default.
TEST(ReadCommandLine, OptionsAnswerTheQuestionsAndOperandsThePrompts) {
  using Spec = std::optional<std::string>;
  struct Row {
    std::vector<const char*> arguments;
    const char* keys;
    Spec qmodemSpec;
    Spec pmcommSpec;
  };
  // Opposite options simply overwrite each other in reading order: "-lL", "--no-list", "--list"
  // goes yes, no, no, yes and ends as "y--".
  const Row rows[] = {
      {{}, "---", {}, {}},
      {{"--list", "--translate", "--overwrite"}, "yto", {}, {}},
      {{"--no-list", "--blank", "--append"}, "nba", {}, {}},
      {{"-l", "-t", "-o"}, "yto", {}, {}},
      {{"-lto"}, "yto", {}, {}},
      {{"-Lba", "-q"}, "nbaq", {}, {}},
      {{"--quiet"}, "---q", {}, {}},
      // The last of two opposite answers holds.
      {{"--append", "--overwrite"}, "--o", {}, {}},
      {{"-o", "-a"}, "--a", {}, {}},
      {{"-lL", "--no-list", "--list"}, "y--", {}, {}},
      {{"-tb"}, "-b-", {}, {}},
      // Unambiguous abbreviations of long options.
      {{"--li", "--tr", "--ov", "--q"}, "ytoq", {}, {}},
      {{"--no", "--bl", "--a"}, "nba", {}, {}},
      // --force has no short form and answers no question.
      {{"--force"}, "---f", {}, {}},
      {{"-q", "--forc"}, "---qf", {}, {}},
      // Operands: the Qmodem file, then the PMcomm file, as they stand.
      {{"old.fon"}, "---", "old.fon", {}},
      {{"old.fon", "new.fon"}, "---", "old.fon", "new.fon"},
      {{" a, \"b\" ", ""}, "---", " a, \"b\" ", ""},
      // Options and operands mixed; "--" ends the options.
      {{"old.fon", "-l", "new.fon", "--blank"}, "yb-", "old.fon", "new.fon"},
      {{"-a", "--", "-l", "--help"}, "--a", "-l", "--help"},
      {{"--", "--"}, "---", "--", {}},
      // "-" is standard input as the Qmodem file, a file of that name as
      // the PMcomm file.
      {{"-", "-Lto"}, "nto", "-", "PMCOMM.FON"},
      {{"-lba", "x.fon", "-"}, "yba", "x.fon", "-"},
  };
  for (const Row& row : rows) {
    const CommandLine line = readCommandLine(row.arguments);
    EXPECT_EQ(line.request, Request::kRun) << shown(row.arguments);
    const Answers a = lettersOf(line.answers);
    EXPECT_EQ(a.keys, row.keys) << shown(row.arguments);
    // Comparing optionals keeps an operand that was not given apart from an empty one: the row
    // with "" as its second operand expects a value, not an empty optional.
    EXPECT_EQ(a.qmodemSpec, row.qmodemSpec) << shown(row.arguments);
    EXPECT_EQ(a.pmcommSpec, row.pmcommSpec) << shown(row.arguments);
  }
}

// Completeness takes all three answers and both files. The rows that fail lack the second file,
// the append, list or script answer in turn, and finally all three answers; --quiet makes up for
// none of them.
TEST(ReadCommandLine, CompleteWhenEveryAnswerAndBothFilesAreGiven) {
  struct Row {
    std::vector<const char*> arguments;
    bool complete;
  };
  const Row rows[] = {
      {{"-lto", "q.fon", "p.fon"}, true}, {{"-q", "-Lba", "q.fon", "p.fon"}, true},
      {{"-lto", "q.fon"}, false},         {{"-lt", "q.fon", "p.fon"}, false},
      {{"-to", "q.fon", "p.fon"}, false}, {{"-lo", "q.fon", "p.fon"}, false},
      {{"-q", "q.fon", "p.fon"}, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(readCommandLine(row.arguments).answers.complete(), row.complete)
        << shown(row.arguments);
  }
}

// The open questions are looked at in the dialogue's order and only the first is named: "q.fon"
// alone leaves three open, yet the message is about the list.
TEST(ReadCommandLine, NoAnswerIsLeftToAStandardInputThatIsNoTerminal) {
  using Spec = std::optional<std::string>;
  struct Row {
    std::vector<const char*> arguments;
    bool inputIsTerminal;
    const char* keys;  // nullptr: refused with `message`
    Spec qmodemSpec;
    Spec pmcommSpec;
    // The default lets rows that are accepted leave the message out.
    const char* message = "";
  };
  const char* const kList =
      "dirvex: no answer to the password list question: give --list or --no-list\n";
  const char* const kScripts =
      "dirvex: no answer to the script name question: give --translate or --blank\n";
  const char* const kAppend =
      "dirvex: no answer to the append question: give --append or --overwrite\n";
  const Row rows[] = {
      // Missing file operands take their defaults, as Enter would.
      {{"-lto"}, false, "yto", "QMODEM.FON", "PMCOMM.FON"},
      {{"-Lba", "old.fon"}, false, "nba", "old.fon", "PMCOMM.FON"},
      {{"-lt", "q.fon", "p.fon"}, false, nullptr, {}, {}, kAppend},
      {{"-q", "--overwrite", "q.fon"}, false, nullptr, {}, {}, kList},
      {{"q.fon"}, false, nullptr, {}, {}, kList},
      {{"-l", "-a"}, false, nullptr, {}, {}, kScripts},
      // On a terminal what is left open is asked.
      {{"-lt", "q.fon"}, true, "yt-", "q.fon", {}},
      // Without an answer the keys are read, wherever they come from.
      {{}, false, "---", {}, {}},
      {{"-q"}, false, "---q", {}, {}},
      // Standard input carries the directory: never an answer, even on a
      // terminal.
      {{"-", "-lt"}, true, nullptr, {}, {}, kAppend},
      {{"-"}, false, nullptr, {}, {}, kList},
      {{"-Lbo", "-"}, true, "nbo", "-", "PMCOMM.FON"},
  };
  for (const Row& row : rows) {
    ::testing::internal::CaptureStderr();
    const CommandLine line = readCommandLine(row.arguments, row.inputIsTerminal);
    // The capture ends before any check, as GoogleTest allows only one capture of standard error
    // at a time and the next row starts its own.
    const std::string errors = ::testing::internal::GetCapturedStderr();
    // The trace holds to the end of this pass of the loop, so it labels the checks of both
    // branches below.
    SCOPED_TRACE(shown(row.arguments) + (row.inputIsTerminal ? " on a terminal" : ""));
    if (!row.keys) {
      EXPECT_EQ(line.request, Request::kRefused);
      EXPECT_EQ(errors, std::string(row.message) + "Try 'dirvex --help' for more information.\n");
      // Leaves before the comparisons below, where a null `keys` must not be compared with a
      // std::string.
      continue;
    }
    EXPECT_EQ(line.request, Request::kRun);
    EXPECT_EQ(errors, "");
    const Answers a = lettersOf(line.answers);
    EXPECT_EQ(a.keys, row.keys);
    EXPECT_EQ(a.qmodemSpec, row.qmodemSpec);
    EXPECT_EQ(a.pmcommSpec, row.pmcommSpec);
    // An empty optional is unequal to "-", so rows without a Qmodem file expect false here.
    EXPECT_EQ(line.answers.qmodemFromInput(), row.qmodemSpec == "-");
  }
}

TEST(ReadCommandLine, HelpAndVersionEndTheReadingAtOnce) {
  struct Row {
    std::vector<const char*> arguments;
    Request request;
  };
  // The first of the two requests met wins. Three operands in front of --version are no refusal
  // either: the operands are counted only once the options are through.
  const Row rows[] = {
      {{"--help"}, Request::kHelp},
      {{"-h"}, Request::kHelp},
      {{"--he"}, Request::kHelp},
      {{"--version"}, Request::kVersion},
      {{"--v"}, Request::kVersion},
      {{"-lto", "--version", "--help"}, Request::kVersion},
      {{"-h", "--version"}, Request::kHelp},
      {{"-lh"}, Request::kHelp},
      // Whatever follows is not read: neither refused options nor operands.
      {{"--help", "--bogus", "-x", "--list=x"}, Request::kHelp},
      {{"a", "b", "c", "--version"}, Request::kVersion},
  };
  for (const Row& row : rows) {
    ::testing::internal::CaptureStderr();
    const CommandLine line = readCommandLine(row.arguments);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(line.request, row.request) << shown(row.arguments);
    EXPECT_EQ(errors, "") << shown(row.arguments);
  }
}

TEST(ReadCommandLine, RefusalsAreOneLineAndTheHint) {
  struct Row {
    std::vector<const char*> arguments;
    // Without its line end; the check below adds that and the hint shared by all refusals.
    const char* message;
  };
  const Row rows[] = {
      {{"--verison"}, "dirvex: unrecognized option '--verison'"},
      {{"-x"}, "dirvex: invalid option -- 'x'"},
      {{"-ltx"}, "dirvex: invalid option -- 'x'"},
      {{"-V"}, "dirvex: invalid option -- 'V'"},
      {{"--list=x"}, "dirvex: option '--list' doesn't allow an argument"},
      {{"--quiet=yes"}, "dirvex: option '--quiet' doesn't allow an argument"},
      {{"--help=me"}, "dirvex: option '--help' doesn't allow an argument"},
      {{"--HELP"}, "dirvex: unrecognized option '--HELP'"},
      {{"--helpme"}, "dirvex: unrecognized option '--helpme'"},
      {{"a", "b", "c"}, "dirvex: extra operand 'c'"},
      {{"-l", "a", "--", "b", "-c"}, "dirvex: extra operand '-c'"},
      // A refusal comes before a later --help.
      {{"--bogus", "--help"}, "dirvex: unrecognized option '--bogus'"},
  };
  for (const Row& row : rows) {
    ::testing::internal::CaptureStderr();
    const CommandLine line = readCommandLine(row.arguments);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(line.request, Request::kRefused) << shown(row.arguments);
    EXPECT_EQ(errors, std::string(row.message) + "\nTry 'dirvex --help' for more information.\n")
        << shown(row.arguments);
  }
}

// --force and --format share their first letters: what names both is
// refused, whatever getopt's wording.
TEST(ReadCommandLine, ForceMakesTheShortestAbbreviationsOfFormatAmbiguous) {
  for (const char* word : {"--f", "--fo", "--for", "--f=qmodem", "--for=pmcomm"}) {
    ::testing::internal::CaptureStderr();
    const CommandLine line = readCommandLine(std::vector<const char*>{"--show", word});
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(line.request, Request::kRefused) << word;
    EXPECT_TRUE(errors.ends_with("Try 'dirvex --help' for more information.\n")) << errors;
  }
  // One letter more decides: "--form" fits only --format, so the refusals above come from the
  // ambiguity and not from --show.
  const CommandLine line = readCommandLine(std::vector<const char*>{"--show", "--form=qmodem"});
  EXPECT_EQ(line.request, Request::kShow);
}

TEST(HelpText, FitsAnEightyColumnTerminal) {
  std::string_view text = helpText();
  // Must stop the test when it fails: without a closing LF the search below would return npos, and
  // npos + 1 wraps to 0, starting the loop over without end.
  ASSERT_EQ(text.back(), '\n');
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The LF is not counted, so a line may hold at most 79 bytes.
    EXPECT_LT(end - start, 80u) << text.substr(start, end - start);
    // Steps over the LF. For "ab\nc\n" the start goes 0, 3, 5, and 5 is the size, which ends the
    // loop.
    start = end + 1;
  }
}

}  // namespace
}  // namespace dirvex
