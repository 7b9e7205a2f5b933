#include "terminal/job_control.h"

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace dirvex::job {

namespace {

// The parent of process `pid`, as /proc tells it; -1 when unknown.
pid_t parentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return -1;
  // "pid (command) state ppid ...": the command may hold anything.
  std::size_t close = text.rfind(')');
  if (close == std::string::npos || close + 4 > text.size()) return -1;
  char* end = nullptr;
  long parent = std::strtol(text.c_str() + close + 4, &end, 10);
  return end != text.c_str() + close + 4 ? static_cast<pid_t>(parent) : -1;
}

}  // namespace

bool orphaned() {
  const pid_t group = ::getpgrp();
  const pid_t session = ::getsid(0);
  if (group == session) return true;
  pid_t pid = ::getppid();
  for (int depth = 0; depth < 64 && pid > 0; ++depth) {
    const pid_t parentGroup = ::getpgid(pid);
    if (parentGroup < 0) return false;
    if (::getsid(pid) != session) return true;
    if (parentGroup != group) return false;
    pid = parentOf(pid);
  }
  return false;
}

void stop() { ::kill(0, SIGTSTP); }

}  // namespace dirvex::job
