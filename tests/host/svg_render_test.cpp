// Renders a picture in a headless browser and reads the screenshot back, to show that the
// SVG looks in a browser the way the attributes say: backgrounds and both halves of the
// half-block pixels in their PC colours.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <png.h>

#include "host/svg_picture.h"
#include "tests/host/svg_test_support.h"

extern char** environ;

namespace host {
namespace {

using testing::BlankScreen;
using testing::PutCell;

constexpr const char* kBrowser = "/usr/bin/chromium";

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel, row by row
  uint32_t At(int x, int y) const {
    const size_t i = (size_t(y) * width + x) * 3;
    return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
  }
};

// Reads an RGB picture from a PNG file; false with the reason in `why` when it cannot.
bool ReadPng(const std::string& path, Image& image, std::string& why) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    why = std::string("cannot read ") + path + ": " + png.message;
    return false;
  }
  png.format = PNG_FORMAT_RGB;
  image.width = int(png.width);
  image.height = int(png.height);
  image.rgb.assign(PNG_IMAGE_SIZE(png), 0);
  const bool ok = png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr);
  if (!ok) why = std::string("cannot decode ") + path + ": " + png.message;
  png_image_free(&png);
  return ok;
}

// Runs the browser headless on `svg` and writes its screenshot to `png`; the exit code.
int Screenshot(const std::filesystem::path& svg, const std::filesystem::path& png,
               const std::filesystem::path& profile) {
  std::vector<std::string> args = {kBrowser, "--headless", "--disable-gpu"};
  if (geteuid() == 0) args.push_back("--no-sandbox");  // the sandbox refuses to run as root
  for (const char* flag : {"--disable-quic", "--no-first-run", "--disable-background-networking",
                           "--disable-component-update", "--disable-sync", "--hide-scrollbars"}) {
    args.push_back(flag);
  }
  args.push_back("--user-data-dir=" + profile.string());
  args.push_back("--screenshot=" + png.string());
  args.push_back("--window-size=720,400");
  args.push_back("file://" + svg.string());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, kBrowser, &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (error != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift <= 16; shift += 8) {
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
  }
  return true;
}

std::string Hex(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "%06X", rgb);
  return text;
}

TEST(SvgRenderTest, BrowserShowsBackgroundsAndHalfBlockPixelsInTheirColours) {
  if (!std::filesystem::exists(kBrowser)) {
    GTEST_SKIP() << kBrowser << " is absent (Debian package chromium): no browser to render with";
  }
  TextScreen screen = BlankScreen();
  PutCell(screen, 2, 1, ' ', 0x17);   // blue background
  PutCell(screen, 5, 3, 0xDF, 0x4E);  // upper pixel yellow, lower pixel red
  PutCell(screen, 6, 3, 0xDC, 0x2D);  // upper pixel green, lower pixel light magenta
  PutCell(screen, 7, 3, 0xDB, 0x1B);  // both light cyan
  PutCell(screen, 9, 5, 'W', 0xC0);   // bright red background with blinking off
  for (int c = 20; c < 40; ++c) PutCell(screen, c, 10, 0xDF, uint8_t(0x60 | (c % 16)));
  screen.blink = false;

  char pattern[] = "/tmp/svg_render_test_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  const auto svgPath = dir / "screen.svg";
  const auto pngPath = dir / "screen.png";
  {
    std::ofstream out(svgPath, std::ios::binary);
    out << ScreenToSvg(screen);
  }
  const int code = Screenshot(svgPath, pngPath, dir / "profile");
  Image image;
  std::string why;
  const bool read = code == 0 && ReadPng(pngPath.string(), image, why);
  std::filesystem::remove_all(dir);
  ASSERT_EQ(code, 0) << "the browser failed";
  ASSERT_TRUE(read) << why;
  ASSERT_EQ(image.width, 720);
  ASSERT_EQ(image.height, 400);

  struct Probe {
    int column, row;
    bool lower;  // the lower half of the cell, else the upper
  };
  auto expected = [&](const Probe& p) {
    const int i = (p.row * 80 + p.column) * 2;
    const uint8_t ch = screen.cells[i];
    const SvgCellLook look = LookOfAttribute(screen.cells[i + 1], false, screen.blink);
    if (ch == 0xDB || (ch == 0xDF && !p.lower) || (ch == 0xDC && p.lower)) return look.foreground;
    return look.background;
  };
  std::vector<Probe> probes = {{2, 1, false}, {2, 1, true},  {5, 3, false}, {5, 3, true},
                               {6, 3, false}, {6, 3, true},  {7, 3, false}, {7, 3, true},
                               {9, 5, true},  {0, 0, false}, {79, 24, true}};
  for (int c = 20; c < 40; ++c) probes.push_back({c, 10, false});
  for (const Probe& p : probes) {
    // A pixel well inside the half, away from the glyph of a letter.
    const int x = p.column * kSvgCellWidth + (p.column == 9 ? 1 : 4);
    const int y = p.row * kSvgCellHeight + (p.lower ? 14 : 3);
    EXPECT_TRUE(Near(image.At(x, y), expected(p)))
        << "cell " << p.column << "," << p.row << (p.lower ? " lower" : " upper") << ": got "
        << Hex(image.At(x, y)) << ", want " << Hex(expected(p));
  }
}

}  // namespace
}  // namespace host
