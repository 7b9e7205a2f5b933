/*
 * Supplies the text for an error number and the optional file name and reason an Error can carry.
 * Texts come from one constant table searched in order; name and reason sit in an immutable block
 * that copies of the error share.
 */
#include "errors/error.h"

namespace dirvex {

namespace {

struct StandardText {
  int number;
  const char* text;
};

constexpr StandardText kTexts[] = {
    {err::kOverflow, "Overflow"},
    {err::kOutOfMemory, "Out of memory"},
    {err::kDeviceFault, "Device fault"},
    {err::kFileNotFound, "File not found"},
    {err::kFileAlreadyOpen, "File already open"},
    {err::kDeviceIoError, "Device I/O error"},
    {err::kDiskFull, "Disk full"},
    {err::kInputPastEnd, "Input past end of file"},
    {err::kBadFileName, "Bad file name"},
    {err::kTooManyFiles, "Too many files"},
    {err::kDeviceUnavailable, "Device unavailable"},
    {err::kPermissionDenied, "Permission denied"},
    {err::kDiskNotReady, "Disk not ready"},
    {err::kDiskMediaError, "Disk-media error"},
    {err::kPathFileAccess, "Path/File access error"},
    {err::kPathNotFound, "Path not found"},
};

}  // namespace

std::string_view standardText(int number) noexcept {
  for (const StandardText& t : kTexts) {
    if (t.number == number) return t.text;
  }
  return "Unprintable error";
}

Error Error::about(std::string name, std::string reason) const {
  // The copy keeps number, site and line; only its detail pointer is replaced, so the original
  // error still tells what it told before.
  Error told(*this);
  told.detail_ = std::make_shared<const Detail>(Detail{std::move(name), std::move(reason)});
  return told;
}

const std::string& Error::subject() const noexcept {
  static const std::string kNone;
  return detail_ ? detail_->subject : kNone;
}

const std::string& Error::reason() const noexcept {
  static const std::string kNone;
  return detail_ ? detail_->reason : kNone;
}

// The view's data() ends in a null here because standardText() returns views of whole string
// literals.
const char* Error::what() const noexcept { return standardText(number_).data(); }

}  // namespace dirvex
