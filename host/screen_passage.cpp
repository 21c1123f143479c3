#include "host/screen_passage.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace host {

namespace {

constexpr char kEsc = '\x1b';

bool IsFinal(uint8_t c) {
  return c >= 0x40 && c <= 0x7E;
}

// The end of the whole sequence that starts with the ESC at `at` (the filter passes only whole
// ones), or text.size() when it is cut off.
size_t SequenceEnd(std::string_view text, size_t at) {
  size_t i = at + 1;
  if (i >= text.size()) return text.size();
  const char kind = text[i];
  if (kind == '[') {
    for (++i; i < text.size(); ++i) {
      if (IsFinal(uint8_t(text[i]))) return i + 1;
    }
    return text.size();
  }
  if (kind == ']' || kind == 'P' || kind == '_' || kind == '^' || kind == 'X') {
    for (++i; i < text.size(); ++i) {
      if (kind == ']' && text[i] == '\x07') return i + 1;
      if (text[i] == kEsc && i + 1 < text.size() && text[i + 1] == '\\') return i + 2;
    }
    return text.size();
  }
  while (i < text.size() && uint8_t(text[i]) >= 0x20 && uint8_t(text[i]) <= 0x2F) ++i;
  return i < text.size() ? i + 1 : text.size();
}

// The numbers of a CSI sequence's parameters (separated by ';'; sub-parameters after ':' are
// left out), an empty one as 0.
std::vector<long> Numbers(std::string_view parameters) {
  std::vector<long> numbers{0};
  bool sub = false;
  for (char c : parameters) {
    if (c == ';') {
      numbers.push_back(0);
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (c >= '0' && c <= '9' && !sub) {
      numbers.back() = numbers.back() * 10 + (c - '0');
    }
  }
  return numbers;
}

size_t Utf8Length(uint8_t lead) {
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

char32_t DecodeUtf8(std::string_view text, size_t at, size_t length) {
  char32_t cp = uint8_t(text[at]) & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) cp = cp << 6 | (uint8_t(text[at + k]) & 0x3F);
  return cp;
}

// Letters that every terminal draws one column wide, as the emulator does.
bool NarrowLetter(char32_t cp) {
  return cp >= 0xA0 && cp <= 0x2FF && cp != 0xAD;
}

}  // namespace

void PlainModes::Observe(std::string_view text) {
  for (size_t i = 0; (i = text.find_first_of("\x1b\x0e\x0f", i)) != std::string_view::npos;) {
    const uint8_t c = uint8_t(text[i]);
    if (c == 0x0E || c == 0x0F) {
      shifted_ = c == 0x0E ? 1 : 0;  // SO, SI
      ++i;
      continue;
    }
    const size_t end = SequenceEnd(text, i);
    const std::string_view sequence = text.substr(i, end - i);
    i = end;
    if (sequence.size() < 2) continue;
    if (sequence[1] == '[') {
      std::string_view body = sequence.substr(2, sequence.size() - 3);
      const char final = sequence.back();
      char intermediate = 0;
      while (!body.empty() && uint8_t(body.back()) >= 0x20 && uint8_t(body.back()) <= 0x2F) {
        intermediate = body.back();
        body.remove_suffix(1);
      }
      Csi(body, intermediate, final);
    } else if (sequence[1] != ']' && sequence[1] != 'P' && sequence[1] != '_' &&
               sequence[1] != '^' && sequence[1] != 'X') {
      Escape(sequence.substr(1, sequence.size() - 2), sequence.back());
    }
  }
}

bool PlainModes::plain(int rows) const {
  const bool wholeRegion = regionTop_ <= 1 && (regionBottom_ == 0 || regionBottom_ >= rows);
  return !unknown_ && !insert_ && !newline_ && !origin_ && autowrap_ && !sideMargins_ &&
         wholeRegion && !ownTabs_ && designated_[size_t(shifted_)] == 'B';
}

void PlainModes::Reset() {
  *this = PlainModes{};
}

void PlainModes::Csi(std::string_view parameters, char intermediate, char final) {
  const bool dec = !parameters.empty() && parameters[0] == '?';
  const bool otherLeader = !parameters.empty() && !dec && parameters[0] >= '<';
  if (otherLeader) return;
  if (dec) parameters.remove_prefix(1);
  // Intermediates make other sequences (the emulator does not know DECSTR, the soft reset).
  if (intermediate != 0) return;
  if (final == 'h' || final == 'l') {
    const bool set = final == 'h';
    for (long mode : Numbers(parameters)) {
      if (dec && mode == 6) origin_ = set;
      if (dec && mode == 7) autowrap_ = set;
      if (dec && mode == 69) sideMargins_ = set;
      if (!dec && mode == 4) insert_ = set;
      if (!dec && mode == 20) newline_ = set;
    }
  } else if (final == 'r' && dec) {
    unknown_ = true;  // private modes restored from a save this does not follow
  } else if (final == 'r') {
    const std::vector<long> n = Numbers(parameters);
    regionTop_ = n[0];
    regionBottom_ = n.size() > 1 ? n[1] : 0;
  } else if (final == 'g' && !dec) {
    ownTabs_ = true;
  }
}

void PlainModes::Escape(std::string_view intermediates, char final) {
  if (intermediates.empty()) {
    switch (final) {
      case 'c':
        Reset();
        break;
      case 'H':
        ownTabs_ = true;
        break;
      case 'n':  // LS2, LS3: G2 or G3 in use
      case 'o':
        shifted_ = final == 'n' ? 2 : 3;
        break;
      default:
        break;
    }
    return;
  }
  if (intermediates.size() != 1) return;
  static constexpr std::string_view k94 = "()*+", k96 = "-./";
  if (const size_t g = k94.find(intermediates[0]); g != std::string_view::npos)
    designated_[g] = final;
  else if (const size_t g96 = k96.find(intermediates[0]); g96 != std::string_view::npos)
    designated_[g96 + 1] = '\0';  // a 96-character set: never ASCII
}

std::optional<Passage> FindPassage(std::string_view text, int rows, int historyRows,
                                   size_t minimum) {
  const long needed = long(rows) + historyRows;
  struct LineStart {
    size_t at;
    long feeds;  // line feeds before it
  };
  // Lines that began after a CR LF since the last byte the emulator's feed may not hold, the
  // oldest of them dropped once a later one has enough line feeds after it.
  std::deque<LineStart> starts;
  long feeds = 0;
  // The latest start with enough line feeds after it, and how far the passage then runs: to
  // the current byte as long as no byte the feed may not hold came since.
  std::optional<LineStart> best;
  size_t bestThrough = 0;
  struct Span {
    size_t at, length;
    bool resets;
  };
  std::vector<Span> sgrs;

  size_t i = 0;
  while (i < text.size()) {
    const uint8_t c = uint8_t(text[i]);
    size_t next = i + 1;
    bool loose = false;
    if (c >= 0x20 && c < 0x7F) {
    } else if (c == '\r') {
    } else if (c == '\n') {
      ++feeds;
      if (i > 0 && text[i - 1] == '\r') {
        starts.push_back({i + 1, feeds});
        while (starts.size() >= 2 && feeds - starts[1].feeds >= needed) starts.pop_front();
      }
    } else if (c == '\t' || c == '\b') {
      loose = true;
    } else if (c == uint8_t(kEsc)) {
      if (i + 1 >= text.size() || text[i + 1] != '[') break;
      next = SequenceEnd(text, i);
      const std::string_view body = text.substr(i + 2, next - i - 3);
      const bool sgr = next <= text.size() && text[next - 1] == 'm' &&
                       body.find_first_not_of("0123456789;:") == std::string_view::npos;
      if (!sgr) break;
      const size_t firstEnd = body.find_first_of(";:");
      const std::string_view first = body.substr(0, firstEnd);
      const bool resets = first.find_first_not_of('0') == std::string_view::npos &&
                          (firstEnd == std::string_view::npos || body[firstEnd] == ';');
      sgrs.push_back({i, next - i, resets});
    } else if (c >= 0x80) {
      const size_t length = Utf8Length(c);
      if (i + length > text.size()) break;
      loose = !NarrowLetter(DecodeUtf8(text, i, length));
      next = i + length;
    } else {
      break;  // any other control ends the passage
    }
    if (loose) starts.clear();
    i = next;
    if (!starts.empty() && feeds - starts.front().feeds >= needed) {
      best = starts.front();
      bestThrough = i;
    }
  }
  if (!best || bestThrough <= minimum) return std::nullopt;

  Passage passage;
  passage.through = bestThrough;
  passage.feedFrom = best->at;
  size_t from = 0;
  for (size_t k = 0; k < sgrs.size() && sgrs[k].at < passage.feedFrom; ++k) {
    if (sgrs[k].resets) from = k;
  }
  for (size_t k = from; k < sgrs.size() && sgrs[k].at < passage.feedFrom; ++k)
    passage.pen.append(text.substr(sgrs[k].at, sgrs[k].length));
  return passage;
}

}  // namespace host
