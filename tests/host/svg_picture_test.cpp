/*
 * Checks the SVG picture that ScreenToSvg draws of an 80x25 text screen, where a cell is 9 wide
 * and 16 high. Rects and Texts read the elements back out of the SVG with regular expressions, and
 * Shapes drops the black ground, so tests can compare the rest with exact lists in drawing order.
 * Later tests let RunScript write pictures to disk, including when writing fails, and the last two
 * test the XML checker on broken documents and then apply it to the pictures in the source tree.
 */
#include "host/svg_picture.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/script_runner.h"
#include "tests/host/svg_test_support.h"

namespace host {
namespace {

using testing::BlankScreen;
using testing::PutCell;
using testing::WellFormedXml;

struct RectElement {
  int x, y, width, height;
  std::string fill;
  bool operator==(const RectElement&) const = default;
};
// GoogleTest finds this operator through the type's namespace and uses it to print rectangles
// readably when a comparison fails.
std::ostream& operator<<(std::ostream& os, const RectElement& r) {
  return os << "rect(" << r.x << "," << r.y << " " << r.width << "x" << r.height << " " << r.fill
            << ")";
}

// `xs` is the raw list of x positions, one per character, and `y` is the baseline, 12 below the
// top of the row: row 1 gives 16 + 12 = 28.
struct TextElement {
  std::string xs;
  int y;
  std::string fill, content;
};

std::vector<RectElement> Rects(const std::string& svg) {
  // The pattern contains `)"`, which would end a plain raw string, hence the `re` delimiter.
  // Attribute order and upper-case hex digits must match exactly, or the rectangle is not found.
  static const std::regex re(
      R"re(<rect x="(\d+)" y="(\d+)" width="(\d+)" height="(\d+)" fill="(#[0-9A-F]{6})"/>)re");
  std::vector<RectElement> out;
  for (std::sregex_iterator it(svg.begin(), svg.end(), re), end; it != end; ++it) {
    const auto& m = *it;
    out.push_back({std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), m[5]});
  }
  return out;
}

std::vector<TextElement> Texts(const std::string& svg) {
  // Entities are not decoded: an escaped `<` comes back as `&lt;`.
  static const std::regex re(
      R"re(<text x="([^"]*)" y="(\d+)" fill="(#[0-9A-F]{6})">([^<]*)</text>)re");
  std::vector<TextElement> out;
  for (std::sregex_iterator it(svg.begin(), svg.end(), re), end; it != end; ++it) {
    const auto& m = *it;
    out.push_back({m[1], std::stoi(m[2]), m[3], m[4]});
  }
  return out;
}

// The rectangles other than the black one under the whole picture.
std::vector<RectElement> Shapes(const std::string& svg) {
  std::vector<RectElement> rects = Rects(svg);
  // ASSERT macros need a function that returns void, so an empty list is reported here and then
  // guarded by the `if`.
  EXPECT_FALSE(rects.empty());
  if (!rects.empty()) {
    EXPECT_EQ(rects.front(), (RectElement{0, 0, 720, 400, "#000000"}));
    rects.erase(rects.begin());
  }
  return rects;
}

TEST(SvgPictureTest, DocumentHasTheFixedSizeAndIsWellFormedForEveryCharacterAndAttribute) {
  TextScreen screen = BlankScreen();
  // A cell is a character byte followed by an attribute byte. The attribute advances at another
  // pace than the character, so a character returns with other attributes: character 0 has
  // attribute 0 in cell 0 and 85 in cell 256 (256 * 7 / 3 = 597, less 512).
  for (int i = 0; i < 2000; ++i) {
    screen.cells[i * 2] = uint8_t(i);
    screen.cells[i * 2 + 1] = uint8_t(i * 7 / 3);
  }
  screen.cursorColumn = 3;
  screen.cursorRow = 4;
  for (bool mono : {false, true}) {
    screen.monochrome = mono;
    const std::string svg = ScreenToSvg(screen);
    std::string why;
    EXPECT_TRUE(WellFormedXml(svg, &why)) << why;
    EXPECT_NE(svg.find(R"(<svg xmlns="http://www.w3.org/2000/svg" width="720" height="400")"),
              std::string::npos);
  }
}

TEST(SvgPictureTest, RunOfOneBackgroundColourIsOneRectangle) {
  TextScreen screen = BlankScreen();
  for (int c = 10; c < 20; ++c) PutCell(screen, c, 2, ' ', 0x17);  // blue
  for (int c = 20; c < 23; ++c) PutCell(screen, c, 2, 'x', 0x1E);  // blue, another foreground
  PutCell(screen, 23, 2, ' ', 0x27);                               // green
  PutCell(screen, 10, 3, ' ', 0x17);                               // next row: a run of its own
  // Only the background half of the attribute splits a run, so columns 10 to 22 join: x = 10 * 9 =
  // 90, width = 13 * 9 = 117. Black cells add no rectangle.
  EXPECT_EQ(Shapes(ScreenToSvg(screen)), (std::vector<RectElement>{{90, 32, 117, 16, "#0000AA"},
                                                                   {207, 32, 9, 16, "#00AA00"},
                                                                   {90, 48, 9, 16, "#0000AA"}}));
}

TEST(SvgPictureTest, BlockCharactersAreRectanglesInTheForegroundColour) {
  struct Case {
    uint8_t ch;
    RectElement block;
  };
  // Cell (5, 2) is at 45, 32; foreground 14 (yellow) on red.
  const Case cases[] = {
      {0xDF, {45, 32, 9, 8, "#FFFF55"}},  {0xDC, {45, 40, 9, 8, "#FFFF55"}},
      {0xDB, {45, 32, 9, 16, "#FFFF55"}}, {0xDD, {45, 32, 4, 16, "#FFFF55"}},
      {0xDE, {49, 32, 5, 16, "#FFFF55"}},
  };
  for (const Case& c : cases) {
    TextScreen screen = BlankScreen();
    PutCell(screen, 5, 2, c.ch, 0x4E);
    const std::string svg = ScreenToSvg(screen);
    // The background comes first, so the block is painted over it. Nine does not halve evenly: the
    // left half block takes 4 and the right one 5, starting at 45 + 4 = 49.
    EXPECT_EQ(Shapes(svg), (std::vector<RectElement>{{45, 32, 9, 16, "#AA0000"}, c.block}))
        << std::hex << int(c.ch);
    EXPECT_TRUE(Texts(svg).empty()) << std::hex << int(c.ch);
  }
  // A row of upper half blocks of one colour is one rectangle; the lower halves show the
  // background colours.
  TextScreen screen = BlankScreen();
  PutCell(screen, 0, 0, 0xDF, 0x0C);
  PutCell(screen, 1, 0, 0xDF, 0x2C);
  PutCell(screen, 2, 0, 0xDF, 0x2A);
  // Backgrounds and blocks form runs separately. Cells 1 and 2 share the green background, while
  // cells 0 and 1 share the light red foreground although their backgrounds differ.
  EXPECT_EQ(Shapes(ScreenToSvg(screen)),
            (std::vector<RectElement>{
                {9, 0, 18, 16, "#00AA00"}, {0, 0, 18, 8, "#FF5555"}, {18, 0, 9, 8, "#55FF55"}}));
}

TEST(SvgPictureTest, GlyphsAreTextAtTheirCellsWithXmlCharactersEscaped) {
  TextScreen screen = BlankScreen();
  const std::string special = "<&>\"'";
  for (size_t i = 0; i < special.size(); ++i) PutCell(screen, int(i), 1, uint8_t(special[i]), 0x07);
  PutCell(screen, 7, 1, 0xC4, 0x07);  // box line: code page 437 as UTF-8
  PutCell(screen, 8, 1, 'A', 0x0F);   // another colour: another text element
  PutCell(screen, 10, 1, 'B', 0x17);  // the first colour again: back in the first element
  const std::vector<TextElement> texts = Texts(ScreenToSvg(screen));
  ASSERT_EQ(texts.size(), 2u);
  // Text is grouped by row and foreground colour, blanks are left out, and the explicit positions
  // bridge the gaps: cell 7 is at 63 and cell 10 at 90.
  EXPECT_EQ(texts[0].xs, "0 9 18 27 36 63 90");
  EXPECT_EQ(texts[0].y, 28);
  EXPECT_EQ(texts[0].fill, "#AAAAAA");
  EXPECT_EQ(texts[0].content, "&lt;&amp;&gt;&quot;&apos;\u2500B");
  EXPECT_EQ(texts[1].xs, "72");
  EXPECT_EQ(texts[1].fill, "#FFFFFF");
  EXPECT_EQ(texts[1].content, "A");
}

TEST(SvgPictureTest, BitSevenIsABrightBackgroundWithBlinkingOffAndASteadyCellWithItOn) {
  TextScreen screen = BlankScreen();
  PutCell(screen, 0, 0, 'B', 0x9E);  // bit 7, background 1, yellow
  // With blinking off, bit 7 joins the background bits, so the high half of 0x9E is colour 9,
  // bright blue; with blinking on it is colour 1, blue.
  screen.blink = false;
  std::string svg = ScreenToSvg(screen);
  EXPECT_EQ(Shapes(svg), (std::vector<RectElement>{{0, 0, 9, 16, "#5555FF"}}));
  ASSERT_EQ(Texts(svg).size(), 1u);
  EXPECT_EQ(Texts(svg)[0].fill, "#FFFF55");

  screen.blink = true;
  svg = ScreenToSvg(screen);
  EXPECT_EQ(Shapes(svg), (std::vector<RectElement>{{0, 0, 9, 16, "#0000AA"}}));
  ASSERT_EQ(Texts(svg).size(), 1u);  // blinking text is shown, not left out
  EXPECT_EQ(Texts(svg)[0].fill, "#FFFF55");
}

TEST(SvgPictureTest, MonochromeAttributes) {
  struct Case {
    uint8_t attribute;
    bool blink;
    uint32_t foreground, background;
    bool underline;
  };
  // Bit 3 brightens normal and underlined text but leaves reverse 0x78 black on grey. Bit 7
  // brightens the reverse background when blinking is off, yet the invisible attributes stay black
  // on black with it.
  const Case cases[] = {
      {0x07, true, 0xAAAAAA, 0, false}, {0x0F, true, 0xFFFFFF, 0, false},
      {0x70, true, 0, 0xAAAAAA, false}, {0x78, true, 0, 0xAAAAAA, false},
      {0xF0, true, 0, 0xAAAAAA, false}, {0xF0, false, 0, 0xFFFFFF, false},
      {0x01, true, 0xAAAAAA, 0, true},  {0x09, true, 0xFFFFFF, 0, true},
      {0x00, true, 0, 0, false},        {0x08, true, 0, 0, false},
      {0x80, false, 0, 0, false},       {0x88, true, 0, 0, false},
      {0x1F, true, 0xFFFFFF, 0, false},  // other colours: normal or bright on black
  };
  for (const Case& c : cases) {
    const SvgCellLook look = LookOfAttribute(c.attribute, true, c.blink);
    EXPECT_EQ(look.foreground, c.foreground) << std::hex << int(c.attribute);
    EXPECT_EQ(look.background, c.background) << std::hex << int(c.attribute);
    EXPECT_EQ(look.underline, c.underline) << std::hex << int(c.attribute);
  }

  TextScreen screen = BlankScreen();
  screen.monochrome = true;
  PutCell(screen, 0, 0, 'R', 0x70);   // reverse
  PutCell(screen, 1, 0, 'U', 0x01);   // underlined
  PutCell(screen, 2, 0, 'I', 0x00);   // invisible
  PutCell(screen, 3, 0, 0xDB, 0x88);  // invisible block
  const std::string svg = ScreenToSvg(screen);
  // The underline of cell 1 is a rectangle of its own, one high and 13 below the top of the row.
  // The invisible letter and block leave neither text nor shape.
  EXPECT_EQ(Shapes(svg),
            (std::vector<RectElement>{{0, 0, 9, 16, "#AAAAAA"}, {9, 13, 9, 1, "#AAAAAA"}}));
  const std::vector<TextElement> texts = Texts(svg);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].content, "R");
  EXPECT_EQ(texts[0].fill, "#000000");
  EXPECT_EQ(texts[1].content, "U");
}

TEST(SvgPictureTest, CursorIsABarInItsCellsForegroundOnlyWhileOnTheScreen) {
  TextScreen screen = BlankScreen();
  PutCell(screen, 79, 24, ' ', 0x1C);
  screen.cursorColumn = 79;
  screen.cursorRow = 24;
  std::vector<RectElement> shapes = Shapes(ScreenToSvg(screen));
  ASSERT_FALSE(shapes.empty());
  // The bar fills the lowest 2 of the cell's 16 lines: x = 79 * 9 = 711, y = 24 * 16 + 14 = 398.
  // It comes last so that the cell's background does not cover it.
  EXPECT_EQ(shapes.back(), (RectElement{711, 398, 9, 2, "#FF5555"}));

  screen.cursorRow = 25;  // parked below the screen
  shapes = Shapes(ScreenToSvg(screen));
  EXPECT_EQ(shapes, (std::vector<RectElement>{{711, 384, 9, 16, "#0000AA"}}));
}

// The runner's svg event writes the picture of the screen as it is at that moment.
TEST(SvgPictureTest, ScriptRunnerWritesThePictureAndStopsWhenItCannot) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const auto dir =
      std::filesystem::temp_directory_path() / ("svg_picture_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "prompt.svg";
  // The script counts cells from 1, so this cursor's cell starts at x = 2 * 9 = 18, y = 16, and
  // its bar at y = 16 + 14 = 30.
  std::istringstream script("cursor 3 2\nsvg " + file.string() + "\necho done\n");
  std::ostringstream out, err;
  EXPECT_EQ(RunScript(script, out, err), 0) << err.str();
  std::ifstream in(file, std::ios::binary);
  const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(WellFormedXml(svg, nullptr));
  // The cursor at column 3, row 2 of the cleared prompt screen, grey on black.
  EXPECT_NE(svg.find(R"(<rect x="18" y="30" width="9" height="2" fill="#AAAAAA"/>)"),
            std::string::npos);
  EXPECT_EQ(out.str(), "done\n");

  // The folder "missing" is never created, so the file cannot be opened. Code 3 marks a failure
  // during the run, unlike the 2 for a rejected script.
  const std::string unwritable = (dir / "missing" / "x.svg").string();
  std::istringstream bad("svg " + unwritable + "\necho after\n");
  std::ostringstream out2, err2;
  EXPECT_EQ(RunScript(bad, out2, err2), 3);
  EXPECT_NE(err2.str().find("line 1: cannot write " + unwritable), std::string::npos) << err2.str();
  EXPECT_EQ(out2.str(), "");  // the run stopped there
  std::filesystem::remove_all(dir);
}

// A picture is written whole or not at all: when the disk fills up (here a file size limit that
// the picture exceeds) the old picture stays as it was and no partial file is left behind. A `#`
// inside the name is part of it.
TEST(SvgPictureTest, APictureThatCannotBeWrittenLeavesTheOldOneWhole) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("svg_replace_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "a#b.svg";
  // The temporary stream is closed at the end of this statement, so the old picture is complete on
  // disk before a script runs.
  std::ofstream(file) << "old picture";
  auto run = [&](const std::string& text, std::string* err = nullptr) {
    std::istringstream script(text);
    std::ostringstream out, errors;
    const int code = RunScript(script, out, errors);
    if (err) *err = errors.str();
    return code;
  };
  auto contents = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  // A temporary file left behind by a failed write would show up as a second name.
  auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      names.push_back(e.path().filename());
    return names;
  };

  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  // Lowering only the soft limit lets the process raise it again afterwards without special
  // rights.
  small.rlim_cur = 4096;
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string err;
  const int code = run("fill\nsvg " + file.string() + "\n", &err);
  // The limit and the ignored signal apply to the whole process, so both are put back before the
  // checks, whose reports may themselves go to a file.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(code, 3);
  EXPECT_NE(err.find("cannot write " + file.string() + ": File too large"), std::string::npos)
      << err;
  EXPECT_EQ(contents(), "old picture");
  EXPECT_EQ(entries(), std::vector<std::string>{"a#b.svg"});

  EXPECT_EQ(run("fill\nsvg " + file.string() + " # the picture\n"), 0);
  EXPECT_TRUE(WellFormedXml(contents(), nullptr));
  EXPECT_EQ(entries(), std::vector<std::string>{"a#b.svg"});
  std::filesystem::remove_all(dir);
}

// The well-formedness check must itself reject what a browser would refuse.
TEST(SvgPictureTest, WellFormedXmlCheckRejectsBrokenDocuments) {
  EXPECT_TRUE(testing::WellFormedXml(
      "<?xml version=\"1.0\"?>\n<a b=\"1\" c='&amp;'><b/>x&#65;&#x42;<!-- c --></a>\n", nullptr));
  // Each entry breaks one rule, among them overlapping tags, a repeated attribute, a second root
  // element and a cut-off UTF-8 sequence. `&nbsp;` fails because XML predefines only lt, gt, amp,
  // quot and apos.
  const char* broken[] = {
      "<a><b></a></b>", "<a>x & y</a>",         "<a>x < y</a>",  "<a b=\"<\"/>",
      "<a b=1/>",       "<a b=\"1\" b=\"2\"/>", "<a>&nbsp;</a>", "<a/><b/>",
      "<a>\x01</a>",    "<a>\xC3</a>",          "<a>",           "text<a/>",
  };
  for (const char* doc : broken) EXPECT_FALSE(testing::WellFormedXml(doc, nullptr)) << doc;
}

TEST(SvgPictureTest, CommittedPicturesAreWellFormedXml) {
  const auto folder = testing::SourceRoot() / "pictures";
  // Without the count, a folder holding no SVG files would pass without a single check.
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".svg") continue;
    ++count;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string why;
    EXPECT_TRUE(WellFormedXml(svg, &why)) << entry.path() << ": " << why;
  }
  EXPECT_GT(count, 0) << "no pictures in " << folder;
}

}  // namespace
}  // namespace host
