/*
 * Gathers the listing's options into a ShowOptions, then checks them as a whole. takeShowOption()
 * takes one option per call and judges only its own argument, since --show may still follow;
 * finishShowLine() has to run after the last option, when `requested` and `firstShowOnly` are
 * settled. Both tell an error themselves and return false.
 */
#include "show/show_options.h"

#include <string>

#include "directory/default_names.h"
#include "errors/diagnostics.h"
#include "show/code_page.h"
#include "show/listing.h"

namespace dirvex {

bool takeShowOption(int code, const char* argument, ShowOptions& options) {
  if (code == kShowOptionCode) {
    options.requested = true;
    return true;
  }
  // Set once, so that finishShowLine() can name the option when --show is missing: `--json --csv`
  // alone is reported as --json.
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
  if (code == kEncodingOptionCode) {
    // Opened only to learn whether the name is known: the name alone is kept, and runShow() opens
    // the page again for the locale's character set.
    if (!CodePage::open(value, "UTF-8")) {
      tell("invalid argument " + quotedWord(value) + " for '--encoding'");
      writeDiagnostic(
          "Valid arguments are 'raw' and the code pages that 'iconv -l' lists, such as 'cp437' "
          "and 'cp850'\n");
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
      tell("invalid argument " + quotedWord(value) + " for '--fields'");
      writeDiagnostic("Valid arguments are column names separated by commas (" + names +
                      "or 'all')\n");
      return false;
    }
    options.fields = std::move(*fields);
    return true;
  }
  // Any code not handled above is taken as --format, so a new option needs its branch before this
  // point and its name in the chain above.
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
  // The message needs `firstShowOnly`, so this is for command lines where usesShow() holds;
  // otherwise it would name an empty option.
  if (!options.requested) {
    // The options that --dry-run takes too.
    const bool preview = options.firstShowOnly == "--csv" || options.firstShowOnly == "--json" ||
                         options.firstShowOnly == "--encoding";
    tell("option " + quotedWord(options.firstShowOnly) + " is for --show" +
         (preview ? " or --dry-run" : "") + " only");
    return false;
  }
  if (!conversionOption.empty()) {
    tell("option " + quotedWord(conversionOption) + " cannot be combined with --show");
    return false;
  }
  options.files.assign(operands.begin(), operands.end());
  if (options.files.empty()) options.files.emplace_back(kDefaultQmodemName);
  return true;
}

}  // namespace dirvex
