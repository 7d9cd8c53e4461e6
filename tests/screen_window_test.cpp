// The window driver under a private X server: the window shows exactly the
// picture of the png driver, keys and closing the window end the wait, and
// the wait costs no CPU to speak of.
// GoogleTest before Xlib: Xlib's macros (None, Bool, Status) would break it.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/screen/shrink.h"
#include "support/png_decode.h"
#include "support/run_binary.h"
#include "support/screen_session.h"

namespace {

using testsupport::ScreenChild;
using testsupport::CirclesBinary;
using testsupport::EnvList;
using testsupport::RunProgram;
using testsupport::RunSpec;
using testsupport::WaitUntil;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
const char* const kNotInitializedLine = "BGI Error: Graphics not initialized (use InitGraph)\n";

std::string ProbeBinary() { return CIRCLES_SCREEN_PROBE; }

// ------------------------------------------------------------ pictures

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB, rows top to bottom
  std::uint32_t At(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

// The png driver's file, read through libpng.
Picture ReadPalettePng(const std::string& path) {
  const testsupport::RgbPicture read = testsupport::DecodePngRgb(testsupport::ReadFile(path));
  Picture pic;
  pic.width = read.width;
  pic.height = read.height;
  pic.rgb.resize(static_cast<std::size_t>(read.width) * static_cast<std::size_t>(read.height));
  for (std::size_t i = 0; i < pic.rgb.size(); ++i) {
    pic.rgb[i] =
        (std::uint32_t{read.rgb[i * 3]} << 16) | (std::uint32_t{read.rgb[i * 3 + 1]} << 8) | read.rgb[i * 3 + 2];
  }
  return pic;
}

void WritePpm(const std::string& path, const Picture& pic) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << pic.width << " " << pic.height << "\n255\n";
  for (std::uint32_t p : pic.rgb) {
    const char px[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
    out.write(px, 3);
  }
}

// ------------------------------------------------------------ the X side

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

class XClient {
 public:
  explicit XClient(const std::string& display) : d_(XOpenDisplay(display.c_str())) { XSetErrorHandler(IgnoreXErrors); }
  ~XClient() {
    if (d_ != nullptr) XCloseDisplay(d_);
  }
  bool ok() const { return d_ != nullptr; }

  // The viewable top-level window titled "circles", or 0; under a window
  // manager, inside the frame it was given.
  Window FindWindow() const { return FindWindowIn(DefaultRootWindow(d_), 4); }

  Window FindWindowIn(Window top, int depth) const {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(d_, top, &root, &parent, &children, &count) == 0) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
      char* name = nullptr;
      XWindowAttributes attrs;
      if (XFetchName(d_, children[i], &name) != 0 && name != nullptr) {
        if (std::string(name) == "circles" && XGetWindowAttributes(d_, children[i], &attrs) != 0 &&
            attrs.map_state == IsViewable) {
          found = children[i];
        }
        XFree(name);
      }
    }
    for (unsigned i = 0; i < count && found == 0 && depth > 1; ++i) found = FindWindowIn(children[i], depth - 1);
    if (children != nullptr) XFree(children);
    return found;
  }

  // Whether a window manager has claimed the screen: it names its check
  // window on the root once it takes the windows' requests.
  bool WindowManagerRunning() const {
    const Atom check = XInternAtom(d_, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool got = XGetWindowProperty(d_, DefaultRootWindow(d_), check, 0, 1, False, XA_WINDOW, &type, &format,
                                        &count, &after, &data) == Success &&
                     type == XA_WINDOW && count == 1;
    if (data != nullptr) XFree(data);
    return got;
  }

  // Whether a window manager has taken the window into a frame of its own.
  bool Framed(Window w) const {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(d_, w, &root, &parent, &children, &count) == 0) return false;
    if (children != nullptr) XFree(children);
    return parent != root;
  }

  bool Geometry(Window w, int& x, int& y, int& width, int& height) const {
    XWindowAttributes attrs;
    if (XGetWindowAttributes(d_, w, &attrs) == 0) return false;
    Window child = 0;
    if (XTranslateCoordinates(d_, w, DefaultRootWindow(d_), 0, 0, &x, &y, &child) == 0) return false;
    width = attrs.width;
    height = attrs.height;
    return true;
  }

  // What the screen shows where the window is (the whole screen for 0).
  Picture Grab(Window w) const {
    Picture pic;
    int x = 0, y = 0;
    if (w == 0) {
      w = DefaultRootWindow(d_);
      if (!Geometry(w, x, y, pic.width, pic.height)) return {};
      x = y = 0;
    } else if (!Geometry(w, x, y, pic.width, pic.height)) {
      return {};
    }
    XImage* image = XGetImage(d_, DefaultRootWindow(d_), x, y, static_cast<unsigned>(pic.width),
                              static_cast<unsigned>(pic.height), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    pic.rgb.resize(static_cast<std::size_t>(pic.width) * pic.height);
    for (int row = 0; row < pic.height; ++row) {
      for (int col = 0; col < pic.width; ++col) {
        const unsigned long p = XGetPixel(image, col, row);
        pic.rgb[static_cast<std::size_t>(row) * pic.width + col] = static_cast<std::uint32_t>(
            ((p & image->red_mask) >> 16) << 16 | ((p & image->green_mask) >> 8) << 8 | (p & image->blue_mask));
      }
    }
    XDestroyImage(image);
    return pic;
  }

  // What a window manager does when the user clicks the close button.
  void RequestClose(Window w) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(d_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d_, w, False, NoEventMask, &event);
    XFlush(d_);
  }

  // Lays a window of our own over the given area for a moment, then removes it.
  void Cover(int x, int y, int width, int height) const {
    const Window cover = XCreateSimpleWindow(d_, DefaultRootWindow(d_), x, y, static_cast<unsigned>(width),
                                             static_cast<unsigned>(height), 0, 0, 0xFF00FFul);
    XMapRaised(d_, cover);
    XSync(d_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    XDestroyWindow(d_, cover);
    XSync(d_, False);
  }

  // The smallest size the window asks the window manager for, or 0 x 0.
  void MinimumSize(Window w, int& width, int& height) const {
    XSizeHints hints{};
    long supplied = 0;
    width = height = 0;
    if (XGetWMNormalHints(d_, w, &hints, &supplied) != 0 && (hints.flags & PMinSize) != 0) {
      width = hints.min_width;
      height = hints.min_height;
    }
  }

  // Another program destroys the window, or has the server cut off the
  // connection that made it.
  void Destroy(Window w) const {
    XDestroyWindow(d_, w);
    XSync(d_, False);
  }
  void KillClientOf(Window w) const {
    XKillClient(d_, w);
    XSync(d_, False);
  }

  void Move(Window w, int x, int y) const {
    XMoveWindow(d_, w, x, y);
    XSync(d_, False);
  }
  void Resize(Window w, int width, int height) const {
    XResizeWindow(d_, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(d_, False);
  }

 private:
  Display* d_;
};

// Pixels of the grab that differ from the picture scaled by `factor` and
// placed at (left, top), with black all around it.
long Mismatches(const Picture& grab, const Picture& ref, int factor, int left, int top) {
  if (grab.width <= 0 || ref.width != kWidth) return -1;
  long bad = 0;
  for (int y = 0; y < grab.height; ++y) {
    for (int x = 0; x < grab.width; ++x) {
      const int sx = (x - left) / factor, sy = (y - top) / factor;
      const bool inside = x >= left && y >= top && sx < kWidth && sy < kHeight;
      const std::uint32_t want = inside ? ref.At(sx, sy) : 0;
      if (grab.At(x, y) != want) ++bad;
    }
  }
  return bad;
}

// Where the grab shows the picture scaled by `factor`, pixel for pixel: its
// upper left corner, or false when it is nowhere.
bool FindPicture(const Picture& grab, const Picture& ref, int factor, int& left, int& top) {
  if (grab.width <= 0 || ref.width != kWidth) return false;
  // The first pixel of the picture that is not black marks the candidates.
  int rx = 0, ry = 0;
  while (ry < kHeight && ref.At(rx, ry) == 0) {
    if (++rx == kWidth) rx = 0, ++ry;
  }
  if (ry == kHeight) return false;
  const auto matches = [&](int l, int t) {
    if (l < 0 || t < 0 || l + kWidth * factor > grab.width || t + kHeight * factor > grab.height) return false;
    for (int y = 0; y < kHeight * factor; ++y) {
      for (int x = 0; x < kWidth * factor; ++x) {
        if (grab.At(l + x, t + y) != ref.At(x / factor, y / factor)) return false;
      }
    }
    return true;
  };
  for (int gy = ry * factor; gy < grab.height; ++gy) {
    for (int gx = rx * factor; gx < grab.width; ++gx) {
      if (grab.At(gx, gy) == ref.At(rx, ry) && matches(gx - rx * factor, gy - ry * factor)) {
        left = gx - rx * factor;
        top = gy - ry * factor;
        return true;
      }
    }
  }
  return false;
}

// ------------------------------------------------------------ texts

// The standard 16 colours, as the screen shows them.
constexpr std::uint32_t kColours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// A text the program wrote: its upper left corner, its colour and how many
// 8 x 8 characters it has.
struct TextRun {
  int x = 0;
  int y = 0;
  int colour = 15;
  int length = 0;
};

// The texts of a run of `program`, read from its trace.
std::vector<TextRun> TextRuns(const std::string& program) {
  const auto r = RunProgram(program, testsupport::Headless({"--screen=trace:-"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<TextRun> runs;
  int colour = 15;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("SetColor ", 0) == 0) colour = std::stoi(line.substr(9));
    if (line.rfind("OutTextXY ", 0) != 0) continue;
    TextRun run;
    run.colour = colour;
    std::istringstream fields(line.substr(10));
    fields >> run.x >> run.y;
    const std::string text = line.substr(line.find('"') + 1, line.rfind('"') - line.find('"') - 1);
    for (std::size_t i = 0; i < text.size(); ++i, ++run.length) {
      if (text[i] == '\\') i += text[i + 1] == 'x' ? 3 : 1;  // \" \\ \xNN
    }
    runs.push_back(run);
  }
  return runs;
}

// Where a picture shrunk to `size` pixels (at `offset`) puts a text whose
// corner is at `at` of the screen's `screen` pixels: in the pixel whose box
// holds the corner.
int ShrunkCorner(int at, int size, int screen, int offset) {
  for (int i = 0; i < size; ++i) {
    if (platform::ShrinkBoxStart(i, size, screen) <= at && at < platform::ShrinkBoxEnd(i, size, screen)) {
      return offset + i;
    }
  }
  ADD_FAILURE() << "a text's corner off the screen: " << at;
  return offset;
}

class WindowScreen : public testing::Test {
 protected:
  void SetUp() override {
    if (testsupport::FindOnPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    xvfb_ = std::make_unique<testsupport::Xvfb>();
    ASSERT_TRUE(xvfb_->ok()) << xvfb_->error();
    x_ = std::make_unique<XClient>(xvfb_->display());
    ASSERT_TRUE(x_->ok());
    dir_ = testsupport::MakeTempDir();
  }

  // The files of a failed test stay for a look.
  void TearDown() override {
    if (!dir_.empty() && !HasFailure()) std::filesystem::remove_all(dir_);
  }

  EnvList Env() const { return {{"DISPLAY", xvfb_->display()}}; }
  std::vector<std::string> Unset() const { return {"WAYLAND_DISPLAY", "CIRCLES_SCREEN"}; }

  // The png driver's picture of the same program.
  Picture Reference(const std::string& program) {
    const std::string png = dir_ + "/ref.png";
    const RunSpec spec =
        testsupport::Headless(program == ProbeBinary() ? std::vector<std::string>{"png:" + png, "wait"}
                                                       : std::vector<std::string>{"--screen=png:" + png});
    const auto r = RunProgram(program, spec);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadPalettePng(png);
  }

  std::unique_ptr<ScreenChild> Start(const std::string& program, const std::vector<std::string>& args) {
    return std::make_unique<ScreenChild>(program, args, Env(), Unset(), dir_ + "/out", dir_ + "/err");
  }

  Window AwaitWindow() {
    Window w = 0;
    WaitUntil([&] { return (w = x_->FindWindow()) != 0; }, 15);
    return w;
  }

  // Waits until the window shows `ref` scaled by `factor` at (left, top);
  // keeps the last grab for a look when it never does.
  ::testing::AssertionResult Shows(const Picture& ref, int factor, int left, int top, const std::string& label) {
    long bad = -1;
    Picture grab;
    WaitUntil(
        [&] {
          grab = x_->Grab(x_->FindWindow());
          bad = Mismatches(grab, ref, factor, left, top);
          return bad == 0;
        },
        10);
    if (bad == 0) return ::testing::AssertionSuccess();
    const std::string path = dir_ + "/" + label + ".ppm";
    WritePpm(path, grab);
    return ::testing::AssertionFailure() << label << ": " << bad << " pixels differ (" << grab.width << " x "
                                         << grab.height << " grab in " << path << ")";
  }

  void PressKey(Window w, const std::vector<std::string>& keys) {
    const std::string xdotool = testsupport::FindOnPath("xdotool");
    ASSERT_FALSE(xdotool.empty()) << "xdotool is not installed";
    // Without a window manager the keyboard follows the pointer.
    std::vector<std::string> args = {"mousemove", "--window", std::to_string(w), "20", "20", "key", "--delay", "30"};
    args.insert(args.end(), keys.begin(), keys.end());
    int code = -1;
    testsupport::RunTool(xdotool, args, Env(), &code);
    ASSERT_EQ(code, 0);
  }

  // Ends a program that waits as the demonstration does. What comes while
  // the wait empties the keyboard buffer, right as the picture appears, is
  // typed ahead and does not count: give it a moment, and try again should
  // the first one still have come too early.
  void EndWith(ScreenChild& child, const std::function<void()>& press) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    for (int attempt = 0; attempt < 3 && child.Running(); ++attempt) {
      press();
      WaitUntil([&] { return !child.Running(); }, 2);
    }
  }

  // Waits until the window, `windowWidth` x `windowHeight`, shows `ref`
  // shrunk into its middle without losing a line: every pixel of the
  // picture that is not background still shows in the pixel its box
  // became, nothing is drawn beside the picture, and every colour is still
  // there. Keeps the last grab for a look when it never does.
  //
  // The texts are not shrunk with the picture: their cells are left out of
  // the look for lines, and where they are drawn at their own size (beside
  // the picture too) is left out of the look outside it; ShowsTexts looks
  // at them.
  ::testing::AssertionResult ShowsShrunk(const Picture& ref, const std::vector<TextRun>& texts, int windowWidth,
                                         int windowHeight, const std::string& label, double seconds = 10) {
    const int width = std::min(windowWidth, windowHeight * kWidth / kHeight);
    const int height = std::min(windowHeight, windowWidth * kHeight / kWidth);
    const int left = (windowWidth - width) / 2, top = (windowHeight - height) / 2;
    const auto inText = [&](int x, int y) {
      for (const TextRun& t : texts) {
        if (x >= t.x && x < t.x + 8 * t.length && y >= t.y && y < t.y + 8) return true;
      }
      return false;
    };
    const auto inShownText = [&](int x, int y) {
      for (const TextRun& t : texts) {
        const int tx = ShrunkCorner(t.x, width, kWidth, left), ty = ShrunkCorner(t.y, height, kHeight, top);
        if (x >= tx && x < tx + 8 * t.length && y >= ty && y < ty + 8) return true;
      }
      return false;
    };
    // The screen's column (row) x lies in the box of one picture column
    // (row): worked out once, so that each look at the window is quick.
    const auto boxes = [](int size, int screen) {
      std::vector<int> box(static_cast<std::size_t>(screen));
      int i = 0;
      for (int x = 0; x < screen; ++x) {
        while (platform::ShrinkBoxEnd(i, size, screen) <= x) ++i;
        box[static_cast<std::size_t>(x)] = i;
      }
      return box;
    };
    const std::vector<int> columnBox = boxes(width, kWidth), rowBox = boxes(height, kHeight);
    long lost = -1, outside = -1;
    std::uint32_t missingColour = 0;
    Picture grab;
    WaitUntil(
        [&] {
          grab = x_->Grab(x_->FindWindow());
          if (grab.width != windowWidth || grab.height != windowHeight) return false;
          lost = outside = 0;
          for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
              if (ref.At(x, y) != 0 && !inText(x, y) &&
                  grab.At(left + columnBox[static_cast<std::size_t>(x)], top + rowBox[static_cast<std::size_t>(y)]) ==
                      0) {
                ++lost;
              }
            }
          }
          for (int y = 0; y < grab.height; ++y) {
            for (int x = 0; x < grab.width; ++x) {
              const bool inside = x >= left && x < left + width && y >= top && y < top + height;
              if (!inside && !inShownText(x, y) && grab.At(x, y) != 0) ++outside;
            }
          }
          missingColour = 0;
          for (const std::uint32_t colour : ref.rgb) {
            if (std::find(grab.rgb.begin(), grab.rgb.end(), colour) == grab.rgb.end()) missingColour = colour | 1u << 31;
          }
          return lost == 0 && outside == 0 && missingColour == 0;
        },
        seconds);
    if (lost == 0 && outside == 0 && missingColour == 0) return ::testing::AssertionSuccess();
    const std::string path = dir_ + "/" + label + ".ppm";
    WritePpm(path, grab);
    return ::testing::AssertionFailure() << label << " (" << grab.width << " x " << grab.height << " grab in " << path
                                         << "): " << lost << " pixels of lines lost, " << outside
                                         << " pixels drawn outside the picture"
                                         << (missingColour != 0 ? ", a colour is gone" : "");
  }

  // Whether the window, `windowWidth` x `windowHeight` with the picture
  // shrunk into its middle, shows every text at its own size where its
  // corner landed, cut at the window's edge: within the text's cells every
  // pixel the screen shows in the text's colour has that colour, and no
  // other pixel has it.
  ::testing::AssertionResult ShowsTexts(const Picture& ref, const std::vector<TextRun>& texts, int windowWidth,
                                        int windowHeight, const std::string& label) {
    const int width = std::min(windowWidth, windowHeight * kWidth / kHeight);
    const int height = std::min(windowHeight, windowWidth * kHeight / kWidth);
    const int left = (windowWidth - width) / 2, top = (windowHeight - height) / 2;
    const Picture grab = x_->Grab(x_->FindWindow());
    if (grab.width != windowWidth || grab.height != windowHeight) {
      return ::testing::AssertionFailure() << label << ": a grab of " << grab.width << " x " << grab.height;
    }
    long glyphPixels = 0, bad = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const TextRun& t = texts[i];
      const std::uint32_t colour = kColours[t.colour & 15];
      const int tx = ShrunkCorner(t.x, width, kWidth, left), ty = ShrunkCorner(t.y, height, kHeight, top);
      // Where a later text comes so close that it overlaps, it has the cells.
      const auto later = [&](int gx, int gy) {
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
          const int lx = ShrunkCorner(texts[j].x, width, kWidth, left);
          const int ly = ShrunkCorner(texts[j].y, height, kHeight, top);
          if (gx >= lx && gx < lx + 8 * texts[j].length && gy >= ly && gy < ly + 8) return true;
        }
        return false;
      };
      for (int y = std::max(0, t.y); y < std::min(kHeight, t.y + 8); ++y) {
        for (int x = std::max(0, t.x); x < std::min(kWidth, t.x + 8 * t.length); ++x) {
          const int gx = tx + x - t.x, gy = ty + y - t.y;
          if (gx < 0 || gx >= grab.width || gy < 0 || gy >= grab.height || later(gx, gy)) continue;
          const bool glyph = ref.At(x, y) == colour;
          glyphPixels += glyph ? 1 : 0;
          if (glyph != (grab.At(gx, gy) == colour)) ++bad;
        }
      }
    }
    if (bad == 0 && glyphPixels > 0) return ::testing::AssertionSuccess();
    const std::string path = dir_ + "/" + label + "-texts.ppm";
    WritePpm(path, grab);
    return ::testing::AssertionFailure() << label << ": " << bad << " of the texts' pixels differ, " << glyphPixels
                                         << " glyph pixels looked at (grab in " << path << ")";
  }

  std::unique_ptr<testsupport::Xvfb> xvfb_;
  std::unique_ptr<XClient> x_;
  std::string dir_;
};

// The display is 1280 x 1024: the largest whole factor that fits is 2.
constexpr int kFactor = 2;

TEST_F(WindowScreen, ShowsThePngPicturePixelForPixelWaitsWithoutCpuAndAKeyEndsTheRun) {
  const Picture ref = Reference(CirclesBinary());
  ASSERT_EQ(ref.width, kWidth);
  auto circles = Start(CirclesBinary(), {});  // auto: a display is there
  const Window w = AwaitWindow();
  ASSERT_NE(w, 0u) << testsupport::ReadFile(dir_ + "/err");
  EXPECT_TRUE(Shows(ref, kFactor, 0, 0, "circles"));

  // Waiting for the key: five seconds of it.
  const double before = circles->CpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const double used = circles->CpuSeconds() - before;
  EXPECT_LT(used, 0.2) << "CPU seconds used while waiting 5 s";
  std::printf("CPU while waiting 5 s: %.2f s\n", used);
  EXPECT_TRUE(circles->Running());

  PressKey(w, {"space"});
  EXPECT_EQ(circles->Wait(10), 0) << testsupport::ReadFile(dir_ + "/err");
  EXPECT_EQ(testsupport::ReadFile(dir_ + "/err"), "");
  EXPECT_EQ(testsupport::ReadFile(dir_ + "/out"), "");
}

TEST_F(WindowScreen, EveryColourLineAndTextStaysRightWhenCoveredMovedAndResized) {
  const Picture ref = Reference(ProbeBinary());
  ASSERT_EQ(ref.width, kWidth);
  auto probe = Start(ProbeBinary(), {"window", "wait"});
  const Window w = AwaitWindow();
  ASSERT_NE(w, 0u) << testsupport::ReadFile(dir_ + "/err");
  ASSERT_TRUE(Shows(ref, kFactor, 0, 0, "first"));

  x_->Cover(100, 100, 600, 500);
  EXPECT_TRUE(Shows(ref, kFactor, 0, 0, "uncovered"));
  x_->Move(w, 0, 40);
  EXPECT_TRUE(Shows(ref, kFactor, 0, 0, "moved"));
  // Too small for twice the size: once, in the middle, black around it.
  x_->Resize(w, 1000, 700);
  EXPECT_TRUE(Shows(ref, 1, (1000 - kWidth) / 2, (700 - kHeight) / 2, "resized"));
  x_->Cover(0, 0, 300, 300);
  EXPECT_TRUE(Shows(ref, 1, (1000 - kWidth) / 2, (700 - kHeight) / 2, "resized-uncovered"));
  x_->Resize(w, 1280, 980);
  EXPECT_TRUE(Shows(ref, kFactor, 0, 10, "enlarged"));

  EndWith(*probe, [&] { PressKey(w, {"Return"}); });
  EXPECT_EQ(probe->Wait(10), 0) << testsupport::ReadFile(dir_ + "/err");
}

// A window made smaller than the screen shows it shrunk, in the middle, and
// loses no line: every pixel of the picture that is not background still
// shows in the pixel its box became, and every colour is still there.
TEST_F(WindowScreen, AWindowMadeSmallerThanTheScreenKeepsEveryLine) {
  const Picture ref = Reference(CirclesBinary());
  const std::vector<TextRun> texts = TextRuns(CirclesBinary());
  ASSERT_EQ(ref.width, kWidth);
  auto circles = Start(CirclesBinary(), {"--screen=window"});
  const Window w = AwaitWindow();
  ASSERT_NE(w, 0u) << testsupport::ReadFile(dir_ + "/err");
  ASSERT_TRUE(Shows(ref, kFactor, 0, 0, "before-shrinking"));
  // The window manager is asked to keep it at least as big as the screen.
  int minWidth = 0, minHeight = 0;
  x_->MinimumSize(w, minWidth, minHeight);
  EXPECT_EQ(minWidth, kWidth);
  EXPECT_EQ(minHeight, kHeight);

  // Without a window manager nothing stops a smaller size.
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{700, 300}, Size{320, 400}}) {
    x_->Resize(w, size.width, size.height);
    const std::string label = "shrunk-" + std::to_string(size.width) + "x" + std::to_string(size.height);
    EXPECT_TRUE(ShowsShrunk(ref, texts, size.width, size.height, label));
    EXPECT_TRUE(ShowsTexts(ref, texts, size.width, size.height, label));
  }
  EndWith(*circles, [&] { PressKey(w, {"x"}); });
  EXPECT_EQ(circles->Wait(10), 0) << testsupport::ReadFile(dir_ + "/err");
  EXPECT_EQ(testsupport::ReadFile(dir_ + "/err"), "");
}

// A display smaller than the screen cannot hold the window at 640 x 480: it
// opens as large as the display's room allows, inside it, and shows the
// picture shrunk, report rows included, with every line.
TEST_F(WindowScreen, OnADisplaySmallerThanTheScreenTheWindowFitsAndKeepsEveryLine) {
  const Picture ref = Reference(CirclesBinary());
  const std::vector<TextRun> texts = TextRuns(CirclesBinary());
  ASSERT_EQ(ref.width, kWidth);
  x_.reset();
  xvfb_ = std::make_unique<testsupport::Xvfb>(600, 400);
  ASSERT_TRUE(xvfb_->ok()) << xvfb_->error();
  x_ = std::make_unique<XClient>(xvfb_->display());
  ASSERT_TRUE(x_->ok());
  auto circles = Start(CirclesBinary(), {"--screen=window"});
  const Window w = AwaitWindow();
  ASSERT_NE(w, 0u) << testsupport::ReadFile(dir_ + "/err");
  int left = 0, top = 0, width = 0, height = 0;
  ASSERT_TRUE(x_->Geometry(w, left, top, width, height));
  EXPECT_GE(left, 0);
  EXPECT_GE(top, 0);
  EXPECT_LE(left + width, 600);
  EXPECT_LE(top + height, 400);
  EXPECT_EQ(height, 400) << "as large as the display allows";
  // And no smaller, for a window manager to keep.
  int minWidth = 0, minHeight = 0;
  x_->MinimumSize(w, minWidth, minHeight);
  EXPECT_EQ(minWidth, width);
  EXPECT_EQ(minHeight, height);
  // The first picture may be slow to come (under the sanitizers, tens of
  // seconds): a longer look than for a window that has shown it already.
  EXPECT_TRUE(ShowsShrunk(ref, texts, width, height, "small-display", 60));
  // The report legible: its glyphs at their own size, pixel for pixel as
  // the screen has them, the first line cut at the window's edge.
  EXPECT_TRUE(ShowsTexts(ref, texts, width, height, "small-display"));
  EndWith(*circles, [&] { PressKey(w, {"x"}); });
  EXPECT_EQ(circles->Wait(10), 0) << testsupport::ReadFile(dir_ + "/err");
  EXPECT_EQ(testsupport::ReadFile(dir_ + "/err"), "");
}

// Under a window manager the window keeps its smallest size: made 420 x 300
// (xdotool windowsize, as a user drags its corner) it stays 640 x 480, the
// picture whole, the report pixel for pixel as the screen has it.
TEST_F(WindowScreen, UnderAWindowManagerTheWindowKeepsThePictureWholeAndTheReportLegible) {
  const std::string openbox = testsupport::FindOnPath("openbox");
  if (openbox.empty()) GTEST_SKIP() << "openbox is not installed";
  const std::string xdotool = testsupport::FindOnPath("xdotool");
  ASSERT_FALSE(xdotool.empty()) << "xdotool is not installed";
  const Picture ref = Reference(CirclesBinary());
  ASSERT_EQ(ref.width, kWidth);
  ScreenChild manager(openbox, {"--sm-disable"}, Env(), Unset(), dir_ + "/wm-out", dir_ + "/wm-err");
  // The window comes once the manager takes the requests (a window mapped
  // while it starts may wait for it for ever); it is the manager's once it
  // has a frame.
  ASSERT_TRUE(WaitUntil([&] { return x_->WindowManagerRunning(); }, 15)) << testsupport::ReadFile(dir_ + "/wm-err");
  auto circles = Start(CirclesBinary(), {"--screen=window"});
  Window w = 0;
  ASSERT_TRUE(WaitUntil([&] { return (w = AwaitWindow()) != 0 && x_->Framed(w); }, 15))
      << testsupport::ReadFile(dir_ + "/err");
  int code = -1;
  testsupport::RunTool(xdotool, {"windowsize", std::to_string(w), "420", "300"}, Env(), &code);
  ASSERT_EQ(code, 0);
  // The manager has answered the request once the window is 640 x 480.
  int left = 0, top = 0, width = 0, height = 0;
  EXPECT_TRUE(WaitUntil(
      [&] { return x_->Geometry(w, left, top, width, height) && width == kWidth && height == kHeight; }, 10))
      << width << " x " << height;
  EXPECT_TRUE(Shows(ref, 1, 0, 0, "window-manager-smallest"));
  // The manager's close button (the keyboard's focus is the manager's).
  EndWith(*circles, [&] { x_->RequestClose(w); });
  EXPECT_EQ(circles->Wait(10), 0) << testsupport::ReadFile(dir_ + "/err");
  EXPECT_EQ(testsupport::ReadFile(dir_ + "/err"), "");
}

TEST_F(WindowScreen, ClosingTheWindowEndsTheRunWithStatus0) {
  const Picture ref = Reference(CirclesBinary());
  auto circles = Start(CirclesBinary(), {"--screen=window"});
  const Window w = AwaitWindow();
  ASSERT_NE(w, 0u) << testsupport::ReadFile(dir_ + "/err");
  ASSERT_TRUE(Shows(ref, kFactor, 0, 0, "before-close"));
  EndWith(*circles, [&] { x_->RequestClose(w); });
  EXPECT_EQ(circles->Wait(10), 0) << testsupport::ReadFile(dir_ + "/err");
  EXPECT_EQ(testsupport::ReadFile(dir_ + "/err"), "");
}

TEST_F(WindowScreen, KeysArriveAsTheCodesOfThePcKeyboard) {
  const Picture ref = Reference(ProbeBinary());
  auto probe = Start(ProbeBinary(), {"window", "keys", "15"});
  const Window w = AwaitWindow();
  ASSERT_NE(w, 0u) << testsupport::ReadFile(dir_ + "/err");
  ASSERT_TRUE(Shows(ref, kFactor, 0, 0, "keys"));
  // Shift alone is no key; Shift+1 is the layout's '!', not '1'.
  PressKey(w, {"shift", "a", "shift+b", "shift+1", "Right", "F1", "F12", "Return", "Escape", "BackSpace", "ctrl+c",
               "Delete"});
  EXPECT_EQ(probe->Wait(10), 0) << "signal " << probe->TermSignal() << "\n" << testsupport::ReadFile(dir_ + "/err");
  EXPECT_EQ(testsupport::ReadFile(dir_ + "/out"), "97 66 33 0 77 0 59 0 134 13 27 8 3 0 83\n");
}

TEST_F(WindowScreen, FloatingPointFlagsOfTheGraphicsLibrariesDoNotEndTheRun) {
  // Through an OpenGL texture SDL brings Mesa in, whose arithmetic raises
  // invalid-operation flags: fatal with the program's faults unmasked.
  const Picture ref = Reference(CirclesBinary());
  auto circles = std::make_unique<ScreenChild>(CirclesBinary(), std::vector<std::string>{"--screen=window"},
                                         EnvList{{"DISPLAY", xvfb_->display()},
                                                 {"SDL_FRAMEBUFFER_ACCELERATION", "1"},
                                                 // Mesa's drivers are unloaded before a leak check could name them.
                                                 {"LSAN_OPTIONS", "detect_leaks=0"}},
                                         Unset(), dir_ + "/out", dir_ + "/err");
  const Window w = AwaitWindow();
  ASSERT_NE(w, 0u) << testsupport::ReadFile(dir_ + "/err");
  // (This way SDL makes its window anew once it is up: the picture comes in
  // the second one.)
  EXPECT_TRUE(Shows(ref, kFactor, 0, 0, "through-opengl"));
  EndWith(*circles, [&] { PressKey(AwaitWindow(), {"x"}); });
  EXPECT_EQ(circles->Wait(10), 0) << testsupport::ReadFile(dir_ + "/err");
  EXPECT_EQ(testsupport::ReadFile(dir_ + "/err"), "");
}

TEST_F(WindowScreen, TerminatingSignalTakesTheWindowAway) {
  const Picture ref = Reference(CirclesBinary());
  auto circles = Start(CirclesBinary(), {"--screen=window"});
  ASSERT_NE(AwaitWindow(), 0u) << testsupport::ReadFile(dir_ + "/err");
  ASSERT_TRUE(Shows(ref, kFactor, 0, 0, "before-signal"));
  ::kill(circles->pid(), SIGTERM);
  EXPECT_EQ(circles->Wait(10), -1);
  EXPECT_EQ(circles->TermSignal(), SIGTERM);
  EXPECT_TRUE(WaitUntil([&] { return x_->FindWindow() == 0; }, 5));
}

TEST(WindowFallback, AnUnreachableDisplayFallsThroughToNone) {
  // No X server listens on this display, and the child has no terminal.
  RunSpec spec;
  spec.env = {{"DISPLAY", ":9999"}};
  spec.unsetEnv = {"WAYLAND_DISPLAY", "CIRCLES_SCREEN"};
  auto r = RunProgram(CirclesBinary(), spec);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, kNotInitializedLine + testsupport::kNoScreenHint);  // auto tries quietly
  // Asked for by name, the window says why it could not open, naming the
  // display.
  spec.args = {"--screen=window"};
  r = RunProgram(CirclesBinary(), spec);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            std::string("circles: cannot open the window: the X display :9999 named by DISPLAY does not answer\n") +
                kNotInitializedLine);
  // A name that would steer the terminal is shown, not obeyed.
  spec.env = {{"DISPLAY", "\x1b]0;x\a:9\xc2\x9b"}};
  r = RunProgram(CirclesBinary(), spec);
  EXPECT_EQ(
      r.err,
      std::string("circles: cannot open the window: the X display \\x1B]0;x\\x07:9\\xC2\\x9B named by DISPLAY does "
                  "not answer\n") +
          kNotInitializedLine);
}

// SDL's video drivers that show nothing open no window anyone could press a
// key in: they count as no window, even with a display there. `auto` goes
// on (here to nothing: no terminal either); asked for by name the window
// says why.
TEST_F(WindowScreen, SdlVideoDriversThatShowNothingAreNoWindow) {
  for (const std::string driver : {"dummy", "offscreen"}) {
    RunSpec spec;
    spec.env = {{"DISPLAY", xvfb_->display()}, {"SDL_VIDEODRIVER", driver}};
    spec.unsetEnv = Unset();
    spec.timeoutSeconds = 20;
    auto r = RunProgram(CirclesBinary(), spec);
    EXPECT_EQ(r.exitCode, 1) << driver;
    EXPECT_EQ(r.err, kNotInitializedLine + testsupport::kNoScreenHint) << driver;
    spec.args = {"--screen=window"};
    r = RunProgram(CirclesBinary(), spec);
    EXPECT_EQ(r.exitCode, 1) << driver;
    EXPECT_EQ(r.err, "circles: cannot open the window: SDL's video driver " + driver +
                         " (SDL_VIDEODRIVER) shows nothing\n" + kNotInitializedLine);
    EXPECT_EQ(x_->FindWindow(), 0u) << driver;
  }
}

// With a terminal, `auto` passes over such a window to the terminal.
TEST_F(WindowScreen, AutoGoesOnFromAnInvisibleWindowToTheTerminal) {
  if (testsupport::FindOnPath("tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  const std::string status = dir_ + "/status";
  const std::string command =
      "env -u WAYLAND_DISPLAY -u CIRCLES_SCREEN -u CIRCLES_TERMINAL_GRAPHICS DISPLAY=" + xvfb_->display() +
      " SDL_VIDEODRIVER=dummy '" + CirclesBinary() + "' 2>'" + dir_ + "/err'; echo $? > '" + status +
      "'; exec sleep 600";
  testsupport::Tmux tmux(command, 100, 30);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(WaitUntil([&] { return tmux.Format("#{alternate_on}") == "1"; }, 15))
      << testsupport::ReadFile(dir_ + "/err");
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  for (int attempt = 0; attempt < 3 && testsupport::ReadFile(status).empty(); ++attempt) {
    tmux.SendKeys({"x"});
    WaitUntil([&] { return !testsupport::ReadFile(status).empty(); }, 2);
  }
  EXPECT_EQ(testsupport::ReadFile(status), "0\n");
  EXPECT_EQ(testsupport::ReadFile(dir_ + "/err"), "");
  EXPECT_EQ(x_->FindWindow(), 0u);
}

// A display that goes away under the window ends the run with a line of
// ours and status 1, Xlib's own message kept off standard error, after the
// plot job is written out whole. The X server killed, the connection cut off
// by another client, the window destroyed by one.
TEST_F(WindowScreen, ADisplayThatGoesAwayEndsTheRunWithALineOfOurs) {
  const Picture ref = Reference(CirclesBinary());
  const std::string job = dir_ + "/ref.plt";
  const RunSpec spec = testsupport::Headless({"--screen=png:" + dir_ + "/job-ref.png", "--plot=" + job});
  ASSERT_EQ(RunProgram(CirclesBinary(), spec).exitCode, 0);
  const std::string wholeJob = testsupport::ReadFile(job);
  ASSERT_FALSE(wholeJob.empty());
  const std::string displayGone = "circles: the window's display went away\n";
  const std::string windowGone = "circles: the window went away (destroyed by another program)\n";
  struct Case {
    const char* label;
    std::function<void(Window)> end;
    std::string line;
  };
  const Case cases[] = {
      {"window-destroyed", [&](Window w) { x_->Destroy(w); }, windowGone},
      {"client-killed", [&](Window w) { x_->KillClientOf(w); }, displayGone},
      {"server-killed",
       [&](Window) {
         x_.reset();  // our own connection would go the same way
         xvfb_->Kill();
       },
       displayGone},
  };
  for (const Case& c : cases) {
    const std::string plot = dir_ + "/" + c.label + ".plt";
    auto circles = Start(CirclesBinary(), {"--screen=window", "--plot=" + plot});
    const Window w = AwaitWindow();
    ASSERT_NE(w, 0u) << c.label << ": " << testsupport::ReadFile(dir_ + "/err");
    ASSERT_TRUE(Shows(ref, kFactor, 0, 0, c.label));  // the wait for a key has begun
    c.end(w);
    EXPECT_EQ(circles->Wait(10), 1) << c.label << ": signal " << circles->TermSignal();
    EXPECT_EQ(testsupport::ReadFile(dir_ + "/err"), c.line) << c.label;
    EXPECT_EQ(testsupport::ReadFile(plot), wholeJob) << c.label;
  }
}

// A Wayland display that does not answer is passed over without a word:
// with an X display the window opens there, without one `auto` goes on to
// the next driver as if no Wayland display were named.
TEST_F(WindowScreen, AWaylandDisplayThatDoesNotAnswerIsPassedOverQuietly) {
  const Picture ref = Reference(CirclesBinary());
  const std::string runtime = dir_ + "/runtime";
  std::filesystem::create_directory(runtime);
  struct Case {
    const char* label;
    EnvList env;
  };
  const Case cases[] = {
      {"no-runtime-dir", {{"WAYLAND_DISPLAY", "wayland-bogus"}}},
      {"no-socket", {{"WAYLAND_DISPLAY", "wayland-bogus"}, {"XDG_RUNTIME_DIR", runtime}}},
      {"path", {{"WAYLAND_DISPLAY", runtime + "/nothing-here"}}},
  };
  for (const Case& c : cases) {
    EnvList env = c.env;
    env.push_back({"DISPLAY", xvfb_->display()});
    std::vector<std::string> unset = {"CIRCLES_SCREEN"};
    if (c.env.size() == 1) unset.push_back("XDG_RUNTIME_DIR");
    ScreenChild circles(CirclesBinary(), {}, env, unset, dir_ + "/out", dir_ + "/err");
    const Window w = AwaitWindow();
    ASSERT_NE(w, 0u) << c.label << ": " << testsupport::ReadFile(dir_ + "/err");
    EXPECT_TRUE(Shows(ref, kFactor, 0, 0, c.label));
    EndWith(circles, [&] { PressKey(w, {"x"}); });
    EXPECT_EQ(circles.Wait(10), 0) << c.label;
    EXPECT_EQ(testsupport::ReadFile(dir_ + "/err"), "") << c.label;
    WaitUntil([&] { return x_->FindWindow() == 0; }, 5);

    // Without an X display: what `auto` says without any Wayland display.
    RunSpec spec;
    spec.env = c.env;
    spec.unsetEnv = {"DISPLAY", "CIRCLES_SCREEN", "WAYLAND_DISPLAY"};
    if (c.env.size() == 1) spec.unsetEnv.push_back("XDG_RUNTIME_DIR");
    const auto withWayland = RunProgram(CirclesBinary(), spec);
    spec.env.clear();
    const auto without = RunProgram(CirclesBinary(), spec);
    EXPECT_EQ(withWayland.exitCode, without.exitCode) << c.label;
    EXPECT_EQ(withWayland.err, without.err) << c.label;
    // Asked for by name, the window says why it could not open.
    spec.env = c.env;
    spec.args = {"--screen=window"};
    const auto named = RunProgram(CirclesBinary(), spec);
    EXPECT_EQ(named.exitCode, 1) << c.label;
    const std::string name = c.env[0].second;
    EXPECT_EQ(named.err, "circles: cannot open the window: the Wayland display " + name +
                             " named by WAYLAND_DISPLAY does not answer\n" + kNotInitializedLine)
        << c.label;
  }
}

// A Wayland display: a compositor of its own in the X server, its output of
// twice the density. The window is a Wayland window, not one through the X
// display beside it, and shows the picture at the density's whole factor:
// every pixel of the screen two by two real pixels, sharp.
TEST_F(WindowScreen, OnAWaylandDisplayOfDoubleDensityTheWindowIsSharp) {
  const std::string weston = testsupport::FindOnPath("weston");
  if (weston.empty()) GTEST_SKIP() << "weston is not installed";
  const Picture ref = Reference(CirclesBinary());
  ASSERT_EQ(ref.width, kWidth);
  const std::string runtime = dir_ + "/runtime";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  // An X server large enough for the compositor's output of 1000 x 700
  // points, 2000 x 1400 pixels. Its shell shows the window on the whole
  // output, the picture at twice its size in the middle.
  x_.reset();
  xvfb_ = std::make_unique<testsupport::Xvfb>(2048, 1536);
  ASSERT_TRUE(xvfb_->ok()) << xvfb_->error();
  x_ = std::make_unique<XClient>(xvfb_->display());
  ScreenChild compositor(weston,
                         {"--no-config", "--backend=x11-backend.so", "--shell=kiosk-shell.so",
                          "--socket=wayland-circles", "--width=1000", "--height=700", "--scale=2"},
                         {{"DISPLAY", xvfb_->display()}, {"XDG_RUNTIME_DIR", runtime}}, {"WAYLAND_DISPLAY"},
                         dir_ + "/weston.out", dir_ + "/weston.err");
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(runtime + "/wayland-circles"); }, 15))
      << testsupport::ReadFile(dir_ + "/weston.err");
  // On Wayland SDL draws through OpenGL (Mesa) and decorates the window with
  // libdecor's plugins; they are unloaded before a leak check could name
  // them.
  const EnvList wayland = {{"DISPLAY", xvfb_->display()},
                           {"WAYLAND_DISPLAY", "wayland-circles"},
                           {"XDG_RUNTIME_DIR", runtime},
                           {"LSAN_OPTIONS", "detect_leaks=0"}};
  ScreenChild circles(CirclesBinary(), {}, wayland, {"CIRCLES_SCREEN"}, dir_ + "/out", dir_ + "/err");
  // The compositor draws its pointer into its output: out of the way.
  const std::string xdotool = testsupport::FindOnPath("xdotool");
  ASSERT_FALSE(xdotool.empty()) << "xdotool is not installed";
  testsupport::RunTool(xdotool, {"mousemove", "5", "5"}, Env());
  int left = -1, top = -1;
  Picture grab;
  const bool found = WaitUntil(
      [&] {
        grab = x_->Grab(0);
        return FindPicture(grab, ref, 2, left, top);
      },
      15);
  if (!found) WritePpm(dir_ + "/wayland.ppm", grab);
  EXPECT_TRUE(found) << "the picture at twice its size, pixel for pixel (grab in " << dir_ << "/wayland.ppm)\n"
                     << testsupport::ReadFile(dir_ + "/err");
  EXPECT_EQ(left, (2000 - 2 * kWidth) / 2);
  EXPECT_EQ(top, (1400 - 2 * kHeight) / 2);
  EXPECT_EQ(x_->FindWindow(), 0u) << "a window of its own on the X display";
  // The wait for the key is as idle as on X11.
  const double before = circles.CpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_LT(circles.CpuSeconds() - before, 0.1) << "CPU seconds used while waiting 2 s";
  EXPECT_TRUE(circles.Running());
  // A key typed in the compositor's window (the pointer in its corner, away
  // from the picture) ends the run.
  EndWith(circles, [&] { testsupport::RunTool(xdotool, {"mousemove", "5", "5", "key", "x"}, Env()); });
  EXPECT_EQ(circles.Wait(10), 0) << testsupport::ReadFile(dir_ + "/err");
  EXPECT_EQ(testsupport::ReadFile(dir_ + "/err"), "");
  // A terminating signal takes the window away, and the program ends as
  // the signal ends it.
  EXPECT_TRUE(WaitUntil([&] { return !FindPicture(x_->Grab(0), ref, 2, left, top); }, 5));
  ScreenChild again(CirclesBinary(), {}, wayland, {"CIRCLES_SCREEN"}, dir_ + "/out", dir_ + "/err");
  ASSERT_TRUE(WaitUntil([&] { return FindPicture(x_->Grab(0), ref, 2, left, top); }, 15));
  ::kill(again.pid(), SIGTERM);
  EXPECT_EQ(again.Wait(10), -1);
  EXPECT_EQ(again.TermSignal(), SIGTERM);
  EXPECT_TRUE(WaitUntil([&] { return !FindPicture(x_->Grab(0), ref, 2, left, top); }, 5));
  // The compositor gone, the run ends as with an X server gone: a line of
  // ours and status 1, not as a key would end it.
  ScreenChild orphan(CirclesBinary(), {}, wayland, {"CIRCLES_SCREEN"}, dir_ + "/out", dir_ + "/err");
  ASSERT_TRUE(WaitUntil([&] { return FindPicture(x_->Grab(0), ref, 2, left, top); }, 15));
  ::kill(compositor.pid(), SIGKILL);
  EXPECT_EQ(orphan.Wait(10), 1) << "signal " << orphan.TermSignal();
  EXPECT_EQ(testsupport::ReadFile(dir_ + "/err"), "circles: the window's display went away\n");
}

// A colour as a sixel colour register holds it: in whole percent.
std::uint32_t AsSixelColour(std::uint32_t rgb) {
  std::uint32_t out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const std::uint32_t percent = (((rgb >> shift) & 0xFFu) * 100 + 127) / 255;
    out |= ((percent * 255 + 50) / 100) << shift;
  }
  return out;
}

// The terminal driver in a real terminal emulator that speaks sixel: xterm
// as a VT340, with a font of known size (6 x 13). Asked at the start, it
// says that it shows sixels, how big its cells are and how large a sixel
// picture it takes; the picture comes out pixel for pixel (in the colours
// of its sixel registers), at 1:1 in a terminal too small for twice the
// size or with xterm's usual limit of 1000 x 1000 pixels, at 2:1 in one
// large enough for it that takes it.
TEST_F(WindowScreen, InASixelTerminalEmulatorThePictureIsShownPixelForPixel) {
  const std::string xterm = testsupport::FindOnPath("xterm");
  if (xterm.empty()) GTEST_SKIP() << "xterm is not installed";
  const std::string xdotool = testsupport::FindOnPath("xdotool");
  ASSERT_FALSE(xdotool.empty()) << "xdotool is not installed";
  const Picture ref = Reference(CirclesBinary());
  ASSERT_EQ(ref.width, kWidth);
  x_.reset();
  xvfb_ = std::make_unique<testsupport::Xvfb>(1600, 1200);
  ASSERT_TRUE(xvfb_->ok()) << xvfb_->error();
  x_ = std::make_unique<XClient>(xvfb_->display());
  Picture shown = ref;
  for (std::uint32_t& p : shown.rgb) p = AsSixelColour(p);
  struct Case {
    int columns, rows;
    const char* limit;  // the largest sixel picture, when not xterm's usual one
    int factor;
  };
  // 120 x 52 cells are 720 x 676 pixels; 216 x 77 are 1296 x 1001.
  const Case cases[] = {{120, 52, nullptr, 1}, {216, 77, nullptr, 1}, {216, 77, "1400x1100", 2}};
  for (const Case& c : cases) {
    const std::string label = "xterm-" + std::to_string(c.columns) + "x" + std::to_string(c.rows) +
                              (c.limit != nullptr ? std::string("-") + c.limit : std::string());
    const std::string status = dir_ + "/" + label + ".status";
    const std::string run = "'" + CirclesBinary() + "' --screen=terminal 2>'" + dir_ + "/" + label +
                            ".err'; echo $? > '" + status + "'";
    std::vector<std::string> args = {"-ti", "vt340", "-fn", "6x13", "-geometry",
                                     std::to_string(c.columns) + "x" + std::to_string(c.rows) + "+0+0"};
    if (c.limit != nullptr) args.insert(args.end(), {"-xrm", std::string("XTerm*maxGraphicSize: ") + c.limit});
    args.insert(args.end(), {"-e", "sh", "-c", run});
    ScreenChild terminal(xterm, args,
                         Env(), {"WAYLAND_DISPLAY", "CIRCLES_SCREEN", "CIRCLES_TERMINAL_GRAPHICS", "TMUX", "STY"},
                         dir_ + "/xterm.out", dir_ + "/xterm.err");
    int left = -1, top = -1;
    Picture grab;
    const bool found = WaitUntil(
        [&] {
          grab = x_->Grab(0);
          return FindPicture(grab, shown, c.factor, left, top);
        },
        15);
    if (!found) WritePpm(dir_ + "/" + label + ".ppm", grab);
    EXPECT_TRUE(found) << label << ": the picture at " << c.factor << ":1, pixel for pixel (grab in " << dir_ << "/"
                       << label << ".ppm)\n"
                       << testsupport::ReadFile(dir_ + "/" + label + ".err");
    // A key typed in the terminal ends the run.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    for (int attempt = 0; attempt < 3 && !std::filesystem::exists(status); ++attempt) {
      testsupport::RunTool(xdotool, {"mousemove", "300", "300", "key", "x"}, Env());
      WaitUntil([&] { return std::filesystem::exists(status); }, 2);
    }
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(status) && !testsupport::ReadFile(status).empty(); }, 5))
        << label;
    EXPECT_EQ(testsupport::ReadFile(status), "0\n") << label;
    EXPECT_EQ(testsupport::ReadFile(dir_ + "/" + label + ".err"), "") << label;
    terminal.Wait(5);
  }
}

TEST(WindowFallback, TheProgramLinksNeitherSdlNorChafa) {
  const std::string ldd = testsupport::FindOnPath("ldd");
  if (ldd.empty()) GTEST_SKIP() << "ldd is not installed";
  RunSpec spec;
  spec.args = {CirclesBinary()};
  const auto r = RunProgram(ldd, spec);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("SDL"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("chafa"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("glib"), std::string::npos) << r.out;
}

}  // namespace
