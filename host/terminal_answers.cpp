/*
 * Follows the shell's output through a state machine that keeps its place between calls, so a
 * question may be split at any byte. A finished sequence in seq_ goes to OnCsi or OnString, which
 * queue its kind and time in waiting_ through Ask. TakeAnswer sorts an input event with AnswerKind
 * and takes it only if that kind is queued. Both paths share the queue without a lock, and its
 * order by time rests on callers passing times that don't run backwards.
 */
#include "host/terminal_answers.h"

#include <algorithm>

namespace host {
namespace {

// Control sequences and strings longer than these are no question.
constexpr size_t kLongestCsi = 32;
constexpr size_t kLongestString = 512;

// True for an empty s too, so callers that need at least one digit check for that themselves.
bool OnlyOf(std::string_view s, std::string_view allowed) {
  return s.find_first_not_of(allowed) == std::string_view::npos;
}
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kNumbers = "0123456789;";

// The number that leads s (up to the first byte that is no digit), or -1.
int LeadingNumber(std::string_view s) {
  int n = -1;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    // The max turns the "no digit yet" -1 into 0, and the cap keeps the next multiplication well
    // within int however many digits follow.
    n = std::min(std::max(n, 0) * 10 + (c - '0'), 100000);
  }
  return n;
}

// How many of the ';'-separated fields of s are a lone '?'.
int QuestionMarks(std::string_view s) {
  int count = 0;
  size_t start = 0;
  for (;;) {
    const size_t end = s.find(';', start);
    // In the last field end is npos, and substr cuts the huge length to what is left. "4;1;?;2;?"
    // counts 2.
    if (s.substr(start, end - start) == "?") ++count;
    if (end == std::string_view::npos) return count;
    start = end + 1;
  }
}

bool IsWindowQuestion(int op) {
  // 11: iconified? 13: position, 14: size in pixels, 16: cell size, 18 and 19: size in cells.
  return op == 11 || op == 13 || op == 14 || op == 16 || op == 18 || op == 19;
}
// The replies are the question's number less ten (14 is answered by 4, 18 by 8), except that 11 is
// answered by 1 or 2.
bool IsWindowAnswer(int op) {
  return op == 1 || op == 2 || op == 3 || op == 4 || op == 6 || op == 8 || op == 9;
}

// OSC 4 (a palette entry) and OSC 10-19 (the dynamic colours) ask and answer colours.
bool IsColourString(int number) {
  return number == 4 || (number >= 10 && number <= 19);
}

}  // namespace

// Judges by form alone: the bytes of a key such as CSI 1;5R pass here as well, and only the queue
// in TakeAnswer tells the two apart.
std::optional<TerminalAnswers::Kind> TerminalAnswers::AnswerKind(std::string_view raw) {
  // Three bytes are the least a CSI answer has, which also keeps raw.size() - 3 below from
  // wrapping.
  if (raw.size() < 3 || raw[0] != '\x1b') return std::nullopt;
  if (raw[1] == '[') {
    const char final = raw.back();
    std::string_view body = raw.substr(2, raw.size() - 3);
    const char marker = body.empty() ? 0 : body[0];
    switch (final) {
      case 'R':
        if (marker == '?') body.remove_prefix(1);
        // The ';' is required, so a bare CSI R stays a key.
        if (body.find(';') != std::string_view::npos && OnlyOf(body, kNumbers))
          return Kind::kCursorPosition;
        break;
      case 'n':
        if (!body.empty() && OnlyOf(body, kDigits)) return Kind::kStatus;
        break;
      case 'c':
        if (marker == '?' && OnlyOf(body.substr(1), kNumbers)) return Kind::kDeviceAttributes;
        if (marker == '>' && OnlyOf(body.substr(1), kNumbers)) return Kind::kSecondaryAttributes;
        break;
      case 'u':
        if (marker == '?' && OnlyOf(body.substr(1), kDigits)) return Kind::kKeyboardFlags;
        break;
      case 'y':
        if (body.ends_with('$')) return Kind::kMode;
        break;
      case 't':
        if (OnlyOf(body, kNumbers) && IsWindowAnswer(LeadingNumber(body))) return Kind::kWindow;
        break;
      default:
        break;
    }
    return std::nullopt;
  }
  const bool st = raw.ends_with("\x1b\\");
  if (raw[1] == 'P' && st) {
    const std::string_view body = raw.substr(2);
    if (body.starts_with("!|")) return Kind::kTertiaryAttributes;
    if (body.starts_with(">|")) return Kind::kVersion;
    if (body.starts_with("1$r") || body.starts_with("0$r")) return Kind::kSetting;
    if (body.starts_with("1+r") || body.starts_with("0+r")) return Kind::kCapability;
    return std::nullopt;
  }
  if (raw[1] == ']' && (st || raw.back() == '\x07')) {
    const std::string_view body = raw.substr(2);
    const size_t semicolon = body.find(';');
    // A number must stand before the first ';', so LeadingNumber can't return -1 below.
    if (semicolon == 0 || semicolon == std::string_view::npos ||
        !OnlyOf(body.substr(0, semicolon), kDigits))
      return std::nullopt;
    const int number = LeadingNumber(body);
    if (IsColourString(number)) return Kind::kColour;
    if (number == 52) return Kind::kClipboard;
  }
  return std::nullopt;
}

void TerminalAnswers::OnShellOutput(std::string_view bytes, int64_t nowMs) {
  nowMs_ = nowMs;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (state_ == State::kGround) {
      // Text is most of the output: only an ESC can start a question.
      i = bytes.find('\x1b', i);
      if (i == std::string_view::npos) return;
    }
    const char ch = bytes[i];
    const auto c = static_cast<unsigned char>(ch);
    // Handled before the switch so that a byte other than the backslash is read again as the one
    // after an ESC: in ESC ] 11 ESC [ the '[' opens a new CSI.
    if (state_ == State::kStringEsc) {
      if (c == '\\') {
        OnString();
        state_ = State::kGround;
        continue;
      }
      state_ = State::kEsc;  // an ESC ends the string unanswered and starts a sequence
    }
    switch (state_) {
      case State::kGround:
        if (c == 0x1B) state_ = State::kEsc;
        break;
      case State::kEsc:
        seq_.clear();
        seqTooLong_ = false;
        state_ = c == '['    ? State::kCsi
                 : c == ']'  ? State::kOsc
                 : c == 'P'  ? State::kDcs
                 : c == 0x1B ? State::kEsc
                             : State::kGround;
        // By the time ST completes a string, state_ is kStringEsc, so OnString needs this copy to
        // tell a DCS from an OSC.
        stringState_ = state_;
        break;
      case State::kCsi:
        if (c >= 0x40 && c <= 0x7E) {
          // The final byte is stored as well, past the length limit if need be, since OnCsi
          // compares it.
          seq_ += ch;
          if (!seqTooLong_) OnCsi();
          state_ = State::kGround;
        } else if (c >= 0x20 && c <= 0x3F) {
          // An overlong sequence is still read to its final byte, but the flag keeps its shortened
          // text from being matched as a question.
          if (seq_.size() < kLongestCsi)
            seq_ += ch;
          else
            seqTooLong_ = true;
        } else if (c == 0x1B) {
          state_ = State::kEsc;
        } else if (c == 0x18 || c == 0x1A) {
          state_ = State::kGround;  // CAN and SUB cancel a sequence; other controls run inside
        }
        break;
      case State::kOsc:
      case State::kDcs:
        // BEL ends only an OSC; inside a DCS it is kept as content.
        if (c == 0x07 && state_ == State::kOsc) {
          OnString();
          state_ = State::kGround;
        } else if (c == 0x1B) {
          state_ = State::kStringEsc;
        } else if (c == 0x18 || c == 0x1A) {
          state_ = State::kGround;
        } else if (seq_.size() < kLongestString) {
          seq_ += ch;
        } else {
          seqTooLong_ = true;
        }
        break;
      case State::kStringEsc:
        break;  // handled above
    }
  }
}

void TerminalAnswers::OnCsi() {
  const std::string_view s = seq_;
  if (s == "6n" || s == "?6n") {
    Ask(Kind::kCursorPosition);
  } else if (s == "5n") {
    Ask(Kind::kStatus);
  } else if (s == "c" || s == "0c") {
    Ask(Kind::kDeviceAttributes);
  } else if (s == ">c" || s == ">0c") {
    Ask(Kind::kSecondaryAttributes);
  } else if (s == "=c" || s == "=0c") {
    Ask(Kind::kTertiaryAttributes);
  } else if (s == "?u") {
    Ask(Kind::kKeyboardFlags);
  } else if (s.ends_with("$p")) {
    Ask(Kind::kMode);
  } else if (s.ends_with('t') && OnlyOf(s.substr(0, s.size() - 1), kNumbers) &&
             IsWindowQuestion(LeadingNumber(s))) {
    // LeadingNumber stops at the 't', so "14t" gives 14. Other window operations, such as "22;0t",
    // queue nothing.
    Ask(Kind::kWindow);
  } else if (s == ">q" || s == ">0q") {
    Ask(Kind::kVersion);
  }
}

void TerminalAnswers::OnString() {
  if (seqTooLong_) return;
  const std::string_view s = seq_;
  if (stringState_ == State::kDcs) {
    if (s.starts_with("$q")) Ask(Kind::kSetting);
    // Names are separated by ';', so "+qaa;bb" queues two questions, one for each answer to come.
    if (s.starts_with("+q") && s.size() > 2)
      Ask(Kind::kCapability, int(std::count(s.begin(), s.end(), ';')) + 1);
    return;
  }
  const int number = LeadingNumber(s);
  if (IsColourString(number)) {
    // A string that sets a colour has no lone '?', so the count is 0 and nothing is queued.
    Ask(Kind::kColour, QuestionMarks(s));
  } else if (number == 52 && s.ends_with(";?")) {
    Ask(Kind::kClipboard);
  }
}

void TerminalAnswers::Ask(Kind kind, int count) {
  for (int i = 0; i < count; ++i) {
    // Making room before the push keeps the queue within kMostWaiting.
    if (waiting_.size() >= kMostWaiting) waiting_.pop_front();
    waiting_.push_back({kind, nowMs_});
  }
}

void TerminalAnswers::Forget(int64_t nowMs) {
  // Stopping at the first fresh question is enough because the queue is in the order asked. One
  // asked exactly kAnswerWaitMs ago is dropped, which matches the "<" in Waiting and Owed.
  while (!waiting_.empty() && nowMs - waiting_.front().askedMs >= kAnswerWaitMs) {
    waiting_.pop_front();
  }
}

bool TerminalAnswers::TakeAnswer(std::string_view raw, int64_t nowMs) {
  // Must come before the search, or an expired question could still claim a key.
  Forget(nowMs);
  if (waiting_.empty()) return false;
  const std::optional<Kind> kind = AnswerKind(raw);
  if (!kind) return false;
  const auto it = std::find_if(waiting_.begin(), waiting_.end(),
                               [&](const Question& q) { return q.kind == *kind; });
  if (it == waiting_.end()) return false;
  // With status, colour, cursor, colour queued, a colour answer removes the first two and leaves
  // cursor and colour.
  waiting_.erase(waiting_.begin(), it + 1);
  return true;
}

size_t TerminalAnswers::Waiting(int64_t nowMs) const {
  // Expired questions may still be queued, as only TakeAnswer prunes by age, so they are left out
  // by their time here.
  return size_t(std::count_if(waiting_.begin(), waiting_.end(), [&](const Question& q) {
    return nowMs - q.askedMs < kAnswerWaitMs;
  }));
}

size_t TerminalAnswers::Owed(Kind kind, int64_t nowMs) const {
  return size_t(std::count_if(waiting_.begin(), waiting_.end(), [&](const Question& q) {
    return q.kind == kind && nowMs - q.askedMs < kAnswerWaitMs;
  }));
}

}  // namespace host
