// The bad-name rules (FileNameRules::check) for any name and working
// directory: the answer is 0, "Bad file name" or "Device unavailable", and
// it is the one the rules give, restated here by splitting the name into
// its components: only a NUL byte, a component longer than NAME_MAX and a
// name of PATH_MAX bytes or more make a bad name.
//
// Input: one byte for the working directory's depth (0 to 15 components;
// 255 for a working directory that cannot be read), one for the length of
// each of its components (1 to 256), then the name.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "fuzz_check.h"
#include "host/file_name.h"

namespace {

using dirvex::fuzz::check;
namespace err = dirvex::err;

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

int expectedNumber(std::string_view name, const std::optional<std::string>& cwd) {
  if (name.find('\0') != std::string_view::npos || name.size() >= PATH_MAX) {
    return err::kBadFileName;
  }
  for (std::string_view part : components(name)) {
    if (part.size() > NAME_MAX) return err::kBadFileName;
  }
  if (!name.empty() && name.front() != '/' && !cwd) return err::kDeviceUnavailable;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::optional<std::string> cwd;
  if (data[0] != 255) {
    cwd = "";
    const std::size_t depth = data[0] % 16u;
    for (std::size_t i = 0; i < depth; ++i) cwd->append("/").append(std::size_t{data[1]} + 1, 'd');
    if (cwd->empty()) cwd = "/";
  }
  const std::string_view name(reinterpret_cast<const char*>(data) + 2, size - 2);
  const int number = dirvex::FileNameRules(cwd).check(name);
  check(number == 0 || number == err::kBadFileName || number == err::kDeviceUnavailable,
        "a name is good, bad, or has no working directory to stand in");
  check(number == expectedNumber(name, cwd), "the answer the rules give");
  return 0;
}
