#include "host/shell_output_filter.h"

#include <algorithm>

namespace host {

namespace {

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

bool IsC0(char32_t cp) {
  return cp < 0x20 || cp == 0x7F;
}

// A status request (DCS $ q) that the emulator does not know makes it format its "invalid"
// answer from a pointer that points nowhere, which the sanitizers trap. The emulator begins a
// device control string even after intermediates, reads it without its C0 controls and ends it
// at a BEL, so the request is judged the same way. A known request goes on in its plain form; any
// other as the empty request, which gets that same answer by a sound path.
std::string GuardedString(const std::string& sequence) {
  size_t at = 1;  // after the ESC
  while (at < sequence.size() && sequence[at] >= 0x20 && sequence[at] <= 0x2F) ++at;
  if (at >= sequence.size() || sequence[at] != 'P') return sequence;
  std::string request;
  for (size_t i = at + 1; i < sequence.size(); ++i) {
    if (!IsC0(static_cast<uint8_t>(sequence[i]))) request += sequence[i];
  }
  if (!request.starts_with("$q")) return sequence;
  request.erase(0, 2);
  for (std::string_view known : {"m", "r", "s", " q", "\"q"}) {
    if (request == known) return "\x1bP$q" + request;
  }
  return "\x1bP$q";
}

}  // namespace

std::string ShellOutputFilter::Filter(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    // Plain text between sequences, most of a flood, passes as it is.
    if (state_ == State::kGround && needed_ == 0) {
      size_t end = i;
      while (end < bytes.size() && uint8_t(bytes[end]) >= 0x20 && uint8_t(bytes[end]) < 0x7F) ++end;
      if (end > i) {
        out.append(bytes.substr(i, end - i));
        last_ = char32_t(uint8_t(bytes[end - 1]));
        i = end;
        continue;
      }
    }
    Byte(static_cast<uint8_t>(bytes[i++]), out);
  }
  return out;
}

void ShellOutputFilter::Byte(uint8_t c, std::string& out) {
  if (needed_ > 0) {
    if ((c & 0xC0) == 0x80) {
      pending_ = (pending_ << 6) | (c & 0x3F);
      if (--needed_ == 0) {
        const char32_t cp = pending_;
        if (cp >= minimum_ && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) CodePoint(cp, out);
      }
      return;
    }
    needed_ = 0;  // a broken character is dropped; this byte starts afresh
  }
  if (c < 0x80) return CodePoint(c, out);
  if ((c & 0xE0) == 0xC0) {
    pending_ = c & 0x1F;
    needed_ = 1;
    minimum_ = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    pending_ = c & 0x0F;
    needed_ = 2;
    minimum_ = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    pending_ = c & 0x07;
    needed_ = 3;
    minimum_ = 0x10000;
  }
  // A stray continuation byte or an invalid lead byte is dropped.
}

void ShellOutputFilter::CodePoint(char32_t cp, std::string& out) {
  if (cp >= 0x80 && cp <= 0x9F) return;  // C1 controls: nothing on a UTF-8 terminal
  switch (state_) {
    case State::kGround:
      if (cp == 0x1B) {
        state_ = State::kEscape;
        sequence_.assign(1, '\x1b');
        intermediates_ = 0;
      } else {
        AppendUtf8(out, cp);
        if (cp >= 0x20 && cp != 0x7F) last_ = cp;
      }
      return;

    case State::kEscape:
      if (cp == 0x1B) {
        sequence_.assign(1, '\x1b');  // an ESC starts the sequence again
        intermediates_ = 0;
      } else if (cp == 0x18 || cp == 0x1A) {
        Abort();  // CAN and SUB cancel a sequence
      } else if (IsC0(cp)) {
        AppendUtf8(out, cp);  // a control acts at once, as terminals do
      } else if (cp >= 0x20 && cp <= 0x2F) {
        sequence_ += char(cp);
        if (++intermediates_ > kMaxIntermediates) Abort();
      } else if (cp == '[') {
        // The emulator begins a CSI sequence here even after intermediates, so it is checked
        // like any other.
        state_ = State::kCsi;
        sequence_ += '[';
        csiStart_ = sequence_.size();
        parameters_ = 1;
        intermediates_ = 0;
        csiValid_ = true;
        value_ = largest_ = 0;
      } else if (cp == ']' || cp == 'P' || cp == '_' || cp == '^' || cp == 'X') {
        state_ = State::kString;
        sequence_ += char(cp);
        oscString_ = cp == ']';
      } else if (cp >= 0x30 && cp <= 0x7E) {
        out += sequence_;
        out += char(cp);
        Abort();
      } else {
        Abort();  // anything else breaks the sequence off
        CodePoint(cp, out);
      }
      return;

    case State::kCsi:
      if (cp == 0x1B) {
        state_ = State::kEscape;
        sequence_.assign(1, '\x1b');
        intermediates_ = 0;
      } else if (cp == 0x18 || cp == 0x1A) {
        Abort();
      } else if (IsC0(cp)) {
        AppendUtf8(out, cp);
      } else if (cp >= 0x30 && cp <= 0x3F) {
        // Parameters: digits and separators, a leader only first, none after intermediates.
        const bool leader = cp >= 0x3C;
        if (intermediates_ > 0 || (leader && sequence_.size() > csiStart_)) csiValid_ = false;
        if (cp == ';' || cp == ':') {
          ++parameters_;
          value_ = 0;
        } else if (cp <= '9') {
          if (value_ <= kMaxValue) value_ = value_ * 10 + long(cp - '0');  // stops once too large
          if (value_ > kMaxValue) csiValid_ = false;
          largest_ = std::max(largest_, value_);
        }
        if (parameters_ > kMaxParameters) csiValid_ = false;
        sequence_ += char(cp);
      } else if (cp >= 0x20 && cp <= 0x2F) {
        if (++intermediates_ > kMaxIntermediates) csiValid_ = false;
        sequence_ += char(cp);
      } else if (cp >= 0x40 && cp <= 0x7E) {
        const bool privateMarker = sequence_.size() > csiStart_ && sequence_[csiStart_] >= '<' &&
                                   sequence_[csiStart_] <= '?';
        if (cp == 'b' && csiValid_ && intermediates_ == 0 && !privateMarker) {
          // Repeat: the emulator loops for ever on some characters, so the repeat is written
          // out here, a screenful at most.
          const long count = std::min(std::max(largest_, 1L), kMaxRepeat);
          for (long i = 0; i < count; ++i) AppendUtf8(out, last_);
          Abort();
          return;
        }
        if (csiValid_) {
          out += sequence_;
          out += char(cp);
          // Erase the saved lines: the emulator has none, the user's terminal has them.
          if (cp == 'J' && intermediates_ == 0 && sequence_.compare(csiStart_, 2, "3") == 0)
            scrollbackErasedAt_ = out.size();
        }
        Abort();
      } else {
        Abort();
        CodePoint(cp, out);
      }
      if (state_ == State::kCsi && sequence_.size() > kMaxCsiBytes) csiValid_ = false;
      return;

    case State::kString:
      if (cp == 0x1B) {
        state_ = State::kStringEscape;
      } else if (oscString_ && cp == 0x07) {
        if (sequence_.size() <= kMaxStringBytes) out += sequence_ + '\x07';
        Abort();
      } else if (cp == 0x18 || cp == 0x1A) {
        Abort();
      } else {
        AppendUtf8(sequence_, cp);
      }
      return;

    case State::kStringEscape:
      if (cp == '\\') {
        if (sequence_.size() <= kMaxStringBytes) out += GuardedString(sequence_) + "\x1b\\";
        Abort();
      } else {
        // Not a string terminator: the string is dropped and the ESC starts a new sequence.
        state_ = State::kEscape;
        sequence_.assign(1, '\x1b');
        intermediates_ = 0;
        CodePoint(cp, out);
      }
      return;
  }
}

}  // namespace host
