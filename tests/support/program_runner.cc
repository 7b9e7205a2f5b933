#include "support/program_runner.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dirvex::testing {

namespace {

constexpr uid_t kNobody = 65534;

}  // namespace

const std::string& dirvexBinary(bool forUnprivileged) {
  static const std::string original = DIRVEX_BINARY;
  if (!forUnprivileged || ::geteuid() != 0) return original;
  // The build tree may lie where other users cannot reach it.
  static const std::string copy = [] {
    std::string dir = "/tmp/dirvex-bin-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    ::chmod(dir.c_str(), 0755);
    std::string path = dir + "/dirvex";
    std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
    ::chmod(path.c_str(), 0755);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all("/tmp/dirvex-bin-" + std::to_string(::getpid()), ec);
    });
    return path;
  }();
  return copy;
}

RunResult runDirvex(const std::string& directory, const RunSettings& settings) {
  const std::string& binary = dirvexBinary(settings.unprivileged);
  std::string inputPath;
  if (settings.input) {
    inputPath =
        directory + "/../" + std::filesystem::path(directory).filename().string() + ".stdin";
    FILE* f = std::fopen(inputPath.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write input");
    std::fwrite(settings.input->data(), 1, settings.input->size(), f);
    std::fclose(f);
  }
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  environment.insert(environment.end(), settings.environment.begin(), settings.environment.end());
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open(settings.input ? inputPath.c_str() : "/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(pipeFds[1], 1);
    ::dup2(pipeFds[1], 2);
    // Nothing else is inherited: the runner's caller may hold descriptors.
    ::close_range(3, ~0U, 0);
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
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
        ::_exit(121);
      }
    }
    char name[] = "dirvex";
    char* argv[] = {name, nullptr};
    ::execve(binary.c_str(), argv, envp.data());
    ::_exit(122);
  }
  ::close(pipeFds[1]);
  RunResult result;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buf, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (!inputPath.empty()) ::unlink(inputPath.c_str());
  return result;
}

std::string answers(std::string_view keys, std::string_view qmodemReply,
                    std::string_view pmcommReply) {
  std::string in(keys);
  in += qmodemReply;
  in += '\n';
  in += pmcommReply;
  in += '\n';
  return in;
}

std::string defaultDialogue() {
  return "\r\n"
         "* Dirvex 1.00\r\n"
         "* The Qmodem to PMcomm .FON file converter\r\n"
         "\r\n"
         "Create password list PASWORDS.LST from QMODEM.FON? <Y/N> \r\n"
         "<T>ranslate script names to *.CMD or leave them <B>lank? \r\n"
         "<A>ppend new records to PMCOMM.FON or <O>verwrite file? \r\n"
         "Qmodem FON file specification <QMODEM.FON>: \r\n"
         "PMcomm FON file specification <PMCOMM.FON>: \r\n"
         "\r\n"
         "Creating PMCOMM.FON from QMODEM.FON...\r\n"
         "\r\n";
}

}  // namespace dirvex::testing
