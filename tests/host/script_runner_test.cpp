#include "host/script_runner.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace host {
namespace {

struct Result {
  int code;
  std::string out, err;
  // The screens printed after each `echo NAME` line, by name.
  std::map<std::string, std::vector<std::string>> screens;
};

Result RunText(const std::string& script) {
  std::istringstream in(script);
  std::ostringstream out, err;
  Result r;
  r.code = RunScript(in, out, err);
  r.out = out.str();
  r.err = err.str();
  std::istringstream lines(r.out);
  std::string current;
  for (std::string line; std::getline(lines, line);) {
    // `echo @menu` files the lines after it under "menu" until the next marker, so the answer to a
    // `blink?` lands behind the screen rows in the same list. Lines before the first marker are
    // kept in `out` alone.
    if (line.starts_with("@"))
      current = line.substr(1);
    else if (!current.empty())
      r.screens[current].push_back(line);
  }
  return r;
}

// Row r of a screen dump as code page 437 columns are not byte columns in UTF-8, rows are
// compared whole.
std::string Row(const Result& r, const std::string& name, int row) {
  // Rows count from 0; an unknown name or a row past the end gives an empty string instead of an
  // exception.
  const auto it = r.screens.find(name);
  return it == r.screens.end() || row >= int(it->second.size()) ? "" : it->second[size_t(row)];
}

TEST(ScriptRunner, ABadLineStopsTheScriptWithItsNumber) {
  const Result r = RunText("fill\n# a comment\nflap 3\nscreen\n");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "") << "nothing runs";
  EXPECT_EQ(RunText("fill\nmode 7\n").code, 2) << "settings come first";
  EXPECT_EQ(RunText("phase -1\n").code, 2);
  EXPECT_EQ(RunText("phase soon\n").code, 2);
  EXPECT_EQ(RunText("key nosuchkey\n").code, 2);
  EXPECT_EQ(RunText("wait soon\n").code, 2);
  // Control bytes of the script are shown, not sent to the terminal.
  const Result shown = RunText("key \x1b[31m\x7f\n");
  EXPECT_EQ(shown.err, "pcscript: line 1: unknown key: key \\x1B[31m\\x7F\n");
}

TEST(ScriptRunner, ACommentStartsAtAHashThatBeginsAWord) {
  // A `#` counts at the start of a line or after a space or tab, and the blanks before it are
  // dropped as well: `echo one # two` prints "one".
  const Result r =
      RunText("#echo no\necho one # two\necho three#four\n\t# five\necho six\t#seven\n");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "one\nthree#four\nsix\n");
}

// The script's clock is capped at 30 days; a wait that would pass it is a bad line, also one so
// large that adding it would wrap the clock round.
TEST(ScriptRunner, AWaitPastThirtyDaysIsABadLine) {
  const struct {
    const char* script;
    const char* line;
  } cases[] = {
      {"wait 9300000000000\necho after\n", "line 1:"},
      {"wait 9223372036854775807\necho after\n", "line 1:"},
      {"wait 99999999999999999999\necho after\n", "line 1:"},
      {"echo before\nwait 2592000000\nwait 1\necho after\n", "line 3:"},
  };
  for (const auto& c : cases) {
    const Result r = RunText(c.script);
    EXPECT_EQ(r.code, 2) << c.script;
    EXPECT_NE(r.err.find(c.line), std::string::npos) << c.script << r.err;
    EXPECT_NE(r.err.find("30 days"), std::string::npos) << c.script << r.err;
    // Not even `echo before` prints, so the waits are added up before the first line runs.
    EXPECT_EQ(r.out, "") << c.script;
  }
}

TEST(ScriptRunner, InstallPopUpHideAndRemove) {
  const Result r = RunText(
      "fill\ncursor 10 5\nrun kestrilo\nwait 100\necho @before\nscreen\n"
      "key ctrl+alt+g\nwait 200\necho @menu\nscreen\nblink?\n"
      "key esc\nwait 100\necho @after\nscreen\ncursor?\nblink?\n"
      "run kestrilo\nrun kestrilo stop\nrun keyhook\n");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("  KESTRILO is now resident."), std::string::npos);
  EXPECT_NE(Row(r, "menu", 3).find("│    KESTRILO     │"), std::string::npos);
  // The "after" list also holds the answers that follow its dump, so just its first 25 lines are
  // compared.
  EXPECT_EQ(r.screens.at("before"), std::vector<std::string>(r.screens.at("after").begin(),
                                                             r.screens.at("after").begin() + 25));
  EXPECT_NE(r.out.find("blink off\n"), std::string::npos);
  EXPECT_NE(r.out.find("cursor 10 5\nblink on\nKESTRILO is already installed.\n"
                       "KESTRILO has been removed.\nKEYHOOK installed.\n"),
            std::string::npos)
      << r.out;
}

TEST(ScriptRunner, LinesAtTheSameMomentHappenInScriptOrder) {
  const Result r = RunText(
      "echo @@install\nrun kestrilo\necho @@second\nrun kestrilo\necho @@end\n"
      "wait 10\ncursor?\nrun kestrilo\nblink?\n");
  ASSERT_EQ(r.code, 0) << r.err;
  const size_t install = r.out.find("@@install\n");
  const size_t banner = r.out.find("KESTRILO is now resident.");
  const size_t second = r.out.find("@@second\nKESTRILO is already installed.\n@@end\n");
  const size_t later = r.out.find("cursor 1 1\nKESTRILO is already installed.\nblink on\n");
  EXPECT_EQ(install, 0u) << r.out;
  EXPECT_LT(install, banner) << r.out;
  EXPECT_LT(banner, second) << r.out;
  // npos is the largest size_t, so the less-than check above would pass without a match; this
  // check rules that out.
  EXPECT_NE(second, std::string::npos) << r.out;
  EXPECT_NE(later, std::string::npos) << r.out;
}

TEST(ScriptRunner, AFailedRemovalAndALaterOne) {
  // keyhook goes in after kestrilo, so kestrilo cannot be removed until keyhook is gone. After the
  // refused stop the hotkey opens no popup.
  const Result r = RunText(
      "run kestrilo\nrun keyhook\nrun kestrilo stop\nkey ctrl+alt+g\nwait 200\n"
      "echo @dormant\nscreen\nrun keyhook stop\nrun kestrilo stop\n");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Unable to remove KESTRILO -- Perhaps another TSR has been installed.\n"),
            std::string::npos);
  EXPECT_EQ(Row(r, "dormant", 3).find("KESTRILO     │"), std::string::npos) << "no popup";
  EXPECT_NE(r.out.find("KEYHOOK removed.\nKESTRILO has been removed.\n"), std::string::npos);
}

TEST(ScriptRunner, TheSameScriptGivesTheSameOutput) {
  const std::string script =
      "fill\npopup\nwait 100\nkey n\nwait 700\nkey right\nkey space\n"
      "wait 300\nscreen\nattrs\nkey esc\nwait 50\nscreen\n";
  // A dependence on real time, or on state left by the first run, would show up here as a
  // difference.
  EXPECT_EQ(RunText(script).out, RunText(script).out);
}

// The phase moves where in the program's loop each tick and key comes; Stakko in a popup falls
// and moves all the same.
TEST(ScriptRunner, APhaseLineMovesTheTicksNotTheGame) {
  const std::string play =
      "run kestrilo\nwait 100\nkey ctrl+alt+g\nwait 200\nkey s\nwait 2000\nkey left\n"
      "wait 1500\necho @field\nscreen\nkey esc\nwait 100\n";
  const Result plain = RunText(play);
  ASSERT_EQ(plain.code, 0) << plain.err;
  for (int phase : {1, 2, 3, 5, 8, 13}) {
    const Result r = RunText("phase " + std::to_string(phase) + "\n" + play);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.screens.at("field"), plain.screens.at("field")) << "phase " << phase;
  }
}

// Each game over a filled screen: play a little, hide, pop up again; the picture outside the
// window never changes and the game comes back where it was.
TEST(ScriptRunner, EveryGameSurvivesAHide) {
  const struct {
    const char* key;
    const char* play;
    std::vector<int> sameRows;  // rows that must read the same before the hide and after
  } games[] = {
      {"s", "key left\nkey x\nwait 300\nkey x\nwait 100\n", {2}},  // score and rows
      {"n", "key right\nkey space\nkey down\nkey space\nwait 200\n", {4, 6, 8, 10}},  // board
      {"l", "wait 1500\nkey left\nwait 600\n", {}},  // moves until ESC is read: see below
      {"w", "press left\nwait 400\nrelease left\nwait 1500\n", {3, 8, 9}},  // header, wall
  };
  for (const auto& g : games) {
    // The wait of 2 before the "resumed" dump leaves the game little time to move on from where it
    // was hidden.
    const std::string script = std::string("fill\necho @under\nscreen\npopup\nwait 100\nkey ") +
                               g.key + "\nwait 1300\n" + g.play +
                               "echo @playing\nscreen\nkey esc\nwait 1500\necho @hidden\nscreen\n"
                               "popup\nwait 2\necho @resumed\nscreen\nkey esc\nwait 1500\n"
                               "echo @end\nscreen\n";
    const Result r = RunText(script);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.screens.at("hidden"), r.screens.at("under")) << g.key;
    EXPECT_EQ(r.screens.at("end"), r.screens.at("under")) << g.key;
    for (int row : g.sameRows) {
      EXPECT_EQ(Row(r, "resumed", row), Row(r, "playing", row)) << g.key << " row " << row;
    }
    std::string resumed;
    for (const auto& line : r.screens.at("resumed")) resumed += line + "\n";
    EXPECT_EQ(resumed.find("READY!"), std::string::npos) << g.key;
    // The std::string makes this a comparison of text; two `const char*` would compare addresses.
    EXPECT_NE(resumed.find(g.key == std::string("l") ? "Level─1" : "┐"), std::string::npos);
  }
}

}  // namespace
}  // namespace host
