#include "host/host_session.h"

#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <iostream>
#include <optional>
#include <tuple>
#include <utility>

#include "host/control_socket.h"
#include "host/input_modes.h"
#include "host/key_bridge.h"
#include "host/key_decoder.h"
#include "host/machine_screen.h"
#include "host/screen_composer.h"
#include "host/screen_renderer.h"
#include "host/screen_rules.h"
#include "host/shadow_feed.h"
#include "host/shell_modes.h"
#include "host/shell_pty.h"
#include "host/shell_screen.h"
#include "host/terminal.h"
#include "host/video_mode_setting.h"
#include "platform/bios.h"
#include "platform/bios_data.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "resident/resident.h"

namespace host {

namespace {

volatile sig_atomic_t gQuitSignal = 0;
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gStopRequested = 0;
volatile sig_atomic_t gContinued = 0;
volatile sig_atomic_t gShellChanged = 0;

extern "C" void OnQuitSignal(int signal) {
  gQuitSignal = signal;
}
extern "C" void OnResize(int) {
  gResized = 1;
}
extern "C" void OnStop(int) {
  gStopRequested = 1;
}
extern "C" void OnContinue(int) {
  gContinued = 1;
}
extern "C" void OnShellChanged(int) {
  gShellChanged = 1;
}

// SIGTSTP and SIGCONT are caught (SIGSTOP cannot be), so that the loop gives the terminal back
// before the host stops and takes it again after.
void CatchStops() {
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);
  struct sigaction resume {};
  resume.sa_handler = OnContinue;
  sigemptyset(&resume.sa_mask);
  sigaction(SIGCONT, &resume, nullptr);
}

// Thrown from inside the machine when the host must end at once (a signal during a popup).
struct HostQuit {};

constexpr int64_t kMs = 1000000;
// Page 0 follows the shell's screen at most this often (and always before the hot key reaches
// the model, since it may open a popup over it).
constexpr int64_t kPageGapNs = 10 * kMs;
// Output this small, read in one piece, is taken to be all there is for now.
constexpr size_t kSmallOutputBytes = 256;
// The most of the shell's output read at a time.
constexpr size_t kPumpBiteBytes = 256 << 10;
// How often a busy model still looks at the terminal's input.
constexpr int64_t kInputCheckNs = 5 * kMs;
// How often the loop asks whether the shell has ended when its terminal has not said so.
constexpr int64_t kExitCheckNs = 250 * kMs;
// The longest sleep while nothing waits: SIGCHLD ends a sleep at once, this only covers a
// SIGCHLD that came just before the host went to sleep.
constexpr int64_t kLongestSleepNs = 2000 * kMs;
// Input held for a shell that does not read it, before the host stops reading the terminal.
constexpr size_t kMaxHeldInputBytes = 4 << 20;
// How long the terminal's answer to the host's own cursor question is waited for.
constexpr int64_t kCursorAnswerWaitMs = 1000;
// Keys typed while a popup cannot be seen wait for it, up to this many.
constexpr size_t kKeysWhileHiddenKept = 4096;
// A video mode the popup refuses with a beep: the BIOS's mode byte holds it while the terminal
// is too small to show a popup, so that the hot key behaves as in a graphics mode.
constexpr pc::u8 kModeNotVisible = 0x13;

std::string WithNewlines(std::string_view dosText) {
  std::string out;
  for (char c : dosText) {
    if (c != '\r') out += c;
  }
  return out;
}

class Session : public pc::EventSource {
 public:
  // The shell has been started (StartShell) on the server's socket.
  Session(pc::Machine& machine, Terminal& terminal, const HostSettings& settings,
          ControlServer& server, std::unique_ptr<ShellPty> shell)
      : pc_(machine),
        term_(terminal),
        decoder_(settings.escapeTimeMs),
        bridge_(machine, {[this](std::string_view bytes) { pty_->Write(bytes); },
                          [this] { return !pty_->WantsWrite(); }}),
        modes_([this](std::string_view bytes) { term_.Write(bytes); }),
        rules_(settings.viewport, settings.alternateScreen),
        pty_(std::move(shell)),
        server_(server) {}

  int Run(const std::string& banner, std::vector<InputEvent> early) {
    // The shell's exec has had the rest of the start-up to happen: a shell that could not start
    // is known before anything is drawn.
    pty_->ConfirmStarted();
    // What the shell wrote meanwhile waits in its terminal: it follows the banner.
    ptyReadable_ = true;
    pc_.speaker.onToneStart = [this](int) { term_.Write(rules_.Bell(pc_.NowNs())); };
    UpdateSize();
    // What the terminal showed before goes into its scrollback, as a clear screen would put it,
    // so that the terminal and the host's shadow of the shell's screen begin alike: empty.
    term_.Write("\x1b[0m\x1b[" + std::to_string(rows_) + ";1H" + std::string(size_t(rows_), '\n') +
                "\x1b[H");
    std::string shown;
    for (char c : banner) {
      if (c == '\n')
        shown += "\r\n";
      else if (c != '\r')
        shown += c;
    }
    PassOutput(shown);
    Handle(std::move(early));
    pc_.SetEventSource(this);
    int status = 0;
    try {
      status = Loop();
    } catch (const HostQuit&) {
      status = 128 + gQuitSignal;
    }
    // A popup still shown goes, and the terminal's input modes go back to how the host found
    // them; the shell's last screen stays, as the terminal shows it.
    term_.SetKeyReleases(false);
    modes_.SetPopupShown(false);
    term_.Write(rules_.Leave(View()));
    modes_.Restore();
    pc_.SetEventSource(nullptr);
    return status;
  }

  void RunDue(int64_t nowNs) override {
    if (gQuitSignal) throw HostQuit{};
    if (gStopRequested || gContinued) StopAndContinue();
    lastAwakeNs_ = nowNs;
    // A busy model reads keys here too: the size they were typed at must be known first, since
    // the hot key at a size too small for a popup only beeps.
    if (gResized) UpdateSize();
    FeedKeyboard();
    if (nowNs >= nextInputCheckNs_) {
      nextInputCheckNs_ = nowNs + kInputCheckNs;
      pollfd p{term_.inFd(), POLLIN, 0};
      if (TerminalReadable() && poll(&p, 1, 0) > 0) ReadTerminal();
      AdvanceInput();
    }
    if (nowNs >= nextFrameNs_) Render();
  }

  void WaitUntil(int64_t deadlineNs) override {
    if (gQuitSignal) throw HostQuit{};
    if (gStopRequested || gContinued) StopAndContinue();
    if (gResized) UpdateSize();
    const bool popup = kestrilo::PopupShown(pc_);
    if (keySinceFrame_ || pc_.NowNs() >= nextFrameNs_) Render();
    term_.Write(rules_.Tick(pc_.NowNs()));
    // Frames come with the ticks only while a popup is shown. Otherwise the host sleeps until
    // the model, the terminal, the shell, a request or a bell held back needs it.
    int64_t until = deadlineNs;
    if (popup || rules_.state() != ScreenState::kShell) until = std::min(until, nextFrameNs_);
    if (auto d = rules_.BellDueNs()) until = std::min(until, *d);
    // The shell's end is seen at once outside a popup; during one the visit goes on, and the
    // host rests until it is over.
    const bool shellNews = (shellGone_ || gShellChanged) && !popup;
    until = std::min(until, pc_.NowNs() + (shellNews ? 0 : kLongestSleepNs));
    if (auto d = decoder_.DeadlineMs()) until = std::min(until, *d * kMs);
    if (auto d = bridge_.DeadlineMs()) until = std::min(until, *d * kMs);
    const int64_t waitNs = until - pc_.NowNs();
    int timeoutMs = waitNs <= 0 ? 0 : int((waitNs + kMs - 1) / kMs);
    if (auto d = server_.DeadlineMs())
      timeoutMs = std::min(timeoutMs, std::max(0, int(*d - ControlClockMs())));

    std::vector<pollfd> fds{{term_.inFd(), short(TerminalReadable() ? POLLIN : 0), 0}};
    const bool outputFlows = !popup && rules_.outputFlows();
    // The shell's output goes on only while the terminal takes it: one that stops reading holds
    // the shell up, never the keys.
    const bool room = term_.HasRoom();
    if (outputFlows && !room) fds.push_back({term_.writerWakeFd(), POLLIN, 0});
    // The shell's output that is known to wait (a bite was not all of it) is read at once.
    if (outputFlows && room && ptyReadable_) timeoutMs = 0;
    const size_t ptyIndex = fds.size();
    short ptyEvents = 0;
    if (outputFlows && room && !ptyReadable_ && !shellGone_) ptyEvents |= POLLIN;
    if (pty_->WantsWrite()) ptyEvents |= POLLOUT;
    if (ptyEvents) fds.push_back({pty_->fd(), ptyEvents, 0});
    const size_t serverIndex = fds.size();
    // Requests are watched during a popup too, to be refused at once.
    for (int fd : server_.Fds()) fds.push_back({fd, POLLIN, 0});
    lastAwakeNs_ = pc_.NowNs();
    const int ready = poll(fds.data(), fds.size(), timeoutMs);
    // A stop ends the wait: the clock is set right before the machine's timer can see the time
    // that went by.
    if (gStopRequested || gContinued) StopAndContinue();
    if (ready < 0) {
      if (gQuitSignal) throw HostQuit{};
      return;
    }
    if (fds[0].revents && TerminalReadable()) ReadTerminal();
    if (outputFlows && !room) term_.TakeWriterWake();
    nextInputCheckNs_ = pc_.NowNs() + kInputCheckNs;
    if (ptyEvents) {
      const short got = fds[ptyIndex].revents;
      if (got & (POLLIN | POLLHUP | POLLERR)) ptyReadable_ = true;
      if (got & POLLOUT) pty_->Flush();
    }
    for (size_t i = serverIndex; i < fds.size(); ++i) {
      if (fds[i].revents) serverReady_ = true;
    }
    if (popup) ServeRequests();
    AdvanceInput();
  }

 private:
  // SIGTSTP gives the terminal back and stops the host; SIGCONT (also after a SIGSTOP, which
  // cannot be caught) takes the terminal again and draws the screen whole. The time while
  // stopped is taken out of the modelled clock, so that no burst of missed ticks reaches a game;
  // after a SIGSTOP the host knows only when it was last awake.
  void StopAndContinue() {
    int64_t stoppedNs = lastAwakeNs_;
    // The shell's reports (mouse, focus, bracketed paste) are off while the user's own shell
    // has the terminal, as during a popup, which keeps them off anyway.
    const bool popup = kestrilo::PopupShown(pc_);
    if (gStopRequested) {
      gStopRequested = 0;
      stoppedNs = pc_.NowNs();
      if (!popup) modes_.SetPopupShown(true);
      // A popup leaves the terminal as the shell had it; it is drawn again after the stop.
      term_.Write(rules_.Leave(View()));
      term_.Suspend();
      signal(SIGTSTP, SIG_DFL);
      raise(SIGTSTP);  // the host stops here until SIGCONT (an orphaned one does not stop)
      CatchStops();
    }
    gContinued = 0;
    term_.Resume();
    if (!popup) modes_.SetPopupShown(false);
    const int64_t lostNs = pc_.NowNs() - stoppedNs;
    if (lostNs > 0) pc_.SkipRealTime(lostNs);
    lastAwakeNs_ = pc_.NowNs();
    UpdateSize();
    // The user's own shell may have drawn meanwhile: the shell's screen is drawn whole.
    if (rules_.state() == ScreenState::kShell) term_.Write(rules_.Redraw(View()));
    keySinceFrame_ = true;
  }

  // Runs until the shell ends; gives its exit status.
  int Loop() {
    pc::Dos& dos = pc_.dos();
    for (;;) {
      if (gQuitSignal) throw HostQuit{};
      const bool popup = kestrilo::PopupShown(pc_);
      if (!popup && rules_.TakeViewportMoved()) MoveViewport();
      PumpShell();
      if (pageBehind_ && !popup && pc_.NowNs() >= nextPageNs_) CopyShellScreen(false);
      if (popup || rules_.state() != ScreenState::kShell) Render();
      term_.Write(rules_.Tick(pc_.NowNs()));
      if (shellGone_ || gShellChanged || pc_.NowNs() >= nextExitCheckNs_) {
        gShellChanged = 0;
        nextExitCheckNs_ = pc_.NowNs() + kExitCheckNs;
        if (auto status = pty_->Exited()) return std::max(*status, 0);
      }
      ServeRequests();
      if (dos.PromptIdle()) bridge_.ForegroundReadKey();
    }
  }

  // The shell's terminal follows the user's at once (the shell gets SIGWINCH); the viewport and
  // page 0 follow outside any popup.
  void UpdateSize() {
    gResized = 0;
    auto [columns, rows] = term_.Size();
    if (columns <= 0 || rows <= 0) columns = kTextColumns, rows = kTextRows;
    keySinceFrame_ = true;
    if (columns == columns_ && rows == rows_) return;
    columns_ = columns;
    rows_ = rows;
    resizedSinceCursorKnown_ = true;
    shadow_.Synced().Resize(columns, rows);
    shellModes_.Resized();
    rules_.Resize(columns, rows);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (pty_) ioctl(pty_->fd(), TIOCSWINSZ, &size);
    // The viewport moves at once, before a hot key typed at this size can open a popup; during
    // a popup it stays where it is until the popup is over.
    if (!kestrilo::PopupShown(pc_)) {
      rules_.TakeViewportMoved();
      MoveViewport();
    }
  }

  // After a resize or a popup: page 0 gets the shell's cells under the viewport anew.
  void MoveViewport() {
    CopyShellScreen();
    UpdatePopupAllowed();
  }

  // The video mode that the PC really is in, whatever the mode byte says meanwhile.
  pc::u8 PcMode() const {
    return modeWhileHidden_ ? *modeWhileHidden_
                            : pc_.memory.Read8(pc::bda::kSegment, pc::bda::kVideoMode);
  }

  // Outside a popup: while the terminal is too small for one, the mode byte says a mode in which
  // the popup only beeps. During a popup it is left alone, since the popup reads it throughout.
  void UpdatePopupAllowed() {
    const bool allowed = rules_.popupAllowed();
    if (!allowed && !modeWhileHidden_) {
      modeWhileHidden_ = pc_.memory.Read8(pc::bda::kSegment, pc::bda::kVideoMode);
      pc_.memory.Write8(pc::bda::kSegment, pc::bda::kVideoMode, kModeNotVisible);
    } else if (allowed && modeWhileHidden_) {
      pc_.memory.Write8(pc::bda::kSegment, pc::bda::kVideoMode, *modeWhileHidden_);
      modeWhileHidden_.reset();
    }
  }

  void ReadTerminal() {
    char buffer[4096];
    const ssize_t n = read(term_.inFd(), buffer, sizeof buffer);
    if (n > 0) {
      decoder_.Feed(std::string_view(buffer, size_t(n)), pc_.NowNs() / kMs);
      Handle(decoder_.TakeEvents());  // one read at a time: a burst in one read is a paste
    }
    if (n == 0) gQuitSignal = SIGHUP;  // the terminal went away
  }

  // While the shell does not read its input, the terminal is read on (for the hot key) until
  // this much waits for the shell.
  bool TerminalReadable() const { return bridge_.HeldBytes() < kMaxHeldInputBytes; }

  // Outside a popup the terminal's input modes are the shell's; during one, the host's.
  void FollowPopup() {
    const bool shown = kestrilo::PopupShown(pc_);
    if (shown == keysPopup_) return;
    keysPopup_ = shown;
    if (shown && resizedSinceCursorKnown_ && !shadow_.Synced().altScreen()) {
      // The terminal rewraps its main screen on a resize, which the shadow does not: where the
      // cursor is after the popup is the terminal's to say. Asked on the main screen, before
      // the popup leaves it; the answer comes while the popup is shown, or the shadow's cursor
      // serves.
      resizedSinceCursorKnown_ = false;
      term_.Write("\x1b[6n");
      cursorAskedMs_ = pc_.NowNs() / kMs;
      reportedCursor_.reset();
    }
    if (shown) {
      modes_.SetPopupShown(true);
      term_.SetKeyReleases(true);
    } else {
      term_.SetKeyReleases(false);
      modes_.SetPopupShown(false);
    }
    bridge_.set_releasesReported(term_.releasesReported());
  }

  void FeedKeyboard() {
    if (rules_.keysWait()) return;  // keys for a popup that cannot be seen wait until it can
    // The hot key may open a popup, which saves page 0: it holds the shell's screen as it is.
    if (pageBehind_ && keysSincePage_ && !kestrilo::PopupShown(pc_)) CopyShellScreen(false);
    if (!keysWhileHidden_.empty())
      bridge_.OnInput(std::exchange(keysWhileHidden_, {}), pc_.NowNs() / kMs);
    bridge_.Pump(pc_.NowNs() / kMs);
  }

  void AdvanceInput() {
    const int64_t nowMs = pc_.NowNs() / kMs;
    FollowPopup();
    decoder_.Advance(nowMs);
    decoder_.set_mouseUtf8(modes_.mouseUtf8());
    bridge_.set_shellKeyboardProtocol(modes_.keyboardProtocol());
    Handle(decoder_.TakeEvents());
    FeedKeyboard();
  }

  void Handle(std::vector<InputEvent> events) {
    term_.TakeLateAnswers(events);
    TakeCursorReport(events);
    if (events.empty()) return;
    keySinceFrame_ = true;
    // Only the hot key opens a popup (which saves page 0): other keys reach the shell without
    // waiting for page 0 to be brought up to date.
    for (const auto& e : events) {
      const auto* key = std::get_if<KeyEvent>(&e);
      if (key && IsHotKeyChord(*key)) keysSincePage_ = true;
    }
    if (rules_.keysWait()) {  // see FeedKeyboard; what a user types into a notice has a bound
      for (auto& e : events) {
        if (keysWhileHidden_.size() < kKeysWhileHiddenKept)
          keysWhileHidden_.push_back(std::move(e));
      }
      return;
    }
    bridge_.OnInput(std::move(events), pc_.NowNs() / kMs);
  }

  // The terminal's answer to the host's own question where the cursor is (see FollowPopup): the
  // first cursor report after it, within a second.
  void TakeCursorReport(std::vector<InputEvent>& events) {
    if (!cursorAskedMs_) return;
    if (pc_.NowNs() / kMs - *cursorAskedMs_ > kCursorAnswerWaitMs) {
      cursorAskedMs_.reset();
      return;
    }
    for (auto it = events.begin(); it != events.end(); ++it) {
      const std::string& raw = RawBytes(*it);
      int row = 0, column = 0;
      char final = 0;
      int used = 0;
      if (raw.size() < 6 || raw.compare(0, 2, "\x1b[") != 0 ||
          std::sscanf(raw.c_str() + 2, "%d;%d%c%n", &row, &column, &final, &used) != 3 ||
          final != 'R' || size_t(used) + 2 != raw.size() || row < 1 || column < 1)
        continue;
      // In origin mode the terminal counts rows from the scrolling region's top.
      const int top = shellModes_.originMode() ? std::max(shellModes_.regionTop(), 1) - 1 : 0;
      reportedCursor_ =
          std::pair{std::min(row - 1 + top, rows_ - 1), std::min(column - 1, columns_ - 1)};
      cursorAskedMs_.reset();
      events.erase(it);
      return;
    }
  }

  // Reads what the shell wrote and passes it on, while no popup is shown and the terminal has
  // room for it.
  void PumpShell() {
    if (!ptyReadable_ || !rules_.outputFlows() || kestrilo::PopupShown(pc_)) return;
    if (!term_.HasRoom()) return;
    // All that waits is read as one piece, up to a bound (the model and the keys get their turn
    // too): the terminal hands it out a few kilobytes a read.
    bool more = false;
    size_t got = 0;
    pumped_.resize(kPumpBiteBytes);
    while (got < kPumpBiteBytes) {
      const ssize_t n = pty_->Read(pumped_.data() + got, kPumpBiteBytes - got);
      if (n > 0) {
        got += size_t(n);
        more = got == kPumpBiteBytes;
        // A few bytes (an echo) are all there is: no read to learn that nothing follows.
        if (got < kSmallOutputBytes) break;
        continue;
      }
      if (n < 0) shellGone_ = true;
      break;
    }
    if (got > 0) PassOutput(std::string_view(pumped_.data(), got));
    ptyReadable_ = more;
    // The shell's input modes hold for the next key read, which may come before the next
    // AdvanceInput: a key the shell asked the protocol for must not go out in the legacy form.
    decoder_.set_mouseUtf8(modes_.mouseUtf8());
    bridge_.set_shellKeyboardProtocol(modes_.keyboardProtocol());
  }

  // The shell's output goes to the terminal as it stands (its bells at the host's rate), and
  // the same bytes to the shadow of its screen and to the watchers of its modes.
  void PassOutput(std::string_view bytes) {
    int bells = 0;
    term_.Write(shellModes_.Follow(bytes, scratch_, bells));
    if (bells > 0) term_.Write(rules_.Bell(pc_.NowNs()));
    shadow_.Write(bytes, shellModes_.lastPrinted());
    modes_.Observe(bytes);
    // The terminal answers the shell's questions among the keys: which answers it owes.
    bridge_.answers().OnShellOutput(bytes, pc_.NowNs() / kMs);
    if (!pageBehind_) {
      pageBehind_ = true;
      nextPageNs_ = pc_.NowNs() + kPageGapNs;
    }
  }

  // What a frame is made of now.
  ScreenView View() {
    ShellScreen& shellScreen = shadow_.Synced();
    shellScreen.UpdateFrame(shadowFrame_);  // only the rows that changed are read again
    page_ = CaptureScreen(pc_);
    auto cursor = shellScreen.cursor();
    if (reportedCursor_) std::tie(cursor.row, cursor.col) = *reportedCursor_;
    static constexpr std::string_view kPop = "\x1b[<u", kPush = "\x1b[>11u";
    const bool pushed = term_.releasesReported();
    return ScreenView{shadowFrame_,
                      page_,
                      pageCopy_,
                      shellScreen.altScreen(),
                      shellModes_.Restore(cursor.row, cursor.col,
                                          shellScreen.WrapPending(shellModes_.lastPrinted())),
                      pushed ? kPop : std::string_view(),
                      pushed ? kPush : std::string_view()};
  }

  // Page 0 gets the shell's cells inside the viewport, folded to code page 437 and the PC's
  // colours; the BIOS cursor follows the shell's while it lies inside the viewport. Only memory
  // is written (the BIOS keeps the cursor in its data area), so that this can run at any moment
  // outside a popup, also while the model is inside an interrupt.
  void CopyShellScreen(bool whole = true) {
    pageBehind_ = false;
    keysSincePage_ = false;
    const Viewport& viewport = rules_.viewport();
    ShellScreen& shellScreen = shadow_.Synced();
    if (whole)
      shellScreen.FoldTo(pageCopy_, viewport.row, viewport.column);
    else
      shellScreen.UpdateFold(pageCopy_, viewport.row, viewport.column);
    const bool mono = PcMode() == 7;
    const pc::u16 seg = mono ? pc::bda::kMonoVideo : pc::bda::kColourVideo;
    for (size_t i = 0; i < pageCopy_.size(); i += 2) {
      if (mono) pageCopy_[i + 1] = MonochromeAttribute(pageCopy_[i + 1]);
      pc_.memory.Write8(seg, pc::u16(i), pageCopy_[i]);
      pc_.memory.Write8(seg, pc::u16(i + 1), pageCopy_[i + 1]);
    }
    const auto cursor = shellScreen.cursor();
    const int row = cursor.row - viewport.row, col = cursor.col - viewport.column;
    const bool inside = row >= 0 && row < kTextRows && col >= 0 && col < kTextColumns;
    pc_.memory.Write16(pc::bda::kSegment, pc::bda::kCursorPage0,
                       inside ? pc::u16(row << 8 | col) : pc::u16(kTextRows << 8));
    pc_.memory.Write16(pc::bda::kSegment, pc::bda::kCursorShape,
                       cursor.visible ? pc::u16(0x0607) : pc::u16(0x2000));
  }

  // Serves the requests of a `kestrilo` typed in the shell. While a popup is shown the copy
  // cannot run, and a request kept for later would be carried out at a time nobody chose: it is
  // refused at once.
  void ServeRequests() {
    const auto deadline = server_.DeadlineMs();
    if (!serverReady_ && !(deadline && ControlClockMs() >= *deadline)) return;
    serverReady_ = false;
    server_.Service(ControlClockMs());
    const bool busy = kestrilo::PopupShown(pc_);
    while (auto request = server_.TakeRequest()) {
      if (busy) {
        server_.Answer(request->id, std::string(kBusyMessage) + "\n", false);
        continue;
      }
      std::string text;
      const std::string tail = request->arguments.empty() ? "" : " " + request->arguments;
      pc_.dos().Exec("kestrilo", tail, [&](std::string_view t) { text += t; });
      server_.Answer(request->id, WithNewlines(text));
    }
  }

  // A popup's frame: entered, drawn, or left, as the rules say.
  void Render() {
    // Frames come with the ticks, which wake the host anyway.
    nextFrameNs_ = pc::Machine::TickTimeNs(pc_.TicksDelivered() + 1);
    keySinceFrame_ = false;
    // While the mode byte says a mode the popup refuses, a visit only beeps: nothing to show.
    const bool popup = kestrilo::PopupShown(pc_) && !modeWhileHidden_;
    FollowPopup();  // the terminal's input modes change before the popup shows, not after
    if (!popup && rules_.state() == ScreenState::kShell) return;
    term_.Write(rules_.Frame(popup, View()));
    if (rules_.state() == ScreenState::kShell) reportedCursor_.reset();  // it was used
  }

  pc::Machine& pc_;
  Terminal& term_;
  KeyDecoder decoder_;
  KeyBridge bridge_;
  InputModes modes_;
  ShellModes shellModes_;
  bool keysPopup_ = false;  // the input modes are the popup's
  ScreenRules rules_;
  ShellScreen shellScreen_;
  ShadowFeed shadow_{shellScreen_};  // the way in to shellScreen_
  std::unique_ptr<ShellPty> pty_;
  ControlServer& server_;
  int64_t nextFrameNs_ = 0;
  int64_t nextInputCheckNs_ = 0;
  int64_t nextExitCheckNs_ = 0;
  int64_t nextPageNs_ = 0;
  bool keySinceFrame_ = true;
  bool ptyReadable_ = false;
  std::string pumped_;   // the shell's output as read, kept for its capacity
  std::string scratch_;  // the output without its bells, when it had some
  bool serverReady_ = false;
  int64_t lastAwakeNs_ = 0;
  bool shellGone_ = false;
  int columns_ = 0, rows_ = 0;
  PageCells pageCopy_{};        // what the host last wrote into page 0
  TextScreen page_{};           // page 0 as last read for a frame
  TermFrame shadowFrame_;       // the shell's screen as last read
  bool pageBehind_ = false;     // the shell's screen changed since page 0 got its cells
  bool keysSincePage_ = false;  // the hot key came since (it may open a popup)
  std::vector<InputEvent> keysWhileHidden_;
  std::optional<pc::u8> modeWhileHidden_;
  bool resizedSinceCursorKnown_ = false;  // the terminal may have rewrapped its main screen
  std::optional<int64_t> cursorAskedMs_;  // the host asked the terminal where the cursor is
  std::optional<std::pair<int, int>> reportedCursor_;  // its answer: row and column, 0-based
};

void InstallSignalHandlers() {
  struct sigaction quit {};
  quit.sa_handler = OnQuitSignal;
  sigemptyset(&quit.sa_mask);
  for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaction(s, &quit, nullptr);
  struct sigaction resize {};
  resize.sa_handler = OnResize;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, nullptr);
  CatchStops();
  // Only interrupts a sleep: the shell's end is learnt from waitpid, which SIG_DFL also allows.
  struct sigaction shellEnds {};
  shellEnds.sa_handler = OnShellChanged;
  sigemptyset(&shellEnds.sa_mask);
  shellEnds.sa_flags = SA_NOCLDSTOP | SA_RESTART;
  sigaction(SIGCHLD, &shellEnds, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

// Makes the control socket and starts the shell on it, on a terminal of the given size (80x25
// when unknown). A start that fails throws; whether the shell could be exec'd is known only at
// ConfirmStarted.
std::unique_ptr<ShellPty> StartShell(const HostSettings& settings, ControlServer& server,
                                     std::pair<int, int> size) {
  std::string error;
  if (!server.Listen(error)) throw std::runtime_error(error);
  ShellPtyOptions options;
  if (!settings.command.empty()) options.argv = settings.command;
  // The shell's output reaches the terminal as it stands: the shell keeps the terminal's TERM.
  options.term.clear();
  options.env[kSocketVariable] = server.path();
  // `kestrilo` typed in the shell is this program, whatever the PATH says.
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) {
    std::string dir(self, size_t(length));
    dir.resize(dir.rfind('/'));
    const char* path = std::getenv("PATH");
    options.env["PATH"] = dir + (path && *path ? ":" + std::string(path) : "");
  }
  std::tie(options.columns, options.rows) = size;
  options.confirmLater = true;
  return std::make_unique<ShellPty>(options);
}

}  // namespace

bool SettingsFromEnvironment(HostSettings& settings, std::string& error) {
  if (const char* mode = std::getenv("KESTRILO_VIDEO_MODE"); mode && *mode) {
    const auto value = ParseVideoMode(mode);
    if (!value) {
      error = "KESTRILO_VIDEO_MODE must be " + std::string(kVideoModeForms) + ", not \"" +
              std::string(mode) + "\"";
      return false;
    }
    settings.videoMode = *value;
  }
  if (const char* place = std::getenv("KESTRILO_VIEWPORT"); place && *place) {
    if (!ParseViewportPlace(place, settings.viewport)) {
      error = "KESTRILO_VIEWPORT must be centre or top-left, not \"" + std::string(place) + "\"";
      return false;
    }
  }
  if (const char* alternate = std::getenv("KESTRILO_ALTERNATE_SCREEN"); alternate && *alternate) {
    const std::string_view value = alternate;
    if (value != "on" && value != "off") {
      error = "KESTRILO_ALTERNATE_SCREEN must be on or off, not \"" + std::string(value) + "\"";
      return false;
    }
    settings.alternateScreen = value == "on";
  }
  if (const char* wait = std::getenv("KESTRILO_ESCAPE_TIME"); wait && *wait) {
    const auto ms = ParseEscapeTimeMs(wait);
    if (!ms) {
      error = "KESTRILO_ESCAPE_TIME must be whole milliseconds from 0 to " +
              std::to_string(kLongestEscapeTimeMs) + ", not \"" + std::string(wait) + "\"";
      return false;
    }
    settings.escapeTimeMs = *ms;
  }
  if (const char* command = std::getenv("KESTRILO_COMMAND"); command && *command) {
    settings.command = {"/bin/sh", "-c", command};
  }
  return true;
}

int RunHost(const std::string& arguments, const HostSettings& settings) {
  pc::MachineConfig config;
  config.time = pc::TimeMode::kReal;
  config.videoMode = pc::u8(settings.videoMode);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  config.year = local.tm_year + 1900;
  config.month = local.tm_mon + 1;
  config.day = local.tm_mday;
  const long seconds = local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
  config.startTicks = pc::u32(seconds * pc::Speaker::kTimerHz / 65536);

  const bool interactive = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  if (arguments.empty() && !interactive) {
    std::cerr << "kestrilo: the host needs a terminal on standard input and output\n";
    return 1;
  }
  InstallSignalHandlers();
  // A flood allocates and frees the same few megabytes of buffers for every read of it: the heap
  // keeps them instead of giving them back to the system and faulting them in again each time.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  Terminal terminal(STDIN_FILENO, STDOUT_FILENO);
  ControlServer server;
  std::unique_ptr<ShellPty> shell;
  // Whatever ends the host early, the shell goes first and then the terminal is given back, so
  // that the message stays where the user can read it.
  const auto fail = [&](const std::string& why, int code) {
    shell.reset();
    terminal.Leave();
    std::cerr << "kestrilo: " << why << "\n";
    return code;
  };
  try {
    // Without parameters the copy stays resident: the shell starts first, and its own start-up
    // runs while the model boots and the terminal answers the queries. With parameters only
    // the copy can tell whether it stays, so the shell waits for it.
    if (arguments.empty()) shell = StartShell(settings, server, terminal.Size());
    // The terminal's answers to the queries come meanwhile too.
    if (arguments.empty() && !terminal.Enter())
      return fail("cannot put the terminal into raw mode", 1);
    pc::Machine machine(config);
    kestrilo::RegisterKestrilo(machine.dos());
    std::string banner;
    machine.dos().Exec("kestrilo", arguments.empty() ? "" : " " + arguments,
                       [&](std::string_view text) { banner += text; });
    if (kestrilo::ResidentCopies(machine).empty()) {
      shell.reset();
      terminal.Leave();
      std::cout << WithNewlines(banner) << std::flush;
      return 0;
    }
    if (!arguments.empty() && !terminal.Enter())
      return fail("cannot put the terminal into raw mode", 1);
    KeyDecoder probe;
    std::vector<InputEvent> early;
    terminal.AwaitAnswers(probe, early);
    if (!shell) shell = StartShell(settings, server, terminal.Size());
    int code = 1;
    {
      Session session(machine, terminal, settings, server, std::move(shell));
      code = session.Run(banner, std::move(early));
    }
    terminal.Leave();
    return code;
  } catch (const CommandStartError& e) {
    return fail(e.what(), e.status);
  } catch (const std::exception& e) {
    return fail(e.what(), 1);
  }
}

}  // namespace host
