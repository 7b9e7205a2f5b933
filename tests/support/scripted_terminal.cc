/*
 * Plays a script of timed steps against a simulated clock, so that console code can be tested
 * without real waiting. The builder methods append steps through add; wait, pause and
 * discardTypedAhead move the clock through advance, which applies each step that has come due and
 * counts it in done_. Typed bytes go to readable_, from which read takes them, while the other
 * steps set flags, change the size or call a function.
 */
#include "support/scripted_terminal.h"

#include <algorithm>
#include <stdexcept>

#include "terminal/tty_mode.h"

namespace dirvex::testing {

ScriptedTerminal& ScriptedTerminal::add(Step step) {
  // Steps with equal times are allowed and play in the order they were added.
  if (!script_.empty() && step.atMs < script_.back().atMs) {
    throw std::logic_error("a script goes forward in time");
  }
  script_.push_back(std::move(step));
  return *this;
}

ScriptedTerminal& ScriptedTerminal::type(long atMs, std::string bytes) {
  return add({atMs, Step::Kind::kBytes, std::move(bytes)});
}

ScriptedTerminal& ScriptedTerminal::resize(long atMs, int columns, bool signalled) {
  return add({atMs, signalled ? Step::Kind::kResize : Step::Kind::kSilentResize, {}, columns});
}

ScriptedTerminal& ScriptedTerminal::continueJob(long atMs) {
  return add({atMs, Step::Kind::kContinue, {}});
}

ScriptedTerminal& ScriptedTerminal::stop(long atMs) { return add({atMs, Step::Kind::kStop, {}}); }

ScriptedTerminal& ScriptedTerminal::look(long atMs, std::function<void()> look) {
  return add({atMs, Step::Kind::kLook, {}, 0, std::move(look)});
}

ScriptedTerminal& ScriptedTerminal::endingSignal(long atMs) {
  return add({atMs, Step::Kind::kEnding, {}});
}

ScriptedTerminal& ScriptedTerminal::hangUp(long atMs) {
  return add({atMs, Step::Kind::kHangUp, {}});
}

std::string ScriptedTerminal::unread() const {
  std::string out(readable_.begin(), readable_.end());
  // Bytes of steps not yet played count too; other kinds of step carry an empty string.
  for (std::size_t i = done_; i < script_.size(); ++i) out += script_[i].bytes;
  return out;
}

long ScriptedTerminal::nextStep(bool signalsOnly) const {
  for (std::size_t i = done_; i < script_.size(); ++i) {
    const Step::Kind kind = script_[i].kind;
    // A look is no signal: the console does not see it.
    if (!signalsOnly || (kind != Step::Kind::kBytes && kind != Step::Kind::kLook)) {
      return script_[i].atMs;
    }
  }
  return -1;
}

void ScriptedTerminal::advance(long toMs) {
  // The clock never goes back: a time already past still plays the steps due now.
  clock_ = std::max(clock_, toMs);
  while (done_ < script_.size() && script_[done_].atMs <= clock_) {
    const Step& step = script_[done_++];
    switch (step.kind) {
      case Step::Kind::kBytes:
        readable_.insert(readable_.end(), step.bytes.begin(), step.bytes.end());
        break;
      case Step::Kind::kResize:
        resized_ = true;
        sizeChanged_ = true;
        size_.columns = step.columns;
        break;
      case Step::Kind::kSilentResize:
        size_.columns = step.columns;
        break;
      case Step::Kind::kContinue:
        continued_ = true;
        // A continued job may find another window size, so this is raised as for a resize.
        sizeChanged_ = true;
        break;
      case Step::Kind::kStop:
        // The system drops the stop of a job that no shell could continue.
        if (!orphanedJob) stopAndContinue();
        break;
      case Step::Kind::kLook:
        step.look();
        break;
      case Step::Kind::kEnding:
        ending_ = true;
        break;
      case Step::Kind::kHangUp:
        ended_ = true;
        break;
    }
  }
}

// True means that read has a byte or the input is over; false means that the deadline passed or a
// signal came. With a deadline of 500, bytes at 300 return true at 300, but a resize at 200
// returns false at 200 first. A negative deadline waits without limit.
bool ScriptedTerminal::wait(long deadlineMs) {
  for (;;) {
    if (!readable_.empty() || ended_) return true;
    const long next = nextStep(false);
    if (next < 0) {
      ended_ = true;  // the script is over: so is the input
      return true;
    }
    if (deadlineMs >= 0 && deadlineMs < next) {
      advance(deadlineMs);
      return false;
    }
    // Asked before advance, which moves done_ past the step.
    const bool signalDue = nextStep(true) == next;
    advance(next);
    if (signalDue) return !readable_.empty();
  }
}

void ScriptedTerminal::pause(long deadlineMs) {
  const long signal = nextStep(true);
  // Only a signal cuts the pause short. Keys due meanwhile are queued: with bytes at 100, a signal
  // at 150 and a deadline of 400, the clock stops at 150.
  advance(signal >= 0 && signal < deadlineMs ? signal : deadlineMs);
}

std::optional<std::uint8_t> ScriptedTerminal::read() {
  if (readable_.empty()) return std::nullopt;
  const char c = readable_.front();
  readable_.pop_front();
  return static_cast<std::uint8_t>(c);
}

void ScriptedTerminal::stopJob() {
  if (!ctrlZStops || orphanedJob) return;
  stopAndContinue();
}

void ScriptedTerminal::stopAndContinue() {
  // Nothing to wait for: `fg` comes at once.
  tty::aroundStop([]() noexcept {});
  ++stops;
  if (columnsAfterStop > 0) size_.columns = columnsAfterStop;
  continued_ = true;
  sizeChanged_ = true;
}

void ScriptedTerminal::discardTypedAhead(long pauseMs) {
  // Moving the clock first drops keys that arrive during the pause as well: from 100 with a pause
  // of 50, bytes at 150 go and bytes at 151 stay.
  advance(clock_ + pauseMs);
  discarded.append(readable_.begin(), readable_.end());
  readable_.clear();
}

}  // namespace dirvex::testing
