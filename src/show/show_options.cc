#include "show/show_options.h"

#include <cstdio>
#include <string>

#include "show/listing.h"

namespace dirvex {

bool takeShowOption(int code, const char* argument, ShowOptions& options) {
  if (code == kShowOptionCode) {
    options.requested = true;
    return true;
  }
  if (options.firstShowOnly.empty()) {
    options.firstShowOnly = code == kCsvOptionCode    ? "--csv"
                            : code == kJsonOptionCode ? "--json"
                                                      : "--format";
  }
  if (code == kCsvOptionCode || code == kJsonOptionCode) {
    // The last of the two holds.
    options.csv = code == kCsvOptionCode;
    options.json = code == kJsonOptionCode;
    return true;
  }
  const std::string_view value = argument != nullptr ? argument : "";
  if (value == "qmodem") {
    options.format = DirectoryFormat::kQmodem;
  } else if (value == "pmcomm") {
    options.format = DirectoryFormat::kPmcomm;
  } else {
    // The value as the listing shows texts: no byte of it reaches the
    // terminal as a control.
    std::string shown;
    appendEscaped(shown, value);
    (void)std::fprintf(stderr,
                       "dirvex: invalid argument '%s' for '--format'\n"
                       "Valid arguments are:\n  - 'qmodem'\n  - 'pmcomm'\n",
                       shown.c_str());
    return false;
  }
  return true;
}

bool finishShowLine(ShowOptions& options, std::string_view conversionOption,
                    std::span<char* const> operands) {
  if (!options.requested) {
    const bool rows = options.firstShowOnly != "--format";
    (void)std::fprintf(stderr, "dirvex: option '%s' is for --show%s only\n",
                       options.firstShowOnly.c_str(), rows ? " or --dry-run" : "");
    return false;
  }
  if (options.json) {
    (void)std::fputs("dirvex: option '--json' is for --dry-run only\n", stderr);
    return false;
  }
  if (!conversionOption.empty()) {
    (void)std::fprintf(stderr, "dirvex: option '%s' cannot be combined with --show\n",
                       std::string(conversionOption).c_str());
    return false;
  }
  options.files.assign(operands.begin(), operands.end());
  if (options.files.empty()) options.files.emplace_back("QMODEM.FON");
  return true;
}

}  // namespace dirvex
