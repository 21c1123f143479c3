// A machine with the bat-and-ball game's state and window, and helpers to set up the arena, read
// its pixels and header, put codes into the BIOS keyboard buffer and act at given ticks.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "games/breaker/breaker.h"
#include "games/breaker/wall.h"
#include "platform/bios_data.h"
#include "platform/key_sender.h"
#include "tests/support/model_fixture.h"

namespace kestrilo::testing {

class BreakerFixture : public ModelFixture {
 protected:
  // The popup runs with interrupts enabled, so that the tick count advances while it polls.
  explicit BreakerFixture(pc::MachineConfig config = {}) : ModelFixture(config) { pc->Sti(); }

  void UseBreakerWindow() { UseTestWindow(*tk, kBreakerWindow); }
  // An opened, empty arena outside a game, for a wall of `brickRows` rows.
  void OpenArena(u8 brickRows) {
    tk->OpenWindow<kBreakerWindow>(tk->saveBuffer, 1, 8);
    tk->FillWindow(kUpperHalfBlock, 0, 0);
    game.brickRows = brickRows;
  }
  void DrawWall() {
    for (int r = 0; r < game.brickRows; ++r) {
      for (int c = 0; c < 8; ++c)
        DrawBrick(*tk, c, r, BrickColours[size_t(game.brickRows - 1 - r)]);
    }
    game.bricksLeft = i8(8 * game.brickRows);
  }
  // Puts the ball at ballX (in 1/256 pixel) and row y with its motion, drawn as the game draws it.
  void PlaceBall(int ballX, int y, int dx, int dy) {
    game.ballX = u16(ballX);
    game.ballY = i8(y);
    game.ballDX = i16(dx);
    game.ballDY = i8(dy);
    tk->SetPixel(u8(HighByte(game.ballX)), u8(y), kBallColour);
  }
  void PlacePaddle(int x, int width) {
    game.paddleX = i8(x);
    game.paddleWidth = u8(width);
    MovePaddle(*tk, game, 0);
  }

  u8 Pixel(int x, int y) const { return tk->GetPixel(u8(x), u8(y)); }
  // The brick's colour when its six pixels share one, else -1.
  int BrickColour(int column, int row) const {
    const int colour = Pixel(3 * column, 4 + 2 * row);
    for (int x = 3 * column; x < 3 * column + 3; ++x) {
      for (int y = 4 + 2 * row; y < 6 + 2 * row; ++y) {
        if (Pixel(x, y) != colour) return -1;
      }
    }
    return colour;
  }
  // One arena row as 24 hex digits of its pixel colours.
  std::string Row(int y) const {
    std::string s;
    for (int x = 0; x < 24; ++x) s += "0123456789ABCDEF"[Pixel(x, y) & 15];
    return s;
  }

  // The top frame row, by window column.
  std::string Header(int column, int length) const {
    return Text(kBreakerWindow.left + column, kBreakerWindow.top - 1, length);
  }
  u8 HeaderAttr(int column) const {
    return Attr(kBreakerWindow.left + column, kBreakerWindow.top - 1);
  }
  // The text inside the arena, by window column and row.
  std::string ArenaText(int column, int row, int length) const {
    return Text(kBreakerWindow.left + column, kBreakerWindow.top + row, length);
  }
  // The window with its frame as it stands on the screen.
  std::string WindowCells() const {
    std::string s;
    for (int row = 3; row <= 15; ++row) {
      for (int col = 5; col <= 30; ++col) {
        s += char(Char(col, row));
        s += char(Attr(col, row));
      }
    }
    return s;
  }

  // Stores a key word at the tail of the BIOS keyboard buffer, as a keyboard handler does for the
  // codes it adds itself.
  void PutKeyWord(u16 word) {
    pc::Memory& mem = pc->memory;
    const u16 tail = mem.Read16(pc::bda::kSegment, pc::bda::kBufferTail);
    const u16 next = pc::bda::NextInKeyBuffer(tail);
    ASSERT_NE(next, mem.Read16(pc::bda::kSegment, pc::bda::kBufferHead)) << "buffer full";
    mem.Write16(pc::bda::kSegment, tail, word);
    mem.Write16(pc::bda::kSegment, pc::bda::kBufferTail, next);
  }

  // Times are counted in timer ticks, the clock the game runs by: `n` ticks from now means
  // halfway between the n-th tick from now and the next one, where no tick is near.
  int64_t MidTickNs(int64_t n) const {
    return pc::Machine::TickTimeNs(uint64_t(int64_t(pc->TicksDelivered()) + n)) +
           pc::Machine::TickTimeNs(1) / 2;
  }
  uint64_t TicksNow() const { return pc->TicksDelivered(); }
  void AtTick(int64_t n, std::function<void()> action) {
    timeline.At(MidTickNs(n), std::move(action));
  }
  void SendAtTick(int64_t n, std::vector<u8> bytes) {
    timeline.At(MidTickNs(n), [this, bytes] { pc::Send(*pc, bytes); });
  }
  void TapAtTick(int64_t n, const std::string& chord) {
    auto parsed = pc::ParseChord(chord);
    ASSERT_TRUE(parsed) << chord;
    SendAtTick(n, pc::TapBytes(*parsed));
  }
  void PressAtTick(int64_t n, const std::string& chord) {
    auto parsed = pc::ParseChord(chord);
    ASSERT_TRUE(parsed) << chord;
    SendAtTick(n, pc::PressBytes(*parsed));
  }
  void KeyWordAtTick(int64_t n, u16 word) {
    AtTick(n, [this, word] { PutKeyWord(word); });
  }
  // Runs `poll` four times a tick from now on until it returns true.
  void Watch(std::function<bool()> poll) {
    auto shared = std::make_shared<std::function<bool()>>(std::move(poll));
    Rewatch(shared);
  }
  void Rewatch(std::shared_ptr<std::function<bool()>> poll) {
    timeline.At(pc->NowNs() + pc::Machine::TickTimeNs(1) / 4, [this, poll] {
      if (!(*poll)()) Rewatch(poll);
    });
  }
  // Waits until the tick byte has just changed.
  void AlignToTick() {
    const u8 t = tk->ReadTickByte();
    while (tk->ReadTickByte() == t) {
    }
  }

  BreakerState game;
};

}  // namespace kestrilo::testing
