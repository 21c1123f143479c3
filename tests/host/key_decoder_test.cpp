#include "host/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/keyboard_table.h"
#include "tests/host/printable_bytes.h"

namespace host {
namespace {

using namespace std::string_literals;
using testing::Printable;

// "S-C-A-key", with "/rep" or "/rel" for repeats and releases; "text:..", "flags:n", "da";
// "pass:..", "reply:.." and "paste:.." with their bytes.
std::string Describe(const InputEvent& ev) {
  if (const auto* k = std::get_if<KeyEvent>(&ev)) {
    std::string s = std::string(k->shift ? "S-" : "") + (k->ctrl ? "C-" : "") +
                    (k->alt ? "A-" : "") + pc::RowOf(k->key).name;
    if (k->action == KeyAction::kRepeat) s += "/rep";
    if (k->action == KeyAction::kRelease) s += "/rel";
    return s;
  }
  if (const auto* t = std::get_if<TextEvent>(&ev)) return "text:" + t->utf8;
  if (const auto* f = std::get_if<KittyFlagsReply>(&ev)) return "flags:" + std::to_string(f->flags);
  if (const auto* p = std::get_if<PassEvent>(&ev)) {
    return (p->reply ? "reply:" : "pass:") + Printable(p->raw);
  }
  if (const auto* p = std::get_if<PasteEvent>(&ev)) return "paste:" + Printable(p->raw);
  return "da";
}

// Pieces of one paste are one: where a paste is cut depends on how its bytes arrived.
std::vector<std::string> Describe(const std::vector<InputEvent>& events) {
  std::vector<std::string> out;
  for (const InputEvent& ev : events) {
    if (const auto* k = std::get_if<KeyEvent>(&ev)) {
      EXPECT_LT(int(k->key), pc::kKeyCount) << "not a PC key: " << int(k->key);
    }
    EXPECT_FALSE(RawBytes(ev).empty()) << Describe(ev);
    const std::string d = Describe(ev);
    if (d.starts_with("paste:") && !out.empty() && out.back().starts_with("paste:")) {
      out.back() += d.substr(6);
    } else {
      out.push_back(d);
    }
  }
  return out;
}

std::string AllRaw(const std::vector<InputEvent>& events) {
  std::string all;
  for (const InputEvent& ev : events) all += RawBytes(ev);
  return all;
}

struct Case {
  std::string bytes;
  std::vector<std::string> want;
  bool waits = false;  // ends ambiguously: resolved only by the timeout
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // Printable ASCII and control bytes.
      {"aZ", {"a", "S-z"}},
      {"!~_{\"", {"S-1", "S-backquote", "S-minus", "S-lbracket", "S-quote"}},
      {" 0=/", {"space", "0", "equals", "slash"}},
      {"\r\t\x7f\x08", {"enter", "tab", "backspace", "backspace"}},
      {"\x01\x07\x0a\x1a", {"C-a", "C-g", "C-j", "C-z"}},
      {"\0\x1c\x1d\x1e\x1f"s, {"C-2", "C-backslash", "C-rbracket", "C-6", "C-minus"}},
      // ESC alone, doubled, and as an Alt prefix: an ESC that ends the read goes at once.
      {"\x1b", {"esc"}},
      {"\x1b\x1b", {"esc", "esc"}},
      {"\x1b\x07", {"C-A-g"}},
      {"\x1bx\x1bX\x1b\r\x1b\x7f", {"A-x", "S-A-x", "A-enter", "A-backspace"}},
      {"\x1b[", {"A-lbracket"}, true},
      {"\x1bO", {"S-A-o"}, true},
      {"\x1b[\x01", {"A-lbracket", "C-a"}},
      // 8-bit meta and UTF-8 text.
      {"\xc2\x87", {"C-A-g"}},
      {"\x1b\xc2\x87", {"esc", "C-A-g"}},
      {"\x1b\xc3\xa9", {"text:\xc3\xa9"}},
      {"a\xc3\xa9"
       "b\xe2\x82\xac\xf0\x9f\x98\x80",
       {"a", "text:\xc3\xa9", "b", "text:\xe2\x82\xac", "text:\xf0\x9f\x98\x80"}},
      // Stray, broken, overlong and surrogate bytes go on as they came.
      {"\x80\xc3(\xff\xe0\x80\xaf\xed\xa0\x80",
       {"pass:<80>", "pass:<C3>", "S-9", "pass:<FF>", "pass:<E0>", "pass:<80>", "pass:<AF>",
        "pass:<ED>", "pass:<A0>", "pass:<80>"}},
      // Cursor keys in both cursor modes, with modifiers.
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {"greyup", "greydown", "greyright", "greyleft"}},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", {"greyup", "greydown", "greyright", "greyleft"}},
      {"\x1b[1;5D\x1b[1;2A\x1b[1;3C\x1b[1;8B",
       {"C-greyleft", "S-greyup", "A-greyright", "S-C-A-greydown"}},
      {"\x1b[H\x1b[F\x1bOH\x1bOF", {"greyhome", "greyend", "greyhome", "greyend"}},
      {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {"greyhome", "greyend", "greyhome", "greyend"}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[3;5~",
       {"greyinsert", "greydelete", "greypgup", "greypgdn", "C-greydelete"}},
      // Function keys in every form.
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {"f1", "f2", "f3", "f4"}},
      {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {"f1", "f2", "f3", "f4"}},
      {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {"f1", "f2", "f3", "f4", "f5"}},
      {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {"f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12"}},
      {"\x1b[1;2P\x1b[24;5~\x1bO5Q", {"S-f1", "C-f12", "C-f2"}},
      // Keypad centre, application keypad, back-tab.
      {"\x1b[E\x1b[G\x1bOu", {"kp5", "kp5", "kp5"}},
      {"\x1bOp\x1bOy\x1bOM\x1bOn", {"kp0", "kp9", "kpenter", "kpdot"}},
      {"\x1b[Z\x1b[1;5Z", {"S-tab", "S-C-tab"}},
      // CSI u protocol: press, repeat, release, modifiers.
      {"\x1b[27u\x1b[27;1:3u", {"esc", "esc/rel"}},
      {"\x1b[103;7u\x1b[103;7:3u", {"C-A-g", "C-A-g/rel"}},
      // modifyOtherKeys' form of the same keys.
      {"\x1b[27;7;103~\x1b[27;5;9~\x1b[27;2;13~\x1b[27;6;65~\x1b[27;1;233~",
       {"C-A-g", "C-tab", "S-enter", "S-C-a", "text:\xc3\xa9"}},
      {"\x1b[97u\x1b[97;1:2u\x1b[97;1:3u\x1b[97;2u", {"a", "a/rep", "a/rel", "S-a"}},
      {"\x1b[13u\x1b[9;2u\x1b[127;1:3u", {"enter", "S-tab", "backspace/rel"}},
      {"\x1b[97;65u\x1b[97;130u\x1b[97;9u", {"a", "S-a", "a"}},  // caps, num, super bits
      {"\x1b[97:65;2u\x1b[97;1;97u", {"S-a", "a"}},              // alternates, text field
      {"\x1b[57404u\x1b[57399u\x1b[57408u\x1b[57427u\x1b[57417u",
       {"kp5", "kp0", "kp9", "kp5", "kp4"}},
      {"\x1b[57409u\x1b[57410u\x1b[57411u\x1b[57412u\x1b[57413u\x1b[57414u",
       {"kpdot", "kpslash", "kpstar", "kpminus", "kpplus", "kpenter"}},
      {"\x1b[57441;2u\x1b[57441;1:3u\x1b[57442;5u\x1b[57443;3u",
       {"S-lshift", "lshift/rel", "C-lctrl", "A-lalt"}},
      {"\x1b[57447u\x1b[57448u\x1b[57449u", {"rshift", "rctrl", "ralt"}},
      {"\x1b[1;1:2D\x1b[1;1:3D\x1b[1;5:3C", {"greyleft/rep", "greyleft/rel", "C-greyright/rel"}},
      {"\x1b[P\x1b[1;1:3P\x1b[5;1:2~", {"f1", "f1/rel", "greypgup/rep"}},
      {"\x1b[233u\x1b[233;1:3u\x1b[1092;1;1092u",
       {"text:\xc3\xa9", "pass:<1B>[233;1:3u", "text:\xd1\x84"}},
      // Keys with no PC key go on as they came.
      {"\x1b[57376u\x1b[57444;9u\x1b[25~\x1b[34;2~",
       {"pass:<1B>[57376u", "pass:<1B>[57444;9u", "pass:<1B>[25~", "pass:<1B>[34;2~"}},
      // Replies.
      {"\x1b[?1u\x1b[?0u\x1b[?u", {"flags:1", "flags:0", "flags:0"}},
      {"\x1b[?11u\x1b[?62;22c", {"flags:11", "da"}},
      {"\x1b]11;rgb:0000/0000/0000\x1b\\\x1b]10;rgb:1/2/3\x07\x1bP>|term 1\x1b\\\x1b_Gi=1;OK\x1b\\",
       {"reply:<1B>]11;rgb:0000/0000/0000<1B>\\", "reply:<1B>]10;rgb:1/2/3<07>",
        "reply:<1B>P>|term<20>1<1B>\\", "reply:<1B>_Gi=1;OK<1B>\\"}},
      // The same introducers typed: Alt chords.
      {"\x1b]", {"A-rbracket"}, true},
      {"\x1b]a\x1bPq\x1b]1\x1bx", {"A-rbracket", "a", "S-A-p", "q", "A-rbracket", "1", "A-x"}},
      // Mouse and focus reports, and other sequences that are no key, go on whole.
      {"\x1b[M !\xff\x1b[<0;1;2Mb\x1b[<0;1;2m\x1b[32;1;2M",
       {"pass:<1B>[M<20>!<FF>", "pass:<1B>[<0;1;2M", "b", "pass:<1B>[<0;1;2m",
        "pass:<1B>[32;1;2M"}},
      {"\x1b[>1;2c\x1b[I\x1b[O\x1b[1$x\x1b[[Zc",
       {"reply:<1B>[>1;2c", "pass:<1B>[I", "pass:<1B>[O", "reply:<1B>[1$x", "pass:<1B>[[Z", "c"}},
      {"\x1b[1\x1b[A\x1b[12\x07", {"pass:<1B>[1", "greyup", "pass:<1B>[12", "C-g"}},
      // A bracketed paste: all of it up to the end marker, an ESC ^G in it too.
      {"\x1b[200~a\x1b[A\x1b\x07"
       "b\x1b[201~c",
       {"paste:<1B>[200~a<1B>[A<1B><07>b<1B>[201~", "c"}},
  };
  return cases;
}

std::vector<std::string> Decode(const std::vector<std::string>& chunks) {
  KeyDecoder d;
  for (const std::string& chunk : chunks) d.Feed(chunk, 0);
  d.Advance(1000);
  return Describe(d.TakeEvents());
}

// The same, with the 8-bit meta keys (C2 80 to C2 9F) as the bytes that they pass as in a long
// read: whether they are keys depends on how many characters came with them.
std::vector<std::string> DecodeAnyReads(const std::vector<std::string>& chunks) {
  KeyDecoder d;
  for (const std::string& chunk : chunks) d.Feed(chunk, 0);
  d.Advance(1000);
  std::vector<InputEvent> events = d.TakeEvents();
  for (InputEvent& e : events) {
    const std::string raw = RawBytes(e);
    if (std::holds_alternative<KeyEvent>(e) && raw.size() == 2 && raw[0] == '\xc2')
      e = PassEvent{raw, false};
  }
  return Describe(events);
}

TEST(KeyDecoderTest, DecodesTable) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(Printable(c.bytes));
    KeyDecoder d;
    d.Feed(c.bytes, 0);
    EXPECT_EQ(d.DeadlineMs().has_value(), c.waits);
    std::vector<InputEvent> events = d.TakeEvents();
    d.Advance(1000);
    for (InputEvent& e : d.TakeEvents()) events.push_back(std::move(e));
    EXPECT_EQ(Describe(events), c.want);
    EXPECT_EQ(Printable(AllRaw(events)), Printable(c.bytes)) << "every byte in one event";
    EXPECT_FALSE(d.DeadlineMs().has_value());
  }
}

// A read that ends in ESC decides that ESC on its own, so the splits below never cut right
// after one; WhatOneReadHoldsDecides covers those cuts.
TEST(KeyDecoderTest, SameEventsWhenSplitAnywhere) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(Printable(c.bytes));
    for (size_t k = 1; k < c.bytes.size(); ++k) {
      if (c.bytes[k - 1] == '\x1b') continue;
      EXPECT_EQ(Decode({c.bytes.substr(0, k), c.bytes.substr(k)}), c.want) << "split at " << k;
    }
    std::vector<std::string> bytes;
    for (size_t k = 0; k < c.bytes.size(); ++k) {
      if (!bytes.empty() && bytes.back() == "\x1b")
        bytes.back() += c.bytes[k];
      else
        bytes.emplace_back(1, c.bytes[k]);
    }
    EXPECT_EQ(Decode(bytes), c.want) << "one byte at a time";
  }
}

TEST(KeyDecoderTest, WhatOneReadHoldsDecides) {
  struct Reads {
    std::vector<std::string> reads;  // 10 ms apart, well inside the time-out
    std::vector<std::string> want;
  };
  const Reads cases[] = {
      // A person's ESC and the key after it are two reads: two keys, never a chord.
      {{"\x1b", "\x07"}, {"esc", "C-g"}},
      {{"\x1b", "x"}, {"esc", "x"}},
      {{"a\x1b", "\x1b", "[A"}, {"a", "esc", "esc", "lbracket", "S-a"}},
      // A terminal's chord is one read.
      {{"\x1b\x07"}, {"C-A-g"}},
      {{"\x1b\x1b\x07"}, {"esc", "C-A-g"}},
      // A sequence cut after its introducer waits for the rest.
      {{"\x1b[", "A"}, {"greyup"}},
      {{"\x1b[1;", "5D"}, {"C-greyleft"}},
      {{"\x1b\xc3", "\xa9"}, {"text:\xc3\xa9"}},
      {{"\x1b]11;rgb:0/0/0\x1b", "\\"}, {"reply:<1B>]11;rgb:0/0/0<1B>\\"}},
      // A read of many characters is no typing: a C1 character in it is no 8-bit meta chord.
      {{"abcdefg\xc2\x87\xc2\x81"},
       {"a", "b", "c", "d", "e", "f", "g", "pass:<C2><87>", "pass:<C2><81>"}},
      {{"abcdefg", "\xc2\x87"}, {"a", "b", "c", "d", "e", "f", "g", "C-A-g"}},
      // An ESC at the end of such a read may be a sequence cut off by the read.
      {{"abcdefgh\x1b", "[A"}, {"a", "b", "c", "d", "e", "f", "g", "h", "greyup"}},
      {{"abcdefg\x1b", "[A"}, {"a", "b", "c", "d", "e", "f", "g", "esc", "lbracket", "S-a"}},
      // Inside a paste an ESC may start the end marker, and ESC ^G is pasted text.
      {{"\x1b[200~ab\x1b", "[201~c"}, {"paste:<1B>[200~ab<1B>[201~", "c"}},
      {{"\x1b[200~\x1b", "\x07\x1b[201~"}, {"paste:<1B>[200~<1B><07><1B>[201~"}},
  };
  for (const Reads& c : cases) {
    SCOPED_TRACE(Printable(c.reads[0]));
    KeyDecoder d(50);
    std::vector<InputEvent> events;
    int64_t now = 0;
    for (const std::string& read : c.reads) {
      d.Feed(read, now += 10);
      for (InputEvent& e : d.TakeEvents()) events.push_back(std::move(e));
    }
    EXPECT_FALSE(d.DeadlineMs().has_value()) << "nothing left to wait for";
    EXPECT_EQ(Describe(events), c.want);
  }
}

TEST(KeyDecoderTest, CutSequenceWaitsForTheEscapeTime) {
  KeyDecoder d(50);
  EXPECT_FALSE(d.DeadlineMs().has_value());
  d.Feed("\x1b[", 100);
  EXPECT_TRUE(d.TakeEvents().empty());
  EXPECT_EQ(d.DeadlineMs(), 150);
  d.Advance(149);
  EXPECT_TRUE(d.TakeEvents().empty());
  d.Advance(150);
  EXPECT_EQ(Describe(d.TakeEvents()), std::vector<std::string>{"A-lbracket"});
  EXPECT_FALSE(d.DeadlineMs().has_value());

  // The rest after the time-out is no longer part of it, even without Advance.
  d.Feed("\x1bO", 300);
  d.Feed("P", 350);
  EXPECT_EQ(Describe(d.TakeEvents()), (std::vector<std::string>{"S-A-o", "S-p"}));

  // The wait restarts with every byte of a sequence that is still incomplete.
  d.Feed("\x1b[1", 400);
  d.Feed(";5", 440);
  EXPECT_EQ(d.DeadlineMs(), 490);
  d.Feed("D", 480);
  EXPECT_EQ(Describe(d.TakeEvents()), std::vector<std::string>{"C-greyleft"});
}

TEST(KeyDecoderTest, EscapeTimeSetting) {
  EXPECT_EQ(ParseEscapeTimeMs("0"), 0);
  EXPECT_EQ(ParseEscapeTimeMs("250"), 250);
  EXPECT_EQ(ParseEscapeTimeMs("10000"), 10000);
  for (const char* bad : {"", "-5", "10001", "5ms", " 5", "1e3", "99999999999"}) {
    EXPECT_FALSE(ParseEscapeTimeMs(bad).has_value()) << bad;
  }
}

TEST(KeyDecoderTest, RecoversFromGarbage) {
  const std::vector<std::string> justA = {"a"};
  {
    // An over-long sequence goes on whole, up to its final byte: no digit leaks as a key.
    KeyDecoder d;
    const std::string csi = "\x1b[" + std::string(1000, '1') + "~";
    d.Feed(csi + "a", 0);
    EXPECT_EQ(Describe(d.TakeEvents()), (std::vector<std::string>{"pass:" + Printable(csi), "a"}));
    const std::string ss3 = "\x1bO" + std::string(100, '5') + "P";
    d.Feed(ss3 + "a", 0);
    EXPECT_EQ(Describe(d.TakeEvents()), (std::vector<std::string>{"pass:" + Printable(ss3), "a"}));
  }
  {
    // Never terminated: the timeout ends it.
    KeyDecoder d;
    const std::string csi = "\x1b[" + std::string(1000, '1');
    d.Feed(csi, 0);
    EXPECT_TRUE(d.TakeEvents().empty());
    d.Advance(1000);
    d.Feed("a", 1000);
    EXPECT_EQ(Describe(d.TakeEvents()), (std::vector<std::string>{"pass:" + Printable(csi), "a"}));
  }
  {
    // Random bytes, biased towards sequence syntax, give the same events however they are
    // split, only PC key names (checked by Describe), and leave the decoder working.
    std::mt19937 rng(12345);
    const std::string syntax = "\x1b\x1b[O;:?~u0123456789\xc2\x87\xe2\x82";
    std::string garbage;
    for (int i = 0; i < 20000; ++i) {
      garbage += rng() % 2 ? syntax[rng() % syntax.size()] : static_cast<char>(rng() % 256);
    }
    std::vector<std::string> chunks;
    for (size_t pos = 0; pos < garbage.size();) {
      size_t n = 1 + rng() % 7;
      while (pos + n < garbage.size() && garbage[pos + n - 1] == '\x1b') ++n;  // see above
      chunks.push_back(garbage.substr(pos, n));
      pos += n;
    }
    EXPECT_EQ(DecodeAnyReads(chunks), DecodeAnyReads({garbage}));

    KeyDecoder d;
    d.Feed(garbage, 0);
    d.Advance(1000);
    EXPECT_FALSE(d.DeadlineMs().has_value());
    EXPECT_TRUE(AllRaw(d.TakeEvents()) == garbage) << "every byte in one event";
    d.Feed("a", 2000);
    EXPECT_EQ(Describe(d.TakeEvents()), justA);
  }
}

}  // namespace
}  // namespace host
