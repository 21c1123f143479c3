// Turns the bytes a terminal sends for the keyboard into PC key events.
//
// Understands the legacy encodings (printable ASCII, control bytes, ESC-prefixed Alt chords,
// CSI and SS3 cursor/function keys in both cursor modes, the Linux console's F-keys, 8-bit
// meta) and the progressive CSI ... u keyboard protocol with press, repeat and release events.
// Keys are the PC keyboard's named values (pc::Key), found here from what the terminal sent.
//
// Every event carries the bytes it was decoded from, and every byte received ends up in exactly
// one event, so that the shell can be given what the terminal sent. What is no
// PC key (keys the PC lacks, mouse and focus reports, the terminal's answers to queries, bytes
// that are no valid sequence) comes as a PassEvent; a bracketed paste comes as PasteEvents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/keys.h"

namespace host {

enum class KeyAction { kPress, kRepeat, kRelease };

struct KeyEvent {
  pc::Key key = pc::Key::kEsc;
  bool shift = false, ctrl = false, alt = false;
  KeyAction action = KeyAction::kPress;
  std::string raw;  // the bytes the terminal sent for it
};

// Ctrl+Alt+G, the chord a resident copy takes as its hot key (whatever it was encoded as).
inline bool IsHotKeyChord(const KeyEvent& key) {
  return key.key == pc::Key::kG && key.ctrl && key.alt;
}

// Text that no PC key types (non-ASCII characters): passed on as is.
struct TextEvent {
  std::string utf8;
  std::string raw;
};

// The terminal's answer to CSI ? u: the keyboard protocol flags in effect.
struct KittyFlagsReply {
  int flags;
  std::string raw;
};

// The terminal's primary device attributes (answer to CSI c).
struct DeviceAttributesReply {
  std::string raw;
};

// Bytes that are no PC key. `reply`: an answer of the terminal to a query (OSC, DCS and APC
// strings, CSI with a private marker or an intermediate byte), which is not typed; otherwise a
// report or a key of the terminal's own (mouse, focus, F13, a broken sequence).
struct PassEvent {
  std::string raw;
  bool reply = false;
};

// A piece of a bracketed paste, the start and end markers included in the first and last piece.
// The pieces come as the bytes arrive, not only once the paste has ended.
struct PasteEvent {
  std::string raw;
};

using InputEvent = std::variant<KeyEvent, TextEvent, KittyFlagsReply, DeviceAttributesReply,
                                PassEvent, PasteEvent>;

// The bytes an event was decoded from.
const std::string& RawBytes(const InputEvent& event);

// The bytes a terminal sends for a key press in its legacy encoding (the protocol's flags off,
// normal cursor keys, numeric keypad); empty for keys that send nothing there (a modifier
// alone, a release).
std::string LegacyKeyBytes(const KeyEvent& key);

// How long a sequence cut by a read waits for the rest (KESTRILO_ESCAPE_TIME), in milliseconds.
constexpr int kDefaultEscapeTimeMs = 100;
constexpr int kLongestEscapeTimeMs = 10000;
// KESTRILO_ESCAPE_TIME's value: whole milliseconds from 0 to kLongestEscapeTimeMs.
std::optional<int> ParseEscapeTimeMs(std::string_view text);

class KeyDecoder {
 public:
  explicit KeyDecoder(int escTimeoutMs = kDefaultEscapeTimeMs);

  // Decodes the bytes of one read of the terminal, received at nowMs. A terminal writes each key
  // whole, so what one read holds decides: an ESC at its end, alone, is the Esc key at once, and
  // ESC ^G is Ctrl+Alt+G only when both came in one read. A sequence cut elsewhere (ESC [ 1 ;)
  // waits for the rest of it in the next read.
  void Feed(std::string_view bytes, int64_t nowMs);
  // Resolves what is still pending once escTimeoutMs have passed since its last byte: ESC [ and
  // ESC O become Alt chords, partial sequences go on as they came.
  void Advance(int64_t nowMs);
  // When Advance must be called next, if anything is pending.
  std::optional<int64_t> DeadlineMs() const;
  std::vector<InputEvent> TakeEvents();
  // X10 mouse reports carry UTF-8 coordinates (mode 1005) rather than single bytes.
  void set_mouseUtf8(bool on) { mouseUtf8_ = on; }

 private:
  void Drain(bool flush);
  // Decodes one unit at the front of s. Returns the bytes consumed, or 0 when s is the start of
  // a sequence that needs more bytes (never when flushing).
  size_t DecodeOne(std::string_view s, bool flush);
  size_t DecodeEsc(std::string_view s, bool flush);
  size_t DecodeCsi(std::string_view s, bool flush);
  size_t DecodeSs3(std::string_view s, bool flush);
  size_t DecodeString(std::string_view s, bool flush);
  size_t DecodeX10Mouse(std::string_view s, bool flush);
  size_t DecodePaste(std::string_view s, bool flush);
  void InterpretCsi(std::string_view params, char final);
  void InterpretSs3(std::string_view params, char final);
  void EmitCodePoint(uint32_t cp, std::string_view raw);
  void EmitAscii(unsigned char c, bool alt);

  int escTimeoutMs_;
  std::string buf_;        // received bytes not decoded yet: at most one partial sequence
  bool skipping_ = false;  // passing on the rest of an over-long sequence up to its final byte
  std::string skipped_;    // its bytes so far
  bool pasting_ = false;   // inside a bracketed paste
  bool mouseUtf8_ = false;
  int64_t lastByteMs_ = 0;
  std::vector<InputEvent> events_;
};

}  // namespace host
