// A temporary directory for one test, removed with everything in it.
#ifndef DIRVEX_TESTS_SUPPORT_TEMP_DIR_H_
#define DIRVEX_TESTS_SUPPORT_TEMP_DIR_H_

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace dirvex::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string path(std::string_view name) const { return path_ + "/" + std::string(name); }

  void write(std::string_view name, std::string_view bytes, int mode = 0644) const;
  std::optional<std::string> read(std::string_view name) const;
  bool exists(std::string_view name) const;
  void makeDirectory(std::string_view name, int mode = 0755) const;
  int mode(std::string_view name) const;
  // The names in the directory, or in its subdirectory `sub`.
  std::set<std::string> names(std::string_view sub = "") const;

  // Opens the directory to every user, for runs as an unprivileged user.
  void openToAll() const;

 private:
  std::string path_;
};

// The folder the tests' temporary files go in: $TMPDIR when it is set and
// not empty, else /tmp.
std::string temporaryRoot();

// Leaves a Unix socket at `path`, with nobody listening on it.
void makeSocket(const std::string& path);

}  // namespace dirvex::testing

#endif  // DIRVEX_TESTS_SUPPORT_TEMP_DIR_H_
