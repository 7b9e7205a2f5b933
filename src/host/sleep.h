// Sleeping for a while, whatever signals come meanwhile.
#ifndef DIRVEX_HOST_SLEEP_H_
#define DIRVEX_HOST_SLEEP_H_

#include <cerrno>
#include <ctime>

namespace dirvex {

// Sleeps `ms` milliseconds; a signal that comes meanwhile does not cut the
// sleep short.
inline void sleepMs(int ms) {
  struct timespec ts {
    ms / 1000, static_cast<long>(ms % 1000) * 1000000L
  };
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace dirvex

#endif  // DIRVEX_HOST_SLEEP_H_
