// The bridge between the terminal's input and the modelled PC with a shell under it, in virtual
// time: KESTRILO resident, the foreground at the prompt as the host runs it (the BIOS key read
// whose bytes go to the shell), and terminal bytes arriving as reads at given times. The shell's
// input is what it would get from the terminal without the host, in order, apart from the hot
// key and what belongs to a popup.
#include "host/key_bridge.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/key_decoder.h"
#include "platform/bios.h"
#include "platform/bios_data.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/timeline.h"
#include "resident/resident.h"
#include "tests/host/printable_bytes.h"

namespace host {
namespace {

using testing::Printable;

class BridgeHost : public pc::EventSource {
 public:
  static constexpr int kEscTimeoutMs = 50;

  BridgeHost()
      : pc(pc::MachineConfig{}),
        bridge(pc, {[this](std::string_view bytes) {
                      shell += bytes;
                      if (onShellWrite) onShellWrite();
                    },
                    [this] { return shellReads; }}) {
    kestrilo::RegisterKestrilo(pc.dos());
    pc.dos().Exec("kestrilo", "", [](std::string_view) {});
    pc.SetEventSource(this);
  }
  ~BridgeHost() override { pc.SetEventSource(nullptr); }

  int64_t NextEventNs() override { return timeline.NextEventNs(); }
  void RunDue(int64_t nowNs) override {
    timeline.RunDue(nowNs);
    bridge.Pump(nowNs / pc::kMs);
  }

  // The terminal's bytes arrive in one read at `ms`.
  void ReadAt(int64_t ms, std::string bytes) {
    timeline.At(ms * pc::kMs, [this, ms, bytes] {
      decoder.Feed(bytes, ms);
      bridge.OnInput(decoder.TakeEvents(), ms);
    });
    timeline.At((ms + kEscTimeoutMs) * pc::kMs, [this, ms] {
      decoder.Advance(ms + kEscTimeoutMs);
      bridge.OnInput(decoder.TakeEvents(), ms + kEscTimeoutMs);
    });
  }
  void At(int64_t ms, std::function<void()> action) {
    timeline.At(ms * pc::kMs, std::move(action));
  }

  // The host's prompt loop until `ms`.
  void RunUntil(int64_t ms) {
    pc::Dos& dos = pc.dos();
    while (pc.NowNs() < ms * pc::kMs) {
      if (dos.PromptIdle())
        bridge.ForegroundReadKey();
      else
        pc.NotePoll(pc::Machine::PollKind::kKeyStatus, 0);
    }
  }

  // The foreground busy until `ms`, not reading its keys: the model runs, the keys wait.
  void RunBusyUntil(int64_t ms) {
    while (pc.NowNs() < ms * pc::kMs) pc.NotePoll(pc::Machine::PollKind::kKeyStatus, 0);
  }

  bool PopupShown() { return kestrilo::PopupShown(pc); }

  pc::Machine pc;
  pc::Timeline timeline;
  KeyDecoder decoder{kEscTimeoutMs};
  std::string shell;
  bool shellReads = true;
  std::function<void()> onShellWrite;
  KeyBridge bridge;
};

// What a terminal without the keyboard protocol sends (as tmux does), and what one that speaks
// it sends once the shell has asked for it: the shell must get exactly these bytes.
const std::vector<std::string>& TerminalKeys() {
  static const std::vector<std::string> keys = {
      "a",
      "\xc3\xa9",
      "b",
      "\x1b[23~",
      "\x1b[24~",
      "\x1b"
      "1",
      "\x1b\r",
      "\x1b ",
      "\x1b[1;2P",
      "\x1b[1;5P",
      "\x1b[1;2A",
      "\x1b\x01",
      "\x1bOP",
      "\x1b[A",
      "\x1bOA",
      "\x1b[1;6D",
      "\x1b[3~",
      "\x1b[25~",
      "\x1b[34;2~",
      "\r",
      "\t",
      "\x7f",
      "\x03",
      "\x1b[Z",
      "\x1b[E",
      "\x1bOu",
      "\x1b",
      "\x1b[M !!",
      "\x1b[<0;3;4M",
      "\x1b[I",
      "\x1b]11;rgb:0000/0000/0000\x1b\\",
      "\x1b[200~pasted \xe2\x82\xac\x1b[201~",
      "\xe2\x82\xac",
      // The keyboard protocol: keys with and without a BIOS word, releases, modifiers alone.
      "\x1b[97u",
      "\x1b[97;1:3u",
      "\x1b[49;5u",
      "\x1b[57441;2u",
      "\x1b[57441;1:3u",
      "\x1b[13;3u",
      "\x1b[1;5:3D",
      "\x1b[233u",
      "\x1b[57399u",
  };
  return keys;
}

TEST(KeyBridge, EveryKeyReachesTheShellAsTheTerminalSentIt) {
  std::string all;
  for (const std::string& k : TerminalKeys()) all += k;
  {
    SCOPED_TRACE("a read each");
    BridgeHost host;
    host.bridge.set_shellKeyboardProtocol(true);  // as a shell that pushed the flags
    int64_t ms = 100;
    for (const std::string& k : TerminalKeys()) host.ReadAt(ms += 60, k);
    host.RunUntil(ms + 200);
    EXPECT_EQ(Printable(host.shell), Printable(all));
  }
  {
    SCOPED_TRACE("all in one read, and split in two");
    for (size_t cut : {size_t(0), all.size() / 2}) {
      BridgeHost host;
      host.bridge.set_shellKeyboardProtocol(true);
      host.ReadAt(100, all.substr(0, cut));
      host.ReadAt(101, all.substr(cut));
      host.RunUntil(400);
      EXPECT_EQ(Printable(host.shell), Printable(all)) << "cut at " << cut;
    }
  }
}

// A shell that has not asked for the keyboard protocol gets keys that still come in it (typed
// while the terminal switches it off after a popup) as the legacy encoding has them.
TEST(KeyBridge, ProtocolKeysReachAShellThatDidNotAskForThemInTheLegacyEncoding) {
  const std::pair<std::string, std::string> cases[] = {
      {"\x1b[97u", "a"},
      {"\x1b[97;2u", "A"},
      {"\x1b[97;5u", "\x01"},
      {"\x1b[97;7u", "\x1b\x01"},
      {"\x1b[97;1:3u", ""},
      {"\x1b[97;1:2u", "a"},
      {"\x1b[49;5u", "1"},
      {"\x1b[13u", "\r"},
      {"\x1b[13;3u", "\x1b\r"},
      {"\x1b[27u", "\x1b"},
      {"\x1b[27;1:3u", ""},
      {"\x1b[57441;2u", ""},
      {"\x1b[57399u", "0"},
      {"\x1b[57414u", "\r"},
      {"\x1b[1;1:2D", "\x1b[D"},
      {"\x1b[1;5:1C", "\x1b[1;5C"},
      {"\x1b[P", "\x1bOP"},
      {"\x1b[5;1:2~", "\x1b[5~"},
      {"\x1b[9;2u", "\x1b[Z"},
      {"\x1b[233u", "\xc3\xa9"},
      {"\x1b[32;5u", std::string(1, '\0')},
      // The legacy forms pass as they are.
      {"\x1b[1;5D", "\x1b[1;5D"},
      {"\x1bOP", "\x1bOP"},
      {"q", "q"},
  };
  BridgeHost host;
  std::string want;
  int64_t ms = 100;
  for (const auto& [sent, got] : cases) {
    host.ReadAt(ms += 60, sent);
    want += got;
  }
  host.RunUntil(ms + 200);
  EXPECT_EQ(Printable(host.shell), Printable(want));
}

// ESC at once followed by the hot key, however the terminal sends and splits them: the menu pops
// up, the shell gets the ESC and nothing of the hot key, keys typed into the menu stay there, and
// typing goes to the shell again after the menu hides.
TEST(KeyBridge, TheHotKeyAfterEscPopsUpAndNeverReachesTheShell) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;  // 3 ms apart
    std::string esc;                 // what the shell gets of the ESC
  };
  const Case cases[] = {
      {"legacy, two reads", {"\x1b", "\x1b\x07"}, "\x1b"},
      {"legacy, one read", {"\x1b\x1b\x07"}, "\x1b"},
      {"modifyOtherKeys", {"\x1b", "\x1b[27;7;103~"}, "\x1b"},
      {"8-bit meta", {"\x1b\xc2\x87"}, "\x1b"},
      {"keyboard protocol",
       {"\x1b[27u\x1b[27;1:3u", "\x1b[103;7u", "\x1b[103;7:3u"},
       "\x1b[27u\x1b[27;1:3u"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BridgeHost host;
    host.bridge.set_shellKeyboardProtocol(c.esc.size() > 1);  // the shell pushed the flags
    bool shown = false, hidden = false;
    host.ReadAt(100, "x");
    int64_t ms = 200;
    for (const std::string& read : c.reads) host.ReadAt(ms += 3, read);
    host.At(400, [&] { shown = host.PopupShown(); });
    host.ReadAt(500, "ab\x1b[A");  // into the menu, which ignores them
    host.ReadAt(600, "\x1b");      // hides it
    host.At(800, [&] { hidden = !host.PopupShown(); });
    host.ReadAt(900, "y");
    host.RunUntil(1200);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(Printable(host.shell), Printable("x" + c.esc + "y"));
  }
}

// ESC and ^G typed one after the other come in two reads: both are the shell's (vim leaves insert
// mode and shows the file's name), and no popup opens, however soon the ^G follows. Inside a
// bracketed paste ESC ^G is text.
TEST(KeyBridge, EscThenCtrlGTypedApartAndPastedReachTheShell) {
  const std::vector<std::string> cases[] = {
      {"\x1b", "\x07"},
      {"x\x1b", "\x07y"},
      {"\x1b[200~a\x1b\x07", "b\x1b[201~"},
  };
  for (const auto& reads : cases) {
    SCOPED_TRACE(Printable(reads[0]));
    BridgeHost host;
    bool shown = false;
    host.ReadAt(100, reads[0]);
    host.ReadAt(101, reads[1]);
    host.At(300, [&] { shown = host.PopupShown(); });
    host.ReadAt(350, "\x1b");  // hides a popup that should not be there
    host.RunUntil(500);
    EXPECT_FALSE(shown);
    EXPECT_EQ(Printable(host.shell), Printable(reads[0] + reads[1] + "\x1b"));
  }
}

// The terminal's answers to the shell's questions are the shell's, in order, whatever keys their
// bytes look like (a cursor report is an old Ctrl+F3): also when they come during a popup that
// opened after the question. Without the question the same bytes are keys, here the menu's.
TEST(KeyBridge, TheTerminalsAnswersAreTheShellsDuringAPopupToo) {
  const std::string answers = "\x1b[12;5R\x1b[8;24;80t\x1b[0n";
  for (const bool asked : {true, false}) {
    SCOPED_TRACE(asked ? "asked" : "not asked");
    BridgeHost host;
    bool shown = false;
    if (asked) host.bridge.answers().OnShellOutput("\x1b[6n\x1b[18t\x1b[5n", 150);
    host.ReadAt(200, "x\x1b\x07");  // a key, and the hot key that overtakes it
    host.ReadAt(400, answers);
    host.At(500, [&] { shown = host.PopupShown(); });
    host.ReadAt(600, "\x1b");
    host.ReadAt(900, "y");
    host.RunUntil(1200);
    EXPECT_TRUE(shown);
    EXPECT_EQ(Printable(host.shell), Printable(asked ? "x" + answers + "y" : "xy"));
  }
}

// The hot key pressed again right after the ESC that hid the popup, while the popup is still
// on its way out: it opens the popup again, and neither it nor the next ESC reaches the shell.
TEST(KeyBridge, FastHideAndShowCyclesLeaveTheShellNothing) {
  for (const int gapMs : {1, 10, 30, 60}) {
    SCOPED_TRACE(gapMs);
    BridgeHost host;
    int shownCount = 0;
    int64_t ms = 100;
    host.ReadAt(ms, "\x1b\x07");
    for (int cycle = 0; cycle < 10; ++cycle) {
      host.At(ms + 200, [&] { shownCount += host.PopupShown(); });
      host.ReadAt(ms += 300, "\x1b");        // hides
      host.ReadAt(ms += gapMs, "\x1b\x07");  // and at once the hot key again
    }
    host.At(ms + 200, [&] { shownCount += host.PopupShown(); });
    host.ReadAt(ms += 300, "\x1b");
    host.ReadAt(ms += 300, "y");
    host.RunUntil(ms + 300);
    EXPECT_EQ(shownCount, 11);
    EXPECT_EQ(Printable(host.shell), Printable("y"));
  }
}

// The hot key while the menu is shown and stays shown is the menu's, which ignores it: after
// the ESC that follows it the popup is gone for good.
TEST(KeyBridge, TheHotKeyWhileThePopupIsShownOpensNoSecondOne) {
  BridgeHost host;
  bool hidden = false;
  host.ReadAt(100, "\x1b\x07");
  host.ReadAt(400, "\x1b\x07");
  host.ReadAt(500, "\x1b");
  host.At(1000, [&] { hidden = !host.PopupShown(); });
  host.ReadAt(1100, "y");
  host.RunUntil(1300);
  EXPECT_TRUE(hidden);
  EXPECT_EQ(Printable(host.shell), Printable("y"));
}

TEST(KeyBridge, AfterStopTheHotKeyReachesTheShell) {
  BridgeHost host;
  host.pc.dos().Exec("kestrilo", " stop", [](std::string_view) {});
  ASSERT_TRUE(kestrilo::ResidentCopies(host.pc).empty());
  bool shown = true;
  host.ReadAt(100, "\x1b\x07");
  host.ReadAt(200, "\x1b[103;7u");
  host.At(400, [&] { shown = host.PopupShown(); });
  host.RunUntil(500);
  EXPECT_FALSE(shown);
  EXPECT_EQ(Printable(host.shell), Printable("\x1b\x07\x1b\x07"))
      << "legacy: no protocol asked for";
}

// Ctrl+Alt+G typed while no copy is active is the shell's. A copy installed again before that
// key reaches the keyboard takes it for itself and pops up: then its bytes are not the shell's.
TEST(KeyBridge, TheHotKeyTakenByACopyThatCameBackIsNotTheShells) {
  BridgeHost host;
  host.pc.dos().Exec("kestrilo", " stop", [](std::string_view) {});
  host.ReadAt(100, "a\x1b\x07");  // both the shell's, the hot key waiting behind the a
  host.RunBusyUntil(200);
  host.pc.dos().Exec("kestrilo", "", [](std::string_view) {});
  bool shown = false;
  host.At(400, [&] { shown = host.PopupShown(); });
  host.ReadAt(500, "\x1b");
  host.ReadAt(800, "y");
  host.RunUntil(1000);
  EXPECT_TRUE(shown);
  EXPECT_EQ(Printable(host.shell), Printable("ay"));
}

// A key's bytes go to the shell when the foreground takes that key's word, and not when it
// takes a word another program put in the BIOS buffer ahead of it.
TEST(KeyBridge, AKeyGoesToTheShellWhenItsOwnWordIsRead) {
  BridgeHost host;
  std::vector<bool> emptyAtWrite;
  host.onShellWrite = [&] { emptyAtWrite.push_back(host.pc.bios().KeyBufferEmpty()); };
  host.ReadAt(100, "a");
  host.At(100, [&] {  // a z, put in the buffer as a program may do, before the a is stored
    pc::Memory& memory = host.pc.memory;
    const uint16_t tail = memory.Read16(pc::bda::kSegment, pc::bda::kBufferTail);
    memory.Write16(pc::bda::kSegment, tail, 0x2C7A);
    memory.Write16(pc::bda::kSegment, pc::bda::kBufferTail, uint16_t(tail + 2));
  });
  host.RunBusyUntil(150);
  ASSERT_EQ(host.pc.bios().KeyBufferCount(), 2);
  ASSERT_EQ(host.pc.memory.Read16(pc::bda::kSegment,
                                  host.pc.memory.Read16(pc::bda::kSegment, pc::bda::kBufferHead)),
            0x2C7A)
      << "the z comes first";
  host.RunUntil(300);
  EXPECT_EQ(Printable(host.shell), Printable("a"));
  EXPECT_EQ(emptyAtWrite, std::vector<bool>{true}) << "the a went with its own word";
}

// Pasted text goes to the shell as it reads it, whatever it repeats; while the shell does not
// read, the host holds it and still finds the hot key behind it.
TEST(KeyBridge, PastesKeepTheirBytesAndTheHotKeyIsFoundWhileTheShellDoesNotRead) {
  std::string paste;
  for (int line = 0; paste.size() < 1 << 20; ++line) {
    paste += line % 7 == 0 ? std::string(72, '=') + "\r"
                           : std::string(size_t(line % 5) * 4, ' ') + "x = f(\xc3\xa9, " +
                                 std::to_string(line) + "); // \xe2\x82\xac\r";
  }
  BridgeHost host;
  host.shellReads = false;
  int64_t ms = 100;
  for (size_t at = 0; at < paste.size(); at += 4096) host.ReadAt(ms++, paste.substr(at, 4096));
  bool shown = false;
  size_t held = 0;
  host.ReadAt(ms + 100, "\x1b\x07");
  host.At(ms + 300, [&] {
    shown = host.PopupShown();
    held = host.bridge.HeldBytes();
  });
  host.ReadAt(ms + 400, "\x1b");
  host.At(ms + 600, [&] { host.shellReads = true; });
  host.ReadAt(ms + 700, "z");
  host.RunUntil(ms + 800);
  EXPECT_TRUE(shown) << "the hot key behind a megabyte the shell has not read";
  EXPECT_EQ(held, paste.size());
  EXPECT_TRUE(host.shell == paste + "z") << "the paste reaches the shell exact, then the key";
  EXPECT_EQ(host.bridge.HeldBytes(), 0u);
}

// Random bytes (no ESC, BEL or other control character) written 4 KB at a time into a shell
// that reads them raw: all of them arrive, in order. Among 200 KB, C2 87 (U+0087, the 8-bit meta
// form of Ctrl+Alt+G) comes a few times; in a read of that many characters it is no key typed.
TEST(KeyBridge, RandomBytesPassWhole) {
  std::mt19937 rng(1);
  std::string data;
  while (data.size() < 200000) {
    const auto c = static_cast<unsigned char>(rng() % 256);
    if (c >= 0x20 && c != 0x7F) data += char(c);
  }
  ASSERT_NE(data.find("\xc2\x87"), std::string::npos) << "the fixture holds the combination";
  BridgeHost host;
  int64_t ms = 100;
  for (size_t at = 0; at < data.size(); at += 4096) host.ReadAt(ms += 20, data.substr(at, 4096));
  host.ReadAt(60000, "\x1b");  // would hide a popup the data opened
  host.RunUntil(60100);
  EXPECT_EQ(host.shell.size(), data.size() + 1);
  EXPECT_TRUE(host.shell == data + "\x1b") << "every byte, in order";
}

// Keys that pass through the modelled keyboard go as fast as the foreground reads them, also
// when the same key repeats.
TEST(KeyBridge, RepeatedKeysAreNotSlowerThanOthers) {
  for (const std::string key : {"\x01", "\x02"}) {
    BridgeHost host;
    std::string typed;
    for (int i = 0; i < 100; ++i) typed += i % 2 ? key : "\x01";
    int64_t doneMs = -1;
    host.ReadAt(100, typed);
    for (int64_t t = 101; t < 400; ++t) {
      host.At(t, [&, t] {
        if (doneMs < 0 && host.shell.size() == typed.size()) doneMs = t;
      });
    }
    host.RunUntil(400);
    EXPECT_EQ(host.shell, typed);
    EXPECT_GE(doneMs, 0);
    EXPECT_LT(doneMs, 110) << "100 keys through the keyboard in under 10 ms";
  }
}

// Wall Breaker under a terminal that reports no releases (tmux): the game moves the paddle once a
// tick from an arrow's make to its release.
class BreakerWithoutReleases {
 public:
  BreakerWithoutReleases() {
    host.ReadAt(100, "\x1b\x07");
    host.ReadAt(400, "w");
    host.At(1000, [this] { Game().ticksPerStep = 255; });  // the ball stays out of the way
  }
  kestrilo::BreakerState& Game() {
    return kestrilo::ResidentCopies(host.pc).front()->copy().breaker;
  }
  struct Sample {
    int64_t ms;
    int x, motion;
  };
  // The paddle every 5 ms from `from` to `to`.
  void Watch(int64_t from, int64_t to) {
    for (int64_t t = from; t <= to; t += 5) {
      host.At(t, [this, t] { samples.push_back({t, Game().paddleX, Game().paddleMotion}); });
    }
  }
  const Sample& At(int64_t ms) const {
    for (const Sample& s : samples) {
      if (s.ms >= ms) return s;
    }
    return samples.back();
  }

  BridgeHost host;
  std::vector<Sample> samples;
};

TEST(BreakerWithoutReleases, ATapMovesThePaddleTwoPixelsWhateverThePhaseOfTheTick) {
  BreakerWithoutReleases game;
  auto& host = game.host;
  // Left and right by turns, so that no tap can pass for the repeat of the one before.
  const int64_t taps[] = {3000, 4013, 5031, 6047, 7022, 8040};
  for (size_t i = 0; i < std::size(taps); ++i) host.ReadAt(taps[i], i % 2 ? "\x1b[C" : "\x1bOD");
  game.Watch(2900, 9000);
  host.ReadAt(9000, "\x1b");  // hides the game, and the foreground goes on
  host.RunUntil(9200);
  for (size_t i = 0; i < std::size(taps); ++i) {
    SCOPED_TRACE(taps[i]);
    EXPECT_EQ(game.At(taps[i] + 600).x - game.At(taps[i] - 10).x, i % 2 ? 2 : -2);
  }
}

// A held arrow: the terminal repeats it after a delay, then at its rate. From the first repeat
// on the paddle runs without a gap, and it stops about one interval after the last repeat.
TEST(BreakerWithoutReleases, AHoldRunsWithoutGapsAndStopsSoonAfterItsLastRepeat) {
  struct Case {
    int64_t delayMs, intervalMs;
  };
  for (const Case c : {Case{500, 33}, Case{250, 110}}) {
    SCOPED_TRACE(c.intervalMs);
    BreakerWithoutReleases fresh;  // a new game for each terminal
    auto& h = fresh.host;
    int64_t last = 0;
    for (int hold = 0; hold < 2; ++hold) {  // the first hold teaches the rate to the second
      const int64_t press = 3000 + hold * 3000;
      h.ReadAt(press, hold ? "\x1b[C" : "\x1b[D");
      for (int64_t t = press + c.delayMs; t <= press + 1200; t += c.intervalMs) {
        h.ReadAt(t, hold ? "\x1b[C" : "\x1b[D");
        last = t;
      }
    }
    const int64_t firstRepeat = 6000 + c.delayMs;
    fresh.Watch(firstRepeat, last + 400);
    h.ReadAt(last + 400, "\x1b");
    h.RunUntil(last + 600);
    for (const auto& s : fresh.samples) {
      if (s.ms > firstRepeat + 10 && s.ms < last) {
        EXPECT_EQ(s.motion, 2) << "a gap at " << s.ms;
      }
    }
    int64_t stopped = -1;
    for (const auto& s : fresh.samples) {
      if (s.ms > last && s.motion == 1 && stopped < 0) stopped = s.ms;
    }
    ASSERT_GE(stopped, 0);
    EXPECT_LE(stopped - last, c.intervalMs + std::max<int64_t>(c.intervalMs / 2, 15) + 5)
        << "the release noticed about one interval after the last repeat";
  }
}

// A terminal whose repeats have not been learnt yet: from its first repeat on a hold still
// runs without a gap at a rate of ten a second or more, and a single repeat does not let the
// paddle run on much longer than such an interval.
TEST(BreakerWithoutReleases, BeforeTheRateIsKnownAHoldBridgesItsRepeatsAndEndsSoon) {
  {
    BreakerWithoutReleases fresh;
    auto& h = fresh.host;
    h.ReadAt(3000, "\x1b[C");
    h.ReadAt(3500, "\x1b[C");  // the first repeat: its interval is not known yet
    h.ReadAt(3590, "\x1b[C");
    fresh.Watch(3505, 3590);
    h.ReadAt(4500, "\x1b");
    h.RunUntil(4700);
    for (const auto& s : fresh.samples) EXPECT_EQ(s.motion, 2) << "a gap at " << s.ms;
  }
  {
    BreakerWithoutReleases fresh;
    auto& h = fresh.host;
    h.ReadAt(3000, "\x1b[C");
    h.ReadAt(3500, "\x1b[C");  // one repeat, then the key is let go
    fresh.Watch(3520, 3900);
    h.ReadAt(4500, "\x1b");
    h.RunUntil(4700);
    ASSERT_EQ(fresh.samples.front().motion, 2) << "the repeat moves the paddle";
    int64_t stopped = -1;
    for (const auto& s : fresh.samples) {
      if (s.motion == 1 && stopped < 0) stopped = s.ms;
    }
    ASSERT_GE(stopped, 0);
    EXPECT_LE(stopped - 3500, 100 + 60) << "at most a tenth of a second and a tick or so";
  }
}

}  // namespace
}  // namespace host
