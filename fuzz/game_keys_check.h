// Random key streams played into the popup and its games on the machine model in virtual time,
// with the checks that every visit must pass: the popup draws only inside the open window and
// its frame, every game's state stays inside its ranges, and a hidden popup leaves page 0 and the
// cursor exactly as they were.
//
// Input: byte 0 picks the adapter and video mode, bytes 1 and 2 the cursor's column and row, and
// every further byte is one step of the stream: its low five bits a key (or none), its high three
// bits the pause before the next step. After the stream ESC is pressed every 300 ms until the
// popup hides.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "games/stakko/pieces.h"
#include "platform/bios_data.h"
#include "platform/foreground.h"
#include "platform/key_sender.h"
#include "platform/machine.h"
#include "platform/timeline.h"
#include "resident/copy_state.h"

namespace kestrilo::fuzzing {

class GameKeysRun {
 public:
  // Stream steps past this are ignored, and so is the stream after this much virtual time.
  static constexpr size_t kMaxSteps = 600;
  static constexpr int64_t kMaxStreamNs = 8 * 60 * 1000 * pc::kMs;
  // After the stream, the popup must be hidden within this time of ESC presses.
  static constexpr int64_t kHideWithinNs = 60 * 1000 * pc::kMs;
  static constexpr int64_t kCheckPeriodNs = 10 * pc::kMs;
  static constexpr int64_t kEscPeriodNs = 300 * pc::kMs;

  GameKeysRun(const uint8_t* data, size_t size) {
    static constexpr pc::Adapter kAdapters[] = {pc::Adapter::kVga, pc::Adapter::kCga,
                                                pc::Adapter::kEga, pc::Adapter::kMda,
                                                pc::Adapter::kVga, pc::Adapter::kMcga};
    static constexpr pc::u8 kModes[] = {3, 3, 3, 7, 2, 3};
    const uint8_t config = size > 0 ? data[0] : 0;
    const size_t kind = config % std::size(kAdapters);
    machineConfig_.adapter = kAdapters[kind];
    machineConfig_.videoMode = kModes[kind];
    cursorColumn_ = size > 1 ? data[1] % 80 : 0;
    cursorRow_ = size > 2 ? data[2] % 25 : 0;
    for (size_t i = 3; i < size && steps_.size() < kMaxSteps; ++i) steps_.push_back(data[i]);
  }

  // Plays the stream; returns the first broken invariant, or an empty string.
  std::string Run() {
    pc_ = std::make_unique<pc::Machine>(machineConfig_);
    copy_ = std::make_unique<CopyState>(*pc_);
    pc::FillPatternScreen(*pc_);
    copy_->tk.GotoXY(cursorColumn_ + 1, cursorRow_ + 1);
    before_ = Page();
    beforeCursor_ = CursorWord();
    pc_->SetEventSource(&timeline_);

    ScheduleStream();
    timeline_.At(pc_->NowNs() + kCheckPeriodNs, [this] { PeriodicCheck(); });
    try {
      // Each visit ends when the popup hides; the next one starts at once, as if the hot key had
      // been pressed again. The last visit is the one that ends after the stream was played.
      do {
        visiting_ = true;
        copy_->RunPopup();
        visiting_ = false;
        CheckHidden();
        CheckGameStates();
        ++visits_;
      } while (!streamPlayed_);
    } catch (const Broken& broken) {
      return broken.what;
    } catch (const pc::MachineFault& fault) {
      return Where() + "the model stopped: " + fault.what();
    } catch (const std::exception& e) {
      return Where() + "exception: " + e.what();
    }
    return "";
  }

  // Virtual time the run took, and the popup visits it made.
  int64_t VirtualNs() const { return pc_ ? pc_->NowNs() : 0; }
  int visits() const { return visits_; }

 private:
  struct Broken {
    std::string what;
  };

  // One entry of the key list: a key tapped, pressed or released.
  enum class Stroke { kTap, kShiftTap, kPress, kRelease, kCentre, kNone };
  struct KeyStep {
    pc::Key key;
    Stroke stroke;
  };
  using K = pc::Key;
  static constexpr KeyStep kKeys[32] = {
      {K::kS, Stroke::kTap},
      {K::kN, Stroke::kTap},
      {K::kL, Stroke::kTap},
      {K::kW, Stroke::kTap},
      {K::kH, Stroke::kTap},
      {K::kEsc, Stroke::kTap},
      {K::kF1, Stroke::kTap},
      {K::kEnter, Stroke::kTap},
      {K::kSpace, Stroke::kTap},
      {K::k2, Stroke::kTap},
      {K::k4, Stroke::kTap},
      {K::k5, Stroke::kTap},
      {K::k6, Stroke::kTap},
      {K::k8, Stroke::kTap},
      {K::kX, Stroke::kTap},
      {K::kGreyUp, Stroke::kTap},
      {K::kGreyDown, Stroke::kTap},
      {K::kGreyLeft, Stroke::kTap},
      {K::kGreyRight, Stroke::kTap},
      {K::kKp5, Stroke::kCentre},
      {K::kNumLock, Stroke::kTap},
      {K::kGreyLeft, Stroke::kPress},
      {K::kGreyLeft, Stroke::kRelease},
      {K::kGreyRight, Stroke::kPress},
      {K::kGreyRight, Stroke::kRelease},
      {K::kS, Stroke::kShiftTap},
      {K::kX, Stroke::kShiftTap},
      {K::kKp4, Stroke::kTap},
      {K::kKp6, Stroke::kTap},
      {K::kKp8, Stroke::kTap},
      {K::kKp2, Stroke::kTap},
      {K::kEsc, Stroke::kNone},  // a pause with no key
  };
  static constexpr int64_t kPauseMs[8] = {0, 5, 15, 40, 80, 160, 400, 1200};

  std::string Page() const {
    const pc::u8* p = pc_->memory.Raw(pc::FarPtr{pc_->VideoSegment(), 0}.Linear());
    return std::string(reinterpret_cast<const char*>(p), 4000);
  }
  pc::u16 CursorWord() const {
    return pc_->memory.Read16(pc::bda::kSegment, pc::bda::kCursorPage0);
  }

  // A word put straight into the BIOS keyboard buffer, the way the resident keyboard handler
  // stuffs the centre key and the arrow releases while the popup is shown.
  void StuffWord(pc::u16 word) {
    pc::Memory& mem = pc_->memory;
    const pc::u8 tail = mem.Read8(pc::bda::kSegment, pc::bda::kBufferTail);
    const pc::u8 next = pc::u8(pc::bda::NextInKeyBuffer(tail));
    if (next == mem.Read8(pc::bda::kSegment, pc::bda::kBufferHead)) return;
    mem.Write16(pc::bda::kSegment, tail, word);
    mem.Write8(pc::bda::kSegment, pc::bda::kBufferTail, next);
  }

  void ScheduleStream() {
    int64_t at = pc_->NowNs() + 50 * pc::kMs;
    for (const uint8_t step : steps_) {
      const KeyStep& key = kKeys[step & 31];
      if (key.stroke != Stroke::kNone) {
        pc::Chord chord{{}, key.key};
        if (key.stroke == Stroke::kShiftTap) chord.modifiers.push_back(pc::Key::kLShift);
        std::vector<pc::u8> bytes;
        pc::u16 stuffed = 0;
        switch (key.stroke) {
          case Stroke::kTap:
          case Stroke::kShiftTap:
            bytes = pc::TapBytes(chord);
            break;
          case Stroke::kPress:
            bytes = pc::PressBytes(chord);
            break;
          case Stroke::kRelease:
            bytes = pc::ReleaseBytes(chord);
            stuffed = chord.key == pc::Key::kGreyLeft ? 0x6400 : 0x6600;
            break;
          case Stroke::kCentre:
            stuffed = 0x4C00;  // the handler swallows the make code itself
            break;
          case Stroke::kNone:
            break;
        }
        timeline_.At(at, [this, bytes, stuffed] {
          pc::Send(*pc_, bytes);
          if (stuffed) StuffWord(stuffed);
        });
      }
      at += kPauseMs[step >> 5] * pc::kMs;
      if (at - pc_->NowNs() > kMaxStreamNs) break;
    }
    streamEndNs_ = at;
    timeline_.At(at, [this] {
      streamPlayed_ = true;
      PressEscAgain();
    });
  }

  void PressEscAgain() {
    pc::Send(*pc_, pc::TapBytes(pc::Chord{{}, pc::Key::kEsc}));
    timeline_.At(pc_->NowNs() + kEscPeriodNs, [this] { PressEscAgain(); });
  }

  void PeriodicCheck() {
    if (visiting_) {
      CheckInsideWindow();
      CheckGameStates();
      if (pc_->NowNs() > streamEndNs_ + kHideWithinNs) {
        Fail(
            "the popup is still shown a minute after the stream ended, with ESC pressed every 300 "
            "ms");
      }
    }
    timeline_.At(pc_->NowNs() + kCheckPeriodNs, [this] { PeriodicCheck(); });
  }

  std::string Where() const {
    char text[96];
    std::snprintf(text, sizeof text, "visit %d, %lld virtual ms, activity %d: ", visits_ + 1,
                  static_cast<long long>(pc_->NowNs() / pc::kMs), int(copy_->shell.activity));
    return text;
  }
  [[noreturn]] void Fail(const std::string& what) const { throw Broken{Where() + what}; }

  static std::string Cell(int column, int row) {
    return "(" + std::to_string(column) + "," + std::to_string(row) + ")";
  }

  // Outside the open window and its frame, page 0 is as the foreground left it.
  void CheckInsideWindow() const {
    const ActiveWindow& w = copy_->tk.activeWindow();
    const pc::u8* page = pc_->memory.Raw(pc::FarPtr{pc_->VideoSegment(), 0}.Linear());
    const auto* before = reinterpret_cast<const pc::u8*>(before_.data());
    const int frameLeft = std::clamp(w.left - 1, 0, 80),
              frameRight = std::clamp(w.left + w.width + 1, 0, 80);
    for (int row = 0; row < 25; ++row) {
      const int at = row * 160;
      const bool rowInFrame = row >= w.top - 1 && row <= w.top + w.height;
      // The cells left of the frame and right of it, or the whole row.
      const int spans[2][2] = {{0, rowInFrame ? frameLeft : 80},
                               {rowInFrame ? frameRight : 80, 80}};
      for (const auto& span : spans) {
        const int length = 2 * (span[1] - span[0]);
        if (length <= 0 ||
            std::memcmp(page + at + 2 * span[0], before + at + 2 * span[0], size_t(length)) == 0) {
          continue;
        }
        int column = span[0];
        while (page[at + 2 * column] == before[at + 2 * column] &&
               page[at + 2 * column + 1] == before[at + 2 * column + 1]) {
          ++column;
        }
        Fail("cell " + Cell(column, row) + " outside the window " + Cell(w.left, w.top) + " " +
             std::to_string(w.width) + "x" + std::to_string(w.height) + " was written");
      }
    }
  }

  void CheckHidden() const {
    const std::string page = Page();
    for (size_t i = 0; i < page.size(); ++i) {
      if (page[i] != before_[i]) {
        Fail("after the hide, " + std::string(i % 2 ? "attribute" : "character") + " of cell " +
             Cell(int(i % 160 / 2), int(i / 160)) + " differs");
      }
    }
    if (CursorWord() != beforeCursor_) Fail("after the hide, the cursor is not back");
    if (machineConfig_.videoMode != 7 && !pc_->BlinkEnabled()) {
      Fail("after the hide, blinking is still off");
    }
  }

  void CheckGameStates() const {
    const StakkoState& s = copy_->stakko;
    if (s.pieceKind < 1 || s.pieceKind > 7 || s.rotation > 3 || s.pieceX < 0 ||
        s.pieceX >= kFieldWidth || s.pieceY < 0 || s.pieceY > kFieldHeight) {
      Fail("Stakko piece kind " + std::to_string(s.pieceKind) + " rotation " +
           std::to_string(s.rotation) + " at " + Cell(s.pieceX, s.pieceY));
    }
    const BreakerState& b = copy_->breaker;
    if (b.paddleX < 0 || b.paddleX > 24 - b.paddleWidth) {
      Fail("Wall Breaker paddle at " + std::to_string(b.paddleX) + ", width " +
           std::to_string(b.paddleWidth));
    }
    const TilesState& t = copy_->tiles;
    unsigned seen = 0;
    bool empty = true;
    for (const auto& column : t.board) {
      for (const u8 tile : column) {
        if (tile < 16) seen |= 1u << tile;
        if (tile != 0) empty = false;
      }
    }
    if (!empty && seen != 0xFFFF) Fail("Number Tiles board is not a permutation of 0 to 15");
    if (!empty && (t.cursorX < 0 || t.cursorX > 3 || t.cursorY < 0 || t.cursorY > 3)) {
      Fail("Number Tiles cursor at " + Cell(t.cursorX, t.cursorY));
    }
    const CyclesState& c = copy_->cycles;
    auto inArena = [](int x, int y) { return x >= -1 && x <= 23 && y >= -1 && y <= 24; };
    if (!inArena(c.playerX, c.playerY) || !inArena(c.opponentX, c.opponentY)) {
      Fail("Light Cycles heads at " + Cell(c.playerX, c.playerY) + " and " +
           Cell(c.opponentX, c.opponentY));
    }
  }

  pc::MachineConfig machineConfig_;
  int cursorColumn_ = 0, cursorRow_ = 0;
  std::vector<uint8_t> steps_;

  pc::Timeline timeline_;
  std::unique_ptr<pc::Machine> pc_;
  std::unique_ptr<CopyState> copy_;
  std::string before_;
  pc::u16 beforeCursor_ = 0;
  int64_t streamEndNs_ = 0;
  bool streamPlayed_ = false;
  bool visiting_ = false;
  int visits_ = 0;
};

inline std::string CheckGameKeys(const uint8_t* data, size_t size) {
  return GameKeysRun(data, size).Run();
}

}  // namespace kestrilo::fuzzing
