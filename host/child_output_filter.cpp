#include "host/child_output_filter.h"

namespace host {

std::string ChildOutputFilter::StripC1(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 1);
  for (const char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (pendingC2_ && (c < 0x20 || c == 0x7F)) {
      out += ch;  // the emulator acts on a control inside a character and goes on with it
      continue;
    }
    if (pendingC2_) {
      pendingC2_ = false;
      if (c >= 0x80 && c <= 0x9F) continue;  // U+0080 to U+009F: dropped with its lead byte
      out += '\xC2';
    }
    if (c == 0xC2)
      pendingC2_ = true;
    else
      out += ch;
  }
  return out;
}

std::string ChildOutputFilter::Filter(std::string_view raw) {
  const std::string bytes = StripC1(raw);
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::kGround:
        if (c == 0x1B) {
          state_ = State::kEscape;
          held_.assign(1, ch);
          marks_ = 0;
        } else {
          out += ch;
        }
        break;
      case State::kEscape:
        // The emulator keeps an escape going through controls, intermediates and stray high
        // bytes, so the filter does too, holding them until the sequence shows what it is.
        if (c < 0x20 && c != 0x1B) {
          out += ch;  // a control acts at once, as terminals do
        } else if (c == 0x1B) {
          held_.assign(1, ch);  // an ESC starts the sequence again; the old one is dropped
          marks_ = 0;
        } else if (c == '[') {
          state_ = State::kCsi;
          held_ += ch;
          separators_ = 0;
        } else if (c >= 0x30 && c <= 0x7E) {
          out += held_;  // any other final byte: an ordinary escape sequence, passed on
          out += ch;
          held_.clear();
          state_ = State::kGround;
        } else {
          held_ += ch;
          if (++marks_ > kMaxMarks || held_.size() > kMaxSequence) {
            held_.clear();
            state_ = State::kDropping;
          }
        }
        break;
      case State::kCsi:
        held_ += ch;
        if (c == ';' || c == ':')
          ++separators_;
        else if ((c >= 0x3C && c <= 0x3F) || (c >= 0x20 && c <= 0x2F))
          ++marks_;
        if (c >= 0x40 && c <= 0x7E) {  // the final byte
          out += held_;
          held_.clear();
          state_ = State::kGround;
        } else if (c < 0x20 && c != 0x1B) {
          // A control inside a sequence acts at once, as terminals do; the sequence goes on.
          held_.pop_back();
          out += ch;
        } else if (c == 0x1B || separators_ > kMaxSeparators || marks_ > kMaxMarks ||
                   held_.size() > kMaxSequence) {
          held_.clear();
          state_ = c == 0x1B ? State::kEscape : State::kDropping;
          if (c == 0x1B) held_.assign(1, ch);
          marks_ = 0;
        }
        break;
      case State::kDropping:
        // The rest of a refused sequence, up to its final byte.
        if (c >= 0x40 && c <= 0x7E)
          state_ = State::kGround;
        else if (c == 0x1B) {
          state_ = State::kEscape;
          held_.assign(1, ch);
          marks_ = 0;
        }
        break;
    }
  }
  return out;
}

}  // namespace host
