/*
 * Follows the shell's output with a small state machine and records the input modes it has turned
 * on, so that they can be switched off for a popup and at the end. Observe finds the escape
 * sequences and hands each finished CSI sequence to OnCsi, which updates the mode map and the
 * keyboard flags. SetPopupShown and Restore build what they write from that record. The parser's
 * state lives in members, so a sequence may be split between calls.
 */
#include "host/input_modes.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace host {

namespace {

// DEC private modes that shape what the terminal sends, and which of them make it send reports.
constexpr int kTrackedModes[] = {1, 1000, 1002, 1003, 1004, 1005, 1006, 1015, 1016, 2004};
// The encodings 1005, 1006, 1015 and 1016 are left out: they change the form of a mouse report but
// do not cause one.
constexpr int kReportModes[] = {1000, 1002, 1003, 1004, 2004};

constexpr size_t kMaxCsiBytes = 64;

bool Tracked(int mode) {
  return std::find(std::begin(kTrackedModes), std::end(kTrackedModes), mode) !=
         std::end(kTrackedModes);
}

std::string DecMode(int mode, bool on) {
  return "\x1b[?" + std::to_string(mode) + (on ? "h" : "l");
}

std::vector<int> Numbers(std::string_view params) {
  std::vector<int> out;
  int value = 0;
  bool any = false;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      // The cap keeps a long run of digits from overflowing: the largest value before the min is
      // 100000 * 10 + 9.
      value = std::min(value * 10 + (c - '0'), 100000);
      any = true;
    } else if (c == ';') {
      out.push_back(any ? value : 0);
      value = 0;
      any = false;
    }
  }
  // The last parameter has no semicolon after it. "5;;7" gives 5, 0, 7 and an empty string gives a
  // single 0, so callers may take element 0 unchecked.
  out.push_back(any ? value : 0);
  return out;
}

}  // namespace

bool InputModes::On(int mode) const {
  const auto it = modes_.find(mode);
  return it != modes_.end() && it->second;
}

void InputModes::SetMode(int mode, bool on) {
  modes_[mode] = on;
}

void InputModes::Observe(std::string_view output) {
  for (size_t i = 0; i < output.size(); ++i) {
    // Text outside sequences changes no mode.
    if (state_ == State::kGround) {
      i = output.find('\x1b', i);
      if (i == std::string_view::npos) break;
    }
    const char c = output[i];
    switch (state_) {
      case State::kGround:
        if (c == 0x1B) {
          state_ = State::kEsc;
          seq_ = c;
        }
        break;
      case State::kEsc:
        seq_ += c;
        state_ = State::kGround;
        if (c == '[') {
          state_ = State::kCsi;
        } else if (c == ']') {
          state_ = State::kOsc;
        } else if (c == 'P' || c == '_' || c == '^' || c == 'X') {
          state_ = State::kString;
        } else if (c == '=' || c == '>') {
          keypadApplication_ = c == '=';
        } else if (c == 'c') {
          Forget();  // a full reset turns every mode off
        } else if (c == 0x1B) {
          state_ = State::kEsc;
          seq_ = c;
        }
        break;
      case State::kCsi:
        if (c == 0x1B) {
          state_ = State::kEsc;
          seq_ = c;
        } else if (c >= 0x40 && c <= 0x7E) {
          seq_ += c;
          state_ = State::kGround;
          OnCsi();
        } else if (static_cast<unsigned char>(c) >= 0x20 && seq_.size() < kMaxCsiBytes) {
          seq_ += c;
        } else if (static_cast<unsigned char>(c) >= 0x20) {
          state_ = State::kGround;  // too long for anything of interest
        }
        break;
      case State::kOsc:
        if (c == 0x07) {
          state_ = State::kGround;
        } else if (c == 0x1B) {
          state_ = State::kOscEsc;
        }
        break;
      case State::kOscEsc:
        state_ = State::kGround;
        // The ESC was not the start of the terminator, so it opens a new sequence. This byte is
        // already consumed and is therefore run again in kEsc: a '[' here goes on to kCsi.
        if (c != '\\') {
          seq_ = "\x1b";
          state_ = State::kEsc;
          Observe(std::string_view(&c, 1));
        }
        break;
      case State::kString:
        if (c == 0x1B) state_ = State::kStringEsc;
        break;
      case State::kStringEsc:
        // Unlike in an OSC, an ESC followed by another byte does not end the string.
        state_ = c == '\\' ? State::kGround : c == 0x1B ? State::kStringEsc : State::kString;
        break;
    }
  }
}

// For ESC [ ? 1 ; 2004 h the body is "?1;2004", and both modes are turned on.
void InputModes::OnCsi() {
  // seq_ is ESC [ params final.
  const std::string_view body = std::string_view(seq_).substr(2, seq_.size() - 3);
  const char final = seq_.back();
  const char marker = body.empty() ? 0 : body[0];
  if (marker == '?' && (final == 'h' || final == 'l')) {
    for (int mode : Numbers(body.substr(1))) {
      if (Tracked(mode)) SetMode(mode, final == 'h');
    }
    return;
  }
  if (final != 'u') return;
  if (marker == '>') {
    ++pushedFlags_;
  } else if (marker == '<') {
    // A pop without a number takes one entry; popping more than were pushed stops at 0.
    const int n = std::max(Numbers(body.substr(1))[0], 1);
    pushedFlags_ = std::max(pushedFlags_ - n, 0);
  } else if (marker == '=') {
    setFlags_ = Numbers(body.substr(1))[0];
  }
}

void InputModes::SetPopupShown(bool shown) {
  if (shown == popupShown_) return;
  if (shown) {
    // modes_ stays as the shell set it, so hiding the popup knows which modes to turn on again.
    for (int mode : kReportModes) {
      if (On(mode)) write_(DecMode(mode, false));
    }
    popupShown_ = true;
    return;
  }
  popupShown_ = false;
  for (int mode : kReportModes) {
    if (On(mode)) write_(DecMode(mode, true));
  }
}

void InputModes::Forget() {
  for (auto& [mode, on] : modes_) on = false;
  keypadApplication_ = false;
  pushedFlags_ = 0;
  setFlags_ = 0;
}

void InputModes::Restore() {
  std::string out;
  for (const auto& [mode, on] : modes_) {
    if (on) out += DecMode(mode, false);
  }
  if (keypadApplication_) out += "\x1b>";
  if (pushedFlags_ > 0) out += "\x1b[<" + std::to_string(pushedFlags_) + "u";
  if (setFlags_ != 0) out += "\x1b[=0u";
  // With the record cleared, a second call writes nothing.
  Forget();
  if (!out.empty()) write_(out);
}

}  // namespace host
