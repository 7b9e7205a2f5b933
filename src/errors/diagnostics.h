// The program's diagnostics: every line "dirvex: ..." on standard error is
// made here, and every name or word of the user's in it is quoted here, as
// GNU coreutils quotes file names in its messages.
#ifndef DIRVEX_ERRORS_DIAGNOSTICS_H_
#define DIRVEX_ERRORS_DIAGNOSTICS_H_

#include <string>
#include <string_view>

namespace dirvex {

// `name` as it stands in a diagnostic, in coreutils' "shell-escape" style:
// a name that a shell would read as it stands, and that shows as it is,
// stays as it is ("QMODEM.FON", "old.d/a+b.FON"). Any other name is
// put in shell quotes, so that pasted into a shell it gives the name back,
// byte for byte:
//  - a name that needs quotes (a blank, one of ! " $ & ' ( ) * ; < = > ?
//    [ \ ^ ` |, a leading # or ~, the names { and }, or a byte that is no
//    printable character of the user's locale) goes in single quotes:
//    'a b.FON', '$HOME';
//  - a single quote in it becomes '\'' ('it'\''s $1'), unless the name
//    then needs nothing else (letters, digits, blanks and % + , - . / : @
//    ] _ and characters beyond ASCII that the locale prints): then the
//    name goes in double quotes, "it's.FON";
//  - a byte that the locale does not print (a control byte, DEL, a byte
//    of no valid character, a character such as U+0085 that does not
//    print) is written in $'...': \a \b \t \n \v \f \r for those, three
//    octal digits for the others, 'no'$'\n''such', ''$'\033''[2J'.
// The empty name is ''. No byte of the result is a control byte or a byte
// that the locale would not print. The locale is LC_ALL, LC_CTYPE or LANG,
// looked at only for a name with a byte beyond ASCII; the program's own
// locale is left as it is.
std::string quotedName(std::string_view name);

// `word` always in quotes, as coreutils' "shell-escape-always" style has
// it: the option words and values of the command line's messages
// ('--verison', 'x', ''$'\001'), quoted as quotedName() quotes a name that
// needs quotes.
std::string quotedWord(std::string_view word);

// The line "dirvex: TEXT" and a line feed. TEXT holds its names already
// quoted.
std::string diagnosticLine(std::string_view text);

// The line "dirvex: NAME: REASON" and a line feed, NAME quoted as above.
std::string diagnosticLine(std::string_view name, std::string_view reason);

// Writes `line` to standard error at once, whole (a write that stops part
// way goes on with the rest); a failure is ignored: there is no other place
// to tell it.
void writeDiagnostic(std::string_view line) noexcept;

// Writes diagnosticLine(text), or diagnosticLine(name, reason), to
// standard error. Without memory for the line, only "dirvex: " and the
// reason are written.
void tell(std::string_view text) noexcept;
void tell(std::string_view name, std::string_view reason) noexcept;

// A fault of the program itself, such as a file closed with writes still
// waiting: told on standard error ("dirvex: internal fault: WHAT"), then
// the process aborts, in every build.
[[noreturn]] void programFault(const char* what) noexcept;

}  // namespace dirvex

#endif  // DIRVEX_ERRORS_DIAGNOSTICS_H_
