// A machine with the falling-pieces game's state, its window, and helpers to choose the pieces
// the generator will deal and to read the field.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "games/stakko/stakko.h"
#include "platform/bios_data.h"
#include "tests/support/model_fixture.h"

namespace kestrilo::testing {

class StakkoFixture : public ModelFixture {
 protected:
  explicit StakkoFixture(pc::MachineConfig config = {}) : ModelFixture(config) {}
  void SetUp() override { AlignToTick(); }

  // Times are counted in timer ticks, the clock the game runs by, from now; after AlignToTick,
  // n + 0.5 ticks lies halfway between two tick changes.
  static double TickNs() { return double(pc::Machine::TickTimeNs(1 << 16)) / (1 << 16); }
  int64_t TicksFromNow(double n) const { return pc->NowNs() + int64_t(n * TickNs()); }
  double TicksSince(int64_t startNs) const { return double(pc->NowNs() - startNs) / TickNs(); }
  void AtTicks(double n, std::function<void()> action) {
    timeline.At(TicksFromNow(n), std::move(action));
  }
  void TapAtTicks(double n, const std::string& chord) {
    auto parsed = pc::ParseChord(chord);
    ASSERT_TRUE(parsed) << chord;
    const auto bytes = pc::TapBytes(*parsed);
    timeline.At(TicksFromNow(n), [this, bytes] { pc::Send(*pc, bytes); });
  }
  // Waits until the tick byte has just changed.
  void AlignToTick() {
    const u8 t = tk->ReadTickByte();
    while (tk->ReadTickByte() == t) {
    }
  }

  // The field's window, as the game sets it.
  void UseStakkoWindow() { UseTestWindow(*tk, kStakkoWindow); }
  // An opened, empty field outside a game.
  void OpenEmptyField() {
    tk->OpenWindow<kStakkoWindow>(tk->saveBuffer, 7, 8);
    tk->FillWindow(kUpperHalfBlock, 0, 0);
  }

  // Seeds the generator so that the next pieces dealt are `kinds`, in that order.
  void DealKinds(std::initializer_list<u8> kinds) {
    for (uint32_t seed = 1;; ++seed) {
      tk->randomSeed = seed;
      bool match = true;
      for (u8 kind : kinds) match = match && tk->Random(7) + 1 == kind;
      if (match) {
        tk->randomSeed = seed;
        return;
      }
    }
  }

  u8 Pixel(int x, int y) const { return tk->GetPixel(u8(x), u8(y)); }
  int CountLit() const {
    int n = 0;
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 10; ++x) n += Pixel(x, y) != 0;
    }
    return n;
  }
  // One field row as X for a lit pixel and . for a dark one.
  std::string LitRow(int y) const {
    std::string s;
    for (int x = 0; x < 10; ++x) s += Pixel(x, y) ? 'X' : '.';
    return s;
  }
  // One field row as ten hex digits of its pixel colours.
  std::string Row(int y) const {
    std::string s;
    for (int x = 0; x < 10; ++x) s += "0123456789ABCDEF"[Pixel(x, y) & 15];
    return s;
  }
  void PaintRow(int y, const std::string& colours) {
    for (int x = 0; x < 10; ++x) {
      const char c = colours[size_t(x)];
      tk->SetPixel(u8(x), u8(y), u8(c <= '9' ? c - '0' : c - 'A' + 10));
    }
  }

  // The numbers on the top frame row: rows removed at the left, the score at the right.
  std::string FrameRow() const { return Text(7, 2, 12); }
  u8 FrameAttr() const { return Attr(7, 13); }

  // Stores a key word at the tail of the BIOS keyboard buffer, as the keyboard handler would.
  void PutKeyWord(u16 word) {
    pc::Memory& m = pc->memory;
    u16 tail = m.Read16(pc::bda::kSegment, pc::bda::kBufferTail);
    m.Write16(pc::bda::kSegment, tail, word);
    tail = pc::bda::NextInKeyBuffer(tail);
    m.Write16(pc::bda::kSegment, pc::bda::kBufferTail, tail);
  }

  ActionCode Play() { return PlayStakko(*tk, shell, game); }

  StakkoState game;
};

}  // namespace kestrilo::testing
