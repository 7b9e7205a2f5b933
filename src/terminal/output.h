// Buffered output to a file descriptor, for the console.
#ifndef DIRVEX_TERMINAL_OUTPUT_H_
#define DIRVEX_TERMINAL_OUTPUT_H_

#include <string>
#include <string_view>

namespace dirvex {

class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}
  ~Output() { flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  Output(Output&&) = delete;
  Output& operator=(Output&&) = delete;

  void write(std::string_view bytes) { pending_ += bytes; }

  // Writes out what is pending. The console has nowhere to report its own
  // failure, so a failing write drops the pending bytes.
  void flush();

 private:
  int fd_;
  std::string pending_;
};

}  // namespace dirvex

#endif  // DIRVEX_TERMINAL_OUTPUT_H_
