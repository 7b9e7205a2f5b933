#include "errors/handler.h"

#include <cstdint>
#include <string_view>

namespace dirvex {

namespace {

constexpr const char* kModuleName = "DIRVEX  ";  // filled to eight characters

// The message for an error of the run itself, or nullptr when the error
// gets the fatal report.
const char* shortMessage(int number) {
  switch (number) {
    case err::kFileNotFound:
    case err::kBadFileName:
    case err::kPathFileAccess:
    case err::kPathNotFound:
      return "Path or file not found or NFG";
    case err::kDiskFull:
      return "Disk full!";
    case err::kPermissionDenied:
    case err::kFileAlreadyOpen:
      return "File access conflict";
    default:
      return nullptr;
  }
}

// The low 16 bits of `value` as four upper-case hexadecimal digits.
std::string hexGroup(std::uint32_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string digits(4, '0');
  for (std::size_t i = digits.size(); i-- > 0; value >>= 4) digits[i] = kDigits[value & 0xF];
  return digits;
}

// Writes the report's three items of text; no key wait, no closing.
void printReport(const Error& error, ReportOutput& out) {
  out.lineEnd();
  out.item(fatalReportLine(error));
  out.lineEnd();
}

}  // namespace

std::string fatalReportLine(const Error& error) {
  const auto location = static_cast<std::uint32_t>(error.site());
  const std::string address = hexGroup(location >> 16) + ":" + hexGroup(location & 0xFFFF);
  std::string text(standardText(error.number()));
  text += " in line ";
  text += std::to_string(error.lineNumber());
  text += " of module ";
  text += kModuleName;
  text += " at address ";
  text += address;
  return text;
}

int handleError(const Error& error, ReportOutput& out, OpenFiles& files) {
  // The probe's own "File not found" never reaches here: it continues there.
  if (error.lineNumber() == line::kRun) {
    if (const char* message = shortMessage(error.number())) {
      files.telling(error);
      out.line(message);
      return restartStep(out, files);
    }
  }
  return fatalReport(error, out, files);
}

int restartStep(ReportOutput& out, OpenFiles& files) {
  out.line("Please correct and re-start.");
  try {
    files.closeAll();
  } catch (const Error& e) {
    return fatalReport(e.atLine(line::kHandler), out, files);
  }
  return exit_status::kRestart;
}

int fatalReport(const Error& error, ReportOutput& out, OpenFiles& files) {
  files.telling(error);
  printReport(error, out);
  try {
    files.closeAll();
  } catch (const Error& e) {
    // closeAll has released every file by now; the failure is reported once.
    files.telling(e);
    printReport(e.atLine(line::kHandler), out);
  }
  returnToSystem(out);
  return exit_status::kFatal;
}

void returnToSystem(ReportOutput& out) {
  if (!out.waitsForKey()) return;
  // The key is awaited right behind the text.
  out.lineEnd();
  out.item("Hit any key to return to system");
  out.awaitKey();
  out.lineEnd();
}

}  // namespace dirvex
