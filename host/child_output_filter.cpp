#include "host/child_output_filter.h"

namespace host {

std::string ChildOutputFilter::Filter(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::kGround:
        if (c == 0x1B) {
          state_ = State::kEscape;
          held_.assign(1, ch);
        } else {
          out += ch;
        }
        break;
      case State::kEscape:
        if (c == '[') {
          state_ = State::kCsi;
          held_ += ch;
          separators_ = marks_ = 0;
        } else {
          // Not a CSI: the escape and this byte go on as they are (a second ESC starts again).
          out += held_;
          held_.clear();
          if (c == 0x1B) {
            held_.assign(1, ch);
          } else {
            out += ch;
            state_ = State::kGround;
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
        }
        break;
      case State::kDropping:
        // The rest of a refused sequence, up to its final byte.
        if (c >= 0x40 && c <= 0x7E)
          state_ = State::kGround;
        else if (c == 0x1B) {
          state_ = State::kEscape;
          held_.assign(1, ch);
        }
        break;
    }
  }
  return out;
}

}  // namespace host
