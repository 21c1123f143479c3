#include "host/key_decoder.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace host {
namespace {

// ESC [ ... final, all bytes counted. A longer sequence is discarded up to its final byte.
constexpr size_t kMaxCsiBytes = 64;
// ESC O [digits ;] final.
constexpr size_t kMaxSs3Bytes = 16;

bool IsFinal(unsigned char c) {
  return c >= 0x40 && c <= 0x7E;
}
// Parameter (0x30-0x3F) and intermediate (0x20-0x2F) bytes of a control sequence.
bool IsParamOrIntermediate(unsigned char c) {
  return c >= 0x20 && c <= 0x3F;
}

using pc::Key;

KeyEvent Press(Key key, bool shift = false, bool ctrl = false) {
  KeyEvent e;
  e.key = key;
  e.shift = shift;
  e.ctrl = ctrl;
  return e;
}

constexpr Key kLetterKeys[26] = {Key::kA, Key::kB, Key::kC, Key::kD, Key::kE, Key::kF, Key::kG,
                                 Key::kH, Key::kI, Key::kJ, Key::kK, Key::kL, Key::kM, Key::kN,
                                 Key::kO, Key::kP, Key::kQ, Key::kR, Key::kS, Key::kT, Key::kU,
                                 Key::kV, Key::kW, Key::kX, Key::kY, Key::kZ};

// The letter a key types unshifted, or 0.
char LetterOf(Key key) {
  const auto* it = std::find(std::begin(kLetterKeys), std::end(kLetterKeys), key);
  return it == std::end(kLetterKeys) ? 0 : char('a' + (it - std::begin(kLetterKeys)));
}

struct Punct {
  char plain, shifted;
  Key key;
};
constexpr Punct kPunct[] = {
    {'`', '~', Key::kBackquote},  {'1', '!', Key::k1},         {'2', '@', Key::k2},
    {'3', '#', Key::k3},          {'4', '$', Key::k4},         {'5', '%', Key::k5},
    {'6', '^', Key::k6},          {'7', '&', Key::k7},         {'8', '*', Key::k8},
    {'9', '(', Key::k9},          {'0', ')', Key::k0},         {'-', '_', Key::kMinus},
    {'=', '+', Key::kEquals},     {'[', '{', Key::kLBracket},  {']', '}', Key::kRBracket},
    {'\\', '|', Key::kBackslash}, {';', ':', Key::kSemicolon}, {'\'', '"', Key::kQuote},
    {',', '<', Key::kComma},      {'.', '>', Key::kPeriod},    {'/', '?', Key::kSlash},
    {' ', ' ', Key::kSpace},
};

// The US-layout key (and Shift/Ctrl) that types a 7-bit code.
KeyEvent KeyForAscii(unsigned char c) {
  if (c >= 'a' && c <= 'z') return Press(kLetterKeys[c - 'a']);
  if (c >= 'A' && c <= 'Z') return Press(kLetterKeys[c - 'A'], true);
  for (const Punct& p : kPunct) {
    if (c == static_cast<unsigned char>(p.plain)) return Press(p.key);
    if (c == static_cast<unsigned char>(p.shifted)) return Press(p.key, true);
  }
  switch (c) {
    case 0x00:
      return Press(Key::k2, false, true);  // Ctrl+2 types NUL on the PC
    case 0x08:
      return Press(Key::kBackspace);
    case 0x09:
      return Press(Key::kTab);
    case 0x0D:
      return Press(Key::kEnter);
    case 0x1B:
      return Press(Key::kEsc);
    case 0x1C:
      return Press(Key::kBackslash, false, true);
    case 0x1D:
      return Press(Key::kRBracket, false, true);
    case 0x1E:
      return Press(Key::k6, false, true);
    case 0x1F:
      return Press(Key::kMinus, false, true);
    case 0x7F:
      return Press(Key::kBackspace);
    default:
      break;
  }
  // The remaining codes are 0x01-0x1A: Ctrl+A..Ctrl+Z.
  return Press(kLetterKeys[c - 1], false, true);
}

struct CodeKey {
  int code;
  Key key;
};

// Functional key codes of the CSI u protocol that have a PC key.
constexpr CodeKey kProtocolKeys[] = {
    {57358, Key::kCapsLock},
    {57359, Key::kScrollLock},
    {57360, Key::kNumLock},
    {57399, Key::kKp0},
    {57400, Key::kKp1},
    {57401, Key::kKp2},
    {57402, Key::kKp3},
    {57403, Key::kKp4},
    {57404, Key::kKp5},
    {57405, Key::kKp6},
    {57406, Key::kKp7},
    {57407, Key::kKp8},
    {57408, Key::kKp9},
    {57409, Key::kKpDot},
    {57410, Key::kKpSlash},
    {57411, Key::kKpStar},
    {57412, Key::kKpMinus},
    {57413, Key::kKpPlus},
    {57414, Key::kKpEnter},
    // Keypad keys in their cursor role (NumLock off) are the same physical keys.
    {57417, Key::kKp4},
    {57418, Key::kKp6},
    {57419, Key::kKp8},
    {57420, Key::kKp2},
    {57421, Key::kKp9},
    {57422, Key::kKp3},
    {57423, Key::kKp7},
    {57424, Key::kKp1},
    {57425, Key::kKp0},
    {57426, Key::kKpDot},
    {57427, Key::kKp5},
    // Modifier keys.
    {57441, Key::kLShift},
    {57442, Key::kLCtrl},
    {57443, Key::kLAlt},
    {57447, Key::kRShift},
    {57448, Key::kRCtrl},
    {57449, Key::kRAlt}};

// CSI n ~
std::optional<Key> TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return Key::kGreyHome;
    case 2:
      return Key::kGreyInsert;
    case 3:
      return Key::kGreyDelete;
    case 4:
    case 8:
      return Key::kGreyEnd;
    case 5:
      return Key::kGreyPgUp;
    case 6:
      return Key::kGreyPgDn;
    case 11:
      return Key::kF1;
    case 12:
      return Key::kF2;
    case 13:
      return Key::kF3;
    case 14:
      return Key::kF4;
    case 15:
      return Key::kF5;
    case 17:
      return Key::kF6;
    case 18:
      return Key::kF7;
    case 19:
      return Key::kF8;
    case 20:
      return Key::kF9;
    case 21:
      return Key::kF10;
    case 23:
      return Key::kF11;
    case 24:
      return Key::kF12;
    default:
      return std::nullopt;
  }
}

// Final bytes shared by CSI [1;m] X and SS3 X.
std::optional<Key> LetterKey(char final) {
  switch (final) {
    case 'A':
      return Key::kGreyUp;
    case 'B':
      return Key::kGreyDown;
    case 'C':
      return Key::kGreyRight;
    case 'D':
      return Key::kGreyLeft;
    case 'H':
      return Key::kGreyHome;
    case 'F':
      return Key::kGreyEnd;
    case 'E':
    case 'G':
      return Key::kKp5;  // keypad centre with NumLock off
    case 'P':
      return Key::kF1;
    case 'Q':
      return Key::kF2;
    case 'R':
      return Key::kF3;
    case 'S':
      return Key::kF4;
    default:
      return std::nullopt;
  }
}

// SS3 finals of the application keypad.
std::optional<Key> KeypadKey(char final) {
  if (final >= 'p' && final <= 'y') {
    static constexpr Key kDigits[] = {Key::kKp0, Key::kKp1, Key::kKp2, Key::kKp3, Key::kKp4,
                                      Key::kKp5, Key::kKp6, Key::kKp7, Key::kKp8, Key::kKp9};
    return kDigits[final - 'p'];
  }
  switch (final) {
    case 'n':
      return Key::kKpDot;
    case 'M':
      return Key::kKpEnter;
    case 'j':
      return Key::kKpStar;
    case 'k':
      return Key::kKpPlus;
    case 'm':
      return Key::kKpMinus;
    case 'o':
      return Key::kKpSlash;
    default:
      return std::nullopt;
  }
}

// Numeric parameters of a control sequence: fields split by ';', sub-fields by ':'.
struct Params {
  char marker = 0;  // private marker '<' '=' '>' '?' in front of the parameters
  bool valid = true;
  std::vector<std::vector<int>> fields;

  int Get(size_t field, size_t sub, int fallback) const {
    if (field >= fields.size() || sub >= fields[field].size() || fields[field][sub] < 0) {
      return fallback;
    }
    return fields[field][sub];
  }
};

Params ParseParams(std::string_view p) {
  Params r;
  if (!p.empty() && p[0] >= 0x3C && p[0] <= 0x3F) {
    r.marker = p[0];
    p.remove_prefix(1);
  }
  r.fields.emplace_back(1, -1);  // -1: empty, take the default
  for (char c : p) {
    if (c >= '0' && c <= '9') {
      int& v = r.fields.back().back();
      v = v < 100'000'000 ? std::max(v, 0) * 10 + (c - '0') : 1'000'000'000;
    } else if (c == ';') {
      r.fields.emplace_back(1, -1);
    } else if (c == ':') {
      r.fields.back().push_back(-1);
    } else {
      r.valid = false;  // intermediate bytes or a misplaced marker: no key uses them
    }
  }
  return r;
}

// Applies "1 + bits" modifiers and a 1/2/3 event type. Lock and super/hyper/meta bits are not
// part of the PC key state and are ignored.
void ApplyModifiers(KeyEvent& e, int mods, int event) {
  const int bits = mods > 0 ? mods - 1 : 0;
  e.shift = e.shift || (bits & 1) != 0;
  e.alt = e.alt || (bits & 2) != 0;
  e.ctrl = e.ctrl || (bits & 4) != 0;
  e.action = event == 2 ? KeyAction::kRepeat : event == 3 ? KeyAction::kRelease : KeyAction::kPress;
}

bool IsTextScalar(int cp) {
  return cp >= 0xA0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) &&
         !(cp >= 0xE000 && cp <= 0xF8FF);  // private use holds the protocol's functional keys
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

struct Utf8 {
  size_t len;  // 0: incomplete, more bytes needed
  int32_t cp;  // < 0: invalid, drop len bytes
};

Utf8 DecodeUtf8(std::string_view s, bool flush) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  size_t need = 0;
  uint32_t cp = 0;
  unsigned lo = 0x80, hi = 0xBF;  // range of the first continuation byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return {1, -1};
  }
  for (size_t i = 1; i <= need; ++i) {
    if (i >= s.size()) return flush ? Utf8{i, -1} : Utf8{0, -1};
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < lo || b > hi) return {i, -1};  // the byte that broke the character is decoded anew
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  return {need + 1, static_cast<int32_t>(cp)};
}

// CSI with a private marker other than the mouse's '<', or with intermediate bytes: no key uses
// these, terminals answer queries with them.
bool IsReplyBytes(std::string_view raw) {
  if (raw.size() < 3 || raw[0] != 0x1B || raw[1] != '[') return false;
  if (raw[2] == '?' || raw[2] == '>' || raw[2] == '=') return true;
  for (size_t i = 2; i + 1 < raw.size(); ++i) {
    if (raw[i] >= 0x20 && raw[i] <= 0x2F) return true;
  }
  return false;
}

std::string& MutableRaw(InputEvent& event) {
  return std::visit([](auto& e) -> std::string& { return e.raw; }, event);
}

void SetRaw(InputEvent& event, std::string_view raw) {
  std::string& r = MutableRaw(event);
  if (r.empty()) r = raw;
}

// The bytes that end a bracketed paste.
constexpr std::string_view kPasteEnd = "\x1b[201~";
// A read of this many events or more is no typing but a paste or data.
constexpr size_t kMostKeysTyped = 8;

// U+0080-U+009F in UTF-8, which an 8-bit meta key sends.
bool IsEightBitMeta(std::string_view raw) {
  return raw.size() == 2 && static_cast<unsigned char>(raw[0]) == 0xC2 &&
         static_cast<unsigned char>(raw[1]) >= 0x80 && static_cast<unsigned char>(raw[1]) <= 0x9F;
}

// OSC, DCS and APC strings longer than this are taken for keys, not for an answer.
constexpr size_t kMaxStringBytes = 65536;

}  // namespace

std::optional<int> ParseEscapeTimeMs(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > kLongestEscapeTimeMs) return std::nullopt;
  return value;
}

const std::string& RawBytes(const InputEvent& event) {
  return std::visit([](const auto& e) -> const std::string& { return e.raw; }, event);
}

std::string LegacyKeyBytes(const KeyEvent& key) {
  if (key.action == KeyAction::kRelease) return "";
  const int mods = 1 + (key.shift ? 1 : 0) + (key.alt ? 2 : 0) + (key.ctrl ? 4 : 0);
  const std::string m = std::to_string(mods);
  // Cursor and function keys: CSI [1;m] letter, SS3 letter, CSI n [;m] ~.
  for (char final : std::string_view("ABCDHFPQRS")) {
    if (key.key == LetterKey(final)) {
      if (mods > 1) return "\x1b[1;" + m + final;
      return std::string(final >= 'P' ? "\x1bO" : "\x1b[") + final;
    }
  }
  for (int n : {2, 3, 5, 6, 15, 17, 18, 19, 20, 21, 23, 24}) {
    if (key.key == TildeKey(n)) {
      return "\x1b[" + std::to_string(n) + (mods > 1 ? ";" + m : "") + "~";
    }
  }
  if (key.key == Key::kTab && key.shift) return "\x1b[Z";
  // Keys that type a character: Ctrl makes it a control code, Alt puts ESC in front.
  static constexpr struct {
    Key key;
    char plain;
  } kKeypad[] = {
      {Key::kKp0, '0'},    {Key::kKp1, '1'},     {Key::kKp2, '2'},    {Key::kKp3, '3'},
      {Key::kKp4, '4'},    {Key::kKp5, '5'},     {Key::kKp6, '6'},    {Key::kKp7, '7'},
      {Key::kKp8, '8'},    {Key::kKp9, '9'},     {Key::kKpDot, '.'},  {Key::kKpSlash, '/'},
      {Key::kKpStar, '*'}, {Key::kKpMinus, '-'}, {Key::kKpPlus, '+'}, {Key::kKpEnter, '\r'}};
  int c = -1;
  if (const char letter = LetterOf(key.key); letter != 0) {
    c = key.shift ? letter - 'a' + 'A' : letter;
  }
  for (const Punct& p : kPunct) {
    if (key.key == p.key) c = static_cast<unsigned char>(key.shift ? p.shifted : p.plain);
  }
  for (const auto& k : kKeypad) {
    if (key.key == k.key) c = k.plain;
  }
  if (key.key == Key::kEnter) c = '\r';
  if (key.key == Key::kTab) c = '\t';
  if (key.key == Key::kBackspace) c = 0x7F;
  if (key.key == Key::kEsc) c = 0x1B;
  if (c < 0) return "";  // modifiers and locks alone send nothing
  if (key.ctrl) {
    if (c >= 0x40 && c < 0x80)
      c &= 0x1F;
    else if (c == ' ' || c == '2')
      c = 0;
  }
  std::string out = key.alt ? "\x1b" : "";
  out += static_cast<char>(c);
  return out;
}

KeyDecoder::KeyDecoder(int escTimeoutMs) : escTimeoutMs_(std::max(escTimeoutMs, 0)) {}

void KeyDecoder::Feed(std::string_view bytes, int64_t nowMs) {
  Advance(nowMs);  // what was pending before these bytes has timed out on its own
  if (bytes.empty()) return;
  buf_.append(bytes);
  lastByteMs_ = nowMs;
  const size_t first = events_.size();
  Drain(false);
  // A C1 character in UTF-8 is an 8-bit meta chord (U+0087 is Ctrl+Alt+G) when it is typed,
  // but a read of many characters is no typing: there it passes as it came, a hot key no more.
  const bool typed = events_.size() - first < kMostKeysTyped;
  if (!typed) {
    for (size_t i = first; i < events_.size(); ++i) {
      const auto* key = std::get_if<KeyEvent>(&events_[i]);
      if (key && key->alt && IsEightBitMeta(key->raw)) {
        events_[i] = PassEvent{key->raw, false};
      }
    }
  }
  // A terminal sends a key's sequence in one write, so an ESC that ends a read of typing, with
  // nothing of a sequence after it, is the Esc key itself: it goes at once, and a key typed
  // after it is a key of its own, never an Alt chord with it. At the end of a long read (data
  // that filled the read) it may be a sequence's start cut off, and waits for the rest.
  if (typed && !pasting_ && !skipping_ && buf_ == "\x1b") Drain(true);
}

void KeyDecoder::Advance(int64_t nowMs) {
  const std::optional<int64_t> deadline = DeadlineMs();
  if (!deadline || nowMs < *deadline) return;
  if (skipping_) {
    skipping_ = false;
    events_.emplace_back(PassEvent{std::exchange(skipped_, {}), false});
  }
  Drain(true);
}

std::optional<int64_t> KeyDecoder::DeadlineMs() const {
  if (buf_.empty() && !skipping_) return std::nullopt;
  return lastByteMs_ + escTimeoutMs_;
}

std::vector<InputEvent> KeyDecoder::TakeEvents() {
  return std::exchange(events_, {});
}

void KeyDecoder::Drain(bool flush) {
  const std::string_view all = buf_;
  size_t pos = 0;
  while (pos < all.size()) {
    if (skipping_) {
      const auto c = static_cast<unsigned char>(all[pos]);
      if (IsParamOrIntermediate(c)) {
        skipped_ += all[pos++];
        continue;
      }
      skipping_ = false;
      if (IsFinal(c)) skipped_ += all[pos++];
      // Anything else ends the over-long sequence and is decoded anew.
      events_.emplace_back(PassEvent{std::exchange(skipped_, {}), false});
      continue;
    }
    const std::string_view rest = all.substr(pos);
    const size_t before = events_.size();
    const size_t n = pasting_ ? DecodePaste(rest, flush) : DecodeOne(rest, flush);
    if (n == 0) break;
    const std::string_view raw = rest.substr(0, n);
    if (skipping_) {
      skipped_ = raw;
    } else if (events_.size() == before) {
      events_.emplace_back(PassEvent{std::string(raw), IsReplyBytes(raw)});
    } else {
      SetRaw(events_[before], raw);
    }
    pos += n;
  }
  buf_.erase(0, pos);
}

size_t KeyDecoder::DecodeOne(std::string_view s, bool flush) {
  const auto c = static_cast<unsigned char>(s[0]);
  if (c == 0x1B) return DecodeEsc(s, flush);
  if (c < 0x80) {
    EmitAscii(c, false);
    return 1;
  }
  const Utf8 u = DecodeUtf8(s, flush);
  if (u.len > 0 && u.cp >= 0) EmitCodePoint(static_cast<uint32_t>(u.cp), s.substr(0, u.len));
  return u.len;
}

size_t KeyDecoder::DecodeEsc(std::string_view s, bool flush) {
  if (s.size() < 2) {
    if (!flush) return 0;
    EmitAscii(0x1B, false);
    return 1;
  }
  const auto c = static_cast<unsigned char>(s[1]);
  if (c == 0x1B) {  // ESC ESC: the first one is the Esc key, the second starts over
    EmitAscii(0x1B, false);
    return 1;
  }
  if (c == '[') return DecodeCsi(s, flush);
  if (c == 'O') return DecodeSs3(s, flush);
  if (c == ']' || c == 'P' || c == '_') return DecodeString(s, flush);
  if (c < 0x80) {
    EmitAscii(c, true);
    return 2;
  }
  const Utf8 u = DecodeUtf8(s.substr(1), flush);
  if (u.len == 0) return 0;
  // An 8-bit meta character carries its own Alt: the ESC before it is a key of its own.
  if (u.cp < 0 || (u.cp >= 0x80 && u.cp <= 0x9F)) {
    EmitAscii(0x1B, false);
    return 1;
  }
  EmitCodePoint(static_cast<uint32_t>(u.cp), s.substr(1, u.len));
  return 1 + u.len;
}

size_t KeyDecoder::DecodeCsi(std::string_view s, bool flush) {
  if (s.size() < 3) {
    if (!flush) return 0;
    EmitAscii('[', true);  // nothing followed: Alt+[
    return 2;
  }
  if (s[2] == 'M') return DecodeX10Mouse(s, flush);
  if (s[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
    if (s.size() < 4) return flush ? 3 : 0;
    const char d = s[3];
    if (d >= 'A' && d <= 'E') {
      static constexpr Key kF[] = {Key::kF1, Key::kF2, Key::kF3, Key::kF4, Key::kF5};
      events_.push_back(Press(kF[d - 'A']));
      return 4;
    }
    return IsFinal(static_cast<unsigned char>(d)) ? 4 : 3;
  }
  for (size_t j = 2; j < s.size(); ++j) {
    const auto c = static_cast<unsigned char>(s[j]);
    if (IsFinal(c)) {
      InterpretCsi(s.substr(2, j - 2), static_cast<char>(c));
      return j + 1;
    }
    if (!IsParamOrIntermediate(c)) {
      // A control, DEL or non-ASCII byte cannot be part of the sequence: drop what came before
      // it (or read a bare ESC [ as Alt+[) and decode that byte anew.
      if (j == 2) EmitAscii('[', true);
      return j;
    }
    if (j + 1 >= kMaxCsiBytes) {
      skipping_ = true;
      return j + 1;
    }
  }
  return flush ? s.size() : 0;
}

size_t KeyDecoder::DecodeSs3(std::string_view s, bool flush) {
  for (size_t j = 2; j < s.size(); ++j) {
    const auto c = static_cast<unsigned char>(s[j]);
    if (IsFinal(c)) {
      InterpretSs3(s.substr(2, j - 2), static_cast<char>(c));
      return j + 1;
    }
    if (!((c >= '0' && c <= '9') || c == ';')) {
      if (j == 2) {
        EmitAscii('O', true);
        return 2;
      }
      return j;
    }
    if (j + 1 >= kMaxSs3Bytes) {
      skipping_ = true;
      return j + 1;
    }
  }
  if (!flush) return 0;
  if (s.size() == 2) {
    EmitAscii('O', true);  // nothing followed: Alt+Shift+O
    return 2;
  }
  return s.size();
}

size_t KeyDecoder::DecodeString(std::string_view s, bool flush) {
  const char kind = s[1];
  auto altChord = [&] {
    EmitAscii(static_cast<unsigned char>(kind), true);
    return size_t{2};
  };
  if (s.size() < 3) return flush ? altChord() : 0;
  // Answers start so; anything else after the introducer is the Alt chord and what follows it.
  const char first = s[2];
  const bool opens =
      kind == ']'   ? (first >= '0' && first <= '9')
      : kind == 'P' ? std::string_view("0123456789>!=|$+").find(first) != std::string_view::npos
                    : first == 'G';
  if (!opens) return altChord();
  for (size_t j = 2; j < s.size() && j < kMaxStringBytes; ++j) {
    if (s[j] == 0x07 && kind == ']') {
      events_.emplace_back(PassEvent{"", true});
      return j + 1;
    }
    if (s[j] == 0x1B) {
      if (j + 1 >= s.size()) break;
      if (s[j + 1] != '\\') return altChord();  // an interrupted string was typed, not sent
      events_.emplace_back(PassEvent{"", true});
      return j + 2;
    }
  }
  if (s.size() >= kMaxStringBytes) return altChord();
  return flush ? altChord() : 0;
}

size_t KeyDecoder::DecodeX10Mouse(std::string_view s, bool flush) {
  // ESC [ M and three coordinates: single bytes, or UTF-8 characters in mode 1005.
  size_t pos = 3;
  for (int k = 0; k < 3; ++k) {
    if (pos >= s.size()) return flush ? s.size() : 0;
    if (mouseUtf8_ && static_cast<unsigned char>(s[pos]) >= 0x80) {
      const Utf8 u = DecodeUtf8(s.substr(pos), flush);
      if (u.len == 0) return 0;
      pos += u.len;
    } else {
      ++pos;
    }
  }
  events_.emplace_back(PassEvent{"", false});
  return pos;
}

size_t KeyDecoder::DecodePaste(std::string_view s, bool flush) {
  // Everything up to the end marker is the paste's, an ESC ^G in it too: pasted text is never
  // the hot key.
  const size_t end = s.find(kPasteEnd);
  if (end != std::string_view::npos) {
    pasting_ = false;
    events_.emplace_back(PasteEvent{std::string(s.substr(0, end + kPasteEnd.size()))});
    return end + kPasteEnd.size();
  }
  // Keep back what may be the start of the end marker.
  size_t keep = 0;
  if (!flush) {
    for (size_t k = std::min(s.size(), kPasteEnd.size() - 1); k > 0; --k) {
      if (kPasteEnd.starts_with(s.substr(s.size() - k))) {
        keep = k;
        break;
      }
    }
  }
  const size_t n = s.size() - keep;
  if (n == 0) return 0;
  events_.emplace_back(PasteEvent{std::string(s.substr(0, n))});
  return n;
}

void KeyDecoder::InterpretCsi(std::string_view params, char final) {
  const Params p = ParseParams(params);
  if (!p.valid) return;
  if (p.marker == '?') {
    if (final == 'u') events_.emplace_back(KittyFlagsReply{p.Get(0, 0, 0), ""});
    if (final == 'c') events_.emplace_back(std::in_place_type<DeviceAttributesReply>);
    return;
  }
  if (p.marker != 0) return;  // mouse reports, secondary attributes and the like

  const int mods = p.Get(1, 0, 1);
  const int event = p.Get(1, 1, 1);
  KeyEvent e;
  // The modifyOtherKeys form, CSI 27 ; modifiers ; code ~, says what CSI code ; modifiers u says.
  const bool otherKey = final == '~' && p.fields.size() == 3 && p.Get(0, 0, -1) == 27;
  if (final == 'u' || otherKey) {
    const int code = otherKey ? p.Get(2, 0, -1) : p.Get(0, 0, -1);
    if (code < 0) return;
    if (code < 0x80) {
      e = KeyForAscii(static_cast<unsigned char>(code));
    } else {
      const auto* it = std::find_if(std::begin(kProtocolKeys), std::end(kProtocolKeys),
                                    [code](const CodeKey& k) { return k.code == code; });
      if (it != std::end(kProtocolKeys)) {
        e.key = it->key;
      } else {
        // A character with no PC key: its text on press and repeat, nothing on release.
        if (event == 3) return;
        std::string text;
        if (!otherKey && p.fields.size() > 2) {
          for (int cp : p.fields[2]) {
            if (IsTextScalar(cp) || (cp >= 0x20 && cp < 0x7F)) AppendUtf8(text, cp);
          }
        } else if (IsTextScalar(code) && (std::max(mods - 1, 0) & 6) == 0) {  // no Ctrl/Alt
          AppendUtf8(text, code);
        }
        if (!text.empty()) events_.emplace_back(TextEvent{std::move(text), ""});
        return;
      }
    }
  } else if (final == '~') {
    if (p.Get(0, 0, -1) == 200 && p.fields.size() == 1) {
      pasting_ = true;
      events_.emplace_back(PasteEvent{});
      return;
    }
    const auto key = TildeKey(p.Get(0, 0, -1));
    if (!key) return;
    e.key = *key;
  } else if (final == 'Z') {
    e = Press(Key::kTab, true);
  } else {
    const auto key = LetterKey(final);
    if (!key) return;
    e.key = *key;
  }
  ApplyModifiers(e, mods, event);
  events_.push_back(std::move(e));
}

void KeyDecoder::InterpretSs3(std::string_view params, char final) {
  const Params p = ParseParams(params);
  if (!p.valid || p.marker != 0) return;
  auto key = LetterKey(final);
  if (!key) key = KeypadKey(final);
  if (!key) return;
  KeyEvent e = Press(*key);
  // ESC O m X or ESC O 1;m X
  ApplyModifiers(e, p.fields.size() > 1 ? p.Get(1, 0, 1) : p.Get(0, 0, 1), 1);
  events_.push_back(std::move(e));
}

void KeyDecoder::EmitCodePoint(uint32_t cp, std::string_view raw) {
  if (cp >= 0x80 && cp <= 0x9F) {
    // 8-bit meta: the high bit set on a 7-bit code is Alt (U+0087 = Ctrl+Alt+G).
    EmitAscii(static_cast<unsigned char>(cp - 0x80), true);
    return;
  }
  // Other characters have no PC key, so there is nothing an Alt in front could apply to.
  events_.emplace_back(TextEvent{std::string(raw), ""});
}

void KeyDecoder::EmitAscii(unsigned char c, bool alt) {
  KeyEvent e = KeyForAscii(c);
  e.alt = alt;
  events_.push_back(std::move(e));
}

}  // namespace host
