// Terminal bytes through the key decoder, fed whole and fed in pieces: every key event is a
// key of the PC keyboard table, the pieces decode to the same events as the whole when they
// arrive within the ESC timeout of each other, nothing is left pending once it has passed, and
// every byte fed ends up, in order, in the bytes of exactly one event. Pieces are never cut right
// after an ESC, which ends a read as a key of its own.
//
// Input: bytes 0 and 1 pick two places to cut the rest, byte 2 the pause before the second
// piece of a third run that lets the timeout pass between the pieces.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/key_decoder.h"
#include "platform/keyboard_table.h"

namespace kestrilo::fuzzing {

inline std::string DescribeInputEvent(const host::InputEvent& event) {
  if (const auto* key = std::get_if<host::KeyEvent>(&event)) {
    if (int(key->key) >= pc::kKeyCount) return "key " + std::to_string(int(key->key));
    // A C1 character is an 8-bit meta key only in a short read: in pieces it may be one.
    if (key->raw.size() == 2 && static_cast<unsigned char>(key->raw[0]) == 0xC2)
      return "pass 194 " + std::to_string(static_cast<unsigned char>(key->raw[1]));
    return "key " + std::string(pc::RowOf(key->key).name) + (key->shift ? " shift" : "") +
           (key->ctrl ? " ctrl" : "") + (key->alt ? " alt" : "") + " action " +
           std::to_string(int(key->action));
  }
  if (const auto* text = std::get_if<host::TextEvent>(&event)) {
    std::string hex;
    for (const unsigned char c : text->utf8) hex += " " + std::to_string(c);
    return "text" + hex;
  }
  if (const auto* flags = std::get_if<host::KittyFlagsReply>(&event)) {
    return "flags " + std::to_string(flags->flags);
  }
  std::string hex;
  for (const unsigned char c : host::RawBytes(event)) hex += " " + std::to_string(c);
  if (const auto* pass = std::get_if<host::PassEvent>(&event)) {
    return (pass->reply ? "reply" : "pass") + hex;
  }
  if (std::holds_alternative<host::PasteEvent>(event)) return "paste" + hex;
  return "device attributes";
}

class KeyDecoderRun {
 public:
  static constexpr int kTimeoutMs = 50;
  // Two gaps between three pieces stay inside the timeout even when the middle piece is empty.
  static constexpr int kPieceGapMs = 20;

  KeyDecoderRun(const uint8_t* data, size_t size) {
    if (size < 3) return;
    bytes_.assign(reinterpret_cast<const char*>(data + 3), size - 3);
    cutA_ = data[0] % (bytes_.size() + 1);
    cutB_ = data[1] % (bytes_.size() + 1);
    if (cutA_ > cutB_) std::swap(cutA_, cutB_);
    // A read that ends in a lone ESC decides it is the Esc key: a cut right after an ESC is a
    // cut between two keys, which may decode differently from the whole.
    for (size_t* cut : {&cutA_, &cutB_}) {
      while (*cut > 0 && *cut < bytes_.size() && bytes_[*cut - 1] == '\x1b') ++*cut;
    }
    if (cutA_ > cutB_) std::swap(cutA_, cutB_);
    pauseMs_ = data[2];
  }

  std::string Run() {
    const std::string_view all = bytes_;
    std::vector<std::string> whole, pieces;

    host::KeyDecoder one(kTimeoutMs);
    one.Feed(all, 0);
    std::string raw;
    if (std::string broken = Finish(one, 0, whole, &raw); !broken.empty())
      return "whole: " + broken;
    if (raw != all) return "whole: the events' bytes are not the bytes fed";

    host::KeyDecoder three(kTimeoutMs);
    three.Feed(all.substr(0, cutA_), 0);
    std::string broken = Collect(three, pieces);
    three.Feed(all.substr(cutA_, cutB_ - cutA_), kPieceGapMs);
    if (broken.empty()) broken = Collect(three, pieces);
    three.Feed(all.substr(cutB_), 2 * kPieceGapMs);
    if (broken.empty()) broken = Finish(three, 2 * kPieceGapMs, pieces);
    if (!broken.empty()) return "in pieces: " + broken;
    if (whole != pieces) return "in pieces: " + FirstDifference(whole, pieces);

    // With a pause between the pieces the events may differ; they must still be keys.
    host::KeyDecoder paused(kTimeoutMs);
    std::vector<std::string> ignored;
    paused.Feed(all.substr(0, cutA_), 0);
    if (auto deadline = paused.DeadlineMs(); deadline && *deadline <= pauseMs_) {
      paused.Advance(*deadline);
    }
    paused.Feed(all.substr(cutA_), pauseMs_);
    if (std::string b = Finish(paused, pauseMs_, ignored); !b.empty()) return "paused: " + b;
    return "";
  }

 private:
  static std::string Collect(host::KeyDecoder& decoder, std::vector<std::string>& out,
                             std::string* raw = nullptr) {
    for (const host::InputEvent& event : decoder.TakeEvents()) {
      if (raw) *raw += host::RawBytes(event);
      if (const auto* key = std::get_if<host::KeyEvent>(&event)) {
        if (int(key->key) >= pc::kKeyCount) {
          return "a key outside the keyboard table: " + std::to_string(int(key->key));
        }
      }
      std::string described = DescribeInputEvent(event);
      // Where a paste is cut depends on how its bytes arrived: its pieces are one.
      if (described.starts_with("paste") && !out.empty() && out.back().starts_with("paste")) {
        out.back() += described.substr(5);
      } else {
        out.push_back(std::move(described));
      }
    }
    return "";
  }

  // Lets the timeout pass after the last byte fed at lastMs and collects the rest.
  static std::string Finish(host::KeyDecoder& decoder, int64_t lastMs,
                            std::vector<std::string>& out, std::string* raw = nullptr) {
    decoder.Advance(lastMs + kTimeoutMs);
    if (decoder.DeadlineMs()) return "bytes still pending once the timeout has passed";
    return Collect(decoder, out, raw);
  }

  static std::string FirstDifference(const std::vector<std::string>& whole,
                                     const std::vector<std::string>& pieces) {
    size_t i = 0;
    while (i < whole.size() && i < pieces.size() && whole[i] == pieces[i]) ++i;
    auto at = [i](const std::vector<std::string>& events) {
      return i < events.size() ? events[i] : std::string("nothing");
    };
    return "event " + std::to_string(i) + " is " + at(pieces) + " instead of " + at(whole);
  }

  std::string bytes_;
  size_t cutA_ = 0, cutB_ = 0;
  int64_t pauseMs_ = 0;
};

inline std::string CheckKeyDecoder(const uint8_t* data, size_t size) {
  return KeyDecoderRun(data, size).Run();
}

}  // namespace kestrilo::fuzzing
