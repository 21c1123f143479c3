// A program that reads a run of one repeated key (a paste of "aaaa") as it arrives: asking for
// a key, then reading it. Each ask sees the same word, but each is a new key, so the machine
// must not take the program for one that only waits and let time pass to the next tick.
#include <gtest/gtest.h>

#include <deque>

#include "platform/bios.h"
#include "platform/key_sender.h"
#include "platform/machine.h"

namespace pc {
namespace {

// Feeds taps to the keyboard as a host does: while the BIOS buffer has room.
class Typist : public EventSource {
 public:
  explicit Typist(Machine& m) : m_(m) {}
  void RunDue(int64_t) override {
    while (!bytes.empty() && m_.keyboard.Queued() < 2 && m_.bios().KeyBufferCount() < 8) {
      m_.keyboard.Send(bytes.front());
      bytes.pop_front();
    }
  }
  std::deque<u8> bytes;

 private:
  Machine& m_;
};

TEST(KeyPoll, ARunOfOneKeyIsReadWithoutWaitingForTicks) {
  for (const char* keys : {"ab", "aa"}) {
    SCOPED_TRACE(keys);
    Machine m;
    Typist typist(m);
    m.SetEventSource(&typist);
    for (int i = 0; i < 300; ++i) {
      for (u8 b : TapBytes(*ParseChord(std::string(1, keys[i % 2])))) typist.bytes.push_back(b);
    }
    const int64_t start = m.NowNs();
    for (int read = 0; read < 300;) {
      m.regs.set_ah(0x01);
      m.Int(0x16);
      if (m.regs.Flag(kZero)) continue;
      m.regs.set_ah(0x00);
      m.Int(0x16);
      ++read;
    }
    EXPECT_LT(m.NowNs() - start, Machine::TickTimeNs(1)) << "300 keys within a tick";
    m.SetEventSource(nullptr);
  }
}

}  // namespace
}  // namespace pc
