#include "host/script_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string_view>
#include <variant>
#include <vector>

#include "host/cp437.h"
#include "host/machine_screen.h"
#include "host/svg_picture.h"
#include "platform/bios_data.h"
#include "platform/dos.h"
#include "platform/foreground.h"
#include "platform/key_hook_program.h"
#include "platform/key_sender.h"
#include "platform/machine.h"
#include "platform/timeline.h"
#include "resident/resident.h"

namespace host {

namespace {

using pc::kMs;

// A line that ends the run when the script is over while the foreground is still held up (by a
// popup that waits for keys that will never come).
struct ScriptOver {};

// The longest a script may run in virtual time: 30 days, far more than any script needs and far
// from overflowing the clock.
constexpr int64_t kMaxScriptMs = 30LL * 24 * 3600 * 1000;
// A picture that could not be written; the message is already on err.
struct WriteFailed {};

struct Line {
  int number = 0;
  int64_t atNs = 0;
  bool foreground = false;  // done by the foreground program itself, in script order
  std::vector<std::string> words;
  std::string rest;   // the text after the first word, for echo
  pc::Chord chord{};  // of key, press and release, read from its name once
};

std::vector<std::string> Split(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A comment starts at a `#` that begins the line or follows white space, which goes with it; a
// `#` inside a word (a file name such as a#b.svg) is part of the word.
std::string WithoutComment(const std::string& raw) {
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '#' || (i > 0 && raw[i - 1] != ' ' && raw[i - 1] != '\t')) continue;
    const size_t end = raw.find_last_not_of(" \t", i == 0 ? 0 : i - 1);
    return i == 0 || end == std::string::npos ? std::string() : raw.substr(0, end + 1);
  }
  return raw;
}

// Script text for a message: control bytes show as \xNN instead of acting on the terminal.
std::string Printable(std::string_view text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else {
      shown += char(c);
    }
  }
  return shown;
}

// Writes `data` into a new file beside `path` and renames it to `path`, so that a write that
// fails (a full disk) leaves the old file whole. Returns 0, or the errno of the failure.
int ReplaceFile(const std::string& path, const std::string& data) {
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return errno;
  const mode_t mask = umask(0);
  umask(mask);
  int error = fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
  for (size_t done = 0; error == 0 && done < data.size();) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n >= 0) {
      done += size_t(n);
    } else if (errno != EINTR) {
      error = errno;
    }
  }
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) unlink(temp.c_str());
  return error;
}

// A decimal number that fits a long.
bool ParseNumber(const std::string& text, long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && errno != ERANGE;
}

class Runner : public pc::EventSource {
 public:
  Runner(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  bool Parse(std::istream& script) {
    int number = 0;
    int64_t clock = 0;
    bool started = false;
    for (std::string raw; std::getline(script, raw);) {
      ++number;
      const std::string text = WithoutComment(raw);
      Line line;
      line.number = number;
      line.words = Split(text);
      if (line.words.empty()) continue;
      const std::string& verb = line.words[0];
      const size_t afterVerb = text.find(verb) + verb.size();
      const size_t restStart = text.find_first_not_of(" \t", afterVerb);
      if (restStart != std::string::npos) line.rest = text.substr(restStart);
      const size_t n = line.words.size();
      long value = 0;
      auto fail = [&](const std::string& why) {
        err_ << "pcscript: line " << number << ": " << why << ": " << Printable(raw) << "\n";
        return false;
      };
      if (verb == "mode" || verb == "adapter" || verb == "psp-words" || verb == "date" ||
          verb == "phase") {
        if (started) return fail("settings come before every event");
        if (!Setting(line)) return fail("bad setting");
        continue;
      }
      started = true;
      if (verb == "wait") {
        if (n != 2) return fail("wait takes milliseconds");
        if (!ParseNumber(line.words[1], value)) {
          // A number too large for a long is a wait past the cap all the same.
          const bool tooLarge = errno == ERANGE && value == LONG_MAX &&
                                line.words[1].find_first_not_of("+0123456789") == std::string::npos;
          if (!tooLarge) return fail("wait takes milliseconds");
        }
        if (value < 0) return fail("wait takes milliseconds");
        // Compared before it is added, so that no wait can wrap the clock round.
        if (value > kMaxScriptMs - clock / kMs) return fail("the script waits more than 30 days");
        clock += value * kMs;
        continue;
      }
      line.atNs = clock;
      if (verb == "fill" || verb == "popup") {
        if (n != 1) return fail(verb + " takes nothing");
        line.foreground = true;
      } else if (verb == "cursor") {
        long c = 0, r = 0;
        if (n != 3 || !ParseNumber(line.words[1], c) || !ParseNumber(line.words[2], r) || c < 1 ||
            c > 80 || r < 1 || r > 25) {
          return fail("cursor takes a column 1-80 and a row 1-25");
        }
        line.foreground = true;
      } else if (verb == "run") {
        if (n < 2) return fail("run takes a program name");
        line.foreground = true;
      } else if (verb == "foreground") {
        if (n != 2 || (line.words[1] != "prompt" && line.words[1] != "compute" &&
                       line.words[1] != "dos-busy")) {
          return fail("foreground is prompt, compute or dos-busy");
        }
        line.foreground = true;
      } else if (verb == "key" || verb == "press" || verb == "release") {
        const auto chord = n == 2 ? pc::ParseChord(line.words[1]) : std::nullopt;
        if (!chord) return fail("unknown key");
        line.chord = *chord;
      } else if (verb == "screen" || verb == "attrs" || verb == "cursor?" || verb == "blink?") {
        if (n != 1) return fail(verb + " takes nothing");
      } else if (verb == "svg") {
        if (n != 2) return fail("svg takes one file name");
      } else if (verb == "echo") {
      } else {
        return fail("unknown event");
      }
      lines_.push_back(line);
    }
    endNs_ = clock;
    return true;
  }

  int Run() {
    pc_ = std::make_unique<pc::Machine>(config_);
    kestrilo::RegisterKestrilo(pc_->dos());
    pc::RegisterKeyHook(pc_->dos());
    pc_->dos().SetConsoleSink([this](std::string_view text) { Print(text); });
    copy_ = std::make_unique<kestrilo::CopyState>(*pc_);
    foreground_ = std::make_unique<pc::Foreground>(*pc_);
    pc_->SetEventSource(this);
    try {
      for (size_t i = 0; i < lines_.size(); ++i) {
        if (!lines_[i].foreground) continue;
        foreground_->RunUntil(lines_[i].atNs);
        // The events before this line in the script come first, also those at its very moment,
        // which no passing of time has run yet.
        RunDue(pc_->NowNs());
        foregroundBusy_ = true;
        startedForeground_ = i + 1;
        DoForeground(lines_[i]);
        foregroundBusy_ = false;
      }
      startedForeground_ = lines_.size();
      foreground_->RunUntil(endNs_);
      RunDue(pc_->NowNs());
    } catch (const ScriptOver&) {
    } catch (const WriteFailed&) {
      FlushOutput();
      return 3;
    } catch (const pc::MachineFault& fault) {
      err_ << "pcscript: the model stopped: " << fault.what() << "\n";
      return 3;
    }
    FlushOutput();
    return 0;
  }

  int64_t NextEventNs() override {
    for (size_t i = next_; i < lines_.size(); ++i) {
      if (lines_[i].foreground) continue;
      return lines_[i].atNs;
    }
    return endNs_;
  }

  void RunDue(int64_t nowNs) override {
    if (foregroundBusy_ || inEvent_) return;
    inEvent_ = true;
    while (next_ < lines_.size()) {
      const Line& line = lines_[next_];
      if (line.foreground) {
        // An event waits for the foreground lines before it, unless a popup holds the
        // foreground up: then the popup's keys must come first.
        if (startedForeground_ <= next_ && !ForegroundHeld()) break;
        ++next_;
        continue;
      }
      if (line.atNs > nowNs) break;
      ++next_;
      DoEvent(line);
    }
    inEvent_ = false;
    // Nothing is left to happen: the script is over even if a popup still waits for keys.
    if (next_ >= lines_.size() && nowNs >= endNs_ &&
        (startedForeground_ >= lines_.size() || ForegroundHeld())) {
      throw ScriptOver{};
    }
  }

  bool ForegroundHeld() { return inPopupLine_ || kestrilo::PopupShown(*pc_); }

 private:
  bool Setting(const Line& line) {
    long v = 0;
    const auto& w = line.words;
    if (w[0] == "mode" && w.size() == 2 && ParseNumber(w[1], v) && v >= 0 && v < 256) {
      config_.videoMode = pc::u8(v);
      return true;
    }
    if (w[0] == "psp-words" && w.size() == 2 && ParseNumber(w[1], v) && v >= 0 && v <= 3) {
      config_.pspWordCount = int(v);
      return true;
    }
    if (w[0] == "phase" && w.size() == 2 && ParseNumber(w[1], v) && v >= 0 && v <= 1000000) {
      config_.eventPhase = int(v);
      return true;
    }
    if (w[0] == "adapter" && w.size() == 2) {
      const std::pair<const char*, pc::Adapter> kinds[] = {{"mda", pc::Adapter::kMda},
                                                           {"cga", pc::Adapter::kCga},
                                                           {"ega", pc::Adapter::kEga},
                                                           {"mcga", pc::Adapter::kMcga},
                                                           {"vga", pc::Adapter::kVga}};
      for (const auto& [name, kind] : kinds) {
        if (w[1] == name) {
          config_.adapter = kind;
          return true;
        }
      }
      return false;
    }
    long y = 0, m = 0, d = 0;
    if (w[0] == "date" && w.size() == 4 && ParseNumber(w[1], y) && ParseNumber(w[2], m) &&
        ParseNumber(w[3], d) && m >= 1 && m <= 12 && d >= 1 && d <= 31) {
      config_.year = int(y);
      config_.month = int(m);
      config_.day = int(d);
      return true;
    }
    return false;
  }

  void DoForeground(const Line& line) {
    const std::string& verb = line.words[0];
    if (verb == "fill") {
      pc::FillPatternScreen(*pc_);
    } else if (verb == "cursor") {
      pc_->regs.set_ah(0x02);
      pc_->regs.set_bh(0);
      pc_->regs.dx = pc::u16((std::stoi(line.words[2]) - 1) << 8 | (std::stoi(line.words[1]) - 1));
      pc_->Int(0x10);
    } else if (verb == "popup") {
      foregroundBusy_ = false;  // the visit is interactive: the timeline goes on meanwhile
      inPopupLine_ = true;
      copy_->RunPopup();
      inPopupLine_ = false;
    } else if (verb == "run") {
      std::string tail;
      for (size_t i = 2; i < line.words.size(); ++i) tail += " " + line.words[i];
      pc_->dos().Exec(line.words[1], tail, [this](std::string_view text) { Print(text); });
      FlushOutput();
    } else if (verb == "foreground") {
      const std::string& what = line.words[1];
      foreground_->activity = what == "prompt"    ? pc::ForegroundActivity::kPrompt
                              : what == "compute" ? pc::ForegroundActivity::kCompute
                                                  : pc::ForegroundActivity::kBusyInDos;
    }
  }

  void DoEvent(const Line& line) {
    const std::string& verb = line.words[0];
    if (verb == "key" || verb == "press" || verb == "release") {
      pc::Send(*pc_, verb == "key"     ? pc::TapBytes(line.chord)
                     : verb == "press" ? pc::PressBytes(line.chord)
                                       : pc::ReleaseBytes(line.chord));
      return;
    }
    FlushOutput();
    const pc::Memory& mem = pc_->memory;
    const pc::u16 seg = pc_->VideoSegment();
    if (verb == "screen") {
      for (int row = 0; row < 25; ++row) {
        std::string text;
        for (int col = 0; col < 80; ++col)
          text += Cp437ToUtf8(mem.Read8(seg, pc::u16(row * 160 + col * 2)));
        out_ << text << "\n";
      }
    } else if (verb == "attrs") {
      for (int row = 0; row < 25; ++row) {
        char hex[3];
        std::string text;
        for (int col = 0; col < 80; ++col) {
          std::snprintf(hex, sizeof hex, "%02X", mem.Read8(seg, pc::u16(row * 160 + col * 2 + 1)));
          text += hex;
        }
        out_ << text << "\n";
      }
    } else if (verb == "cursor?") {
      const pc::u16 pos = mem.Read16(pc::bda::kSegment, pc::bda::kCursorPage0);
      out_ << "cursor " << (pos & 0xFF) + 1 << " " << (pos >> 8) + 1 << "\n";
    } else if (verb == "blink?") {
      out_ << (pc_->BlinkEnabled() ? "blink on" : "blink off") << "\n";
    } else if (verb == "echo") {
      out_ << line.rest << "\n";
    } else if (verb == "svg") {
      WriteSvg(line);
    }
  }

  // The picture of page 0 as the screen shows it now, into the file the line names.
  void WriteSvg(const Line& line) {
    const TextScreen screen = CaptureScreen(*pc_);
    const std::string& path = line.words[1];
    const int error = ReplaceFile(path, ScreenToSvg(screen));
    if (error != 0) {
      err_ << "pcscript: line " << line.number << ": cannot write " << Printable(path) << ": "
           << std::strerror(error) << "\n";
      throw WriteFailed{};
    }
  }

  // Program output arrives in pieces; it is printed a line at a time.
  void Print(std::string_view text) {
    for (char c : text) {
      if (c == '\r') continue;
      if (c == '\n') {
        out_ << pending_ << "\n";
        pending_.clear();
      } else {
        pending_ += c;
      }
    }
  }
  void FlushOutput() {
    if (pending_.empty()) return;
    out_ << pending_ << "\n";
    pending_.clear();
  }

  std::ostream& out_;
  std::ostream& err_;
  pc::MachineConfig config_;
  std::vector<Line> lines_;
  int64_t endNs_ = 0;
  size_t next_ = 0;
  size_t startedForeground_ = 0;
  bool foregroundBusy_ = false;
  bool inPopupLine_ = false;
  bool inEvent_ = false;
  std::string pending_;
  std::unique_ptr<pc::Machine> pc_;
  std::unique_ptr<kestrilo::CopyState> copy_;
  std::unique_ptr<pc::Foreground> foreground_;
};

}  // namespace

int RunScript(std::istream& script, std::ostream& out, std::ostream& err) {
  Runner runner(out, err);
  if (!runner.Parse(script)) return 2;
  return runner.Run();
}

}  // namespace host
