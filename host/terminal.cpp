#include "host/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace host {

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A terminal that does not answer the start-up queries costs at most this.
constexpr int64_t kQueryWaitMs = 50;

}  // namespace

std::optional<std::string> UnsupportedTerminal() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0')
    return "TERM is not set: the host needs a terminal that can move its cursor and show colours";
  if (std::string(term) == "dumb")
    return "TERM is \"dumb\": the host needs a terminal that can move its cursor and show colours";
  return std::nullopt;
}

bool Terminal::MakeRaw() {
  termios raw = saved_;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return tcsetattr(in_, TCSANOW, &raw) == 0;
}

bool Terminal::Enter() {
  if (!isatty(in_) || !isatty(out_) || tcgetattr(in_, &saved_) != 0) return false;
  if (!MakeRaw()) return false;
  entered_ = true;
  // Ask for the keyboard protocol's flags, then for the device attributes, which every terminal
  // answers: an answer to the second without one to the first means no support.
  Write("\x1b[?u\x1b[c");
  answersDueMs_ = NowMs() + kQueryWaitMs;
  return true;
}

void Terminal::AwaitAnswers(KeyDecoder& decoder, std::vector<InputEvent>& early) {
  bool flagsSeen = false, attributesSeen = false;
  while (!attributesSeen) {
    const int64_t left = answersDueMs_ - NowMs();
    if (left <= 0) break;
    pollfd p{in_, POLLIN, 0};
    if (poll(&p, 1, int(left)) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(in_, buffer, sizeof buffer);
    if (n <= 0) continue;
    decoder.Feed(std::string_view(buffer, size_t(n)), NowMs());
    for (auto& e : decoder.TakeEvents()) {
      if (std::holds_alternative<KittyFlagsReply>(e))
        flagsSeen = true;
      else if (std::holds_alternative<DeviceAttributesReply>(e))
        attributesSeen = true;
      else
        early.push_back(std::move(e));
    }
  }
  keyboardProtocol_ = flagsSeen;
  answersLate_ = !attributesSeen;
}

void Terminal::TakeLateAnswers(std::vector<InputEvent>& events) {
  if (!answersLate_) return;
  std::erase_if(events, [this](const InputEvent& e) {
    if (!answersLate_) return false;
    if (std::holds_alternative<KittyFlagsReply>(e)) {
      keyboardProtocol_ = true;
      return true;
    }
    if (std::holds_alternative<DeviceAttributesReply>(e)) {
      answersLate_ = false;
      return true;
    }
    return false;
  });
}

void Terminal::SetKeyReleases(bool on) {
  if (!keyboardProtocol_ || on == kittyPushed_) return;
  // Every key as an escape code, with press, repeat and release, modifiers included.
  Write(on ? "\x1b[>11u" : "\x1b[<u");
  kittyPushed_ = on;
}

void Terminal::Leave() {
  if (!entered_) return;
  entered_ = false;
  if (kittyPushed_) Write("\x1b[<u");
  kittyPushed_ = false;
  Write("\x1b[0m\x1b[?7h\x1b[?25h");
  writer_.Drain();  // all of it shown before the terminal's modes go back
  tcsetattr(in_, TCSAFLUSH, &saved_);
}

void Terminal::Suspend() {
  if (!entered_) return;
  releasesBeforeSuspend_ = kittyPushed_;
  Leave();
  suspended_ = true;
}

void Terminal::Resume() {
  if (!entered_ && !suspended_) return;
  // After a stop the user's shell may have changed the modes; those are the ones to give back.
  if (suspended_) tcgetattr(in_, &saved_);
  MakeRaw();
  entered_ = true;
  if (suspended_ && releasesBeforeSuspend_) {
    Write("\x1b[>11u");  // the keyboard protocol's flags as they were pushed
    kittyPushed_ = true;
  }
  suspended_ = false;
}

void Terminal::Write(std::string_view bytes) {
  writer_.Write(bytes);
}

std::pair<int, int> Terminal::Size() const {
  winsize ws{};
  if (ioctl(out_, TIOCGWINSZ, &ws) != 0) return {0, 0};
  return {ws.ws_col, ws.ws_row};
}

}  // namespace host
