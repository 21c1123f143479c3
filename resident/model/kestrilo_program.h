// One loaded copy of KESTRILO on the machine model: the program that the modelled DOS loads, with
// the resident core and the shell's and games' state in it. Here the model stands in for what a
// real copy has in machine code: its handlers bound as callbacks at fixed places in its code
// segment, the frame the handlers share, the signature in its data segment and its size as its
// executable header gives it.
#pragma once

#include <memory>
#include <vector>

#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/program.h"
#include "resident/core.h"

namespace kestrilo {

// Where a copy keeps its things in memory, relative to its code segment.
namespace image {
inline constexpr u16 kImageParagraphs = 1558;
inline constexpr u16 kExtraParagraphs = 547;
inline constexpr u16 kDataDistance = 0x04B0;  // paragraphs from the code to the data segment
inline constexpr u16 kRequestHandler = 0x0200;
inline constexpr u16 kKeyboardHandler = 0x0210;
inline constexpr u16 kTimerHandler = 0x0220;
inline constexpr u16 kIdleHandler = 0x0230;
inline constexpr u16 kCriticalErrorHandler = 0x0240;
inline constexpr u16 kPopupEntry = 0x0250;
inline constexpr u16 kConsoleBreakHandler = 0x0260;
}  // namespace image

class KestriloProgram : public pc::Program {
 public:
  KestriloProgram(pc::Machine& machine, const pc::LoadInfo& load);
  ~KestriloProgram() override;
  void Main() override;

  pc::Machine& pc() { return pc_; }
  CopyState& copy() { return *copy_; }
  ResidentCore& core() { return core_; }
  ResidentState& resident() { return core_.resident(); }
  const pc::LoadInfo& load() const { return load_; }
  u16 codeSegment() const { return load_.codeSegment; }
  u16 dataSegment() const { return u16(load_.codeSegment + image::kDataDistance); }
  FarPtr Entry(u16 offset) const { return FarPtr{codeSegment(), offset}; }

 private:
  // The frame that the keyboard, timer, idle and request handlers share around their bodies:
  // the body gets the frame's registers in a block of its own.
  void HandlerFrame(void (ResidentCore::*body)(pc::Registers&));

  pc::Machine& pc_;
  pc::LoadInfo load_;
  std::unique_ptr<CopyState> copy_;
  ResidentCore core_;
};

// Registers the program with the modelled DOS under the name KESTRILO.
void RegisterKestrilo(pc::Dos& dos);
// The resident copies of KESTRILO in memory, the newest last.
std::vector<KestriloProgram*> ResidentCopies(pc::Machine& machine);
// Whether a popup is shown: a resident copy is showing, entering or leaving one, and the
// interrupted program is held up meanwhile. The one question a host asks the copies about it.
bool PopupShown(pc::Machine& machine);

}  // namespace kestrilo
