/*
 * Serves the dialogue from plain descriptors. readKey() and readReply() both draw on nextByte(),
 * which refills the shared buffer and drops the LF of a CR LF, even when the two calls fall on
 * either side of it. endDialogue() then gives back what was read ahead.
 */
#include "terminal/console_stream.h"

#include <cerrno>

#include <sys/ioctl.h>
#include <unistd.h>

namespace dirvex {

int consoleWidth(int fd) {
  struct winsize ws {};
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

StreamConsole::StreamConsole(int inFd, int outFd)
    : inFd_(inFd),
      outFd_(outFd),
      outIsTerminal_(::isatty(outFd) != 0),
      seekable_(::lseek(inFd, 0, SEEK_CUR) >= 0),
      out_(outFd) {}

void StreamConsole::endDialogue() {
  if (seekable_ && pos_ < end_) {
    (void)::lseek(inFd_, -static_cast<off_t>(end_ - pos_), SEEK_CUR);
  }
  // Emptying the buffer keeps a second call from seeking back again.
  pos_ = end_ = 0;
  out_.flush();
}

std::optional<std::uint8_t> StreamConsole::nextByte() {
  if (pos_ == end_) {
    if (ended_) return std::nullopt;
    // Queued prompts and echo go out before a read that may block.
    out_.flush();
    if (out_.error() != 0) throw OutputFailed{};
    ssize_t n = 0;
    do {
      n = ::read(inFd_, buffer_.data(), seekable_ ? buffer_.size() : 1);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      ended_ = true;
      return std::nullopt;
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(n);
  }
  std::uint8_t b = buffer_[pos_++];
  bool afterCr = lastWasCr_;
  lastWasCr_ = b == '\r';
  // Skipping the LF has cleared lastWasCr_, so CR LF LF yields CR and one LF.
  if (afterCr && b == '\n') return nextByte();  // never a key of its own either
  return b;
}

Key StreamConsole::readKey() {
  std::optional<std::uint8_t> b = nextByte();
  if (!b) return Key{Key::Kind::kEnd, 0};
  return Key{Key::Kind::kByte, *b};
}

Reply StreamConsole::readReply() {
  Reply reply;
  for (;;) {
    std::optional<std::uint8_t> b = nextByte();
    if (!b) return reply;  // kInputEnded
    if (*b == '\r' || *b == '\n') {
      reply.ending = Reply::Ending::kLine;
      return reply;
    }
    // Checked after the line end, so a full reply can still be finished.
    if (reply.text.size() == kMaxReplyLength) {
      out_.write("\a");
      continue;
    }
    const char c = static_cast<char>(*b);
    reply.text += c;
    out_.write(std::string_view(&c, 1));
  }
}

}  // namespace dirvex
