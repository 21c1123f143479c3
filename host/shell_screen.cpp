#include "host/shell_screen.h"

#include <algorithm>

#include <vterm.h>

#include <climits>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "host/cp437.h"

namespace host {

namespace {

struct Rgb {
  int red, green, blue;
};

constexpr std::array<Rgb, 16> kPcPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

constexpr uint8_t kDefaultForeground = 7;
constexpr uint8_t kDefaultBackground = 0;

// libvterm marks the right half of a double-width character with this code.
constexpr uint32_t kWideContinuation = 0xFFFFFFFF;

// ANSI orders red, green, blue from bit 0 up; the PC from bit 2 down.
constexpr uint8_t AnsiToPc(uint8_t ansi) {
  return uint8_t((ansi & 0x0A) | ((ansi & 1) << 2) | ((ansi & 4) >> 2));
}

// The colours 16-255 of the 256-colour palette: a 6x6x6 cube, then 24 greys.
constexpr Rgb Xterm256Rgb(uint8_t index) {
  if (index >= 232) {
    int grey = 8 + 10 * (index - 232);
    return {grey, grey, grey};
  }
  constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  int cube = index - 16;
  return {kLevels[cube / 36], kLevels[cube / 6 % 6], kLevels[cube % 6]};
}

struct PcColour {
  uint8_t colour;
  bool basic;  // one of the eight normal-intensity ANSI colours (or the default): bold brightens
};

PcColour ToPc(const VTermColor& c) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c)) return {kDefaultForeground, true};
  if (VTERM_COLOR_IS_DEFAULT_BG(&c)) return {kDefaultBackground, true};
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    uint8_t index = c.indexed.idx;
    if (index < 16) return {AnsiToPc(index), index < 8};
    Rgb rgb = Xterm256Rgb(index);
    return {NearestPcColour(uint8_t(rgb.red), uint8_t(rgb.green), uint8_t(rgb.blue)), false};
  }
  return {NearestPcColour(c.rgb.red, c.rgb.green, c.rgb.blue), false};
}

uint8_t Attribute(const VTermScreenCell& cell, bool reverseScreen) {
  PcColour fg = ToPc(cell.fg);
  uint8_t foreground = fg.colour;
  if (cell.attrs.bold && fg.basic && foreground < 8) foreground += 8;
  uint8_t background = ToPc(cell.bg).colour;
  if (bool(cell.attrs.reverse) != reverseScreen) std::swap(foreground, background);
  return uint8_t(((background & 8) << 4) | ((background & 7) << 4) | foreground);
}

Colour ToTerminal(const VTermColor& c) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return Colour{};
  if (VTERM_COLOR_IS_INDEXED(&c)) return Colour::Indexed(c.indexed.idx);
  return Colour::Rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | cp >> 6);
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | cp >> 12);
    out += char(0x80 | (cp >> 6 & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x110000) {
    out += char(0xF0 | cp >> 18);
    out += char(0x80 | (cp >> 12 & 0x3F));
    out += char(0x80 | (cp >> 6 & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

TermCell ToTerminal(const VTermScreenCell& cell, bool reverseScreen) {
  TermCell out;
  if (cell.chars[0] == kWideContinuation) {
    out.width = 0;
    return out;
  } else {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      // A blank written as a space is a blank.
      if (!(i == 0 && cell.chars[0] == ' ' && cell.chars[1] == 0))
        AppendUtf8(out.text, cell.chars[i]);
    }
    out.width = cell.width == 2 ? 2 : 1;
  }
  CellStyle& s = out.style;
  s.fg = ToTerminal(cell.fg);
  s.bg = ToTerminal(cell.bg);
  s.bold = cell.attrs.bold;
  s.italic = cell.attrs.italic;
  s.blink = cell.attrs.blink;
  s.reverse = bool(cell.attrs.reverse) != reverseScreen;
  s.strike = cell.attrs.strike;
  s.underline = uint8_t(cell.attrs.underline);
  return out;
}

uint8_t Character(const VTermScreenCell& cell) {
  uint32_t cp = cell.chars[0];
  if (cp == 0 || cp == kWideContinuation) return ' ';
  if (cell.width > 1) return '?';
  return Utf8ToCp437(char32_t(cp)).value_or('?');
}

}  // namespace

uint8_t NearestPcColour(uint8_t red, uint8_t green, uint8_t blue) {
  uint8_t best = 0;
  int bestDistance = INT_MAX;
  for (uint8_t i = 0; i < kPcPalette.size(); ++i) {
    int dr = kPcPalette[i].red - red, dg = kPcPalette[i].green - green,
        db = kPcPalette[i].blue - blue;
    int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) best = i, bestDistance = distance;
  }
  return best;
}

// The newest lines scrolled off, kept as the scrollback that a terminal pulls back down when it
// grows taller, so that the emulator's screen grows the same way as the user's terminal.
struct ShellScreen::PushedLines {
  std::deque<std::vector<VTermScreenCell>> history;
};

namespace {

constexpr size_t kHistoryKept = 1000;

void Keep(std::deque<std::vector<VTermScreenCell>>& lines, size_t most,
          const std::vector<VTermScreenCell>& cells) {
  std::vector<VTermScreenCell> line;
  if (lines.size() >= most) {
    line = std::move(lines.front());
    lines.pop_front();
  }
  line.assign(cells.begin(), cells.end());
  lines.push_back(std::move(line));
}

}  // namespace

// The cells of the two screens, row by row. libvterm's own screen layer moves every cell of the
// screen for each line that scrolls (and reads each scrolled-off cell back one call at a time),
// which made a flood cost several times what the terminal's own pseudo-terminal does; here a
// scroll of whole rows only turns the rows round. The cells are kept as libvterm's screen gives
// them: the right half of a wide character holds kWideContinuation, an erased cell no character
// and the pen it was erased with.
struct ShellScreen::Grid {
  using Row = std::vector<VTermScreenCell>;
  std::vector<Row> screens[2];  // main, alternate
  int active = 0;
  VTermScreenCell pen{};  // the cell the pen makes: attributes and colours, no character
  std::vector<Row>& rows() { return screens[active]; }
  const std::vector<Row>& rows() const { return screens[active]; }
  VTermScreenCell Blank() const {
    VTermScreenCell cell = pen;
    cell.chars[0] = 0;
    cell.width = 1;
    return cell;
  }
  // The cell at a place on the screen in use, its width known from its right neighbour.
  VTermScreenCell Cell(int row, int col) const {
    const Row& cells = rows()[size_t(row)];
    VTermScreenCell cell = cells[size_t(col)];
    cell.width =
        size_t(col) + 1 < cells.size() && cells[size_t(col) + 1].chars[0] == kWideContinuation ? 2
                                                                                               : 1;
    return cell;
  }
  static void Size(std::vector<Row>& screen, int rows, int columns, const VTermScreenCell& blank) {
    screen.resize(size_t(rows), Row(size_t(columns), blank));
    for (Row& row : screen) row.resize(size_t(columns), blank);
  }
};

// libvterm's state callbacks, routed to the ShellScreen in their user pointer.
struct ShellScreen::Hooks {
  static ShellScreen& Self(void* user) { return *static_cast<ShellScreen*>(user); }

  static int PutGlyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    ShellScreen& self = Self(user);
    if (pos.row < 0 || pos.row >= self.rows_ || pos.col < 0 || pos.col >= self.columns_) return 1;
    auto& row = self.grid_->rows()[size_t(pos.row)];
    VTermScreenCell& cell = row[size_t(pos.col)];
    cell = self.grid_->pen;
    int i = 0;
    for (; i < VTERM_MAX_CHARS_PER_CELL && info->chars[i]; ++i) cell.chars[i] = info->chars[i];
    if (i < VTERM_MAX_CHARS_PER_CELL) cell.chars[i] = 0;
    cell.width = 1;
    for (int c = 1; c < info->width && pos.col + c < self.columns_; ++c)
      row[size_t(pos.col + c)].chars[0] = kWideContinuation;
    self.Dirty(pos.row, pos.row + 1);
    return 1;
  }
  static int ScrollRect(VTermRect rect, int downward, int rightward, void* user) {
    ShellScreen& self = Self(user);
    // Whole rows turn round; a part of rows, or sideways, the state does with MoveRect and Erase.
    if (rightward != 0 || rect.start_col != 0 || rect.end_col != self.columns_) return 0;
    auto& rows = self.grid_->rows();
    const int top = std::max(rect.start_row, 0), bottom = std::min(rect.end_row, self.rows_);
    const int height = bottom - top;
    if (height <= 0 || downward == 0) return 1;
    const int moved = std::min(std::abs(downward), height);
    const auto first = rows.begin() + top, last = rows.begin() + bottom;
    const VTermScreenCell blank = self.grid_->Blank();
    if (downward > 0) {
      // Lines that leave the top of the main screen go into its scrollback as they are (the
      // scrollback's oldest line, or a new one, takes the place of each).
      if (top == 0 && self.grid_->active == 0) {
        auto& history = self.pushed_->history;
        for (int r = 0; r < moved; ++r) {
          Grid::Row spare;
          if (history.size() >= kHistoryKept) {
            spare = std::move(history.front());
            history.pop_front();
          }
          spare.resize(size_t(self.columns_));
          history.push_back(std::move(rows[size_t(r)]));
          rows[size_t(r)] = std::move(spare);
        }
      }
      std::rotate(first, first + moved, last);
      for (auto it = last - moved; it != last; ++it) std::fill(it->begin(), it->end(), blank);
    } else {
      std::rotate(first, last - moved, last);
      for (auto it = first; it != first + moved; ++it) std::fill(it->begin(), it->end(), blank);
    }
    self.Dirty(top, bottom);
    return 1;
  }
  static int MoveRect(VTermRect dest, VTermRect src, void* user) {
    ShellScreen& self = Self(user);
    auto& rows = self.grid_->rows();
    const int height = dest.end_row - dest.start_row, width = dest.end_col - dest.start_col;
    // Overlapping rows are copied in the order that reads each before it is written.
    const bool up = dest.start_row <= src.start_row;
    for (int i = 0; i < height; ++i) {
      const int r = up ? i : height - 1 - i;
      const int from = src.start_row + r, to = dest.start_row + r;
      if (from < 0 || from >= self.rows_ || to < 0 || to >= self.rows_) continue;
      const auto& source = rows[size_t(from)];
      auto& target = rows[size_t(to)];
      if (from == to) {
        auto b = target.begin();
        if (dest.start_col <= src.start_col)
          std::copy(b + src.start_col, b + src.start_col + width, b + dest.start_col);
        else
          std::copy_backward(b + src.start_col, b + src.start_col + width,
                             b + dest.start_col + width);
      } else {
        std::copy(source.begin() + src.start_col, source.begin() + src.start_col + width,
                  target.begin() + dest.start_col);
      }
    }
    self.Dirty(dest.start_row, dest.end_row);
    return 1;
  }
  static int Erase(VTermRect rect, int, void* user) {
    ShellScreen& self = Self(user);
    auto& rows = self.grid_->rows();
    const VTermScreenCell blank = self.grid_->Blank();
    const int bottom = std::min(rect.end_row, self.rows_),
              right = std::min(rect.end_col, self.columns_);
    for (int r = std::max(rect.start_row, 0); r < bottom; ++r) {
      auto& row = rows[size_t(r)];
      std::fill(row.begin() + std::max(rect.start_col, 0), row.begin() + right, blank);
    }
    self.Dirty(rect.start_row, rect.end_row);
    return 1;
  }
  static int InitPen(void*) { return 1; }
  static int SetPenAttr(VTermAttr attr, VTermValue* value, void* user) {
    VTermScreenCell& pen = Self(user).grid_->pen;
    switch (attr) {
      case VTERM_ATTR_BOLD:
        pen.attrs.bold = value->boolean ? 1 : 0;
        break;
      case VTERM_ATTR_UNDERLINE:
        pen.attrs.underline = unsigned(value->number) & 3;
        break;
      case VTERM_ATTR_ITALIC:
        pen.attrs.italic = value->boolean ? 1 : 0;
        break;
      case VTERM_ATTR_BLINK:
        pen.attrs.blink = value->boolean ? 1 : 0;
        break;
      case VTERM_ATTR_REVERSE:
        pen.attrs.reverse = value->boolean ? 1 : 0;
        break;
      case VTERM_ATTR_STRIKE:
        pen.attrs.strike = value->boolean ? 1 : 0;
        break;
      case VTERM_ATTR_FONT:
        pen.attrs.font = unsigned(value->number) & 15;
        break;
      case VTERM_ATTR_FOREGROUND:
        pen.fg = value->color;
        break;
      case VTERM_ATTR_BACKGROUND:
        pen.bg = value->color;
        break;
      default:
        break;
    }
    return 1;
  }
  static int MoveCursor(VTermPos pos, VTermPos, int visible, void* user) {
    ShellScreen& self = Self(user);
    self.cursorMovedSincePrint_ = true;
    // The emulator can report a position just off the screen (a C1 control after a broken
    // UTF-8 sequence leaves the column at -1); the cursor stays on it.
    self.cursor_.col = std::clamp(pos.col, 0, self.columns_ - 1);
    self.cursor_.row = std::clamp(pos.row, 0, self.rows_ - 1);
    self.cursor_.visible = visible != 0;
    return 1;
  }
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    ShellScreen& self = Self(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        self.cursor_.visible = value->boolean != 0;
        break;
      case VTERM_PROP_REVERSE:
        self.reverseScreen_ = value->boolean != 0;
        self.Dirty(0, INT_MAX);  // every cell's colours turn
        break;
      case VTERM_PROP_ALTSCREEN:
        self.altScreen_ = value->boolean != 0;
        self.grid_->active = self.altScreen_ ? 1 : 0;
        self.Dirty(0, INT_MAX);
        break;
      default:
        break;  // the rest changes nothing on the screen
    }
    return 1;
  }
  // A new size: the rows and columns they share stay. A main screen that loses rows loses blank
  // ones at the bottom first and pushes the top ones into the scrollback for the rest (the
  // cursor's row stays on the screen); one that gains rows pulls the newest lines back down from
  // the scrollback. The cursor moves with the rows (`delta`).
  static int Resize(int rows, int columns, VTermPos* delta, void* user) {
    ShellScreen& self = Self(user);
    Grid& grid = *self.grid_;
    const VTermScreenCell blank = grid.Blank();
    VTermPos cursor;
    vterm_state_get_cursorpos(self.state_, &cursor);
    auto& main = grid.screens[0];
    const int oldRows = int(main.size());
    const bool onMain = grid.active == 0;
    if (onMain && rows < oldRows) {
      int firstBlank = rows;
      for (int r = oldRows - 1; r >= rows; --r) {
        const auto& row = main[size_t(r)];
        const bool empty = std::all_of(row.begin(), row.end(),
                                       [](const VTermScreenCell& c) { return c.chars[0] == 0; });
        if (!empty || cursor.row == r) {
          firstBlank = r + 1;
          break;
        }
      }
      if (firstBlank > rows) {
        const int pushed = firstBlank - rows;
        for (int r = 0; r < pushed; ++r) Keep(self.pushed_->history, kHistoryKept, main[size_t(r)]);
        main.erase(main.begin(), main.begin() + pushed);
        delta->row -= pushed;
      }
    }
    for (auto& screen : grid.screens) {
      screen.resize(std::min(screen.size(), size_t(rows)));
      Grid::Size(screen, rows, columns, blank);
    }
    if (onMain && rows > oldRows) {
      VTermScreenCell plain{};
      plain.width = 1;
      vterm_state_get_default_colors(self.state_, &plain.fg, &plain.bg);
      auto& history = self.pushed_->history;
      for (int added = rows - oldRows; added > 0 && !history.empty(); --added) {
        // The bottom row, blank, comes round to the top and takes the newest line.
        std::rotate(main.begin(), main.end() - 1, main.end());
        auto& top = main.front();
        const auto& line = history.back();
        for (int c = 0; c < columns; ++c)
          top[size_t(c)] = size_t(c) < line.size() ? line[size_t(c)] : plain;
        // A wide character cut by the screen's new edge is cut to a blank.
        if (columns > 1 && size_t(columns) < line.size() &&
            line[size_t(columns)].chars[0] == kWideContinuation)
          top[size_t(columns - 1)] = plain;
        history.pop_back();
        ++delta->row;
      }
    }
    self.Dirty(0, INT_MAX);
    return 1;
  }
  static int SetLineInfo(int, const VTermLineInfo*, const VTermLineInfo*, void*) { return 1; }
  // The terminal itself answers the shell's questions.
  static void Output(const char*, size_t, void*) {}

  static constexpr VTermStateCallbacks kStateCallbacks = {
      .putglyph = PutGlyph,
      .movecursor = MoveCursor,
      .scrollrect = ScrollRect,
      .moverect = MoveRect,
      .erase = Erase,
      .initpen = InitPen,
      .setpenattr = SetPenAttr,
      .settermprop = SetTermProp,
      .bell = nullptr,  // the host rings the shell's bells from its output
      .resize = Resize,
      .setlineinfo = SetLineInfo,
  };
};

ShellScreen::ShellScreen(int columns, int rows)
    : vt_(vterm_new(rows, std::max(columns, kNarrowestScreen))),
      columns_(std::max(columns, kNarrowestScreen)),
      rows_(rows),
      pushed_(std::make_unique<PushedLines>()),
      grid_(std::make_unique<Grid>()) {
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, Hooks::Output, this);
  state_ = vterm_obtain_state(vt_);
  vterm_state_get_default_colors(state_, &grid_->pen.fg, &grid_->pen.bg);
  for (auto& screen : grid_->screens) Grid::Size(screen, rows_, columns_, grid_->Blank());
  vterm_state_set_callbacks(state_, &Hooks::kStateCallbacks, this);
  vterm_state_set_bold_highbright(state_, 0);
  vterm_state_reset(state_, 1);
  // The emulator repeats the last character for CSI b, and loops for ever when there has been
  // none: a blank written at the home position, where one is anyway, gives it one.
  vterm_input_write(vt_, " \r", 2);
}

ShellScreen::~ShellScreen() {
  vterm_free(vt_);
}

void ShellScreen::Write(std::string_view bytes, bool endsInText) {
  const std::string safe = filter_.Filter(bytes);
  if (safe.empty()) return;
  std::string_view rest = safe;
  if (const auto erased = filter_.TakeScrollbackErased()) {
    // The saved lines so far go, as they do from the terminal; those scrolled off after the
    // request are kept.
    const size_t at = std::min(*erased, safe.size());
    vterm_input_write(vt_, safe.data(), at);
    pushed_->history.clear();
    rest.remove_prefix(at);
  }
  // Output that ends in a printed character: the last one goes in alone, so that whether it
  // moved the cursor (or left a wrap pending on the last column) is known.
  size_t last = rest.size();
  if (endsInText && !rest.empty() && uint8_t(rest.back()) >= 0x20 && rest.back() != 0x7F) {
    last = rest.size() - 1;
    while (last > 0 && (uint8_t(rest[last]) & 0xC0) == 0x80) --last;
  }
  vterm_input_write(vt_, rest.data(), last);
  cursorMovedSincePrint_ = true;
  if (last < rest.size()) {
    cursorMovedSincePrint_ = false;
    vterm_input_write(vt_, rest.data() + last, rest.size() - last);
  }
}

bool ShellScreen::WrapPending(bool lastPrinted) const {
  if (!lastPrinted || cursorMovedSincePrint_ || cursor_.col != columns_ - 1) return false;
  return grid_->Cell(cursor_.row, cursor_.col).width == 1;  // not a wide character's half
}

void ShellScreen::Resize(int columns, int rows) {
  if (columns < 1 || rows < 1) return;
  // The emulator writes a wide character out of bounds on a screen one column wide.
  columns = std::max(columns, kNarrowestScreen);
  if (columns == columns_ && rows == rows_) return;
  columns_ = columns;
  rows_ = rows;
  Dirty(0, INT_MAX);
  vterm_set_size(vt_, rows, columns);
  // The emulator keeps a scrolling region that no longer fits, and overruns its buffers with it:
  // the region is reset to the whole screen, as a terminal does on a resize. That homes the
  // cursor, which a move puts back where the emulator had it (on the screen: lines pushed off a
  // shrinking screen can leave it above the top row, where its next insert writes through a
  // null line). Saving and restoring the cursor instead would take the shell's own saved one.
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  cursor_.col = std::clamp(pos.col, 0, columns_ - 1);
  cursor_.row = std::clamp(pos.row, 0, rows_ - 1);
  // In origin mode a move counts from the region's top, which is the screen's top now.
  std::string reset = "\x1b[r\x1b[";
  AppendDecimal(reset, cursor_.row + 1);
  reset += ';';
  AppendDecimal(reset, cursor_.col + 1);
  reset += 'H';
  vterm_input_write(vt_, reset.data(), reset.size());
  cursorMovedSincePrint_ = true;
}

void ShellScreen::FoldRow(Cells& cells, int windowRow, int originRow, int originColumn) const {
  size_t i = size_t(windowRow) * kPageColumns * 2;
  const int row = originRow + windowRow;
  for (int col = originColumn; col < originColumn + kPageColumns; ++col) {
    if (row < 0 || row >= rows_ || col < 0 || col >= columns_) {
      cells[i++] = ' ';
      cells[i++] = uint8_t(kDefaultBackground << 4 | kDefaultForeground);
      continue;
    }
    const VTermScreenCell cell = grid_->Cell(row, col);
    cells[i++] = Character(cell);
    cells[i++] = Attribute(cell, reverseScreen_);
  }
}

void ShellScreen::FoldTo(Cells& cells, int originRow, int originColumn) const {
  for (int row = 0; row < kPageRows; ++row) FoldRow(cells, row, originRow, originColumn);
}

void ShellScreen::UpdateFold(Cells& cells, int originRow, int originColumn) {
  const std::pair<int, int> origin{originRow, originColumn};
  if (foldOrigin_ != origin) {
    FoldTo(cells, originRow, originColumn);
  } else {
    for (int row = 0; row < kPageRows; ++row) {
      const int screenRow = originRow + row;
      if (screenRow >= foldDirty_.top && screenRow < foldDirty_.bottom)
        FoldRow(cells, row, originRow, originColumn);
    }
  }
  foldOrigin_ = origin;
  foldDirty_ = {INT_MAX, 0};
}

void ShellScreen::ReadRow(TermFrame& frame, int row) const {
  for (int col = 0; col < columns_; ++col) {
    frame.at(row, col) = ToTerminal(grid_->Cell(row, col), reverseScreen_);
  }
  static uint64_t readings = 0;
  frame.rowStamps.resize(size_t(frame.rows));
  frame.rowStamps[size_t(row)] = ++readings;
}

TermFrame ShellScreen::Frame() const {
  TermFrame frame(columns_, rows_);
  for (int row = 0; row < rows_; ++row) ReadRow(frame, row);
  frame.cursorRow = cursor_.row;
  frame.cursorColumn = cursor_.col;
  frame.cursorVisible = cursor_.visible;
  return frame;
}

void ShellScreen::UpdateFrame(TermFrame& frame) {
  if (frame.columns != columns_ || frame.rows != rows_) {
    frame = Frame();
  } else {
    const int bottom = std::min(frameDirty_.bottom, rows_);
    for (int row = std::max(frameDirty_.top, 0); row < bottom; ++row) ReadRow(frame, row);
    frame.cursorRow = cursor_.row;
    frame.cursorColumn = cursor_.col;
    frame.cursorVisible = cursor_.visible;
  }
  frameDirty_ = {INT_MAX, 0};
}

}  // namespace host
