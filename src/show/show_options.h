// The command line of `dirvex --show [--format=FORMAT] [--csv] [FILE]...`,
// read together with the conversion's options by the one option parser.
#ifndef DIRVEX_SHOW_SHOW_OPTIONS_H_
#define DIRVEX_SHOW_SHOW_OPTIONS_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "show/directory_format.h"

namespace dirvex {

struct ShowOptions {
  bool requested = false;                 // --show
  bool csv = false;                       // --csv
  bool json = false;                      // --json (for --dry-run)
  std::optional<DirectoryFormat> format;  // --format: decides what the file leaves open
  std::string firstShowOnly;              // the first of --csv and --format given
  std::vector<std::string> files;         // the operands; QMODEM.FON when none
};

// The getopt_long codes of the options; apart from every other option's.
inline constexpr int kShowOptionCode = 0x5301;
inline constexpr int kFormatOptionCode = 0x5302;
inline constexpr int kCsvOptionCode = 0x5303;
inline constexpr int kJsonOptionCode = 0x5304;

inline bool isShowOption(int code) {
  return code == kShowOptionCode || code == kFormatOptionCode || code == kCsvOptionCode ||
         code == kJsonOptionCode;
}

// Takes one of the options above, with its argument. False, after a line on
// standard error, for a --format that names no format.
bool takeShowOption(int code, const char* argument, ShowOptions& options);

// Whether the command line has any of the options above.
inline bool usesShow(const ShowOptions& options) {
  return options.requested || !options.firstShowOnly.empty();
}

// Completes a command line that uses the options above, with the first
// option of the conversion it holds ("" for none) and its operands. False,
// after a line on standard error, when --csv or --format comes without
// --show, or --show with an option of the conversion.
bool finishShowLine(ShowOptions& options, std::string_view conversionOption,
                    std::span<char* const> operands);

}  // namespace dirvex

#endif  // DIRVEX_SHOW_SHOW_OPTIONS_H_
