#include "host/file_name.h"

#include <climits>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace dirvex {

namespace {

constexpr std::string_view kForbidden = "\"+,;<=>[]|*?";

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool hasBadCharacter(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20) return true;
    if (kForbidden.find(name[i]) != std::string_view::npos) return true;
    if (name[i] == ':' && !(i == 1 && isLetter(name[0]))) return true;
  }
  return false;
}

// Walks the components of a name that starts `depth` directories below the
// root: two periods in one component, or a ".." with nothing left to climb
// out of, make a bad name.
bool hasBadComponent(std::string_view path, int depth) {
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(pos, end - pos);
    if (part == "..") {
      if (depth == 0) return true;
      --depth;
    } else if (!part.empty() && part != ".") {
      std::size_t periods = 0;
      for (char c : part) periods += (c == '.');
      if (periods > 1) return true;
      ++depth;
    }
    pos = end + 1;
  }
  return false;
}

}  // namespace

FileNameRules FileNameRules::forWorkingDirectory() {
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  if (!cwd) return FileNameRules(std::nullopt);
  return FileNameRules(std::string(cwd.get()));
}

int FileNameRules::check(std::string_view name) const {
  if (name.empty() || hasBadCharacter(name)) return err::kBadFileName;
  std::size_t fullLength = name.size();
  int depth = 0;
  if (name.front() != '/') {
    if (!cwd_) return err::kDeviceUnavailable;
    // The working directory is canonical: each of its components is one
    // level below the root. Only the name itself is held to the rules.
    fullLength += cwd_->size() + 1;
    for (std::size_t i = 0; i < cwd_->size(); ++i) {
      if ((*cwd_)[i] == '/' && i + 1 < cwd_->size() && (*cwd_)[i + 1] != '/') ++depth;
    }
  }
  if (fullLength >= PATH_MAX) return err::kBadFileName;
  if (hasBadComponent(name, depth)) return err::kBadFileName;
  return 0;
}

void FileNameRules::require(std::string_view name, Site site, int lineNumber) const {
  if (int number = check(name); number != 0) throw Error(number, site, lineNumber);
}

}  // namespace dirvex
