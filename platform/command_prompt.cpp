/*
 * Runs a command line on the modelled machine as a loop that can stop between keys and go on
 * later. RunUntil shows the prompt, carries out queued start lines, then passes each key word from
 * NextKey to TakeKey, which edits the line and on Enter hands it to Execute. Execute runs a
 * built-in command or a program listed on the disk. Output goes from Write through INT 21h to the
 * console sink set by the constructor, and from there to INT 10h.
 */
#include "platform/command_prompt.h"

#include <cctype>
#include <cstdio>

#include "platform/bios_data.h"
#include "platform/dos.h"

namespace pc {

namespace {

// Compared with the low byte of a key word only, so the scan code does not matter: Ctrl+H, which
// also gives 08h, erases like Backspace.
constexpr u16 kBackspace = 0x08;
constexpr u16 kEnter = 0x0D;
constexpr u16 kEsc = 0x1B;
constexpr u16 kCtrlC = 0x03;

std::string Upper(std::string_view s) {
  std::string out(s);
  // toupper is undefined for negative values, so a char above 7Fh has to go through unsigned char
  // first.
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Strips blanks only, not tabs. The result points into the caller's text, which Execute relies on
// to find the tail.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

constexpr std::string_view kHelpText =
    "KESTRILO      Starts KESTRILO (KESTRILO STOP removes it again)\r\n"
    "CLS           Clears the screen\r\n"
    "DIR           Lists the files on drive C\r\n"
    "TYPE file     Shows a text file a screen at a time (TYPE KESTRILO.HLP)\r\n"
    "VER           Shows the DOS version\r\n"
    "HELP          Lists these commands\r\n";

}  // namespace

// The sink captures this object, so the prompt must stay in place and alive for as long as DOS may
// write to the console.
CommandPrompt::CommandPrompt(Machine& machine, std::vector<DiskFile> files)
    : machine_(machine), files_(std::move(files)) {
  // The console device writes through the BIOS, as DOS's CON does; the caller's registers are
  // the caller's.
  machine_.dos().SetConsoleSink([this](std::string_view text) {
    const CpuRegisters saved = machine_.regs;
    for (char c : text) {
      // For 'A' (41h) AX becomes 0E41h: the function in AH, the character in AL.
      machine_.regs.ax = u16(0x0E00 | u8(c));
      machine_.regs.bx = 0x0007;
      machine_.Int(0x10);
    }
    machine_.regs = saved;
  });
}

void CommandPrompt::Write(std::string_view text) {
  Registers& r = machine_.regs;
  // Saved once for the whole text, since the loop changes AH and DL and the interrupt may change
  // AL.
  const Registers saved = r;
  for (char c : text) {
    r.set_ah(0x02);
    r.set_dl(u8(c));
    machine_.Int(0x21);
  }
  r = saved;
}

void CommandPrompt::ShowPrompt() {
  Write("C:\\>");
  promptShown_ = true;
}

// The time is tested before the buffer, so a key that is waiting when untilNs has come stays there
// for the next run. AX is not preserved.
bool CommandPrompt::NextKey(int64_t untilNs, u16& word) {
  Registers& r = machine_.regs;
  for (;;) {
    if (machine_.NowNs() >= untilNs) return false;
    r.set_ah(0x01);
    machine_.Int(0x16);
    if (!r.Flag(kZero)) break;
    // Nothing typed: the idle call lets resident programs run while DOS waits.
    machine_.Int(0x28);
  }
  // Function 01h only looked at the word; function 00h takes it out of the buffer, and need not
  // wait because one is known to be there.
  r.set_ah(0x00);
  machine_.Int(0x16);
  word = r.ax;
  return true;
}

void CommandPrompt::RunUntil(int64_t untilNs) {
  while (machine_.NowNs() < untilNs) {
    // True after a key has dismissed "-- More --" with text left over: the next page comes before
    // any prompt.
    if (!paging_.empty() && !moreShown_) PageFile();
    if (paging_.empty() && !promptShown_) {
      ShowPrompt();
      if (!startLines_.empty()) {
        // Copied, because pop_front destroys the string that front() refers to.
        const std::string line = startLines_.front();
        startLines_.pop_front();
        Write(line + "\r\n");
        Execute(line);
        // Back to the top, as the command may have used up the time or left a file being paged.
        continue;
      }
    }
    u16 word = 0;
    if (!NextKey(untilNs, word)) return;
    TakeKey(word);
  }
}

void CommandPrompt::TakeKey(u16 word) {
  const u8 c = u8(word & 0xFF);
  if (moreShown_) {
    moreShown_ = false;
    // Ten blanks, the length of "-- More --".
    Write("\r          \r");  // the next page starts where "-- More --" stood
    // ESC or Ctrl+C stops the file there; any other key shows the next page.
    if (c == kEsc || c == kCtrlC) paging_.clear();
    return;
  }
  if (c == kEnter) {
    Write("\r\n");
    // Taken out of line_ before the command runs, so the next line starts empty whatever the
    // command does.
    const std::string line = line_;
    line_.clear();
    Execute(line);
  } else if (c == kBackspace) {
    // With nothing typed nothing is written, or the prompt itself would be rubbed out.
    if (!line_.empty()) {
      line_.pop_back();
      Write("\b \b");
    }
  } else if (c == kEsc) {
    // DOS's way of starting the line again: a backslash, and a fresh line below.
    line_.clear();
    // Four blanks, as wide as "C:\>", so the new text lines up with the old.
    Write("\\\r\n    ");
  } else if (c >= 0x20 && c != 0xE0) {
    if (int(line_.size()) < kLineMax) {
      line_ += char(c);
      Write(std::string(1, char(c)));
    } else {
      Write("\a");  // the line is full
    }
  }
  // Keys without a character (arrows, function keys) are not part of a line.
}

void CommandPrompt::Execute(std::string_view line) {
  // Cleared before any return, so even an empty line gets a new prompt.
  promptShown_ = false;
  // For " KESTRILO STOP" the trimmed view starts at offset 1 and the name is 8 long, so the tail
  // starts at offset 9: " STOP".
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty()) return;
  size_t nameEnd = 0;
  // A slash ends the name too: "DIR/W" gives the name DIR and the tail "/W".
  while (nameEnd < trimmed.size() && trimmed[nameEnd] != ' ' && trimmed[nameEnd] != '/') {
    ++nameEnd;
  }
  std::string name = Upper(trimmed.substr(0, nameEnd));
  // The command tail as DOS hands it on: everything after the name, its leading blank too.
  const std::string_view tail = line.substr(size_t(trimmed.data() - line.data()) + nameEnd);
  const std::string_view argument = Trim(tail);
  // Done before the comparisons, so "C:\CLS" also reaches the built-in command.
  if (name.starts_with("C:\\")) name.erase(0, 3);
  if (name == "CLS") {
    ClearScreen();
  } else if (name == "DIR") {
    Dir();
  } else if (name == "TYPE") {
    Type(argument);
  } else if (name == "VER") {
    Registers& r = machine_.regs;
    const Registers saved = r;
    r.set_ah(0x30);
    machine_.Int(0x21);
    char text[48];
    // AL holds the major and AH the minor number: 0005h prints as 5.00. The text is complete
    // before the registers are put back.
    std::snprintf(text, sizeof text, "\r\nDOS Version %d.%02d\r\n\r\n", r.al(), r.ah());
    r = saved;
    Write(text);
  } else if (name == "HELP") {
    Write(kHelpText);
  } else {
    // A program on the disk: with or without its extension.
    if (name.ends_with(".COM")) name.resize(name.size() - 4);
    bool onDisk = false;
    for (const DiskFile& file : files_) onDisk = onDisk || file.name == name + ".COM";
    if (!onDisk) {
      Write("Bad command or file name\r\n");
      return;
    }
    machine_.dos().Exec(name, tail);
  }
}

void CommandPrompt::ClearScreen() {
  Registers& r = machine_.regs;
  const Registers saved = r;
  r.set_ah(0x0F);
  machine_.Int(0x10);
  const u8 mode = r.al();
  // Widening the byte to AX leaves AH zero, which selects the function.
  r.ax = mode;  // function 00h: the same mode again, which clears the screen
  machine_.Int(0x10);
  r = saved;
}

void CommandPrompt::Dir() {
  Write("\r\n Volume in drive C has no label\r\n Directory of C:\\\r\n\r\n");
  uint32_t total = 0;
  for (const DiskFile& file : files_) {
    // Without a dot, find gives npos: base is then the whole name and ext is empty.
    const size_t dot = file.name.find('.');
    const std::string base = file.name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : file.name.substr(dot + 1);
    char row[64];
    std::snprintf(row, sizeof row, "%-8s %-3s %9lu %02d-%02d-%02d  12:00p\r\n", base.c_str(),
                  ext.c_str(), static_cast<unsigned long>(file.sizeBytes), machine_.config().month,
                  machine_.config().day, machine_.config().year % 100);
    Write(row);
    total += file.sizeBytes;
  }
  char summary[64];
  std::snprintf(summary, sizeof summary, "%9d file(s) %9lu bytes\r\n\r\n", int(files_.size()),
                static_cast<unsigned long>(total));
  Write(summary);
}

void CommandPrompt::Type(std::string_view argument) {
  if (argument.empty()) {
    Write("Required parameter missing\r\n");
    return;
  }
  std::string name = Upper(argument);
  if (name.starts_with("C:\\")) name.erase(0, 3);
  for (const DiskFile& file : files_) {
    if (file.name != name) continue;
    // Empty text with a size marks a program; with size 0 it is an empty file, which prints
    // nothing.
    if (file.text.empty() && file.sizeBytes) {
      Write("Not a text file\r\n");  // a program's bytes would only garble the screen
      return;
    }
    paging_ = file.text;
    if (paging_.empty()) return;
    // A last line without its end would leave the prompt standing behind it.
    if (!paging_.ends_with("\n")) paging_ += "\r\n";
    PageFile();
    return;
  }
  Write("File not found - " + name + "\r\n");
}

// Prints up to kPageLines lines and erases them from paging_. A file of 30 lines shows 24, keeps 6
// and waits; one of exactly 24 ends without a stop. Lines are counted by their line feeds, so one
// that wraps on the screen counts once.
void CommandPrompt::PageFile() {
  int lines = 0;
  size_t at = 0;
  while (at < paging_.size() && lines < kPageLines) {
    const size_t end = paging_.find('\n', at);
    const size_t next = end == std::string::npos ? paging_.size() : end + 1;
    Write(std::string_view(paging_).substr(at, next - at));
    at = next;
    ++lines;
  }
  paging_.erase(0, at);
  if (!paging_.empty()) {
    Write("-- More --");
    // Makes TakeKey treat the next key as the answer to "-- More --" and not as part of a line.
    moreShown_ = true;
  }
}

}  // namespace pc
