// A helper thread that takes no signals: the host's signal handlers must run on the main thread,
// where its loop looks at what they set, so every thread the host starts blocks them all.
#pragma once

#include <signal.h>

#include <thread>
#include <utility>

namespace host {

template <typename Body>
std::thread StartSignalFreeThread(Body&& body) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  std::thread thread(std::forward<Body>(body));
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return thread;
}

}  // namespace host
