#include "show/show_run.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <clocale>
#include <memory>

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "directory/pmcomm_entry.h"
#include "directory/qmodem_entry.h"
#include "directory/record_numbers.h"
#include "errors/diagnostics.h"
#include "errors/exit_status.h"
#include "errors/output_failure.h"
#include "host/signals.h"
#include "host/whole_file.h"
#include "host/writable_file.h"
#include "show/listing.h"

namespace dirvex {

namespace {

// The longest file read: the most PMcomm records and a partial one.
constexpr std::size_t kMaxFileBytes =
    static_cast<std::size_t>(kMaxRecordNumber) * PmcommEntry::kSize + PmcommEntry::kSize - 1;

// Why a file of more records is not listed.
std::string tooManyRecords() { return moreThanMaxRecords("records") + ": not a dialing directory"; }

// Standard output, written in blocks of 64 KiB. The first failing write
// is kept and nothing more is written.
class StandardOutput : public LineSink {
 public:
  StandardOutput() { buffer_.reserve(kBlock); }

  void put(std::string_view text) override {
    if (failed_) return;
    buffer_ += text;
    if (buffer_.size() >= kBlock) flush();
  }

  // Writes out what waits; false once a write failed.
  bool flush() {
    std::size_t done = 0;
    while (!failed_ && done < buffer_.size()) {
      const ssize_t n = ::write(STDOUT_FILENO, buffer_.data() + done, buffer_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_ = true;
        errnum_ = n < 0 ? errno : kStoredNothing;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return !failed_;
  }

  bool failed() const { return failed_; }
  // The failing write's errno (kStoredNothing for a write that stored
  // nothing).
  int errnum() const { return errnum_; }

 private:
  static constexpr std::size_t kBlock = 65536;
  std::string buffer_;
  bool failed_ = false;
  int errnum_ = 0;
};

void tellFailure(const std::string& name, std::string_view reason) { tell(name, reason); }

// Lists one file; false, after its line on standard error, when it failed.
bool showFile(const std::string& name, const ShowOptions& options, ListingStyle style,
              StandardOutput& out, Env& env) {
  const WholeFile file = name == "-" ? readWholeDescriptor(STDIN_FILENO, kMaxFileBytes, env)
                                     : readWholeFile(name, kMaxFileBytes, env);
  if (file.errnum != 0) {
    tellFailure(name, std::strerror(file.errnum));
    return false;
  }
  if (file.terminal) {
    tellFailure(name, "is a terminal");
    return false;
  }
  // An empty regular file is an empty directory; an empty stream is a
  // producer that failed.
  if (!file.regular && file.bytes.empty() && !file.tooLarge) {
    tellFailure(name, "no data");
    return false;
  }
  if (file.tooLarge) {
    tellFailure(name, tooManyRecords());
    return false;
  }
  const Detection detection = detectFormat(file.bytes, options.format);
  if (detection == Detection::kAmbiguous) {
    tellFailure(name,
                "could be a Qmodem or a PMcomm directory; "
                "tell which with --format=qmodem or --format=pmcomm");
    return false;
  }
  if (detection == Detection::kNeither) {
    tellFailure(name,
                "neither a Qmodem nor a PMcomm directory by its length and content; "
                "--format=qmodem or --format=pmcomm shows it as one");
    return false;
  }
  const DirectoryFormat format =
      detection == Detection::kQmodem ? DirectoryFormat::kQmodem : DirectoryFormat::kPmcomm;
  const std::size_t recordSize =
      format == DirectoryFormat::kQmodem ? QmodemEntry::kSize : PmcommEntry::kSize;
  if (file.bytes.size() / recordSize > static_cast<std::size_t>(kMaxRecordNumber)) {
    tellFailure(name, tooManyRecords());
    return false;
  }
  style.file = name;
  style.againstContent = options.format.has_value() && !meetsContentRule(file.bytes, format);
  writeListing(file.bytes, format, style, out);
  return true;
}

// The columns of the terminal on standard output; 80 when it does not say.
std::size_t terminalWidth() {
  struct winsize size {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

int runShow(const ShowOptions& options, Env& env) {
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  // The table speaks the locale's character set.
  const char* locale = std::setlocale(LC_CTYPE, "");
  const std::unique_ptr<CodePage> page =
      CodePage::open(options.encoding, locale != nullptr ? ::nl_langinfo(CODESET) : "");
  if (!page) {
    tellFailure(options.encoding, "no such code page");
    return exit_status::kFatal;
  }
  ListingStyle style;
  style.kind = options.csv    ? ListingKind::kCsv
               : options.json ? ListingKind::kJson
                              : ListingKind::kTable;
  style.codePage = page.get();
  style.fields = options.fields;
  style.escapeCsvTexts = terminal;
  if (terminal && style.kind == ListingKind::kTable) style.width = terminalWidth();
  const bool headed = options.files.size() > 1 && style.kind == ListingKind::kTable;
  StandardOutput out;
  if (style.kind == ListingKind::kCsv) writeCsvHeader(style, out);
  bool failed = false;
  bool first = true;
  // Each file's listing goes out before the next file's failure is told.
  for (const std::string& name : options.files) {
    if (headed) {
      std::string heading = first ? "==> " : "\n==> ";
      appendEscaped(heading, name);
      heading += " <==\n";
      out.put(heading);
    }
    if (!out.flush()) break;
    first = false;
    if (!showFile(name, options, style, out, env)) failed = true;
    if (!out.flush()) break;
  }
  if (out.failed()) {
    // As GNU tools do: `dirvex --show BIG.FON | head -1` ends without a word.
    if (out.errnum() == EPIPE) signals::brokenPipe();
    reportOutputFailure(out.errnum());
    return exit_status::kFatal;
  }
  return failed ? exit_status::kFatal : exit_status::kCompleted;
}

}  // namespace dirvex
