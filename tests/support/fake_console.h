// A console for unit tests: keys and replies come from queues, output is
// collected.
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
  std::string readReply() override {
    if (replies.empty()) throw InputEnded{};
    std::string r = replies.front();
    replies.pop_front();
    output += r;
    return r;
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
