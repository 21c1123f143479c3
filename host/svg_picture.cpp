#include "host/svg_picture.h"

#include <string_view>
#include <vector>

#include "host/cp437.h"

namespace host {
namespace {

constexpr int kWidth = kTextColumns * kSvgCellWidth;
constexpr int kHeight = kTextRows * kSvgCellHeight;
constexpr int kBaseline = 12;      // pixels from the top of a cell to the glyphs' baseline
constexpr int kUnderlineTop = 13;  // the monochrome underline, one pixel high
constexpr int kCursorTop = 14;     // the cursor bar, two pixels high
constexpr int kLeftHalfWidth = 4;  // DDh covers the left 4 pixels of a cell, DEh the rest
constexpr uint32_t kMonoNormal = 0xAAAAAA, kMonoBright = 0xFFFFFF;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  uint32_t colour = 0;
};

void AppendColour(std::string& out, uint32_t rgb) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '#';
  for (int shift = 20; shift >= 0; shift -= 4) out += kHex[(rgb >> shift) & 0xF];
}

void AppendRect(std::string& out, const Rect& r) {
  out += "<rect x=\"" + std::to_string(r.x) + "\" y=\"" + std::to_string(r.y) + "\" width=\"" +
         std::to_string(r.width) + "\" height=\"" + std::to_string(r.height) + "\" fill=\"";
  AppendColour(out, r.colour);
  out += "\"/>\n";
}

// Rectangles of one row in drawing order; one that continues the previous one to its right, at
// the same height and in the same colour, widens it instead.
class RectRow {
 public:
  void Add(const Rect& r) {
    if (!rects_.empty()) {
      Rect& last = rects_.back();
      if (last.y == r.y && last.height == r.height && last.colour == r.colour &&
          last.x + last.width == r.x) {
        last.width += r.width;
        return;
      }
    }
    rects_.push_back(r);
  }
  void AppendTo(std::string& out) const {
    for (const Rect& r : rects_) AppendRect(out, r);
  }

 private:
  std::vector<Rect> rects_;
};

void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
}

// The part of a cell that a block character fills, as (x, y, width, height) within the cell;
// width 0 for every other character.
Rect BlockShape(uint8_t ch) {
  switch (ch) {
    case 0xDB:
      return {0, 0, kSvgCellWidth, kSvgCellHeight};
    case 0xDC:
      return {0, kSvgCellHeight / 2, kSvgCellWidth, kSvgCellHeight / 2};
    case 0xDD:
      return {0, 0, kLeftHalfWidth, kSvgCellHeight};
    case 0xDE:
      return {kLeftHalfWidth, 0, kSvgCellWidth - kLeftHalfWidth, kSvgCellHeight};
    case 0xDF:
      return {0, 0, kSvgCellWidth, kSvgCellHeight / 2};
    default:
      return {};
  }
}

bool IsBlank(uint8_t ch) {
  return ch == 0x00 || ch == 0x20 || ch == 0xFF;
}

// One text element: the glyphs of a row that share a foreground colour, each placed at its
// cell so that the font's own advance does not matter.
struct TextRun {
  uint32_t colour = 0;
  std::string xs, glyphs;
};

// The text elements of one row, one for each foreground colour in the order they first appear.
class TextRow {
 public:
  void Add(int left, uint32_t colour, std::string_view glyph) {
    TextRun* run = nullptr;
    for (TextRun& r : runs_) {
      if (r.colour == colour) run = &r;
    }
    if (!run) run = &runs_.emplace_back(TextRun{colour, "", ""});
    if (!run->xs.empty()) run->xs += ' ';
    run->xs += std::to_string(left);
    AppendEscaped(run->glyphs, glyph);
  }
  void AppendTo(std::string& out, int row) const {
    for (const TextRun& run : runs_) {
      out += "<text x=\"" + run.xs + "\" y=\"" + std::to_string(row * kSvgCellHeight + kBaseline) +
             "\" fill=\"";
      AppendColour(out, run.colour);
      out += "\">" + run.glyphs + "</text>\n";
    }
  }

 private:
  std::vector<TextRun> runs_;
};

}  // namespace

SvgCellLook LookOfAttribute(uint8_t attribute, bool monochrome, bool blink) {
  const bool brightBackground = !blink && (attribute & 0x80) != 0;
  SvgCellLook look;
  if (monochrome) {
    switch (attribute & 0x77) {
      case 0x00:  // invisible, whatever the character
        return look;
      case 0x70:  // reverse video
        look.background = brightBackground ? kMonoBright : kMonoNormal;
        return look;
      case 0x01:
        look.underline = true;
        break;
      default:
        break;
    }
    look.foreground = (attribute & 0x08) != 0 ? kMonoBright : kMonoNormal;
    return look;
  }
  look.foreground = kPcPalette[attribute & 0x0F];
  look.background = kPcPalette[brightBackground ? attribute >> 4 : (attribute >> 4) & 0x07];
  return look;
}

std::string ScreenToSvg(const TextScreen& screen) {
  std::string out;
  out.reserve(64 * 1024);
  const std::string w = std::to_string(kWidth), h = std::to_string(kHeight);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
         "\" viewBox=\"0 0 " + w + " " + h + "\" shape-rendering=\"crispEdges\">\n";
  AppendRect(out, {0, 0, kWidth, kHeight, 0x000000});

  std::string blocks, texts;
  for (int row = 0; row < kTextRows; ++row) {
    RectRow backgrounds, shapes;
    TextRow glyphs;
    const int top = row * kSvgCellHeight;
    for (int column = 0; column < kTextColumns; ++column) {
      const int index = (row * kTextColumns + column) * 2;
      const uint8_t ch = screen.cells[index];
      const SvgCellLook look =
          LookOfAttribute(screen.cells[index + 1], screen.monochrome, screen.blink);
      const int left = column * kSvgCellWidth;
      if (look.background != 0x000000) {
        backgrounds.Add({left, top, kSvgCellWidth, kSvgCellHeight, look.background});
      }
      if (look.foreground == look.background) continue;  // nothing of the glyph shows
      if (look.underline) {
        shapes.Add({left, top + kUnderlineTop, kSvgCellWidth, 1, look.foreground});
      }
      const Rect block = BlockShape(ch);
      if (block.width > 0) {
        shapes.Add({left + block.x, top + block.y, block.width, block.height, look.foreground});
        continue;
      }
      if (!IsBlank(ch)) glyphs.Add(left, look.foreground, Cp437ToUtf8(ch));
    }
    glyphs.AppendTo(texts, row);
    backgrounds.AppendTo(out);
    shapes.AppendTo(blocks);
  }
  out += blocks;
  out += "<g font-family=\"DejaVu Sans Mono, monospace\" font-size=\"16\">\n";
  out += texts;
  out += "</g>\n";
  if (screen.cursorRow >= 0 && screen.cursorRow < kTextRows && screen.cursorColumn >= 0 &&
      screen.cursorColumn < kTextColumns) {
    const int index = (screen.cursorRow * kTextColumns + screen.cursorColumn) * 2;
    const SvgCellLook look =
        LookOfAttribute(screen.cells[index + 1], screen.monochrome, screen.blink);
    AppendRect(out,
               {screen.cursorColumn * kSvgCellWidth, screen.cursorRow * kSvgCellHeight + kCursorTop,
                kSvgCellWidth, 2, look.foreground});
  }
  out += "</svg>\n";
  return out;
}

}  // namespace host
