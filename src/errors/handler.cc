#include "errors/handler.h"

#include <cstdint>
#include <string_view>

#include "errors/diagnostics.h"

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

// On an output that names failures: the line that names `error`, behind
// what the handler wrote there before.
void nameFailure(const Error& error, ReportOutput& out) {
  if (!out.namesFailures()) return;
  out.flush();
  writeDiagnostic(failureLine(error));
}

// Writes the report's three items of text for `error` in line
// `lineNumber`; no key wait, no closing.
void printReport(const Error& error, int lineNumber, ReportOutput& out) {
  out.lineEnd();
  out.item(fatalReportLine(error, lineNumber));
  out.lineEnd();
}

// The fatal report for `error` in line `lineNumber`: the report, the
// closing (a failing close gets a second report, for the handler) and the
// key wait.
Outcome reportFatal(const Error& error, int lineNumber, ReportOutput& out, OpenFiles& files) {
  nameFailure(error, out);
  printReport(error, lineNumber, out);
  try {
    files.closeAll();
  } catch (const Error& e) {
    // closeAll has released every file by now; the failure is reported once.
    nameFailure(e, out);
    printReport(e, stage::kHandler, out);
  }
  returnToSystem(out);
  return Outcome::kFatal;
}

}  // namespace

std::string fatalReportLine(const Error& error) {
  return fatalReportLine(error, error.lineNumber());
}

std::string fatalReportLine(const Error& error, int lineNumber) {
  const auto location = static_cast<std::uint32_t>(error.site());
  const std::string address = hexGroup(location >> 16) + ":" + hexGroup(location & 0xFFFF);
  std::string text(standardText(error.number()));
  text += " in line ";
  text += std::to_string(lineNumber);
  text += " of module ";
  text += kModuleName;
  text += " at address ";
  text += address;
  return text;
}

std::string failureLine(const Error& error) {
  // Every failure of a file tells its file (an empty name too) and its
  // reason; what else reaches the handler (memory running out) is told by
  // its standard text.
  if (error.reason().empty()) return diagnosticLine(standardText(error.number()));
  return diagnosticLine(error.subject(), error.reason());
}

Outcome handleError(const Error& error, ReportOutput& out, OpenFiles& files) {
  // The probe's own "File not found" never reaches here: it continues there.
  if (error.lineNumber() == stage::kRun) {
    if (const char* message = shortMessage(error.number())) {
      nameFailure(error, out);
      out.line(message);
      return restartStep(out, files);
    }
  }
  return fatalReport(error, out, files);
}

Outcome restartStep(ReportOutput& out, OpenFiles& files) {
  out.line("Please correct and re-start.");
  try {
    files.closeAll();
  } catch (const Error& e) {
    return reportFatal(e, stage::kHandler, out, files);
  }
  return Outcome::kRestart;
}

Outcome fatalReport(const Error& error, ReportOutput& out, OpenFiles& files) {
  return reportFatal(error, error.lineNumber(), out, files);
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
