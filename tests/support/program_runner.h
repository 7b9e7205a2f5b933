// Runs the real dirvex binary in a directory with scripted standard input.
#ifndef DIRVEX_TESTS_SUPPORT_PROGRAM_RUNNER_H_
#define DIRVEX_TESTS_SUPPORT_PROGRAM_RUNNER_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dirvex::testing {

// The user and group of runs with RunSettings::unprivileged.
inline constexpr unsigned kUnprivilegedId = 65534;

struct RunSettings {
  // Standard input; nullopt for /dev/null.
  std::optional<std::string> input;
  // A file-size limit in bytes (RLIMIT_FSIZE). SIGXFSZ keeps its default
  // action: the program itself must keep it from ending the run.
  std::optional<long> fileSizeLimit;
  // A limit on open file descriptors (RLIMIT_NOFILE).
  std::optional<long> openFileLimit;
  // Run as an unprivileged user when the tests run as root.
  bool unprivileged = false;
  // Remove the working directory after entering it, so that it cannot be
  // read.
  bool removeWorkingDirectory = false;
  // The arguments behind the program name.
  std::vector<std::string> arguments;
  // Standard descriptors (0, 1, 2) that are closed when the program starts.
  std::vector<int> closedDescriptors;
  // Standard error apart from standard output, in RunResult::errors.
  bool errorsApart = false;
  // Added to the environment, NAME=value (a preloaded fault library).
  std::vector<std::string> environment;
  // Runs this bash script instead of the binary, with the binary's path in
  // $DIRVEX (the arguments are ignored then): for pipes, FIFOs and loops.
  std::optional<std::string> shellScript;
  // Standard input on this descriptor of the runner (a socket, say), in
  // place of `input`.
  int inputDescriptor = -1;
};

struct RunResult {
  int exitStatus = -1;  // the exit status, or 128 + signal
  std::string output;   // standard output, and standard error unless apart
  std::string errors;   // standard error, when apart
};

RunResult runDirvex(const std::string& directory, const RunSettings& settings);

// The argument vector of a run: "dirvex", then `arguments`, then a null
// pointer. Built before a fork, so that the child only passes it on.
class ProgramArguments {
 public:
  explicit ProgramArguments(const std::vector<std::string>& arguments);
  ProgramArguments(const ProgramArguments&) = delete;
  ProgramArguments& operator=(const ProgramArguments&) = delete;

  char* const* argv() const { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

// Reads `fd` up to its end or its first error, going on after EINTR.
std::string readToEnd(int fd);

// Standard input that answers the three questions with `keys` and the two
// prompts with `qmodemReply` and `pmcommReply`.
std::string answers(std::string_view keys, std::string_view qmodemReply = "",
                    std::string_view pmcommReply = "");

// The path of the binary, copied where every user may run it.
const std::string& dirvexBinary(bool forUnprivileged);

// The program's fixed console texts, line ends included.
inline const std::string kBanner =
    "\r\n"
    "* Dirvex 1.00\r\n"
    "* The Qmodem to PMcomm .FON file converter\r\n"
    "\r\n";
inline const std::string kListPrompt =
    "Create password list PASWORDS.LST from QMODEM.FON? <Y/N> \r\n";
inline const std::string kScriptPrompt =
    "<T>ranslate script names to *.CMD or leave them <B>lank? \r\n";
inline const std::string kAppendPrompt =
    "<A>ppend new records to PMCOMM.FON or <O>verwrite file? \r\n";
inline const std::string kQmodemLabel = "Qmodem FON file specification <QMODEM.FON>: ";
inline const std::string kPmcommLabel = "PMcomm FON file specification <PMCOMM.FON>: ";
inline const std::string kRestart = "Please correct and re-start.\r\n";
inline const std::string kNotFound = "Path or file not found or NFG\r\n" + kRestart;
inline const std::string kDiskFull = "Disk full!\r\n" + kRestart;
inline const std::string kConflict = "File access conflict\r\n" + kRestart;

// The two header lines of a password list made from `qmodemSpec`.
std::string listHeader(std::string_view qmodemSpec = "QMODEM.FON");

// The exact console output of a dialogue with the default specifications,
// up to and including the empty line behind the announcement.
std::string defaultDialogue();

}  // namespace dirvex::testing

#endif  // DIRVEX_TESTS_SUPPORT_PROGRAM_RUNNER_H_
