#include "host/host_session.h"

#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <iostream>
#include <optional>
#include <tuple>
#include <utility>

#include "host/child_screen.h"
#include "host/control_socket.h"
#include "host/input_modes.h"
#include "host/key_bridge.h"
#include "host/key_decoder.h"
#include "host/machine_screen.h"
#include "host/pty_child.h"
#include "host/screen_composer.h"
#include "host/screen_renderer.h"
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
volatile sig_atomic_t gChildChanged = 0;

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
extern "C" void OnChild(int) {
  gChildChanged = 1;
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
constexpr int64_t kChildFrameGapNs = 10 * kMs;
// Output up to this much since the last frame is shown at once, whatever the gap.
constexpr size_t kSmallOutputBytes = 4096;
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
// Keys typed while a popup cannot be seen wait for it, up to this many.
constexpr size_t kKeysWhileHiddenKept = 4096;
// Bells from the shell reach the terminal at most this often; more in between ring once.
constexpr int64_t kShellBellGapNs = 100 * kMs;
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
          ControlServer& server, std::unique_ptr<PtyChild> shell)
      : pc_(machine),
        term_(terminal),
        settings_(settings),
        decoder_(settings.escapeTimeMs),
        bridge_(machine, {[this](std::string_view bytes) { pty_->Write(bytes); },
                          [this] { return !pty_->WantsWrite(); }}),
        modes_([this](std::string_view bytes) { term_.Write(bytes); }),
        pty_(std::move(shell)),
        server_(server) {}

  int Run(const std::string& banner, std::vector<InputEvent> early) {
    // The shell's exec has had the rest of the start-up to happen: a shell that could not start
    // is known before anything is drawn.
    pty_->ConfirmStarted();
    // What the shell wrote meanwhile waits in its terminal: it follows the banner, in the first
    // frame if it is there already.
    ptyReadable_ = true;

    std::string shown;
    for (char c : banner) {
      if (c == '\n')
        shown += "\r\n";
      else if (c != '\r')
        shown += c;
    }
    child_.Write(shown);
    pc_.speaker.onToneStart = [this](int) {
      const int64_t now = pc_.NowNs();
      if (now - lastBellNs_ > 300 * kMs) term_.Write("\a");
      lastBellNs_ = now;
    };
    UpdateSize();
    // What the terminal showed before goes into its scrollback, as a clear screen would put it.
    term_.Write("\x1b[0m\x1b[" + std::to_string(rows_) + ";1H" + std::string(size_t(rows_), '\n'));
    Handle(std::move(early));
    pc_.SetEventSource(this);
    int status = 0;
    try {
      status = Loop();
    } catch (const HostQuit&) {
      status = 128 + gQuitSignal;
    }
    // The terminal's input modes go back to how the host found them.
    term_.SetKeyReleases(false);
    modes_.SetPopupShown(false);
    modes_.Restore();
    FinalFrame();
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
    if (keySinceFrame_ || pc_.NowNs() >= nextFrameNs_) Render();
    // Frames come with the ticks only while something may still change on the screen: a popup,
    // a frame the shell's output is waiting for, a bell held back. Otherwise the host sleeps
    // until the model, the terminal, the shell or a request needs it.
    int64_t until = deadlineNs;
    if (FrameMayChange()) until = std::min(until, nextFrameNs_);
    until = std::min(until, pc_.NowNs() + (childGone_ || gChildChanged ? 0 : kLongestSleepNs));
    if (auto d = decoder_.DeadlineMs()) until = std::min(until, *d * kMs);
    if (auto d = bridge_.DeadlineMs()) until = std::min(until, *d * kMs);
    const int64_t waitNs = until - pc_.NowNs();
    int timeoutMs = waitNs <= 0 ? 0 : int((waitNs + kMs - 1) / kMs);
    if (auto d = server_.DeadlineMs())
      timeoutMs = std::min(timeoutMs, std::max(0, int(*d - ControlClockMs())));

    std::vector<pollfd> fds{{term_.inFd(), short(TerminalReadable() ? POLLIN : 0), 0}};
    const bool foregroundFree = !kestrilo::AnyPopupActive(pc_);
    // The shell's output that is known to wait (a bite was not all of it) is read at once.
    if (foregroundFree && ptyReadable_) timeoutMs = 0;
    const size_t ptyIndex = fds.size();
    short ptyEvents = 0;
    if (foregroundFree && !ptyReadable_ && !childGone_) ptyEvents |= POLLIN;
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
    nextInputCheckNs_ = pc_.NowNs() + kInputCheckNs;
    if (ptyEvents) {
      const short got = fds[ptyIndex].revents;
      if (got & (POLLIN | POLLHUP | POLLERR)) ptyReadable_ = true;
      if (got & POLLOUT) pty_->Flush();
    }
    for (size_t i = serverIndex; i < fds.size(); ++i) {
      if (fds[i].revents) serverReady_ = true;
    }
    if (!foregroundFree) ServeRequests();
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
    const bool popup = kestrilo::AnyPopupActive(pc_);
    if (gStopRequested) {
      gStopRequested = 0;
      stoppedNs = pc_.NowNs();
      if (!popup) modes_.SetPopupShown(true);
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
  }

  // Runs until the shell ends; gives its exit status.
  int Loop() {
    pc::Dos& dos = pc_.dos();
    for (;;) {
      if (gQuitSignal) throw HostQuit{};
      if (pageStale_ && !kestrilo::AnyPopupActive(pc_)) MoveViewport();
      PumpChild();
      if (child_.TakeDamage()) {
        childFrameStale_ = true;
        frameDue_ = true;
        pageBehind_ = true;
        // What the shell writes is shown at once (an echo, a prompt), but a flood (more
        // waiting to be read, or much since the last frame) at most every 10 ms, so that it
        // costs few frames.
        const bool flood = ptyReadable_ || childBytesSinceFrame_ > kSmallOutputBytes;
        const int64_t soonest = lastOutputNs_ + kChildFrameGapNs;
        if (!flood || pc_.NowNs() >= soonest) {
          Render();
        } else {
          nextFrameNs_ = std::min(nextFrameNs_, soonest);
        }
      }
      if (child_.TakeBells() > 0) shellBellPending_ = true;
      RingShellBell();
      if (childGone_ || gChildChanged || pc_.NowNs() >= nextExitCheckNs_) {
        gChildChanged = 0;
        nextExitCheckNs_ = pc_.NowNs() + kExitCheckNs;
        if (auto status = pty_->Exited()) return std::max(*status, 0);
      }
      ServeRequests();
      if (dos.PromptIdle()) bridge_.ForegroundReadKey();
    }
  }

  // The shell's terminal follows the user's at once (the shell gets SIGWINCH); the viewport and
  // page 0 follow in the loop, outside any popup.
  void UpdateSize() {
    gResized = 0;
    auto [columns, rows] = term_.Size();
    if (columns <= 0 || rows <= 0) columns = kTextColumns, rows = kTextRows;
    keySinceFrame_ = true;
    frameDue_ = true;
    renderer_.Invalidate();
    if (columns == columns_ && rows == rows_) return;
    columns_ = columns;
    rows_ = rows;
    child_.Resize(columns, rows);
    childFrameStale_ = true;
    frameDue_ = true;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (pty_) ioctl(pty_->fd(), TIOCSWINSZ, &size);
    // The viewport moves at once, before a hot key typed at this size can open a popup; during
    // a popup it stays where it is until the popup is over.
    pageStale_ = true;
    if (!kestrilo::AnyPopupActive(pc_)) MoveViewport();
  }

  // After a resize or a popup: the viewport goes where the terminal's size puts it, and page 0
  // gets the shell's cells anew.
  void MoveViewport() {
    pageStale_ = false;
    viewport_ = PlaceViewport(columns_, rows_, settings_.viewport);
    CopyChildScreen();
    UpdatePopupAllowed();
    keySinceFrame_ = true;
    frameDue_ = true;
  }

  // The video mode that the PC really is in, whatever the mode byte says meanwhile.
  pc::u8 PcMode() const {
    return modeWhileHidden_ ? *modeWhileHidden_
                            : pc_.memory.Read8(pc::bda::kSegment, pc::bda::kVideoMode);
  }

  // Outside a popup: while the terminal is too small for one, the mode byte says a mode in which
  // the popup only beeps. During a popup it is left alone, since the popup reads it throughout.
  void UpdatePopupAllowed() {
    const bool allowed = columns_ >= kPopupColumnsNeeded && rows_ >= kPopupRowsNeeded;
    if (!allowed && !modeWhileHidden_) {
      modeWhileHidden_ = pc_.memory.Read8(pc::bda::kSegment, pc::bda::kVideoMode);
      pc_.memory.Write8(pc::bda::kSegment, pc::bda::kVideoMode, kModeNotVisible);
    } else if (allowed && modeWhileHidden_) {
      pc_.memory.Write8(pc::bda::kSegment, pc::bda::kVideoMode, *modeWhileHidden_);
      modeWhileHidden_.reset();
    }
  }

  bool FrameMayChange() const {
    return frameDue_ || keySinceFrame_ || shellBellPending_ || pageStale_ || popupShown_ ||
           kestrilo::AnyPopupActive(pc_);
  }

  void RingShellBell() {
    if (!shellBellPending_ || pc_.NowNs() - lastShellBellNs_ < kShellBellGapNs) return;
    shellBellPending_ = false;
    lastShellBellNs_ = pc_.NowNs();
    term_.Write("\a");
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
    const bool shown = kestrilo::AnyPopupActive(pc_);
    if (shown == keysPopup_) return;
    keysPopup_ = shown;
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
    if (popupHidden_) return;  // keys for a popup that cannot be seen wait until it can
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
    if (events.empty()) return;
    keySinceFrame_ = true;
    if (popupHidden_) {  // see FeedKeyboard; what a user types into a notice has a bound
      for (auto& e : events) {
        if (keysWhileHidden_.size() < kKeysWhileHiddenKept)
          keysWhileHidden_.push_back(std::move(e));
      }
      return;
    }
    bridge_.OnInput(std::move(events), pc_.NowNs() / kMs);
  }

  void PumpChild() {
    if (!ptyReadable_) return;
    // All that waits is read as one piece, up to a bound (the model and the screen get their
    // turn too): the terminal hands it out a few kilobytes a read, and a flood goes round the
    // emulator only when a piece holds more than a screenful of lines.
    bool more = false;
    size_t got = 0;
    pumped_.resize(kPumpBiteBytes);
    while (got < kPumpBiteBytes) {
      const ssize_t n = pty_->Read(pumped_.data() + got, kPumpBiteBytes - got);
      if (n > 0) {
        got += size_t(n);
        more = got == kPumpBiteBytes;
        continue;
      }
      if (n < 0) childGone_ = true;
      break;
    }
    if (got > 0) {
      const std::string_view bytes(pumped_.data(), got);
      if (PassageAllowed())
        child_.WriteAround(
            bytes, [this](std::string_view pen, std::string_view through, bool showScreenFirst) {
              if (showScreenFirst) ShowShellNow();
              term_.Write(renderer_.Passage(pen, through));
              lastOutputNs_ = pc_.NowNs();
            });
      else
        child_.Write(bytes);
      childBytesSinceFrame_ += got;
      modes_.Observe(bytes);
      bridge_.answers().OnShellOutput(bytes, pc_.NowNs() / kMs);
    }
    ptyReadable_ = more;
    // The shell's input modes hold for the next key read, which may come before the next
    // AdvanceInput: a key the shell asked the protocol for must not go out in the legacy form.
    decoder_.set_mouseUtf8(modes_.mouseUtf8());
    bridge_.set_shellKeyboardProtocol(modes_.keyboardProtocol());
    const std::string replies = child_.TakeReplies();
    if (!replies.empty()) pty_->Write(replies);
  }

  // The shell's output may go round its emulator straight to the terminal while the terminal
  // shows the shell's main screen as it is, with nothing over it.
  bool PassageAllowed() const {
    return !kestrilo::AnyPopupActive(pc_) && !popupShown_ && !noticeShown_ &&
           !renderer_.alternate() && child_.columns() == columns_ && child_.rows() == rows_;
  }

  // Before output goes round the emulator, the terminal shows the shell's screen as it is.
  void ShowShellNow() {
    childFrameStale_ = true;
    frameDue_ = true;
    pageBehind_ = true;
    Render();
  }

  // After output went round the emulator, the renderer learns what the terminal shows.
  void CatchUpRenderer() {
    child_.CatchUp();
    if (auto shown = child_.TakeCaughtUpFrame()) renderer_.Adopt(*shown);
  }

  // Page 0 gets the shell's cells inside the viewport, folded to code page 437 and the PC's
  // colours; the BIOS cursor follows the shell's while it lies inside the viewport. Only memory
  // is written (the BIOS keeps the cursor in its data area), so that this can run at any moment
  // outside a popup, also while the model is inside an interrupt.
  void CopyChildScreen(bool whole = true) {
    pageBehind_ = false;
    if (whole)
      child_.FoldTo(pageCopy_, viewport_.row, viewport_.column);
    else
      child_.UpdateFold(pageCopy_, viewport_.row, viewport_.column);
    const bool mono = PcMode() == 7;
    const pc::u16 seg = mono ? pc::bda::kMonoVideo : pc::bda::kColourVideo;
    for (size_t i = 0; i < pageCopy_.size(); i += 2) {
      pc::u8 attr = pageCopy_[i + 1];
      if (mono) {
        const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
        attr = bg ? 0x70 : fg == 0 ? 0x00 : fg >= 8 ? 0x0F : 0x07;
        pageCopy_[i + 1] = attr;
      }
      pc_.memory.Write8(seg, pc::u16(i), pageCopy_[i]);
      pc_.memory.Write8(seg, pc::u16(i + 1), attr);
    }
    const auto cursor = child_.cursor();
    const int row = cursor.row - viewport_.row, col = cursor.col - viewport_.column;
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
    const bool busy = kestrilo::AnyPopupActive(pc_);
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

  void Render() {
    // Frames come with the ticks, which wake the host anyway.
    nextFrameNs_ = pc::Machine::TickTimeNs(pc_.TicksDelivered() + 1);
    // While a flood goes round the emulator its lines are on the terminal already: the screen
    // catches up once the flood pauses, or for a popup.
    if (child_.lagging() && ptyReadable_ && !kestrilo::AnyPopupActive(pc_)) return;
    CatchUpRenderer();
    keySinceFrame_ = false;
    childBytesSinceFrame_ = 0;
    // Page 0 follows the shell with the frames: during a flood a popup may find it as it was
    // at the last frame, which it only saves and gives back; what it shows of the shell around
    // its window comes from the shell's own frame.
    if (pageBehind_ && !kestrilo::AnyPopupActive(pc_)) CopyChildScreen(false);
    RingShellBell();
    // While the mode byte says a mode the popup refuses, a visit only beeps: nothing to show.
    const bool popup = kestrilo::AnyPopupActive(pc_) && !modeWhileHidden_;
    FollowPopup();  // the terminal's input modes change before the popup shows, not after
    if (popupShown_ != popup) frameDue_ = true;
    if (popupShown_ && !popup) MoveViewport();
    popupShown_ = popup;
    // A popup that the terminal cannot show whole is not shown at all; its keys wait.
    popupHidden_ = popup && !PopupVisible(viewport_, columns_, rows_);
    if (popupHidden_) {
      // Drawn again for every size the terminal takes while the popup cannot be shown.
      if (!noticeShown_ || noticeColumns_ != columns_ || noticeRows_ != rows_) {
        noticeColumns_ = columns_;
        noticeRows_ = rows_;
        const std::string need = std::to_string(viewport_.column + kPopupColumnsNeeded) + "x" +
                                 std::to_string(viewport_.row + kPopupRowsNeeded);
        term_.Write(renderer_.Notice(
            columns_, rows_,
            {"KESTRILO needs a larger terminal", "(" + need + " for this window; this one is " +
                                                     std::to_string(columns_) + "x" +
                                                     std::to_string(rows_) + ")"}));
      }
      noticeShown_ = true;
      return;
    }
    if (noticeShown_) frameDue_ = true;
    noticeShown_ = false;
    std::string out;
    // Lines go into the scrollback of the main screen only: those pushed before a switch to the
    // alternate screen first, those after the switch back after it.
    const auto pushLines = [&] {
      if (!renderer_.alternate())
        out += renderer_.PushLines(child_.TakePushedLines(), columns_, rows_);
    };
    // The shell's request to erase the saved lines reaches the terminal before the lines that
    // scrolled off after it.
    if (child_.TakeScrollbackErased()) out += "\x1b[3J";
    // The shell's title and cursor style are the terminal's, as without the host.
    if (auto title = child_.TakeTitle()) out += "\x1b]2;" + *title + "\x1b\\";
    if (auto style = child_.TakeCursorStyle()) {
      out += "\x1b[" + std::to_string(*style) + " q";
      cursorStyled_ = true;
    }
    pushLines();
    out += renderer_.SwitchScreen(child_.altScreen());
    pushLines();
    if (!popup && out.empty() && !frameDue_ && !pageStale_) {
      // Nothing new from the shell and no popup: page 0 still holds the copy, so the frame is
      // the shell's, already drawn.
      return;
    }
    if (childFrameStale_) child_.UpdateFrame(childFrame_);
    childFrameStale_ = false;
    // Outside a popup page 0 holds the copy: the frame is the shell's own.
    if (popup)
      out += renderer_.Render(
          ComposeScreen(childFrame_, CaptureScreen(pc_), pageCopy_, viewport_, true));
    else
      out += renderer_.Render(childFrame_);  // not copied: it is as large as the terminal
    frameDue_ = false;
    if (!out.empty()) {
      term_.Write(out);
      lastOutputNs_ = pc_.NowNs();
    }
  }

  // The shell's last screen stays on the terminal, the cursor where the shell left it.
  void FinalFrame() {
    CatchUpRenderer();
    std::string out = renderer_.PushLines(child_.TakePushedLines(), columns_, rows_);
    out += renderer_.SwitchScreen(false);
    childFrame_ = child_.Frame();
    if (!child_.altScreen()) out += renderer_.Render(childFrame_);
    const auto cursor = child_.cursor();
    out += "\x1b[" + std::to_string(cursor.row + 1) + ";" + std::to_string(cursor.col + 1) + "H";
    if (cursorStyled_) out += "\x1b[0 q";  // the terminal's own cursor style again
    term_.Write(out);
  }

  pc::Machine& pc_;
  Terminal& term_;
  const HostSettings& settings_;
  KeyDecoder decoder_;
  KeyBridge bridge_;
  InputModes modes_;
  bool keysPopup_ = false;  // the input modes are the popup's
  ScreenRenderer renderer_;
  ChildScreen child_;
  std::unique_ptr<PtyChild> pty_;
  ControlServer& server_;
  int64_t nextFrameNs_ = 0;
  int64_t nextInputCheckNs_ = 0;
  int64_t lastOutputNs_ = INT64_MIN / 2;
  int64_t nextExitCheckNs_ = 0;
  int64_t lastBellNs_ = INT64_MIN / 2;
  bool keySinceFrame_ = true;
  bool ptyReadable_ = false;
  std::string pumped_;               // the shell's output as read, kept for its capacity
  size_t childBytesSinceFrame_ = 0;  // the shell's output since the last frame
  bool serverReady_ = false;
  int64_t lastAwakeNs_ = 0;
  bool childGone_ = false;
  int columns_ = 0, rows_ = 0;
  Viewport viewport_;
  PageCells pageCopy_{};  // what the host last wrote into page 0
  TermFrame childFrame_;  // the shell's screen as last read, read anew when stale
  bool childFrameStale_ = true;
  bool frameDue_ = true;
  bool pageStale_ = true;
  bool pageBehind_ = false;  // the shell's screen changed since page 0 got its cells
  bool popupShown_ = false;
  bool popupHidden_ = false;  // a popup is active but the terminal cannot show it whole
  std::vector<InputEvent> keysWhileHidden_;
  bool noticeShown_ = false;
  int noticeColumns_ = 0, noticeRows_ = 0;  // the size the notice was drawn for
  std::optional<pc::u8> modeWhileHidden_;
  bool shellBellPending_ = false;
  bool cursorStyled_ = false;  // the shell chose a cursor style, to be undone at the end
  int64_t lastShellBellNs_ = INT64_MIN / 2;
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
  struct sigaction child {};
  child.sa_handler = OnChild;
  sigemptyset(&child.sa_mask);
  child.sa_flags = SA_NOCLDSTOP | SA_RESTART;
  sigaction(SIGCHLD, &child, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

// Makes the control socket and starts the shell on it, on a terminal of the given size (80x25
// when unknown). A start that fails throws; whether the shell could be exec'd is known only at
// ConfirmStarted.
std::unique_ptr<PtyChild> StartShell(const HostSettings& settings, ControlServer& server,
                                     std::pair<int, int> size) {
  std::string error;
  if (!server.Listen(error)) throw std::runtime_error(error);
  PtyChildOptions options;
  if (!settings.command.empty()) options.argv = settings.command;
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
  return std::make_unique<PtyChild>(options);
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

  if (arguments.empty()) {
    if (auto why = UnsupportedTerminal()) {
      std::cerr << "kestrilo: " << *why << "\n";
      return 2;
    }
  }
  const bool interactive = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  if (arguments.empty() && !interactive) {
    std::cerr << "kestrilo: the host needs a terminal on standard input and output\n";
    return 1;
  }
  InstallSignalHandlers();
  // A flood allocates and frees the same few megabytes of lines for every frame: the heap keeps
  // them instead of giving them back to the system and faulting them in again each time.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  Terminal terminal(STDIN_FILENO, STDOUT_FILENO);
  ControlServer server;
  std::unique_ptr<PtyChild> shell;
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
