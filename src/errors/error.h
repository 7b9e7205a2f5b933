// Errors of a run: the program's error number, the line number of the
// failing place and the operation that failed.
#ifndef DIRVEX_ERRORS_ERROR_H_
#define DIRVEX_ERRORS_ERROR_H_

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace dirvex {

// The error numbers this program raises.
namespace err {
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kDeviceFault = 25;
inline constexpr int kFileNotFound = 53;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskMediaError = 72;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace err

// The stages of the program a failure can end: the run itself, the
// companion probe, and the error handler with its restart step. The fatal
// report gives a stage's number as its line ("in line 2 of module DIRVEX").
namespace stage {
inline constexpr int kRun = 1;
inline constexpr int kProbe = 2;
inline constexpr int kHandler = 3;
}  // namespace stage

// Every operation that can fail has a fixed code; the fatal report prints it
// as two groups of four hexadecimal digits so that a user's report points at
// the failing place. The high half names the file kind, the low half the
// operation.
enum class Site : std::uint32_t {
  kReadReply = 0x1101'0010,
  kRunRange = 0x1101'0020,
  kQmodemName = 0x2101'0005,
  kQmodemOpen = 0x2101'0010,
  kQmodemContent = 0x2101'0015,
  kQmodemLength = 0x2101'0020,
  kQmodemCount = 0x2101'0025,
  kQmodemRead = 0x2101'0030,
  kQmodemClose = 0x2101'0040,
  kPmcommName = 0x2201'0005,
  kPmcommOpen = 0x2201'0010,
  kPmcommLock = 0x2201'0012,
  kPmcommSameFile = 0x2201'0015,
  kPmcommConsole = 0x2201'0016,
  kPmcommContent = 0x2201'0018,
  kPmcommLength = 0x2201'0020,
  kPmcommStart = 0x2201'0025,
  kPmcommWriteEntry = 0x2201'0030,
  kPmcommWriteClosing = 0x2201'0040,
  kPmcommClose = 0x2201'0050,
  kListName = 0x3101'0005,
  kListCreate = 0x3101'0010,
  kListLock = 0x3101'0012,
  kListPrivate = 0x3101'0013,
  kListSameFile = 0x3101'0015,
  kListWrite = 0x3101'0020,
  kListClose = 0x3101'0030,
  kProbeName = 0x3201'0005,
  kProbeOpen = 0x3201'0010,
  kProbeClose = 0x3201'0020,
  kMemory = 0x4101'0010,
};

// The line number of the place an operation belongs to: the companion
// probe's operations are line 2, every other operation is the run's.
constexpr int lineOf(Site site) noexcept {
  switch (site) {
    case Site::kProbeName:
    case Site::kProbeOpen:
    case Site::kProbeClose:
      return stage::kProbe;
    default:
      return stage::kRun;
  }
}

// A failed operation. Thrown by the failing operation and caught only by the
// run's one handler (the companion probe's "not found" is an answer, never
// thrown).
class Error : public std::exception {
 public:
  // A failure of the operation `site`, in the line that operation belongs to.
  Error(int number, Site site) noexcept : Error(number, site, lineOf(site)) {}
  Error(int number, Site site, int lineNumber) noexcept
      : number_(number), site_(site), line_(lineNumber) {}

  int number() const noexcept { return number_; }
  Site site() const noexcept { return site_; }
  int lineNumber() const noexcept { return line_; }

  // The same error, told as concerning the file `name`, for `reason` (the
  // system's text for its failure, or the rule that refused it).
  Error about(std::string name, std::string reason) const;

  // The file the error concerns and why it failed; empty when not told.
  const std::string& subject() const noexcept;
  const std::string& reason() const noexcept;

  const char* what() const noexcept override;

 private:
  struct Detail {
    std::string subject;
    std::string reason;
  };

  int number_;
  Site site_;
  int line_;
  std::shared_ptr<const Detail> detail_;  // shared, so that copies never throw
};

// The standard text of an error number, or "Unprintable error" when the
// number has none.
std::string_view standardText(int number) noexcept;

}  // namespace dirvex

#endif  // DIRVEX_ERRORS_ERROR_H_
