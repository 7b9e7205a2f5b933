/*
 * Compares the quoting of names, words and whole diagnostic lines with exact expected strings.
 * Most name cases are tables that pass through one helper, which sets LC_ALL first, because the
 * same bytes may print in one locale and need escapes in another. A scoped object puts the
 * variable back, so a test does not pass its setting on to the next. The expected strings are C++
 * literals, so a doubled backslash in them stands for one in the output.
 */
#include "errors/diagnostics.h"

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace dirvex {
namespace {

// Sets LC_ALL for one scope, as the user's environment would.
class UserLocale {
 public:
  explicit UserLocale(const char* name) {
    // The value is copied before setenv runs, since the pointer from getenv may no longer be valid
    // once the variable changes.
    if (const char* before = std::getenv("LC_ALL")) before_ = before;
    ::setenv("LC_ALL", name, 1);
  }
  ~UserLocale() {
    // A variable that was not set is removed again; setting it to an empty text would leave a
    // different environment.
    if (before_) {
      ::setenv("LC_ALL", before_->c_str(), 1);
    } else {
      ::unsetenv("LC_ALL");
    }
  }
  UserLocale(const UserLocale&) = delete;
  UserLocale& operator=(const UserLocale&) = delete;
  UserLocale(UserLocale&&) = delete;
  UserLocale& operator=(UserLocale&&) = delete;

 private:
  std::optional<std::string> before_;
};

struct Row {
  const char* name;
  const char* shown;
};

// Names as `ls --quoting-style=shell-escape` shows them.
void expectQuoted(const char* locale, std::initializer_list<Row> rows) {
  // Named, so that it lives until the function returns; an unnamed temporary would restore LC_ALL
  // before the first row.
  const UserLocale user(locale);
  for (const Row& row : rows) {
    EXPECT_EQ(quotedName(row.name), row.shown) << locale << ": [" << row.name << "]";
  }
}

// Position matters: # and ~ stay bare inside a name but are quoted in front, and {} stays bare
// while a lone brace does not.
TEST(QuotedName, NamesThatAShellReadsAsTheyStandStayAsTheyAre) {
  expectQuoted("C", {
                        {"QMODEM.FON", "QMODEM.FON"},
                        {"old.d/a+b,c:d@e%f_g-h.FON", "old.d/a+b,c:d@e%f_g-h.FON"},
                        {"x]{}", "x]{}"},
                        {"a#b~", "a#b~"},
                        {"-", "-"},
                        {"{}", "{}"},
                    });
}

TEST(QuotedName, ShellCharactersAndBlanksGetSingleQuotes) {
  expectQuoted("C", {
                        {"", "''"},
                        {"a b.FON", "'a b.FON'"},
                        {"$HOME", "'$HOME'"},
                        {"a\\b", "'a\\b'"},
                        {"a\"b", "'a\"b'"},
                        {"#x", "'#x'"},
                        {"~x", "'~x'"},
                        {"{", "'{'"},
                        {"}", "'}'"},
                        {"!", "'!'"},
                        {"a*b?[c]", "'a*b?[c]'"},
                        {"a;b&c|d<e>f=g(h)i^j`k", "'a;b&c|d<e>f=g(h)i^j`k'"},
                    });
}

// A $ or a double quote rules out double quotes, and so does ~ even at the end. The name then
// stays in single quotes, which are closed for each apostrophe, written as \', and opened again:
// {' becomes '{' then \' then an empty ''.
TEST(QuotedName, ASingleQuoteGetsDoubleQuotesWhenNothingElseNeedsEscaping) {
  expectQuoted("C", {
                        {"it's.FON", "\"it's.FON\""},
                        {"'", "\"'\""},
                        {"a'b c", "\"a'b c\""},
                        {"#'", "\"#'\""},
                        {"x/a'b", "\"x/a'b\""},
                        {"a'b$c", "'a'\\''b$c'"},
                        {"a'b\"c", "'a'\\''b\"c'"},
                        {"a'b~", "'a'\\''b~'"},
                        {"{'", "'{'\\'''"},
                        {"it's a \"test\"", "'it'\\''s a \"test\"'"},
                    });
}

// Bytes without a short escape such as \n take three octal digits: 0x1b becomes \033. A name that
// starts with such a byte gets an empty '' in front. Some literals are split because a following b
// would be read as one more hex digit.
TEST(QuotedName, BytesThatDoNotPrintGoInDollarQuotes) {
  expectQuoted("C", {
                        {"no\nsuch", "'no'$'\\n''such'"},
                        {"\n", "''$'\\n'"},
                        {"a\n\nb", "'a'$'\\n\\n''b'"},
                        {"\a\b\t\v\f\r", "''$'\\a\\b\\t\\v\\f\\r'"},
                        {"\x1b[2J", "''$'\\033''[2J'"},
                        {"a\x7f", "'a'$'\\177'"},
                        {"a\x01"
                         "b",
                         "'a'$'\\001''b'"},
                        {"a\n'b", "'a'$'\\n'\\''b'"},
                        {"'\n", "''\\'''$'\\n'"},
                        {"a'\xc2\x85"
                         "b",
                         "'a'\\'''$'\\302\\205''b'"},
                        // Beyond ASCII nothing prints in the C locale.
                        {"\xc3\xa9.FON", "''$'\\303\\251''.FON'"},
                        {"a\x9b"
                         "b",
                         "'a'$'\\233''b'"},
                    });
}

// Only the bytes that fail are escaped: after a valid two-byte character, 0xff alone becomes \377,
// and the ( behind a cut sequence is kept.
TEST(QuotedName, TheLocalePrintsItsCharacters) {
  expectQuoted("C.UTF-8", {
                              {"\xc3\xa9.FON", "\xc3\xa9.FON"},
                              {"\xe2\x82\xac", "\xe2\x82\xac"},
                              {"\xc3\xa9 b", "'\xc3\xa9 b'"},
                              {"a'b\xc3\xa9", "\"a'b\xc3\xa9\""},
                              {"a\xc3\xa9\xff", "'a\xc3\xa9'$'\\377'"},
                              // Not UTF-8: a cut sequence, an overlong one, a surrogate.
                              {"a\xc3", "'a'$'\\303'"},
                              {"a\xc3(", "'a'$'\\303''('"},
                              {"\xc0\xaf", "''$'\\300\\257'"},
                              {"\xed\xa0\x80", "''$'\\355\\240\\200'"},
                              // C1 controls (U+0085, U+009B) and U+2028 do not print.
                              {"a\xc2\x85"
                               "b",
                               "'a'$'\\302\\205''b'"},
                              {"a\xc2\x9b"
                               "b",
                               "'a'$'\\302\\233''b'"},
                              {"a\xe2\x80\xa8"
                               "b",
                               "'a'$'\\342\\200\\250''b'"},
                              {"\xc3\xa9\n", "'\xc3\xa9'$'\\n'"},
                          });
}

TEST(QuotedName, LeavesTheProgramsLocaleAsItIs) {
  const UserLocale user("C.UTF-8");
  (void)quotedName("\xc3\xa9");
  // A null argument only asks for the setting, which is "C" from program start until something
  // changes it.
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
}

TEST(QuotedWord, AlwaysInQuotes) {
  const UserLocale user("C");
  EXPECT_EQ(quotedWord("--verison"), "'--verison'");
  EXPECT_EQ(quotedWord("x"), "'x'");
  EXPECT_EQ(quotedWord("-"), "'-'");
  EXPECT_EQ(quotedWord(""), "''");
  EXPECT_EQ(quotedWord("\x01"), "''$'\\001'");
  EXPECT_EQ(quotedWord("--it's"), "\"--it's\"");
  EXPECT_EQ(quotedWord("--a\nb"), "'--a'$'\\n''b'");
}

// A single argument goes in as it stands, quotes included. With two, the first is quoted as a
// name, so a line feed in it cannot break the line.
TEST(DiagnosticLine, PrefixNameAndReason) {
  const UserLocale user("C");
  EXPECT_EQ(diagnosticLine("extra operand 'x'"), "dirvex: extra operand 'x'\n");
  EXPECT_EQ(diagnosticLine("QMODEM.FON", "No such file or directory"),
            "dirvex: QMODEM.FON: No such file or directory\n");
  EXPECT_EQ(diagnosticLine("no\nsuch", "No such file or directory"),
            "dirvex: 'no'$'\\n''such': No such file or directory\n");
  EXPECT_EQ(diagnosticLine("", "No such file or directory"),
            "dirvex: '': No such file or directory\n");
}

}  // namespace
}  // namespace dirvex
