// The browser's host: the modelled PC in real time, booted to the prompt of the model's DOS,
// which starts KESTRILO. The page (page/main.js) gives it an object `kestriloHost` with a few
// methods, which this file calls through the imports below; nothing else crosses.
//
// The model waits as on Linux, in EventSource::WaitUntil, but a browser's thread cannot block:
// the wait import is asynchronous, and ASYNCIFY unwinds the whole C++ stack (a popup's loop
// inside the timer's handler inside the prompt's key wait) back to the page, which resumes it
// when the time has come or a key has arrived. Before each wait the host hands the page what
// the PC shows when it changed (HostView, laid out below as bytes) and the speaker's tone; after
// it, the key bytes typed meanwhile go to the keyboard controller, and the time a hidden page was
// stopped is taken out of the modelled clock.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/command_prompt.h"
#include "platform/machine.h"
#include "resident/resident.h"

extern const unsigned char kHelpFile[];
extern const unsigned kHelpFileSize;

// clang-format off
EM_ASYNC_JS(double, kestrilo_wait, (double ms), {
  return await Module.kestriloHost.wait(ms);
});
EM_JS(void, kestrilo_present, (const uint8_t* view), {
  Module.kestriloHost.present(HEAPU8.slice(view, view + 4009));
});
EM_JS(int, kestrilo_take_keys, (uint8_t* buffer, int room), {
  const keys = Module.kestriloHost.takeKeys(room);
  HEAPU8.set(keys, buffer);
  return keys.length;
});
EM_JS(void, kestrilo_tone, (int hz), {
  Module.kestriloHost.tone(hz);
});
EM_JS(double, kestrilo_setting, (int which), {
  return Module.kestriloHost.setting(which);
});
EM_JS(void, kestrilo_fault, (const char* message), {
  Module.kestriloHost.fault(UTF8ToString(message));
});
// clang-format on

namespace {

constexpr int64_t kMs = 1000000;

// The view as the page reads it: the 4000 bytes of page 0, then one byte each of these.
enum ViewByte : int {
  kViewMode = 4000,
  kViewMonochrome,
  kViewBlink,
  kViewCursorVisible,
  kViewCursorColumn,
  kViewCursorRow,
  kViewCursorStart,
  kViewCursorEnd,
  kViewPopup,
  kViewBytes
};

// While the model computes without waiting, the page gets its thread back at least this often.
constexpr int64_t kLongestSliceNs = 100 * kMs;

class WebHost final : public pc::EventSource {
 public:
  explicit WebHost(pc::Machine& machine) : pc_(machine) {}

  void RunDue(int64_t nowNs) override {
    UpdateTone();
    if (nowNs - lastYieldNs_ >= kLongestSliceNs) WaitUntil(nowNs);
  }

  void WaitUntil(int64_t deadlineNs) override {
    Present();
    UpdateTone();
    const int64_t waitNs = deadlineNs - pc_.NowNs();
    // INT64_MAX: nothing is due until a key; the page wakes the model for one.
    const double ms = deadlineNs == INT64_MAX ? -1.0 : double(std::max<int64_t>(waitNs, 0)) / 1e6;
    const double hiddenMs = kestrilo_wait(ms);
    if (hiddenMs > 0) pc_.SkipRealTime(int64_t(hiddenMs * 1e6));
    lastYieldNs_ = pc_.NowNs();
    uint8_t keys[256];
    for (;;) {
      const int n = kestrilo_take_keys(keys, int(sizeof keys));
      for (int i = 0; i < n; ++i) pc_.keyboard.Send(keys[i]);
      if (n < int(sizeof keys)) break;
    }
  }

 private:
  // Hands the page the view when it differs from the one it has.
  void Present() {
    const kestrilo::HostView view = kestrilo::ReadHostView(pc_);
    uint8_t bytes[kViewBytes];
    std::memcpy(bytes, view.cells.data(), view.cells.size());
    bytes[kViewMode] = view.videoMode;
    bytes[kViewMonochrome] = view.monochrome;
    bytes[kViewBlink] = view.blink;
    bytes[kViewCursorVisible] = view.cursorVisible;
    bytes[kViewCursorColumn] = uint8_t(view.cursorColumn);
    bytes[kViewCursorRow] = uint8_t(view.cursorRow);
    bytes[kViewCursorStart] = view.cursorStart;
    bytes[kViewCursorEnd] = view.cursorEnd;
    bytes[kViewPopup] = view.popupShown;
    if (presented_ && std::memcmp(bytes, bytes_, sizeof bytes) == 0) return;
    std::memcpy(bytes_, bytes, sizeof bytes);
    presented_ = true;
    kestrilo_present(bytes_);
  }

  void UpdateTone() {
    const bool sounding = pc_.speaker.Sounding();
    const int hz = sounding ? pc_.speaker.log().back().frequencyHz : 0;
    if (hz == toneHz_) return;
    toneHz_ = hz;
    kestrilo_tone(hz);
  }

  pc::Machine& pc_;
  uint8_t bytes_[kViewBytes] = {};  // what the page was last handed
  bool presented_ = false;
  int toneHz_ = 0;
  int64_t lastYieldNs_ = 0;
};

// What the page passes in: the video mode, and the date and time of day the PC starts at.
enum Setting : int { kVideoMode, kYear, kMonth, kDay, kMsSinceMidnight };

}  // namespace

int main() {
  pc::MachineConfig config;
  config.time = pc::TimeMode::kReal;
  config.videoMode = pc::u8(kestrilo_setting(kVideoMode));
  config.year = int(kestrilo_setting(kYear));
  config.month = int(kestrilo_setting(kMonth));
  config.day = int(kestrilo_setting(kDay));
  config.startTicks =
      pc::u32(kestrilo_setting(kMsSinceMidnight) * pc::Speaker::kTimerHz / 65536.0 / 1000.0);
  try {
    // The machine holds its 1 MiB of memory: too big for the stack.
    const auto pc = std::make_unique<pc::Machine>(config);
    pc::Machine& machine = *pc;
    kestrilo::RegisterKestrilo(machine.dos());
    WebHost host(machine);
    machine.SetEventSource(&host);
    const std::string help(reinterpret_cast<const char*>(kHelpFile), kHelpFileSize);
    pc::CommandPrompt prompt(machine,
                             {{"KESTRILO.COM", kestrilo::image::kImageParagraphs * 16u, ""},
                              {"KESTRILO.HLP", pc::u32(help.size()), help}});
    prompt.TypeAtStart("KESTRILO");
    prompt.RunUntil(INT64_MAX);
  } catch (const std::exception& e) {
    kestrilo_fault(e.what());
    return 1;
  }
  return 0;
}
