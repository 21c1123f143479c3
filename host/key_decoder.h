// Turns the bytes a terminal sends for the keyboard into PC key events.
//
// Understands the legacy encodings (printable ASCII, control bytes, ESC-prefixed Alt chords,
// CSI and SS3 cursor/function keys in both cursor modes, the Linux console's F-keys, 8-bit
// meta) and the progressive CSI ... u keyboard protocol with press, repeat and release events.
// Key names are those of the PC keyboard table ("a", "greyleft", "f1", "kp5", "lshift").
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace host {

enum class KeyAction { kPress, kRepeat, kRelease };

struct KeyEvent {
  std::string key;  // PC key name from the keyboard table, e.g. "g", "greyleft", "f1"
  bool shift = false, ctrl = false, alt = false;
  KeyAction action = KeyAction::kPress;
};

// Text that no PC key types (non-ASCII characters): passed on as is.
struct TextEvent {
  std::string utf8;
};

// The terminal's answer to CSI ? u: the keyboard protocol flags in effect.
struct KittyFlagsReply {
  int flags;
};

// The terminal's primary device attributes (answer to CSI c).
struct DeviceAttributesReply {};

using InputEvent = std::variant<KeyEvent, TextEvent, KittyFlagsReply, DeviceAttributesReply>;

class KeyDecoder {
 public:
  explicit KeyDecoder(int escTimeoutMs = 50);

  // Decodes terminal bytes received at nowMs. A sequence may be split at any byte.
  void Feed(std::string_view bytes, int64_t nowMs);
  // Resolves what is still pending once escTimeoutMs have passed since its last byte: a lone
  // ESC becomes the Esc key, ESC [ and ESC O become Alt chords, partial sequences are dropped.
  void Advance(int64_t nowMs);
  // When Advance must be called next, if anything is pending.
  std::optional<int64_t> DeadlineMs() const;
  std::vector<InputEvent> TakeEvents();

 private:
  void Drain(bool flush);
  // Decodes one unit at the front of s. Returns the bytes consumed, or 0 when s is the start of
  // a sequence that needs more bytes (never when flushing).
  size_t DecodeOne(std::string_view s, bool flush);
  size_t DecodeEsc(std::string_view s, bool flush);
  size_t DecodeCsi(std::string_view s, bool flush);
  size_t DecodeSs3(std::string_view s, bool flush);
  void InterpretCsi(std::string_view params, char final);
  void InterpretSs3(std::string_view params, char final);
  void EmitCodePoint(uint32_t cp, std::string_view raw);
  void EmitAscii(unsigned char c, bool alt);

  int escTimeoutMs_;
  std::string buf_;        // received bytes not decoded yet: at most one partial sequence
  bool skipping_ = false;  // discarding the rest of an over-long sequence up to its final byte
  int64_t lastByteMs_ = 0;
  std::vector<InputEvent> events_;
};

}  // namespace host
