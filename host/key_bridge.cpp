#include "host/key_bridge.h"

#include <algorithm>
#include <utility>

#include "platform/bios.h"
#include "platform/bios_data.h"
#include "platform/machine.h"
#include "resident/resident.h"

namespace host {

namespace {

// Text is handed to the shell in pieces of this size, so that what it has not read yet stays
// here, counted, rather than in the terminal's queue.
constexpr size_t kWriteChunk = 65536;

// A character as typed into a paste: printable, a line end or a tab, without Ctrl or Alt.
bool IsPlainCharacter(const InputEvent& event) {
  if (const auto* text = std::get_if<TextEvent>(&event)) return text->raw == text->utf8;
  const auto* key = std::get_if<KeyEvent>(&event);
  if (!key || key->ctrl || key->alt || key->action != KeyAction::kPress || key->raw.size() != 1) {
    return false;
  }
  const auto c = static_cast<unsigned char>(key->raw[0]);
  return (c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n' || c == '\t';
}

// The keyboard protocol's own forms: CSI code u, or an event type after a colon.
bool IsProtocolEncoded(std::string_view raw) {
  if (raw == "\x1b[P" || raw == "\x1b[Q" || raw == "\x1b[S") return true;  // F1, F2, F4
  return raw.starts_with("\x1b[") && raw.size() > 3 &&
         (raw.back() == 'u' || raw.find(':') != std::string_view::npos);
}

}  // namespace

KeyBridge::KeyBridge(pc::Machine& machine, Shell shell)
    : pc_(machine), shell_(std::move(shell)), injector_(scanBytes_) {
  lastTail_ = pc_.memory.Read16(pc::bda::kSegment, pc::bda::kBufferTail);
}

bool KeyBridge::IsHotKey(const KeyEvent& key) const {
  if (!IsHotKeyChord(key)) return false;
  for (kestrilo::KestriloProgram* copy : kestrilo::ResidentCopies(pc_)) {
    if (!copy->resident().Dormant) return true;
  }
  return false;
}

bool KeyBridge::PopupOwnsKeys() const {
  for (kestrilo::KestriloProgram* copy : kestrilo::ResidentCopies(pc_)) {
    const kestrilo::ResidentState& r = copy->resident();
    if (r.PopupActive || r.PopupRequested) return true;
  }
  return false;
}

bool KeyBridge::WaitsForThePopupToEnd(const Entry& e, int64_t nowMs) const {
  // On a PC the hot key pressed while a popup is leaving is lost, and the next ESC meant for the
  // new popup reaches the foreground. The host knows better: the popup is about to end.
  return e.key.action != KeyAction::kRelease && IsHotKey(e.key) && PopupOwnsKeys() &&
         nowMs - e.addedMs < kHotKeyWaitMs;
}

void KeyBridge::Add(Owner owner, std::string bytes, KeyEvent key) {
  if (owner == Owner::kText) {
    if (bytes.empty()) return;
    heldBytes_ += bytes.size();
    // Texts in a row are one: a long paste is a few entries, not one per read.
    if (!queue_.empty() && queue_.back().owner == Owner::kText) {
      queue_.back().bytes += bytes;
      return;
    }
  }
  queue_.push_back(Entry{owner, std::move(bytes), std::move(key)});
}

void KeyBridge::OnInput(std::vector<InputEvent> events, int64_t nowMs) {
  bool popup = PopupOwnsKeys();
  for (size_t i = 0; i < events.size(); ++i) {
    InputEvent& event = events[i];
    if (answers_.TakeAnswer(RawBytes(event), nowMs)) {
      Add(Owner::kText, RawBytes(event));  // asked by the shell: never a key, nor the popup's
      continue;
    }
    if (!popup && IsPlainCharacter(event)) {
      size_t end = i + 1;
      while (end < events.size() && IsPlainCharacter(events[end])) ++end;
      if (end - i >= kBurstCharacters) {
        std::string text;
        for (size_t k = i; k < end; ++k) text += RawBytes(events[k]);
        Add(Owner::kText, std::move(text));
        i = end - 1;
        continue;
      }
    }
    if (auto* key = std::get_if<KeyEvent>(&event)) {
      const bool hot = IsHotKey(*key);
      const bool releaseOfPopupKey =
          key->action == KeyAction::kRelease && pressedInPopup_.contains(key->key);
      if (popup || hot || releaseOfPopupKey) {
        if (key->action == KeyAction::kRelease)
          pressedInPopup_.erase(key->key);
        else
          pressedInPopup_.insert(key->key);
        Add(Owner::kPopup, "", std::move(*key));
        queue_.back().addedMs = nowMs;
        popup = popup || hot;  // what follows the hot key is the popup's
      } else if (!shellProtocol_ && IsProtocolEncoded(key->raw)) {
        if (key->action == KeyAction::kRelease) continue;
        std::string bytes = LegacyKeyBytes(*key);
        Add(Owner::kShell, std::move(bytes), std::move(*key));
      } else {
        std::string bytes = key->raw;
        Add(Owner::kShell, std::move(bytes), std::move(*key));
      }
    } else if (const auto* text = std::get_if<TextEvent>(&event);
               text && !popup && !shellProtocol_ && IsProtocolEncoded(text->raw)) {
      Add(Owner::kText, text->utf8);
    } else if (const auto* pass = std::get_if<PassEvent>(&event); pass && pass->reply) {
      Add(Owner::kText, pass->raw);  // an answer to the shell's own question
    } else if (std::holds_alternative<KittyFlagsReply>(event) ||
               std::holds_alternative<DeviceAttributesReply>(event)) {
      Add(Owner::kText, RawBytes(event));
    } else if (!popup) {
      Add(Owner::kText, RawBytes(event));  // text, reports, pastes
    }
    // Text, reports and pastes while a popup has the keyboard are dropped: it cannot use them.
  }
  Pump(nowMs);
}

bool KeyBridge::Delivered() const {
  return scanBytes_.empty() && pc_.keyboard.Idle() && !pc_.pic.Requested(1) &&
         !pc_.pic.InService(1);
}

bool KeyBridge::CanFeedShellKey() const {
  return Delivered() && pc_.bios().KeyBufferEmpty() && !PopupOwnsKeys();
}

void KeyBridge::Observe() {
  const uint16_t tail = pc_.memory.Read16(pc::bda::kSegment, pc::bda::kBufferTail);
  if (tail == lastTail_) return;
  if (!queue_.empty() && queue_.front().state == State::kDelivering) {
    // Once the keyboard handler is done with the key, its word is the last one stored (another
    // program may have put words in the buffer meanwhile, before it).
    if (!Delivered()) return;
    queue_.front().state = State::kInBuffer;
    queue_.front().slot = pc::bda::PreviousInKeyBuffer(tail);
  }
  lastTail_ = tail;
}

void KeyBridge::Write(std::string_view bytes) {
  if (!bytes.empty()) shell_.write(bytes);
}

void KeyBridge::SendText(Entry& e) {
  const size_t n = std::min(kWriteChunk, e.bytes.size() - e.sent);
  Write(std::string_view(e.bytes).substr(e.sent, n));
  e.sent += n;
  heldBytes_ -= n;
}

void KeyBridge::Pop() {
  queue_.pop_front();
}

bool KeyBridge::FeedPopupKeyAhead(int64_t nowMs) {
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (it->owner == Owner::kShell && it->state != State::kWaiting) return false;
    if (it->owner == Owner::kPopup) {
      if (WaitsForThePopupToEnd(*it, nowMs)) return false;
      injector_.OnKey(it->key, nowMs);
      queue_.erase(it);
      return true;
    }
  }
  return false;
}

void KeyBridge::Pump(int64_t nowMs) {
  injector_.Advance(nowMs);
  while (!queue_.empty()) {
    Observe();
    Entry& front = queue_.front();
    if (front.owner == Owner::kText) {
      if (shell_.canTake()) {
        SendText(front);
        if (front.sent == front.bytes.size()) Pop();
        continue;
      }
    } else if (front.owner == Owner::kPopup) {
      if (WaitsForThePopupToEnd(front, nowMs)) break;
      injector_.OnKey(front.key, nowMs);
      Pop();
      continue;
    } else if (front.state == State::kDelivering) {
      if (!Delivered()) break;
      // The BIOS made no word of it. The hot key of a copy that saw it is the popup's.
      if (!IsHotKey(front.key)) Write(front.bytes);
      Pop();
      continue;
    } else if (front.state == State::kInBuffer) {
      if (reading_ || !pc_.bios().KeyBufferEmpty()) break;
      // The word went without the foreground's read. DOS's console check drops the words of
      // keys only the enhanced read knows (F11, Alt+Enter): the key was still the shell's.
      if (!PopupOwnsKeys()) Write(front.bytes);
      Pop();
      continue;
    } else if (CanFeedShellKey()) {
      lastTail_ = pc_.memory.Read16(pc::bda::kSegment, pc::bda::kBufferTail);
      injector_.Tap(front.key);
      front.state = State::kDelivering;
      FeedKeyboard();
      continue;
    }
    // The front waits: for the foreground to read, or for the keyboard. Keys for a popup may pass.
    if (!FeedPopupKeyAhead(nowMs)) break;
  }
  FeedKeyboard();
}

void KeyBridge::FeedKeyboard() {
  // A keyboard sends at typing speed; a burst is passed on while the BIOS buffer has room.
  while (!scanBytes_.empty() && pc_.keyboard.Queued() < 2 && pc_.bios().KeyBufferCount() < 8) {
    pc_.keyboard.Send(scanBytes_.front());
    scanBytes_.pop_front();
  }
}

void KeyBridge::ForegroundReadKey() {
  Observe();
  const uint16_t slot = pc_.memory.Read16(pc::bda::kSegment, pc::bda::kBufferHead);
  reading_ = true;
  pc_.regs.set_ah(0x10);
  pc_.Int(0x16);
  reading_ = false;
  if (!queue_.empty() && queue_.front().owner == Owner::kShell &&
      queue_.front().state == State::kInBuffer && queue_.front().slot == slot) {
    Write(queue_.front().bytes);
    Pop();
  }
  // Any other word was left by a popup (its own codes for the games): nothing for the shell.
  Pump(pc_.NowNs() / 1000000);
}

}  // namespace host
