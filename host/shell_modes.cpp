/*
 * Runs a state machine over the shell's output and keeps the terminal state that must be put back
 * after a popup. Follow is the way in: it gathers a sequence in seq_ and at the final byte calls
 * OnEsc or OnCsi, which leaves pen changes to Sgr. The parser state lives in members, so a
 * sequence may begin in one call and end in a later one, and output must come in the order the
 * terminal gets it. Restore turns the same members back into sequences, in an order that matters.
 */
#include "host/shell_modes.h"

#include <array>
#include <cstdlib>

#include "host/term_cell.h"

namespace host {

namespace {

constexpr size_t kMaxSequenceBytes = 256;  // longer ones change nothing followed here

// The parameters of a CSI sequence split at ';', each with its ':' sub-parameters kept; at most
// kMostParameters (the rest are left out).
constexpr size_t kMostParameters = 32;
// The items are views, not copies, so they must not outlive the split string (seq_ in OnCsi).
struct Parameters {
  std::array<std::string_view, kMostParameters> items;
  size_t count = 0;
  size_t size() const { return count; }
  std::string_view operator[](size_t i) const { return items[i]; }
  const std::string_view* begin() const { return items.data(); }
  const std::string_view* end() const { return items.data() + count; }
};
// The loop runs one step past the end to close the last item. "5;" gives "5" and an empty item,
// and an empty string gives one empty item, so OnCsi may read params[0] unchecked.
Parameters Split(std::string_view params) {
  Parameters out;
  size_t start = 0;
  for (size_t i = 0; i <= params.size() && out.count < kMostParameters; ++i) {
    if (i == params.size() || params[i] == ';') {
      out.items[out.count++] = params.substr(start, i - start);
      start = i + 1;
    }
  }
  return out;
}

constexpr bool IsSpecial(char c) {
  return c == 0x1B || c == 0x0E || c == 0x0F || c == 0x07;
}

// Reads the parameters of a CSI sequence one at a time, each with its ':' sub-parameters.
struct ParameterReader {
  std::string_view rest;
  // Turns false once the last parameter is handed out, not when rest is empty: an empty string
  // still yields one empty parameter, which is how a bare CSI m reaches the reset in Sgr.
  bool more = true;
  std::string_view Next() {
    const size_t semi = rest.find(';');
    const std::string_view p = rest.substr(0, semi);
    if (semi == std::string_view::npos) {
      more = false;
      rest = {};
    } else {
      rest.remove_prefix(semi + 1);
    }
    return p;
  }
};

// Stops at the first non-digit, so "4:3" gives 4 and an empty parameter 0. Clamping at each step
// keeps the product within int however many digits come.
int Number(std::string_view p) {
  int value = 0;
  for (char c : p) {
    if (c < '0' || c > '9') break;
    value = std::min(value * 10 + (c - '0'), 100000);
  }
  return value;
}

void AppendMode(std::string& out, const char* mode, bool on) {
  out += "\x1b[";
  out += mode;
  out += on ? 'h' : 'l';
}

}  // namespace

// The result points into output or scratch, so both must stay unchanged while it is used.
std::string_view ShellModes::Follow(std::string_view output, std::string& scratch, int& bells) {
  bells = 0;
  size_t kept = 0;  // output before this is in scratch, when there were bells
  bool anyBell = false;
  size_t textFrom = 0;  // where the text after the last control or sequence byte begins
  for (size_t i = 0; i < output.size(); ++i) {
    if (state_ == State::kGround) {
      // Text: only ESC, SO, SI and BEL mean anything here.
      while (i < output.size() && !IsSpecial(output[i])) ++i;
      if (i == output.size()) break;
    }
    // For "\x1b[1mab" this ends as 4, the index of 'a'. If it ends equal to output.size(), the
    // piece closed with a control or sequence byte, not with text.
    textFrom = i + 1;
    const char c = output[i];
    switch (state_) {
      case State::kGround:
        if (c == 0x1B) {
          state_ = State::kEsc;
          seq_.clear();
        } else if (c == 0x0E || c == 0x0F) {
          shifted_ = c == 0x0E;
        } else {  // a bell: taken out
          if (!anyBell) scratch.clear();
          anyBell = true;
          // With a bell after "a" and another after "b" in a piece ending in "c", scratch takes
          // "a" and "b" here and "c" after the loop.
          scratch.append(output.substr(kept, i - kept));
          kept = i + 1;
          ++bells;
        }
        break;
      case State::kEsc:
        if (c == '[') {
          state_ = State::kCsi;
        } else if (c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X') {
          state_ = State::kString;
          // Other strings end only at ESC and a backslash, so a BEL inside them is content.
          oscString_ = c == ']';
        } else if (c >= 0x20 && c <= 0x2F) {
          seq_ = c;
          state_ = State::kEscIntermediate;
        } else if (c == 0x1B) {
          state_ = State::kEsc;
        } else {
          state_ = State::kGround;
          OnEsc(c);
        }
        break;
      case State::kEscIntermediate:
        if (c >= 0x20 && c <= 0x2F) {
          // Only one-byte values are matched below, so bytes dropped beyond four cannot turn a
          // long run into a match.
          if (seq_.size() < 4) seq_ += c;
        } else {
          state_ = c == 0x1B ? State::kEsc : State::kGround;
          if (c >= 0x30 && c <= 0x7E) {
            if (seq_ == "(") g0_ = c;
            if (seq_ == ")") g1_ = c;
          }
        }
        break;
      case State::kCsi:
        if (c >= 0x30 && c <= 0x3F) {
          // Parameters, taken as a run up to the next other byte.
          size_t end = i + 1;
          while (end < output.size() && output[end] >= 0x30 && output[end] <= 0x3F) ++end;
          // Past the limit nothing more is stored, but bytes are still consumed up to the final
          // one, so the tail of an overlong sequence is not taken for text.
          if (seq_.size() <= kMaxSequenceBytes) seq_.append(output.substr(i, end - i));
          i = end - 1;
        } else if (c >= 0x40 && c <= 0x7E) {
          seq_ += c;
          state_ = State::kGround;
          if (seq_.size() <= kMaxSequenceBytes) OnCsi();
        } else if (c == 0x1B) {
          state_ = State::kEsc;
          seq_.clear();
        } else if (uint8_t(c) >= 0x20) {
          if (seq_.size() <= kMaxSequenceBytes) seq_ += c;
        }
        break;
      case State::kString:
        if (c == 0x1B) state_ = State::kStringEsc;
        if (c == 0x07 && oscString_) state_ = State::kGround;
        break;
      case State::kStringEsc:
        state_ = c == '\\' ? State::kGround : c == 0x1B ? State::kStringEsc : State::kString;
        break;
    }
  }
  if (!output.empty()) {
    const auto last = uint8_t(output.back());
    lastPrinted_ =
        state_ == State::kGround && textFrom < output.size() && last >= 0x20 && last != 0x7F;
    if (lastPrinted_) {
      // Steps back over UTF-8 continuation bytes to the lead byte. With "a" and a two-byte
      // character, start goes from 2 to 1 and both bytes are kept.
      size_t start = output.size() - 1;
      while (start > textFrom && output.size() - start < 4 &&
             (uint8_t(output[start]) & 0xC0) == 0x80)
        --start;
      lastCharacter_ = std::string(output.substr(start));
    }
  }
  if (!anyBell) return output;
  scratch.append(output.substr(kept));
  return scratch;
}

void ShellModes::OnEsc(char final) {
  switch (final) {
    case '7':
      saved_ = Save();
      break;
    case '8':
      // Without an earlier ESC 7 this loads the defaults of Saved. The slot is not emptied, so a
      // second ESC 8 gives the same again.
      Load(saved_);
      break;
    case 'c':
      Reset();
      break;
    default:
      break;
  }
}

void ShellModes::Load(const Saved& s) {
  pen_ = s.pen;
  g0_ = s.g0;
  g1_ = s.g1;
  shifted_ = s.shifted;
  origin_ = s.origin;
}

// A fresh object clears both saved states and the parser too. Follow sets kGround before it calls
// OnEsc, so parsing goes on undisturbed.
void ShellModes::Reset() {
  const bool keepLast = lastPrinted_;
  *this = ShellModes();
  lastPrinted_ = keepLast;
}

void ShellModes::OnCsi() {
  // seq_ is the parameters, intermediates and the final byte.
  const char final = seq_.back();
  std::string_view body(seq_.data(), seq_.size() - 1);
  // A first byte from '<' to '?' marks a private sequence: CSI >4;1m must not be read as underline
  // and bold.
  const char marker = body.empty() ? 0 : body[0];
  if (final == 'm' && (body.empty() || (marker >= '0' && marker <= ';'))) {
    Sgr(body);
  } else if (marker == '?' && (final == 'h' || final == 'l')) {
    const bool on = final == 'h';
    for (std::string_view p : Split(body.substr(1))) {
      switch (Number(p)) {
        case 6:
          origin_ = on;
          break;
        case 7:
          autowrap_ = on;
          break;
        case 25:
          cursorVisible_ = on;
          break;
        case 1049:
          // This slot is separate from the one of ESC 7, so a save made inside the alternate
          // screen does not replace what leaving it brings back.
          if (on)
            savedAlternate_ = Save();
          else
            Load(savedAlternate_);
          break;
        default:
          break;
      }
    }
  } else if (final == 'h' || final == 'l') {
    if (marker >= '0' && marker <= ';') {
      for (std::string_view p : Split(body)) {
        if (Number(p) == 4) insert_ = final == 'h';
      }
    }
  } else if (final == 'r' && (body.empty() || (marker >= '0' && marker <= ';'))) {
    const auto params = Split(body);
    // CSI 5;20r gives 5 and 20. CSI 5r gives 5 and 0, where 0 stands for the last row; CSI 1r is
    // folded into 0 and 0, the whole screen.
    top_ = Number(params[0]);
    bottom_ = params.size() > 1 ? Number(params[1]) : 0;
    if (top_ <= 1 && bottom_ == 0) top_ = 0;
  } else if (final == 'p' && body == "!") {
    // A soft reset: the pen, the modes and the character sets as at the start.
    pen_ = {};
    origin_ = insert_ = shifted_ = false;
    autowrap_ = cursorVisible_ = true;
    top_ = bottom_ = 0;
    g0_ = g1_ = 'B';
    // savedAlternate_ is left as it is.
    saved_ = {};
  }
}

void ShellModes::Sgr(std::string_view params) {
  ParameterReader reader{params};
  // The colour lambda draws on this same reader, so a colour's parameters are not read as
  // attributes: in "38;5;1;4" the 5 and 1 belong to the colour, and only the 4 sets underline.
  while (reader.more) {
    const std::string_view p = reader.Next();
    const int n = Number(p);
    const bool sub = p.find(':') != std::string_view::npos;
    // An extended colour: with sub-parameters in one, else in the next two or four.
    const auto colour = [&]() -> std::string {
      std::string out(p);
      if (sub || !reader.more) return out;
      out += ';';
      const std::string_view kind = reader.Next();
      out += kind;
      // Kind 5 is followed by one palette index, kind 2 by three components. A list that ends
      // early gives a shorter string.
      const int more = Number(kind) == 5 ? 1 : Number(kind) == 2 ? 3 : 0;
      for (int k = 0; k < more && reader.more; ++k) {
        out += ';';
        out += reader.Next();
      }
      return out;
    };
    switch (n) {
      case 0:
        // An empty parameter counts as 0, so both CSI m and CSI 0m reset the pen.
        if (p.empty() || !sub) pen_ = {};
        break;
      case 1:
        pen_.bold = true;
        break;
      case 2:
        pen_.dim = true;
        break;
      case 3:
        pen_.italic = true;
        break;
      case 4:
        // Styles such as "4:3" are kept whole so that they can be written back; "4:1" is stored as
        // "4", so that equal pens compare equal.
        pen_.underline = (sub && p != "4:1") ? std::string(p) : "4";
        if (p == "4:0") pen_.underline.clear();
        break;
      case 5:
        pen_.blink = true;
        break;
      case 6:
        pen_.rapidBlink = true;
        break;
      case 7:
        pen_.reverse = true;
        break;
      case 8:
        pen_.conceal = true;
        break;
      case 9:
        pen_.strike = true;
        break;
      case 21:
        pen_.underline = "21";
        break;
      case 22:
        // SGR has one code to end both bold and dim.
        pen_.bold = pen_.dim = false;
        break;
      case 23:
        pen_.italic = false;
        break;
      case 24:
        pen_.underline.clear();
        break;
      case 25:
        pen_.blink = pen_.rapidBlink = false;
        break;
      case 27:
        pen_.reverse = false;
        break;
      case 28:
        pen_.conceal = false;
        break;
      case 29:
        pen_.strike = false;
        break;
      case 38:
        pen_.fg = colour();
        break;
      case 39:
        pen_.fg.clear();
        break;
      case 48:
        pen_.bg = colour();
        break;
      case 49:
        pen_.bg.clear();
        break;
      case 53:
        pen_.overline = true;
        break;
      case 55:
        pen_.overline = false;
        break;
      case 58:
        pen_.underlineColour = colour();
        break;
      case 59:
        pen_.underlineColour.clear();
        break;
      default:
        if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) pen_.fg = std::string(p);
        if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) pen_.bg = std::string(p);
        break;
    }
  }
}

// Bold on red gives ESC[0;1;31m: the leading 0 makes the result independent of the pen before it.
std::string ShellModes::PenSgr(const ShellPen& pen) {
  std::string out = "\x1b[0";
  const auto add = [&](bool on, std::string_view what) {
    if (!on) return;
    out += ';';
    out += what;
  };
  add(pen.bold, "1");
  add(pen.dim, "2");
  add(pen.italic, "3");
  add(!pen.underline.empty(), pen.underline);
  add(pen.blink, "5");
  add(pen.rapidBlink, "6");
  add(pen.reverse, "7");
  add(pen.conceal, "8");
  add(pen.strike, "9");
  add(pen.overline, "53");
  add(!pen.fg.empty(), pen.fg);
  add(!pen.bg.empty(), pen.bg);
  add(!pen.underlineColour.empty(), pen.underlineColour);
  out += 'm';
  return out;
}

// Restore writes origin and insert mode only when they are on, so it relies on both having been
// turned off here. A mode added here must be given back there.
std::string ShellModes::Neutral() {
  return "\x1b[0m\x1b[?6l\x1b[4l\x1b[?7l\x1b(B\x0f";
}

std::string ShellModes::Restore(int row, int column, bool wrapPending) const {
  std::string out;
  // The region first (it homes the cursor), then origin mode (which homes it too), then the
  // cursor, relative to the region's top when origin mode is on.
  if (top_ == 0 && bottom_ == 0) {
    out += "\x1b[r";
  } else {
    out += "\x1b[";
    // top_ can be 0 with a bottom set, as after CSI 0;20r; rows count from 1.
    AppendDecimal(out, std::max(top_, 1));
    out += ';';
    if (bottom_ > 0) AppendDecimal(out, bottom_);
    out += 'r';
  }
  if (origin_) out += "\x1b[?6h";
  AppendMode(out, "?7", autowrap_);
  // With the region's top at 5 and origin mode on, screen row 9 becomes 5 and is sent as 6.
  const int cupRow = origin_ ? row - (std::max(top_, 1) - 1) : row;
  out += "\x1b[";
  AppendDecimal(out, std::max(cupRow, 0) + 1);
  out += ';';
  AppendDecimal(out, column + 1);
  out += 'H';
  // Character sets and pen must be in place before the last character is printed again, or a
  // line-drawing 'q' would come back as a letter.
  out += "\x1b(";
  out += g0_;
  out += "\x1b)";
  out += g1_;
  out += shifted_ ? '\x0e' : '\x0f';
  out += PenSgr(pen_);
  // The last character printed again leaves the cursor on it with the wrap pending, as before
  // (insert mode, which could move the cells beside it, comes after).
  if (wrapPending && autowrap_ && lastPrinted_) out += lastCharacter_;
  if (insert_) out += "\x1b[4h";
  // Written whether on or off, since Neutral does not set it.
  AppendMode(out, "?25", cursorVisible_);
  return out;
}

}  // namespace host
