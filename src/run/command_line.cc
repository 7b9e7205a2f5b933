#include "run/command_line.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <unistd.h>

#include "errors/handler.h"

namespace dirvex {

namespace {

constexpr std::string_view kHelp =
    "Usage: dirvex [--help | --version]\n"
    "\n"
    "Convert a Qmodem dialing directory (QMODEM.FON) into a PMcomm one (PMCOMM.FON)\n"
    "in the current directory, and on request list its passwords in PASWORDS.LST.\n"
    "\n"
    "Dirvex asks three questions, each answered by one key: make the password\n"
    "list (Y/N), translate script names to *.CMD or leave them blank (T/B), append\n"
    "to PMCOMM.FON or overwrite it (A/O); then it asks for the two file names\n"
    "(Enter keeps the name shown). On a terminal it reads keys as they are typed;\n"
    "with standard input redirected it takes every byte as a key and every line as\n"
    "a reply, for example:  printf 'yto\\n\\n' | dirvex\n"
    "\n"
    "Files:\n"
    "  QMODEM.FON    the Qmodem directory, only read\n"
    "  PMCOMM.FON    the PMcomm directory, overwritten from its first record or\n"
    "                appended to; created when missing\n"
    "  PASWORDS.LST  the password list, made on request, mode 0600\n"
    "\n"
    "Exit status:\n"
    "  0    the conversion is complete\n"
    "  1    stopped with \"Please correct and re-start.\", or input ended at a\n"
    "       question\n"
    "  2    stopped by an error report\n"
    "  130  a reply broken off with Ctrl-C\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this text and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Full documentation: man dirvex\n";

constexpr std::string_view kVersion = "dirvex 1.00\n";

}  // namespace

Request readCommandLine(std::span<const char* const> arguments) {
  for (const char* argument : arguments) {
    const std::string_view a = argument;
    if (a == "--") break;
    if (a == "--help" || a == "-h") return Request::kHelp;
    if (a == "--version") return Request::kVersion;
  }
  return Request::kRun;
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
      std::string message = "dirvex: cannot write to standard output: ";
      message += n < 0 ? std::strerror(errno) : "nothing written";
      message += '\n';
      (void)!::write(STDERR_FILENO, message.data(), message.size());
      return exit_status::kFatal;
    }
    done += static_cast<std::size_t>(n);
  }
  return exit_status::kCompleted;
}

}  // namespace dirvex
