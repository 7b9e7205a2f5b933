#include "show/show_options.h"

#include <string>

#include "errors/diagnostics.h"

namespace dirvex {

bool takeShowOption(int code, const char* argument, ShowOptions& options) {
  if (code == kShowOptionCode) {
    options.requested = true;
    return true;
  }
  if (options.firstShowOnly.empty()) {
    options.firstShowOnly = code == kCsvOptionCode ? "--csv" : "--format";
  }
  if (code == kCsvOptionCode) {
    options.csv = true;
    return true;
  }
  const std::string_view value = argument != nullptr ? argument : "";
  if (value == "qmodem") {
    options.format = DirectoryFormat::kQmodem;
  } else if (value == "pmcomm") {
    options.format = DirectoryFormat::kPmcomm;
  } else {
    tell("invalid argument " + quotedWord(value) + " for '--format'");
    writeDiagnostic("Valid arguments are:\n  - 'qmodem'\n  - 'pmcomm'\n");
    return false;
  }
  return true;
}

bool finishShowLine(ShowOptions& options, std::string_view conversionOption,
                    std::span<char* const> operands) {
  if (!options.requested) {
    tell("option " + quotedWord(options.firstShowOnly) + " is for --show only");
    return false;
  }
  if (!conversionOption.empty()) {
    tell("option " + quotedWord(conversionOption) + " cannot be combined with --show");
    return false;
  }
  options.files.assign(operands.begin(), operands.end());
  if (options.files.empty()) options.files.emplace_back("QMODEM.FON");
  return true;
}

}  // namespace dirvex
