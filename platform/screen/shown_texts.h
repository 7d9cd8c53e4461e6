#pragma once

// The texts a driver with a display of its own keeps for drawing at their
// own size over the picture (the window, the terminal): the same place
// written again shows the latest text, the oldest go first; and where the
// glyphs of those texts fall on the screen.
//
// Header only: the window and terminal modules link nothing of the program.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/screen_driver.h"

namespace platform::modules {

// A text as OutTextXY wrote it.
struct ShownText {
  int x = 0;
  int y = 0;
  int colour = 15;
  std::string text;
};

// A driver of a display of its own that keeps the texts written since the
// screen was last cleared, each in the colour SetColor chose before it.
class TextKeepingDriver : public OwnDisplayDriver {
 public:
  // The texts remembered at the most.
  static constexpr std::size_t kMaxTexts = 1000;

  void OnInitGraph() override {
    texts_.clear();
    colour_ = 15;
    OwnDisplayDriver::OnInitGraph();
  }
  void OnClearDevice() override {
    texts_.clear();
    OwnDisplayDriver::OnClearDevice();
  }
  void OnSetColor(int colour) override { colour_ = colour; }
  void OnOutTextXY(int x, int y, std::string_view text) override {
    // The same place written again shows the latest text.
    texts_.erase(std::remove_if(texts_.begin(), texts_.end(), [&](const ShownText& t) { return t.x == x && t.y == y; }),
                 texts_.end());
    if (texts_.size() >= kMaxTexts) texts_.pop_front();
    texts_.push_back({x, y, colour_, std::string(text.substr(0, TextRoom(x)))});
    OwnDisplayDriver::OnOutTextXY(x, y, text);
  }

 protected:
  // How many characters of a text that starts at screen column `x` are
  // kept: all of them unless the driver knows that some can never show.
  virtual std::size_t TextRoom(int /*x*/) const { return std::string_view::npos; }

  // Calls f(index, text, x, y) for every screen pixel that a set bit of a
  // text's glyph covers, in the order the texts were written; nothing
  // where the host has no glyphs to give.
  template <class F>
  void ForEachGlyphPixel(const ScreenHost& host, F f) const {
    if (host.glyph == nullptr) return;
    for (std::size_t n = 0; n < texts_.size(); ++n) {
      const ShownText& t = texts_[n];
      for (std::size_t i = 0; i < t.text.size(); ++i) {
        const auto& glyph = host.glyph(static_cast<unsigned char>(t.text[i]));
        for (int r = 0; r < 8; ++r) {
          const int y = t.y + r;
          if (y < 0 || y >= kScreenHeight) continue;
          for (int bit = 0; bit < 8; ++bit) {
            const long x = t.x + static_cast<long>(i) * 8 + bit;
            if (x < 0 || x >= kScreenWidth || (glyph[r] & (0x80u >> bit)) == 0) continue;
            f(n, t, static_cast<int>(x), y);
          }
        }
      }
    }
  }

  // The screen's colour numbers without the texts' glyphs (where a glyph's
  // pixel still has its text's colour): the texts come at their own size.
  std::vector<std::uint8_t> PixelsWithoutTexts(const ScreenHost& host) const {
    std::vector<std::uint8_t> pixels(host.screen->pixels.begin(), host.screen->pixels.end());
    ForEachGlyphPixel(host, [&](std::size_t /*index*/, const ShownText& t, int x, int y) {
      std::uint8_t& p = pixels[static_cast<std::size_t>(y) * kScreenWidth + x];
      if ((p & 15) == (t.colour & 15)) p = 0;
    });
    return pixels;
  }

  std::deque<ShownText> texts_;
  int colour_ = 15;  // SetColor's, for the texts
};

}  // namespace platform::modules
