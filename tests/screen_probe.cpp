// A small program for the screen driver tests: it opens graphics with the
// driver named on its command line, draws a picture that uses every colour,
// lines in all directions and text, and then does one thing:
//
//   screen_probe DRIVER wait          wait for a key as the demonstration does, exit 0
//   screen_probe DRIVER late-wait     sleep a second first (keys typed meanwhile are typed ahead)
//   screen_probe DRIVER keys N        print the codes of the next N keys, exit 0
//   screen_probe DRIVER divide        after a key, divide by zero with graphics open
//   screen_probe DRIVER leave-open    after a key, return from main with graphics open
//   screen_probe DRIVER crash KIND    after a key, crash with graphics open: segv, bus, ill, abort
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/runtime/fault.h"
#include "platform/screen/graphics.h"

namespace {

void DrawPicture() {
  // Sixteen bars, one per colour, each of vertical lines.
  for (std::int16_t c = 0; c < 16; ++c) {
    platform::SetColor(c);
    for (std::int16_t x = 0; x < 30; ++x) platform::Line(20 + c * 36 + x, 300, 20 + c * 36 + x, 340);
  }
  // A frame and both diagonals.
  platform::SetColor(8);
  platform::MoveTo(10, 10);
  platform::LineTo(629, 10);
  platform::LineTo(629, 469);
  platform::LineTo(10, 469);
  platform::LineTo(10, 10);
  platform::SetColor(2);
  platform::Line(10, 10, 629, 469);
  platform::Line(10, 469, 629, 10);
  // A polygon close to a circle, and text.
  platform::SetColor(15);
  const std::int16_t pts[][2] = {{400, 200}, {385, 243}, {350, 270}, {305, 277}, {264, 259}, {238, 222},
                                 {238, 178}, {264, 141}, {305, 123}, {350, 130}, {385, 157}, {400, 200}};
  platform::MoveTo(pts[0][0], pts[0][1]);
  for (const auto& p : pts) platform::LineTo(p[0], p[1]);
  platform::OutTextXY(20, 20, "Kreis 1: M = (1.5, 2.0), R = 3.0");
  platform::SetColor(14);
  platform::OutTextXY(20, 30, "Schnittpunkte: 2 \xE4\xF6\xFC");
}

void WaitForKey() {
  while (platform::KeyPressed()) (void)platform::ReadKey();
  while (!platform::KeyPressed()) {
  }
  (void)platform::ReadKey();
}

char NextKey() {
  while (!platform::KeyPressed()) {
  }
  return platform::ReadKey();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || !platform::SelectScreenDriver(argv[1])) {
    std::fputs("usage: screen_probe DRIVER wait|late-wait|keys N|divide|leave-open|crash KIND\n", stderr);
    return 2;
  }
  const std::string_view action = argv[2];
  platform::InstallFaultHandling();
  std::int16_t driver = 0, mode = 0;
  platform::InitGraph(driver, mode, "");
  platform::ClearDevice();
  DrawPicture();

  if (action == "wait" || action == "late-wait") {
    if (action == "late-wait") ::sleep(1);
    WaitForKey();
    platform::CloseGraph();
    return 0;
  }
  if (action == "keys" && argc == 4) {
    const int count = std::atoi(argv[3]);
    std::string codes;
    for (int i = 0; i < count; ++i) {
      if (i > 0) codes += ' ';
      codes += std::to_string(static_cast<unsigned char>(NextKey()));
    }
    platform::CloseGraph();
    std::printf("%s\n", codes.c_str());
    return 0;
  }
  if (action == "divide") {
    (void)NextKey();
    volatile long double one = 1.0L, zero = 0.0L;
    volatile long double quotient = one / zero;
    (void)quotient;
    return 0;
  }
  if (action == "crash" && argc == 4) {
    (void)NextKey();
    const std::string_view kind = argv[3];
    if (kind == "segv") {
      volatile int* nowhere = nullptr;
      *nowhere = 1;
    } else if (kind == "bus") {
      // A page of a file that has no byte there.
      char name[] = "/tmp/screen_probe_XXXXXX";
      const int fd = ::mkstemp(name);
      ::unlink(name);
      auto* page = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
      if (page != MAP_FAILED) (void)page[0];
    } else if (kind == "ill") {
      __builtin_trap();
    } else if (kind == "abort") {
      std::abort();
    }
    return 3;
  }
  if (action == "leave-open") {
    (void)NextKey();
    return 0;
  }
  std::fputs("screen_probe: unknown action\n", stderr);
  return 2;
}
