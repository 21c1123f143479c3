#include "host/key_injector.h"

#include <algorithm>

#include "platform/key_sender.h"
#include "platform/keyboard_table.h"

namespace host {

namespace {

bool IsModifier(const std::string& key) {
  return key == "lshift" || key == "rshift" || key == "lctrl" || key == "rctrl" || key == "lalt" ||
         key == "ralt";
}

// Keys that games hold down: their release matters, so without reported releases it is timed.
bool IsHoldKey(const std::string& key) {
  return key == "greyleft" || key == "greyright" || key == "greyup" || key == "greydown" ||
         (key.size() == 3 && key.starts_with("kp") && key[2] >= '0' && key[2] <= '9');
}

}  // namespace

void KeyInjector::Send(const std::vector<uint8_t>& bytes) {
  out_.insert(out_.end(), bytes.begin(), bytes.end());
}

bool KeyInjector::Down(const std::string& key) const {
  return std::find(down_.begin(), down_.end(), key) != down_.end();
}

void KeyInjector::SetDown(const std::string& key, bool down) {
  if (down && !Down(key)) down_.push_back(key);
  if (!down) std::erase(down_, key);
}

void KeyInjector::Make(const std::string& key) {
  Send(pc::MakeBytes(key));
  SetDown(key, true);
}

void KeyInjector::Break(const std::string& key) {
  Send(pc::BreakBytes(key));
  SetDown(key, false);
}

void KeyInjector::SyncModifiers(bool shift, bool ctrl, bool alt) {
  const struct {
    bool want;
    const char* left;
    const char* right;
  } modifiers[] = {{shift, "lshift", "rshift"}, {ctrl, "lctrl", "rctrl"}, {alt, "lalt", "ralt"}};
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
  if (!pc::FindKeyRow(event.key)) return;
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
    if (it != held_.end())
      it->breakAtMs = nowMs + kRepeatHoldMs;
    else
      held_.push_back({event.key, nowMs + kFirstHoldMs});
    return;
  }
  SyncModifiers(event.shift, event.ctrl, event.alt);
  Make(event.key);
  Break(event.key);
  SyncModifiers(false, false, false);
}

void KeyInjector::Tap(const KeyEvent& event) {
  if (event.action == KeyAction::kRelease || !pc::FindKeyRow(event.key)) return;
  SyncModifiers(event.shift, event.ctrl, event.alt);
  Make(event.key);
  Break(event.key);
  SyncModifiers(false, false, false);
}

void KeyInjector::Advance(int64_t nowMs) {
  std::erase_if(held_, [&](const Held& h) {
    if (h.breakAtMs > nowMs) return false;
    Break(h.key);
    return true;
  });
}

std::optional<int64_t> KeyInjector::DeadlineMs() const {
  std::optional<int64_t> earliest;
  for (const Held& h : held_) {
    if (!earliest || h.breakAtMs < *earliest) earliest = h.breakAtMs;
  }
  return earliest;
}

}  // namespace host
