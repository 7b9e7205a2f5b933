// Buffered output to a file descriptor, for the console.
#ifndef DIRVEX_TERMINAL_OUTPUT_H_
#define DIRVEX_TERMINAL_OUTPUT_H_

#include <string>
#include <string_view>

namespace dirvex {

class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}
  // The descriptor written to.
  int fd() const { return fd_; }
  ~Output() { flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  Output(Output&&) = delete;
  Output& operator=(Output&&) = delete;

  void write(std::string_view bytes) { pending_ += bytes; }

  // Writes out what is pending. A failing write drops the pending bytes
  // and everything written later; error() then tells why.
  void flush();

  // The errno of the first failed write, 0 while none failed.
  int error() const { return error_; }

 private:
  int fd_;
  std::string pending_;
  int error_ = 0;
};

}  // namespace dirvex

#endif  // DIRVEX_TERMINAL_OUTPUT_H_
