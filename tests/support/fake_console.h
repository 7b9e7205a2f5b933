// A console for unit tests and the fuzz targets: keys and replies come
// from queues, output is collected. A reply behaves as one typed at a
// terminal: a Ctrl-C (0x03) in it is Break, with the bytes in front of it
// echoed, and it is cut to kMaxReplyLength bytes.
#ifndef DIRVEX_TESTS_SUPPORT_FAKE_CONSOLE_H_
#define DIRVEX_TESTS_SUPPORT_FAKE_CONSOLE_H_

#include <deque>
#include <string>

#include "terminal/console.h"

namespace dirvex::testing {

class FakeConsole : public Console {
 public:
  explicit FakeConsole(int width = 80) : width_(width) {}

  void write(std::string_view bytes) override { output += bytes; }
  void flush() override {}
  int width() override { return width_; }
  Key readKey() override {
    if (keys.empty()) return Key{Key::Kind::kEnd, 0};
    Key k = keys.front();
    keys.pop_front();
    return k;
  }
  Reply readReply() override {
    if (replies.empty()) return Reply{Reply::Ending::kInputEnded, {}};
    std::string r = replies.front();
    replies.pop_front();
    if (std::size_t brk = r.find('\x03'); brk != std::string::npos) {
      output += r.substr(0, brk);
      return Reply{Reply::Ending::kBreak, {}};
    }
    if (r.size() > kMaxReplyLength) r.resize(kMaxReplyLength);
    output += r;
    return Reply{Reply::Ending::kLine, r};
  }
  void endDialogue() override {}
  bool interactive() const override { return interactiveConsole; }
  void awaitAnyKey() override {
    ++keyWaits;
    outputAtKeyWait = output;
  }

  std::string output;
  std::deque<Key> keys;
  std::deque<std::string> replies;
  bool interactiveConsole = false;
  int keyWaits = 0;
  std::string outputAtKeyWait;  // the output when the last key wait began
  int width_;
};

}  // namespace dirvex::testing

#endif  // DIRVEX_TESTS_SUPPORT_FAKE_CONSOLE_H_
