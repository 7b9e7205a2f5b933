// The console: where the dialogue's keys and replies come from and its
// output goes. A terminal console reads raw keys and edits replies on the
// screen; a stream console serves redirected input and output.
#ifndef DIRVEX_TERMINAL_CONSOLE_H_
#define DIRVEX_TERMINAL_CONSOLE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dirvex {

// One key press at a single-key question.
struct Key {
  enum class Kind {
    kByte,      // an ordinary key, or a control key as its control character
    kSequence,  // a function, cursor or Alt key, or a character of more
                // than one byte: never an answer
    kEnd,       // the input has ended
  };
  Kind kind = Kind::kEnd;
  std::uint8_t byte = 0;
};

// One reply of a file-specification prompt, and how it ended.
struct Reply {
  enum class Ending {
    kLine,        // at its line end: `text` is the reply
    kBreak,       // Ctrl-C broke it off; the cursor stands right behind the typed text
    kInputEnded,  // the input ended before its line end
  };
  Ending ending = Ending::kInputEnded;
  std::string text;
};

// Thrown by readKey() and readReply() when standard output can no longer
// be written: a dialogue nobody sees ends there.
struct OutputFailed {};

// The longest reply a file-specification prompt takes.
inline constexpr std::size_t kMaxReplyLength = 255;

class Console {
 public:
  virtual ~Console() = default;

  // Queues `bytes` for standard output.
  virtual void write(std::string_view bytes) = 0;

  // Writes out what is queued.
  virtual void flush() = 0;

  // The errno of the first write to standard output that failed, or 0.
  // Output queued after a failure is dropped.
  virtual int outputError() const { return 0; }

  // The width of a console line: the terminal's current width when
  // standard output is a terminal, 80 otherwise.
  virtual int width() = 0;

  // Waits for the next key of a single-key question, without echo. Reads
  // no input beyond the key.
  virtual Key readKey() = 0;

  // Reads one reply of at most kMaxReplyLength bytes, echoed as it is
  // typed behind what was written since the last line end. A key that would make it
  // longer is refused with a BEL. The line end is not written. Returns how
  // the reply ended: at its line end, with Ctrl-C (kBreak), or with the
  // input ending first (kInputEnded). Reads no input beyond the reply's
  // line end.
  virtual Reply readReply() = 0;

  // Ends the dialogue's keyboard mode; the terminal is as it was before.
  virtual void endDialogue() = 0;

  // True when standard input and standard output are both the terminal.
  virtual bool interactive() const = 0;

  // Pauses briefly, discards keys typed ahead and waits for one key press,
  // without echo. Only used when interactive().
  virtual void awaitAnyKey() = 0;
};

// The console for this process's standard input and output.
std::unique_ptr<Console> openConsole();

}  // namespace dirvex

#endif  // DIRVEX_TERMINAL_CONSOLE_H_
