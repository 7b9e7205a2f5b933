/*
 * Runs the built program, or a bash script, as a child process in a given directory and returns
 * what it printed and how it ended. The run gets its input from a file or descriptor, and its
 * environment, limits and user id from the settings. Both pipes are read to their end before the
 * child is waited for, since a child blocked on a full pipe would never exit. The remaining
 * functions build argument vectors, keyboard input and the text that tests compare against.
 */
#include "support/program_runner.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace dirvex::testing {

namespace {

constexpr uid_t kNobody = kUnprivilegedId;

// Reads standard output from `out` and standard error from `err` (when not
// -1) until both end, and closes them.
void readAll(int out, int err, RunResult& result) {
  // poll() skips an entry whose descriptor is negative, so an absent `err` and a stream already
  // ended need no special case.
  struct pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* into[2] = {&result.output, &result.errors};
  int open = err < 0 ? 1 : 2;
  char buf[4096];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, a hang-up without data too: that read returns 0 and ends the
      // stream.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      // A read error ends the stream as end of file does; the bytes read before it stay in the
      // result.
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
        continue;
      }
      into[i]->append(buf, static_cast<std::size_t>(n));
    }
  }
}

}  // namespace

const std::string& dirvexBinary(bool forUnprivileged) {
  static const std::string original = DIRVEX_BINARY;
  // Only root can switch to another user, so any other caller runs the original whatever it asked
  // for.
  if (!forUnprivileged || ::geteuid() != 0) return original;
  // The build tree may lie where other users cannot reach it.
  static const std::string copy = [] {
    // Static because the exit handler below may capture nothing. It is built before the handler is
    // registered, so it still exists when the handler runs.
    static const std::string dir = temporaryRoot() + "/dirvex-bin-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    ::chmod(dir.c_str(), 0755);
    std::string path = dir + "/dirvex";
    std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
    ::chmod(path.c_str(), 0755);
    std::atexit([] {
      // With an error code the removal does not throw; an exception leaving an exit handler would
      // end the process through std::terminate.
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    });
    return path;
  }();
  return copy;
}

RunResult runDirvex(const std::string& directory, const RunSettings& settings) {
  const std::string& binary = dirvexBinary(settings.unprivileged);
  // The input is a file of its own beside the tests' folders, named by
  // the path it was made at, so that it is removed also when the run
  // removes or renames its working directory.
  std::string inputPath;
  if (settings.input) {
    inputPath = temporaryRoot() + "/dirvex-stdin-XXXXXX";
    // Writes the real name over the X's in `inputPath`, which the child opens and the parent
    // unlinks.
    const int fd = ::mkstemp(inputPath.data());
    if (fd < 0) throw std::runtime_error("cannot make the input file");
    FILE* f = ::fdopen(fd, "wb");
    if (!f) {
      ::close(fd);
      ::unlink(inputPath.c_str());
      throw std::runtime_error("cannot write input");
    }
    std::fwrite(settings.input->data(), 1, settings.input->size(), f);
    std::fclose(f);
  }
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  environment.push_back("DIRVEX=" + binary);
  environment.insert(environment.end(), settings.environment.begin(), settings.environment.end());
  std::vector<char*> envp;
  // Pointers are taken once `environment` is complete, since growing it could move the strings.
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  int pipeFds[2];
  int errorFds[2] = {-1, -1};
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  if (settings.errorsApart && ::pipe(errorFds) != 0) throw std::runtime_error("pipe failed");
  // A script runs as the arguments of bash (its name shows as "dirvex").
  ProgramArguments argv(settings.shellScript ? std::vector<std::string>{"-c", *settings.shellScript}
                                             : settings.arguments);
  const std::string program = settings.shellScript ? "/bin/bash" : binary;
  pid_t pid = ::fork();
  if (pid == 0) {
    // Opened before the user changes below, because mkstemp() lets only the owner read the file. A
    // descriptor from the settings wins over input text.
    int in = settings.inputDescriptor >= 0
                 ? settings.inputDescriptor
                 : ::open(settings.input ? inputPath.c_str() : "/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(pipeFds[1], 1);
    ::dup2(settings.errorsApart ? errorFds[1] : pipeFds[1], 2);
    // Nothing else is inherited: the runner's caller may hold descriptors.
    ::close_range(3, ~0U, 0);
    // Comes after the redirections, so that a test can close 0, 1 or 2 as well.
    for (int fd : settings.closedDescriptors) ::close(fd);
    // Statuses 120 to 123 mark a failed setup or execve. _exit() skips the inherited exit
    // handlers, which would remove the copied binary.
    if (::chdir(directory.c_str()) != 0) ::_exit(120);
    if (settings.removeWorkingDirectory && ::rmdir(directory.c_str()) != 0) ::_exit(123);
    if (settings.fileSizeLimit) {
      struct rlimit limit {
        static_cast<rlim_t>(*settings.fileSizeLimit), static_cast<rlim_t>(*settings.fileSizeLimit)
      };
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (settings.openFileLimit) {
      struct rlimit limit {
        static_cast<rlim_t>(*settings.openFileLimit), static_cast<rlim_t>(*settings.openFileLimit)
      };
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (settings.unprivileged && ::geteuid() == 0) {
      // The user id goes last: without root's rights the two group calls would fail.
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
        ::_exit(121);
      }
    }
    ::execve(program.c_str(), argv.argv(), envp.data());
    // Told on the run's output, so that a test that fails for it says why
    // (a binary being relinked meanwhile gives ETXTBSY or ENOEXEC).
    const std::string why = "runner: execve " + program + ": " + std::strerror(errno) + "\n";
    (void)!::write(1, why.data(), why.size());
    ::_exit(122);
  }
  ::close(pipeFds[1]);
  // While the parent held a write end, readAll() would never see the end of that pipe.
  if (settings.errorsApart) ::close(errorFds[1]);
  RunResult result;
  readAll(pipeFds[0], settings.errorsApart ? errorFds[0] : -1, result);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A run killed by a signal counts as a shell reports it: SIGKILL, 9, gives 137.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (!inputPath.empty()) ::unlink(inputPath.c_str());
  return result;
}

ProgramArguments::ProgramArguments(const std::vector<std::string>& arguments) : words_{"dirvex"} {
  words_.insert(words_.end(), arguments.begin(), arguments.end());
  // Taken after the last insertion, for the pointers lead into `words_`. Two arguments give three
  // words and four pointers, the last one null.
  for (std::string& word : words_) pointers_.push_back(word.data());
  pointers_.push_back(nullptr);
}

std::string readToEnd(int fd) {
  std::string bytes;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // An error returns what was read so far, just as the end does; `fd` stays open for the caller.
    if (n <= 0) return bytes;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
}

std::string answers(std::string_view keys, std::string_view qmodemReply,
                    std::string_view pmcommReply) {
  // The keys get no line end, the replies one each: "ny", "a" and "b" give "nya\nb\n". An empty
  // reply is a bare line feed.
  std::string in(keys);
  in += qmodemReply;
  in += '\n';
  in += pmcommReply;
  in += '\n';
  return in;
}

std::string listHeader(std::string_view qmodemSpec) {
  return std::string(qmodemSpec) + " password list... \r\n" + std::string(78, '=') + "\r\n";
}

std::string defaultDialogue() {
  return kBanner + kListPrompt + kScriptPrompt + kAppendPrompt + kQmodemLabel + "\r\n" +
         kPmcommLabel +
         "\r\n"
         "\r\n"
         "Creating PMCOMM.FON from QMODEM.FON...\r\n"
         "\r\n";
}

}  // namespace dirvex::testing
