#include "show/show_options.h"

#include <cstdio>
#include <string>

#include "show/code_page.h"
#include "show/listing.h"

namespace dirvex {

bool takeShowOption(int code, const char* argument, ShowOptions& options) {
  if (code == kShowOptionCode) {
    options.requested = true;
    return true;
  }
  if (options.firstShowOnly.empty()) {
    options.firstShowOnly = code == kCsvOptionCode        ? "--csv"
                            : code == kJsonOptionCode     ? "--json"
                            : code == kEncodingOptionCode ? "--encoding"
                            : code == kFieldsOptionCode   ? "--fields"
                                                          : "--format";
  }
  if (code == kCsvOptionCode || code == kJsonOptionCode) {
    options.csv = code == kCsvOptionCode;
    options.json = code == kJsonOptionCode;
    return true;
  }
  const std::string_view value = argument != nullptr ? argument : "";
  // The value as the listing shows texts: no byte of it reaches the
  // terminal as a control.
  std::string shown;
  appendEscaped(shown, value);
  if (code == kEncodingOptionCode) {
    if (!CodePage::open(value, "UTF-8")) {
      (void)std::fprintf(stderr,
                         "dirvex: invalid argument '%s' for '--encoding'\n"
                         "Valid arguments are 'raw' and the code pages that 'iconv -l' "
                         "lists, such as 'cp437' and 'cp850'\n",
                         shown.c_str());
      return false;
    }
    options.encoding = value;
    return true;
  }
  if (code == kFieldsOptionCode) {
    std::optional<std::vector<Field>> fields = fieldsNamed(value);
    if (!fields) {
      std::string names;
      for (std::string_view header : kFieldHeaders) names += std::string(header) + ", ";
      (void)std::fprintf(stderr,
                         "dirvex: invalid argument '%s' for '--fields'\n"
                         "Valid arguments are column names separated by commas (%sor 'all')\n",
                         shown.c_str(), names.c_str());
      return false;
    }
    options.fields = std::move(*fields);
    return true;
  }
  if (value == "qmodem") {
    options.format = DirectoryFormat::kQmodem;
  } else if (value == "pmcomm") {
    options.format = DirectoryFormat::kPmcomm;
  } else {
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
    (void)std::fprintf(stderr, "dirvex: option '%s' is for --show only\n",
                       options.firstShowOnly.c_str());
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
