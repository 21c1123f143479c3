#include "host/term_cell.h"

namespace host {

void AppendDecimal(std::string& out, int v) {
  char buf[12];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  while (n > 0) out += buf[--n];
}

namespace {

// Appends the parameters of one colour: 30-37 and 90-97 (plus 10 for a background) stay with
// the other parameters; 256 and RGB colours go in sequences of their own (`extra`), so that no
// sequence has more parameters than a terminal may keep.
void AppendColour(std::string& out, std::string& extra, const Colour& c, int base) {
  if (c.kind == Colour::kIndexed && c.index < 16) {
    out += ';';
    AppendDecimal(out, c.index < 8 ? base + c.index : base + 60 + c.index - 8);
    return;
  }
  extra += "\x1b[";
  AppendDecimal(extra, base + 8);
  if (c.kind == Colour::kIndexed) {
    extra += ";5;";
    AppendDecimal(extra, c.index);
  } else {
    extra += ";2;";
    AppendDecimal(extra, c.red);
    extra += ';';
    AppendDecimal(extra, c.green);
    extra += ';';
    AppendDecimal(extra, c.blue);
  }
  extra += 'm';
}

}  // namespace

std::string Sgr(const CellStyle& s) {
  std::string out = "\x1b[0", extra;
  if (s.bold) out += ";1";
  if (s.italic) out += ";3";
  if (s.underline == 1) out += ";4";
  if (s.underline == 2) out += ";4:2";
  if (s.underline == 3) out += ";4:3";
  if (s.blink) out += ";5";
  if (s.reverse) out += ";7";
  if (s.strike) out += ";9";
  if (s.fg.kind != Colour::kDefault) AppendColour(out, extra, s.fg, 30);
  if (s.bg.kind != Colour::kDefault) AppendColour(out, extra, s.bg, 40);
  out += 'm';
  return out + extra;
}

}  // namespace host
