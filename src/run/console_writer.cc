#include "run/console_writer.h"

namespace dirvex {

void ConsoleWriter::item(std::string_view text) {
  int width = console_.width();
  auto length = static_cast<long long>(text.size());
  if (column_ > 0 && column_ + length > width) lineEnd();
  console_.write(text);
  // A line filled to its last column still holds output: the column runs
  // from 1 to the width, and only a line end brings it back to 0.
  if (length > 0) column_ = static_cast<int>((column_ + length - 1) % width) + 1;
}

std::string countItem(int value) {
  // Widened, so that the most negative value has a magnitude too.
  const long long wide = value;
  std::string text = wide < 0 ? "-" : " ";
  text += std::to_string(wide < 0 ? -wide : wide);
  text += ' ';
  return text;
}

void ConsoleWriter::count(int value) { item(countItem(value)); }

void ConsoleWriter::lineEnd() {
  console_.write("\r\n");
  column_ = 0;
}

}  // namespace dirvex
