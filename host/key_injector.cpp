#include "host/key_injector.h"

#include <algorithm>

#include "platform/key_sender.h"
#include "platform/machine.h"

namespace host {

namespace {

using pc::Key;

bool IsModifier(Key key) {
  return key == Key::kLShift || key == Key::kRShift || key == Key::kLCtrl || key == Key::kRCtrl ||
         key == Key::kLAlt || key == Key::kRAlt;
}

// Keys that games hold down: their release matters, so without reported releases it is timed.
bool IsHoldKey(Key key) {
  switch (key) {
    case Key::kGreyLeft:
    case Key::kGreyRight:
    case Key::kGreyUp:
    case Key::kGreyDown:
    case Key::kKp0:
    case Key::kKp1:
    case Key::kKp2:
    case Key::kKp3:
    case Key::kKp4:
    case Key::kKp5:
    case Key::kKp6:
    case Key::kKp7:
    case Key::kKp8:
    case Key::kKp9:
      return true;
    default:
      return false;
  }
}

// A key outside the table (a value no decoder makes) sends nothing.
bool IsKey(Key key) {
  return size_t(key) < size_t(pc::kKeyCount);
}

}  // namespace

void KeyInjector::Send(const std::vector<uint8_t>& bytes) {
  out_.insert(out_.end(), bytes.begin(), bytes.end());
}

bool KeyInjector::Down(Key key) const {
  return std::find(down_.begin(), down_.end(), key) != down_.end();
}

void KeyInjector::SetDown(Key key, bool down) {
  if (down && !Down(key)) down_.push_back(key);
  if (!down) std::erase(down_, key);
}

void KeyInjector::Make(Key key) {
  Send(pc::MakeBytes(key));
  SetDown(key, true);
}

void KeyInjector::Break(Key key) {
  Send(pc::BreakBytes(key));
  SetDown(key, false);
}

void KeyInjector::SyncModifiers(bool shift, bool ctrl, bool alt) {
  const struct {
    bool want;
    Key left;
    Key right;
  } modifiers[] = {{shift, Key::kLShift, Key::kRShift},
                   {ctrl, Key::kLCtrl, Key::kRCtrl},
                   {alt, Key::kLAlt, Key::kRAlt}};
  for (const auto& m : modifiers) {
    const bool isDown = Down(m.left) || Down(m.right);
    if (m.want && !isDown) Make(m.left);
    if (!m.want && isDown) {
      if (Down(m.left)) Break(m.left);
      if (Down(m.right)) Break(m.right);
    }
  }
}

void KeyInjector::OnKey(const KeyEvent& event, int64_t nowMs) {
  if (!IsKey(event.key)) return;
  if (IsModifier(event.key)) {
    if (event.action == KeyAction::kRelease)
      Break(event.key);
    else
      Make(event.key);
    return;
  }
  if (releasesReported_) {
    if (event.action == KeyAction::kRelease) {
      Break(event.key);
      return;
    }
    SyncModifiers(event.shift, event.ctrl, event.alt);
    Make(event.key);
    return;
  }
  // No releases from this terminal.
  const bool plain = !event.shift && !event.ctrl && !event.alt;
  if (plain && IsHoldKey(event.key)) {
    SyncModifiers(false, false, false);
    const auto it =
        std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.key == event.key; });
    Make(event.key);  // a repeat sends the make again, as a keyboard's typematic does
    const int64_t gap = it == held_.end() ? 0 : nowMs - it->lastMs;
    if (it == held_.end() || (!it->down && it->forgetAtMs <= nowMs) ||
        gap > (it->repeats == 0 ? kLongestDelayMs : kLongestIntervalMs)) {
      const Held press{event.key, TapBreakMs(nowMs), nowMs, nowMs};
      if (it == held_.end())
        held_.push_back(press);
      else
        *it = press;  // too late for a repeat: a new press
      return;
    }
    // A repeat: the first one tells the delay, the later ones the interval.
    Learn(it->repeats == 0 ? repeatDelayMs_ : repeatIntervalMs_, gap);
    ++it->repeats;
    it->lastMs = nowMs;
    it->breakAtMs = std::max(nowMs + RepeatHoldMs(), it->down ? it->breakAtMs : 0);
    it->down = true;
    return;
  }
  SyncModifiers(event.shift, event.ctrl, event.alt);
  Make(event.key);
  Break(event.key);
  SyncModifiers(false, false, false);
}

int64_t KeyInjector::TapBreakMs(int64_t nowMs) const {
  // Just after the kTapTicks-th tick from now, whatever the phase of the press.
  const int64_t tickNs = pc::Machine::TickTimeNs(1);
  const uint64_t next = uint64_t(nowMs * 1000000 / tickNs) + 1;
  return pc::Machine::TickTimeNs(next + kTapTicks - 1) / 1000000 + 2;
}

int64_t KeyInjector::RepeatHoldMs() const {
  if (repeatIntervalMs_ == 0) return kRepeatHoldMs;
  return repeatIntervalMs_ + std::max(repeatIntervalMs_ / 2, kRepeatSlackMs);
}

void KeyInjector::Learn(int64_t& estimate, int64_t sampleMs) {
  const bool delay = &estimate == &repeatDelayMs_;
  if (sampleMs <= 0 || sampleMs > (delay ? kLongestDelayMs : kLongestIntervalMs)) return;
  // Smoothed, so that one late repeat does not stretch every hold.
  estimate = estimate == 0 ? sampleMs : (3 * estimate + sampleMs) / 4;
}

void KeyInjector::Tap(const KeyEvent& event) {
  if (event.action == KeyAction::kRelease || !IsKey(event.key)) return;
  SyncModifiers(event.shift, event.ctrl, event.alt);
  Make(event.key);
  Break(event.key);
  SyncModifiers(false, false, false);
}

void KeyInjector::Advance(int64_t nowMs) {
  std::erase_if(held_, [&](Held& h) {
    if (h.down) {
      if (h.breakAtMs > nowMs) return false;
      Break(h.key);
      h.down = false;
      // Watched a while longer: a make before then is the terminal's repeat, not a new press.
      const int64_t window = repeatDelayMs_ ? repeatDelayMs_ + repeatDelayMs_ / 2 : kLongestDelayMs;
      h.forgetAtMs = h.repeats == 0 ? h.pressedMs + window : h.lastMs + kLongestIntervalMs;
      return false;
    }
    return h.forgetAtMs <= nowMs;
  });
}

std::optional<int64_t> KeyInjector::DeadlineMs() const {
  std::optional<int64_t> earliest;
  for (const Held& h : held_) {
    const int64_t at = h.down ? h.breakAtMs : h.forgetAtMs;
    if (!earliest || at < *earliest) earliest = at;
  }
  return earliest;
}

}  // namespace host
