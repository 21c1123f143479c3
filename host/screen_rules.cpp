#include "host/screen_rules.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "host/shell_modes.h"

namespace host {

namespace {

// Switches to the terminal's alternate screen and back. 1047 saves no cursor (1049's saved
// cursor is ESC 7's own in some terminals, which must stay the shell's): the cursor is put back
// with the rest of the shell's state.
constexpr std::string_view kAlternateOn = "\x1b[?1047h";
constexpr std::string_view kAlternateOff = "\x1b[?1047l";

// Text broken into lines at most `width` long, at spaces where it can be.
std::vector<std::string> Wrapped(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  const size_t most = size_t(std::max(width, 1));
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end + 1;
    while (word.size() > most) {  // a word longer than a line is cut
      if (!line.empty()) lines.push_back(std::exchange(line, {}));
      lines.push_back(word.substr(0, most));
      word.erase(0, most);
    }
    if (!line.empty() && line.size() + 1 + word.size() > most)
      lines.push_back(std::exchange(line, {}));
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

uint8_t MonochromeAttribute(uint8_t attr) {
  const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  return bg ? 0x70 : fg == 0 ? 0x00 : fg >= 8 ? 0x0F : 0x07;
}

void ScreenRules::Resize(int columns, int rows) {
  if (columns <= 0 || rows <= 0) columns = kTextColumns, rows = kTextRows;
  if (columns == columns_ && rows == rows_) return;
  columns_ = columns;
  rows_ = rows;
  renderer_.Invalidate();  // a popup is drawn whole at the new size
  if (state_ != ScreenState::kShell) return;
  const Viewport moved = PlaceViewport(columns_, rows_, place_);
  if (moved != viewport_) viewportMoved_ = true;
  viewport_ = moved;
}

bool ScreenRules::TakeViewportMoved() {
  return std::exchange(viewportMoved_, false);
}

ScreenRules::Window ScreenRules::DrawnWindow(const TextScreen& page, const PageCells& copy) {
  Window w{kTextRows, kTextColumns, -1, -1};
  for (int r = 0; r < kTextRows; ++r) {
    for (int c = 0; c < kTextColumns; ++c) {
      const size_t i = size_t(2 * (r * kTextColumns + c));
      if (page.cells[i] == copy[i] && page.cells[i + 1] == copy[i + 1]) continue;
      w.top = std::min(w.top, r);
      w.bottom = std::max(w.bottom, r);
      w.left = std::min(w.left, c);
      w.right = std::max(w.right, c);
    }
  }
  return w;
}

bool ScreenRules::Fit(const Window& w) {
  if (w.empty()) return true;
  // The page moves as little as it must for the window to lie on the terminal.
  const auto fit = [](int at, int first, int last, int size, int& out) {
    const int lowest = -first, highest = size - 1 - last;
    if (lowest > highest) return false;
    out = std::clamp(at, lowest, highest);
    return true;
  };
  Viewport to = drawnAt_;
  if (!fit(drawnAt_.column, w.left, w.right, columns_, to.column) ||
      !fit(drawnAt_.row, w.top, w.bottom, rows_, to.row))
    return false;
  drawnAt_ = to;
  return true;
}

std::string ScreenRules::Frame(bool popupShown, const ScreenView& view) {
  if (!popupShown) return Leave(view);
  const Window window = DrawnWindow(view.page, view.copy);
  std::string out;
  if (state_ == ScreenState::kShell) {
    if (window.empty()) return {};  // nothing drawn yet (or only a beep): nothing to show
    placeNow_ = view.shellAlternate || !alternateScreen_ ? PopupPlace::kInPlace
                                                         : PopupPlace::kAlternateScreen;
    if (placeNow_ == PopupPlace::kAlternateScreen) {
      out += view.keysOff;
      out += kAlternateOn;
      out += view.keysOn;
      renderer_.Invalidate();
    } else {
      renderer_.Assume(view.shell);
    }
    out += ShellModes::Neutral();
    drawnAt_ = viewport_;
    state_ = ScreenState::kPopup;
  }
  if (!Fit(window)) {
    // Drawn again for every size the terminal takes while the window cannot be shown.
    if (state_ != ScreenState::kNotice || noticeColumns_ != columns_ || noticeRows_ != rows_) {
      noticeColumns_ = columns_;
      noticeRows_ = rows_;
      const int width = window.right - window.left + 1, height = window.bottom - window.top + 1;
      out += renderer_.Notice(
          columns_, rows_,
          Wrapped("KESTRILO needs a larger terminal (" + std::to_string(width) + "x" +
                      std::to_string(height) + " for this window; this one is " +
                      std::to_string(columns_) + "x" + std::to_string(rows_) + ")",
                  columns_));
    }
    state_ = ScreenState::kNotice;
    return out;
  }
  state_ = ScreenState::kPopup;
  out += renderer_.Render(ComposeScreen(view.shell, view.page, view.copy, drawnAt_, true));
  return out;
}

std::string ScreenRules::Leave(const ScreenView& view) {
  if (state_ == ScreenState::kShell) return {};
  std::string out;
  if (placeNow_ == PopupPlace::kAlternateScreen) {
    out += view.keysOff;
    out += kAlternateOff;
    out += view.keysOn;
  } else {
    out += renderer_.Render(view.shell);  // the cells the popup covered, from the shadow
  }
  out += view.restore;
  state_ = ScreenState::kShell;
  // The viewport goes where the terminal's size puts it now, and page 0 gets the shell's cells
  // anew after every popup, moved or not.
  viewport_ = PlaceViewport(columns_, rows_, place_);
  viewportMoved_ = true;
  return out;
}

std::string ScreenRules::Redraw(const ScreenView& view) {
  renderer_.Invalidate();
  if (state_ != ScreenState::kShell) {
    noticeColumns_ = noticeRows_ = 0;
    return ShellModes::Neutral();  // the next frame draws the popup whole
  }
  return ShellModes::Neutral() + renderer_.Render(view.shell) + view.restore;
}

std::string ScreenRules::Bell(int64_t nowNs) {
  if (nowNs - lastBellNs_ < kBellGapNs) {
    bellHeld_ = true;
    return {};
  }
  lastBellNs_ = nowNs;
  bellHeld_ = false;
  return "\a";
}

std::string ScreenRules::Tick(int64_t nowNs) {
  if (!bellHeld_ || nowNs - lastBellNs_ < kBellGapNs) return {};
  return Bell(nowNs);
}

std::optional<int64_t> ScreenRules::BellDueNs() const {
  if (!bellHeld_) return std::nullopt;
  return lastBellNs_ + kBellGapNs;
}

}  // namespace host
