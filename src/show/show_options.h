// The command line of `dirvex --show [--format=FORMAT] [--encoding=NAME]
// [--csv | --json] [--fields=LIST] [FILE]...`,
// read together with the conversion's options by the one option parser.
#ifndef DIRVEX_SHOW_SHOW_OPTIONS_H_
#define DIRVEX_SHOW_SHOW_OPTIONS_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "show/directory_format.h"
#include "show/fields.h"

namespace dirvex {

struct ShowOptions {
  bool requested = false;                 // --show
  bool csv = false;                       // --csv
  bool json = false;                      // --json; of --csv and --json the last holds
  std::optional<DirectoryFormat> format;  // --format: what every file is listed as
  std::string encoding = "cp437";         // --encoding: the texts' code page, or raw
  std::vector<Field> fields;              // --fields; empty for the default
  std::string firstShowOnly;              // the first option of the listing's own given
  std::vector<std::string> files;         // the operands; QMODEM.FON when none
};

// The getopt_long codes of the options; apart from every other option's.
inline constexpr int kShowOptionCode = 0x5301;
inline constexpr int kFormatOptionCode = 0x5302;
inline constexpr int kCsvOptionCode = 0x5303;
inline constexpr int kEncodingOptionCode = 0x5304;
inline constexpr int kJsonOptionCode = 0x5305;
inline constexpr int kFieldsOptionCode = 0x5306;

inline bool isShowOption(int code) { return code >= kShowOptionCode && code <= kFieldsOptionCode; }

// Takes one of the options above, with its argument. False, after a line on
// standard error, for a --format that names no format, an --encoding that
// names no code page iconv knows (nor raw), or a --fields that names a
// column no listing has.
bool takeShowOption(int code, const char* argument, ShowOptions& options);

// Whether the command line has any of the options above.
inline bool usesShow(const ShowOptions& options) {
  return options.requested || !options.firstShowOnly.empty();
}

// Completes a command line that uses the options above, with the first
// option of the conversion it holds ("" for none) and its operands. False,
// after a line on standard error, when an option of the listing comes without
// --show, or --show with an option of the conversion.
bool finishShowLine(ShowOptions& options, std::string_view conversionOption,
                    std::span<char* const> operands);

}  // namespace dirvex

#endif  // DIRVEX_SHOW_SHOW_OPTIONS_H_
