// Guards the terminal emulator against what it cannot take. libvterm 0.1.4 writes past its
// buffers on a CSI sequence with too many parameters (or leader or intermediate bytes), so such
// a sequence is dropped whole before it gets there; and it moves the cursor off the screen on a
// C1 control written in UTF-8 (U+0080 to U+009F), after which an erase crashes it, so those are
// dropped too (a UTF-8 terminal shows nothing for them). Everything else passes unchanged, and
// a sequence split across writes is judged whole.
#pragma once

#include <string>
#include <string_view>

namespace host {

class ChildOutputFilter {
 public:
  // Limits well inside the emulator's own (16 parameters, 16 leader and intermediate bytes).
  static constexpr int kMaxSeparators = 15;
  static constexpr int kMaxMarks = 8;
  static constexpr size_t kMaxSequence = 256;

  // Returns the bytes to pass on; a sequence not yet complete is held back until it is.
  std::string Filter(std::string_view bytes);

 private:
  std::string StripC1(std::string_view bytes);
  bool pendingC2_ = false;
  enum class State { kGround, kEscape, kCsi, kDropping };
  State state_ = State::kGround;
  std::string held_;
  int separators_ = 0;
  int marks_ = 0;
};

}  // namespace host
