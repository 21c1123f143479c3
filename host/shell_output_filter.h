// Guards the terminal emulator against what it cannot take. libvterm 0.1.4 writes past its
// buffers on control sequences with too many parameters, leader or intermediate bytes (and on
// sequences interrupted in ways a terminal does not expect), and moves its cursor off the screen
// on C1 controls written in UTF-8, after which an erase crashes it. So the shell's output is
// decoded here completely, UTF-8 and control sequences alike, and only well-formed pieces are
// sent on: printable characters, C0 controls, and escape, CSI and string sequences within sane
// limits. Malformed UTF-8, C1 controls and refused sequences are dropped (a UTF-8 terminal shows
// nothing for them). A sequence split across writes is judged whole. A status request the
// emulator does not know is passed on as the empty request, which it answers as invalid.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace host {

class ShellOutputFilter {
 public:
  static constexpr int kMaxParameters = 16;
  static constexpr int kMaxIntermediates = 2;
  static constexpr size_t kMaxCsiBytes = 128;
  static constexpr size_t kMaxStringBytes = 4096;
  static constexpr long kMaxValue = 65535;  // no parameter of a real sequence is larger
  static constexpr long kMaxRepeat = 2000;  // CSI b repeats: a screenful

  // Returns the bytes to pass on; what is not yet complete is held back until it is.
  std::string Filter(std::string_view bytes);
  // Where in the last Filter's result the last request to erase the saved lines (CSI 3 J) ends,
  // if it held one.
  std::optional<size_t> TakeScrollbackErased() { return std::exchange(scrollbackErasedAt_, {}); }

 private:
  void Byte(uint8_t c, std::string& out);
  void CodePoint(char32_t cp, std::string& out);
  void Abort() { state_ = State::kGround; }

  enum class State { kGround, kEscape, kCsi, kString, kStringEscape };
  State state_ = State::kGround;
  std::string sequence_;  // the sequence so far
  int parameters_ = 0;
  int intermediates_ = 0;
  bool csiValid_ = true;
  size_t csiStart_ = 0;     // where the parameters begin
  long value_ = 0;          // the parameter being read
  long largest_ = 0;        // the largest parameter so far
  char32_t last_ = U' ';    // the last character printed, which CSI b repeats
  bool oscString_ = false;  // an OSC string also ends at BEL
  std::optional<size_t> scrollbackErasedAt_;
  // UTF-8 decoding.
  char32_t pending_ = 0;
  int needed_ = 0;
  char32_t minimum_ = 0;
};

}  // namespace host
