/*
 * Gives each test a directory of its own: the constructor makes it, the methods turn names into
 * paths below it, and the destructor deletes the tree. Setup failures throw, while lookups report
 * a missing file through their return value. makeSocket stands apart and reports through gtest
 * assertions.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace dirvex::testing {

std::string temporaryRoot() {
  const char* root = std::getenv("TMPDIR");
  return root != nullptr && *root != '\0' ? root : "/tmp";
}

TempDir::TempDir() {
  std::string pattern = temporaryRoot() + "/dirvex-test-XXXXXX";
  // mkdtemp replaces the X's in place, so `pattern` holds the real name only after this call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Files made read-only or inaccessible by a test are removed as well. A
  // link is passed over: chmod would change what it points to, such as
  // /dev/null.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // A directory is opened up before the next increment descends into it; otherwise one set to
    // mode 0 could not be listed.
    if (!it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
  }
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(std::string_view name, std::string_view bytes, int mode) const {
  // Unlinking first makes a new file, so a link of that name is replaced, not written through.
  std::string p = path(name);
  ::unlink(p.c_str());
  {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p);
  }
  ::chmod(p.c_str(), static_cast<mode_t>(mode));
}

std::optional<std::string> TempDir::read(std::string_view name) const {
  std::ifstream in(path(name), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDir::exists(std::string_view name) const {
  // lstat looks at the name itself, so a dangling link exists here, while mode() follows it and
  // gives -1.
  struct stat st;
  return ::lstat(path(name).c_str(), &st) == 0;
}

void TempDir::makeDirectory(std::string_view name, int mode) const {
  // The mode is set separately, free of the umask, and only on the last component.
  std::filesystem::create_directories(path(name));
  ::chmod(path(name).c_str(), static_cast<mode_t>(mode));
}

int TempDir::mode(std::string_view name) const {
  struct stat st;
  if (::stat(path(name).c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

std::set<std::string> TempDir::names(std::string_view sub) const {
  std::set<std::string> out;
  for (const auto& item : std::filesystem::directory_iterator(path(sub))) {
    out.insert(item.path().filename().string());
  }
  return out;
}

void TempDir::openToAll() const { ::chmod(path_.c_str(), 0777); }

void makeSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  // Strictly less leaves a zero byte behind the copied path, which copy() does not add.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  EXPECT_EQ(::bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

}  // namespace dirvex::testing
