#include "run/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <getopt.h>
#include <unistd.h>

#include "directory/default_names.h"
#include "errors/diagnostics.h"
#include "errors/exit_status.h"
#include "errors/output_failure.h"
#include "host/backup.h"
#include "host/writable_file.h"
#include "run/version.h"

namespace dirvex {

namespace {

constexpr std::string_view kHelp =
    "Usage: dirvex [OPTION]... [QMODEM-FILE [PMCOMM-FILE]]\n"
    "  or:  dirvex --show [--format=FORMAT] [--encoding=NAME] [--csv | --json]\n"
    "                      [--fields=LIST] [FILE]...\n"
    "  or:  dirvex --dry-run [--encoding=NAME] [--csv | --json] [OPTION]...\n"
    "                      [QMODEM-FILE [PMCOMM-FILE]]\n"
    "\n"
    "Convert a Qmodem dialing directory (QMODEM-FILE, by default QMODEM.FON) into\n"
    "a PMcomm one (PMCOMM-FILE, by default PMCOMM.FON), and on request list its\n"
    "passwords in PASWORDS.LST.\n"
    "\n"
    "Dirvex asks three questions, each answered by one key: make the password\n"
    "list (Y/N), translate script names to *.CMD or leave them blank (T/B), append\n"
    "to PMCOMM.FON or overwrite it (A/O); then it asks for the two file names\n"
    "(Enter keeps the name shown). An option or a file operand answers its\n"
    "question or prompt, which is then not asked.\n"
    "\n"
    "Options:\n"
    "  -l, --list       make the password list (Y)\n"
    "  -L, --no-list    make no password list (N)\n"
    "  -t, --translate  translate script names to *.CMD (T)\n"
    "  -b, --blank      leave script names blank (B)\n"
    "  -a, --append     append to the PMcomm file (A)\n"
    "  -o, --overwrite  overwrite the PMcomm file from its first record (O)\n"
    "  -q, --quiet      leave out the banner, the announcement line, the summary\n"
    "                   and the closing text\n"
    "      --backup[=CONTROL]\n"
    "                   back up PMCOMM.FON and PASWORDS.LST before changing them;\n"
    "                   CONTROL is none, numbered, existing (the default) or\n"
    "                   simple, as in cp\n"
    "  -S, --suffix=SUFFIX\n"
    "                   the suffix of simple backups (~); makes backups\n"
    "      --force      convert a Qmodem file that holds a PMcomm directory, and\n"
    "                   write over a PMCOMM-FILE that holds a Qmodem one; both\n"
    "                   are refused without it (the operands swapped, say)\n"
    "      --dry-run    show what the conversion would write and lose, and write\n"
    "                   nothing: the plan, a row per entry with every change (a\n"
    "                   text cut, a value that does not fit, a letter taken as\n"
    "                   its default, a script name translated or left blank, a\n"
    "                   date dropped or wrapped, a password or companion file\n"
    "                   that goes to the list or is lost), a summary; exit\n"
    "                   status as the conversion's; not an answer\n"
    "      --csv, --json, --encoding=NAME\n"
    "                   with --dry-run: the rows alone, as CSV or JSON Lines;\n"
    "                   the code page of their texts, as with --show\n"
    "  -h, --help       show this text and exit\n"
    "      --version    show the version and licence and exit\n"
    "\n"
    "Listing (no conversion option goes with --show):\n"
    "      --show           print the entries of each FILE (by default QMODEM.FON),\n"
    "                       a Qmodem or a PMcomm directory, as a table; nothing is\n"
    "                       asked and no file is written; a FILE '-' is standard\n"
    "                       input, a FIFO is waited for, a terminal is refused\n"
    "      --format=FORMAT  qmodem or pmcomm: list every FILE as that format,\n"
    "                       whatever its length and content say\n"
    "      --encoding=NAME  the code page of the texts: cp437 (the default), cp850\n"
    "                       or any name 'iconv -l' lists, or raw for the bytes as\n"
    "                       they stand; the table shows them in the locale's\n"
    "                       character set, a control character or one the locale\n"
    "                       lacks as \\xNN of its bytes, a backslash as \\\\\n"
    "      --csv            CSV (RFC 4180) in place of the table: one header row,\n"
    "                       File and Format first, texts in UTF-8 (raw: the bytes;\n"
    "                       escaped as in the table on a terminal); in a\n"
    "                       spreadsheet import it as text, since a cell that\n"
    "                       begins with =, +, - or @ is data, not a formula\n"
    "      --json           JSON Lines in place of the table: one object an entry\n"
    "      --fields=LIST    the columns, in order: their names with commas between\n"
    "                       (case ignored), or all; without it a table to a\n"
    "                       terminal shows Record, Name, Phone, Baud, Date and\n"
    "                       Mark, cut to its width\n"
    "\n"
    "Of two opposite options the last one holds. A file operand is the name as it\n"
    "stands, byte for byte. QMODEM-FILE '-' is standard input, which may be a\n"
    "pipe; PMCOMM-FILE '-' is a file named '-'. The password list is\n"
    "PASWORDS.LST in the working directory whatever the file operands are, and\n"
    "the first question, when asked, names PASWORDS.LST and QMODEM.FON as\n"
    "fixed words.\n"
    "\n"
    "With an answer on the command line, what it leaves open is asked only on a\n"
    "terminal. Otherwise, and always with QMODEM-FILE '-', nothing is read as an\n"
    "answer: a file operand not given is its default, and a question no option\n"
    "answers is a usage error. A run that asks nothing writes its error messages\n"
    "to standard error, each after a line 'dirvex: FILE: REASON'. Without any\n"
    "answer on the command line, redirected standard input is read as keystrokes:\n"
    "every byte a key, every line a reply. For example:\n"
    "  dirvex -lto QMODEM.FON PMCOMM.FON      convert, asking nothing\n"
    "  dirvex -Lba old/QMODEM.FON PMCOMM.FON  append another directory to it\n"
    "  zcat QMODEM.FON.gz | dirvex -lto -     convert from a pipe\n"
    "  printf 'yto\\n\\n' | dirvex              the first one, as keystrokes\n"
    "  dirvex --show PMCOMM.FON               what the conversion made\n"
    "  dirvex --show --csv *.FON > all.csv    every directory in one CSV\n"
    "  dirvex --dry-run -lto QMODEM.FON       what it would make, before it does\n"
    "\n"
    "Files:\n"
    "  QMODEM.FON    the Qmodem directory, only read\n"
    "  PMCOMM.FON    the PMcomm directory, overwritten from its first record or\n"
    "                appended to; created when missing\n"
    "  PASWORDS.LST  the password list, made on request, mode 0600\n"
    "\n"
    "Exit status:\n"
    "  0    the conversion is complete, or --show listed every file, or\n"
    "       --dry-run found that the conversion would complete\n"
    "  1    stopped with \"Please correct and re-start.\", or input ended at a\n"
    "       question\n"
    "  2    stopped by an error report, a command line refused, a backup that\n"
    "       could not be made, or a file that --show could not list\n"
    "  130  a reply broken off with Ctrl-C: the program ends by SIGINT, which a\n"
    "       shell shows as 130\n"
    "\n"
    "Full documentation: man dirvex\n";

constexpr std::string_view kVersion =
    "dirvex " DIRVEX_VERSION
    "\n"
    "Copyright (c) 2026 The Dirvex authors\n"
    "License MIT: the MIT License <https://opensource.org/license/mit>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// The name getopt_long reports under, whatever the program was started as,
// as in the line that follows its report.
constexpr const char* kProgramName = "dirvex";
constexpr const char* kTryHelp = "Try 'dirvex --help' for more information.\n";

// The codes of the options that have no short form.
constexpr int kVersionCode = 256;
constexpr int kBackupCode = 257;
constexpr int kForceCode = 258;
constexpr int kDryRunCode = 259;

constexpr const char* kShortOptions = "lLtbaoqhS:";
const struct option kLongOptions[] = {
    {"list", no_argument, nullptr, 'l'},
    {"no-list", no_argument, nullptr, 'L'},
    {"translate", no_argument, nullptr, 't'},
    {"blank", no_argument, nullptr, 'b'},
    {"append", no_argument, nullptr, 'a'},
    {"overwrite", no_argument, nullptr, 'o'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersionCode},
    {"backup", optional_argument, nullptr, kBackupCode},
    {"suffix", required_argument, nullptr, 'S'},
    {"force", no_argument, nullptr, kForceCode},
    {"show", no_argument, nullptr, kShowOptionCode},
    {"format", required_argument, nullptr, kFormatOptionCode},
    {"csv", no_argument, nullptr, kCsvOptionCode},
    {"json", no_argument, nullptr, kJsonOptionCode},
    {"encoding", required_argument, nullptr, kEncodingOptionCode},
    {"fields", required_argument, nullptr, kFieldsOptionCode},
    {"dry-run", no_argument, nullptr, kDryRunCode},
    {nullptr, 0, nullptr, 0},
};

CommandLine refused() {
  writeDiagnostic(kTryHelp);
  return CommandLine{Request::kRefused, {}, {}};
}

bool isShortOption(int code) {
  return code > 0 && code < 256 && code != ':' &&
         std::string_view(kShortOptions).find(static_cast<char>(code)) != std::string_view::npos;
}

// The long options that `word` ("--NAME" or "--NAME=VALUE") may stand for,
// in the table's order: the one it names in full, or every one whose name
// begins with NAME.
std::vector<const option*> longOptionsFor(std::string_view word) {
  std::string_view name = word.substr(2);
  name = name.substr(0, name.find('='));
  std::vector<const option*> found;
  for (const option* o = kLongOptions; o->name != nullptr; ++o) {
    if (std::string_view(o->name) == name) return {o};
    if (std::string_view(o->name).starts_with(name)) found.push_back(o);
  }
  return found;
}

// Tells why getopt_long refused an option, in its own words (its messages
// are off), the option quoted as names are quoted. `code` is its optopt:
// 0 for a long option it does not know, the refused letter of a short
// one, the code of a long one that it took with an argument or without
// one. `last` is the word it took last: a long option, or a short one
// that wants an argument (a letter it does not know may stand inside a
// group, which is then not taken yet).
void tellRefusedOption(int code, std::string_view last) {
  const bool longOption =
      code == 0 || code >= 256 || (isShortOption(code) && last.starts_with("--"));
  if (!longOption) {
    const std::string letter(1, static_cast<char>(code));
    tell(isShortOption(code) ? "option requires an argument -- " + quotedWord(letter)
                             : "invalid option -- " + quotedWord(letter));
    return;
  }
  const std::vector<const option*> options = longOptionsFor(last);
  if (options.empty()) {
    tell("unrecognized option " + quotedWord(last));
  } else if (options.size() > 1) {
    std::string text = "option " + quotedWord(last) + " is ambiguous; possibilities:";
    for (const option* o : options) text += " " + quotedWord(std::string("--") + o->name);
    tell(text);
  } else {
    const std::string name = quotedWord(std::string("--") + options.front()->name);
    tell("option " + name +
         (options.front()->has_arg == no_argument ? " doesn't allow an argument"
                                                  : " requires an argument"));
  }
}

// The backups that --backup[=CONTROL] and --suffix ask for, cp's way: the
// CONTROL word, or VERSION_CONTROL without one, or "existing"; the suffix,
// or SIMPLE_BACKUP_SUFFIX without one, or "~". The variables are read only
// here. False, after the refusal's first lines, for a word of no kind.
bool readBackupPolicy(const char* control, const char* suffix, BackupPolicy& policy) {
  const bool given = control != nullptr && *control != '\0';
  const char* word = given ? control : std::getenv("VERSION_CONTROL");
  const std::optional<BackupKind> kind =
      word && *word ? backupKindNamed(word) : std::optional(BackupKind::kExisting);
  if (!kind) {
    tell("invalid argument " + quotedWord(word) + " for " +
         quotedWord(given ? "--backup" : "$VERSION_CONTROL"));
    writeDiagnostic("Valid arguments are: " + std::string(kBackupKindWords) + "\n");
    return false;
  }
  policy.kind = *kind;
  policy.suffix = backupSuffix(suffix ? suffix : std::getenv("SIMPLE_BACKUP_SUFFIX"));
  return true;
}

}  // namespace

CommandLine readCommandLine(std::span<const char* const> arguments, bool inputIsTerminal) {
  // getopt_long reorders its vector as it goes; the strings stay as they are.
  std::vector<std::string> words;
  words.reserve(arguments.size() + 1);
  words.emplace_back(kProgramName);
  for (const char* argument : arguments) words.emplace_back(argument);
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  CommandLine line;
  GivenAnswers& given = line.answers;
  bool backups = false;
  const char* control = nullptr;
  const char* suffix = nullptr;
  optind = 0;                    // a new scan, also when an earlier one was left unfinished
  opterr = 0;                    // a refused option is told here, quoted
  std::string conversionOption;  // the first one, which --show refuses
  for (;;) {
    int index = -1;
    const int code = ::getopt_long(argc, argv.data(), kShortOptions, kLongOptions, &index);
    if (code == -1) break;
    if (isShowOption(code)) {
      if (!takeShowOption(code, optarg, line.show)) return refused();
      continue;
    }
    if (code != '?' && conversionOption.empty()) {
      conversionOption = index >= 0 ? std::string("--") + kLongOptions[index].name
                                    : std::string("-") + static_cast<char>(code);
    }
    switch (code) {
      case 'l':
      case 'L':
        given.listWanted = code == 'l';
        break;
      case 't':
      case 'b':
        given.translateScripts = code == 't';
        break;
      case 'a':
      case 'o':
        given.appendMode = code == 'a';
        break;
      case 'q':
        given.quiet = true;
        break;
      case kBackupCode:
        backups = true;
        control = optarg;
        break;
      case 'S':
        backups = true;
        suffix = optarg;
        break;
      case kForceCode:
        given.force = true;
        break;
      case kDryRunCode:
        given.dryRun = true;
        break;
      case 'h':
        return CommandLine{Request::kHelp, {}, {}};
      case kVersionCode:
        return CommandLine{Request::kVersion, {}, {}};
      default:  // '?'
        tellRefusedOption(optopt, optind > 0 ? argv[static_cast<std::size_t>(optind - 1)] : "");
        return refused();
    }
  }
  const std::span<char* const> operands(argv.data() + optind,
                                        static_cast<std::size_t>(argc - optind));
  // --csv, --json and --encoding without --show are --dry-run's: how it
  // prints its rows, and the code page of the names in them.
  if (given.dryRun && !line.show.requested) {
    const char* listingOnly = line.show.format            ? "--format"
                              : !line.show.fields.empty() ? "--fields"
                                                          : nullptr;
    if (listingOnly != nullptr) {
      tell("option " + quotedWord(listingOnly) + " is for --show only");
      return refused();
    }
    if (line.show.json) given.preview = PreviewFormat::kJson;
    if (line.show.csv) given.preview = PreviewFormat::kCsv;
    given.encoding = line.show.encoding;
    line.show = {};
  }
  if (usesShow(line.show)) {
    if (!finishShowLine(line.show, conversionOption, operands)) return refused();
    line.request = Request::kShow;
    return line;
  }
  if (operands.size() > 2) {
    tell("extra operand " + quotedWord(operands[2]));
    return refused();
  }
  if (backups && !readBackupPolicy(control, suffix, given.backup)) return refused();
  if (!operands.empty()) given.qmodemSpec = operands[0];
  if (operands.size() > 1) given.pmcommSpec = operands[1];

  // Standard input that is no terminal, in a run with answers on the command
  // line, may be anything a script passes on (the rest of a loop's list,
  // say), or it carries the directory: no answer is taken from it.
  if (given.qmodemFromInput() || (given.any() && !inputIsTerminal)) {
    struct Question {
      const std::optional<bool>& answer;
      const char* text;
    };
    const Question questions[] = {
        {given.listWanted, "no answer to the password list question: give --list or --no-list"},
        {given.translateScripts,
         "no answer to the script name question: give --translate or --blank"},
        {given.appendMode, "no answer to the append question: give --append or --overwrite"},
    };
    for (const Question& question : questions) {
      if (question.answer) continue;
      tell(question.text);
      return refused();
    }
    if (!given.qmodemSpec) given.qmodemSpec = kDefaultQmodemName;
    if (!given.pmcommSpec) given.pmcommSpec = kDefaultPmcommName;
  }
  return line;
}

std::string_view helpText() { return kHelp; }

std::string_view versionText() { return kVersion; }

int answerRequest(Request request) {
  const std::string_view text = request == Request::kHelp ? kHelp : kVersion;
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reportOutputFailure(n < 0 ? errno : kStoredNothing);
      return exit_status::kFatal;
    }
    done += static_cast<std::size_t>(n);
  }
  return exit_status::kCompleted;
}

}  // namespace dirvex
