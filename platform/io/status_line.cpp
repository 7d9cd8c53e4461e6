// The lines a plotter line shows on standard error: the status line redrawn
// over itself on a terminal, the one waiting line elsewhere.

#include "platform/io/status_line.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "platform/io/text_and_time.h"
#include "platform/runtime/message.h"

namespace platform {
namespace {

// A status line belongs on a terminal that is in its ordinary mode; one in
// raw mode is showing a full-screen picture (the terminal screen driver).
bool StderrTakesStatusLine() noexcept {
  termios t{};
  return ::tcgetattr(STDERR_FILENO, &t) == 0 && (t.c_lflag & ICANON) != 0;
}

std::size_t StderrColumns() noexcept {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

void LineText::Add(std::string_view s) noexcept {
  const std::size_t n = s.size() < sizeof data_ - size_ ? s.size() : sizeof data_ - size_;
  std::memcpy(data_ + size_, s.data(), n);
  size_ += n;
}

void LineText::AddNumber(unsigned long long value) noexcept {
  char digits[20];
  Add(std::string_view(digits, WriteDecimal(digits, value)));
}

void LineText::AddSeconds(long long ms) noexcept {
  if (ms < 0) ms = 0;
  AddNumber(static_cast<unsigned long long>(ms / 1000));
  int rest = static_cast<int>(ms % 1000);
  if (rest == 0) return;
  char fraction[4] = {'.', 0, 0, 0};
  std::size_t n = 1;
  for (int unit = 100; rest > 0; unit /= 10) {
    fraction[n++] = static_cast<char>('0' + rest / unit);
    rest %= unit;
  }
  Add(std::string_view(fraction, n));
}

void LineText::AddShownBytes(std::string_view bytes) noexcept {
  static const char kHex[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) {
      Add(std::string_view(&c, 1));
    } else {
      const char escaped[4] = {'\\', 'x', kHex[u >> 4], kHex[u & 15u]};
      Add(std::string_view(escaped, 4));
    }
  }
}

void LineText::AddSpaces(std::size_t n) noexcept {
  for (; n > 0; --n) Add(" ");
}

void LineText::WriteTo(int fd) const noexcept { WriteAll(fd, std::string_view(data_, size_)); }

LineText DeviceLine(std::string_view device) noexcept {
  LineText line;
  line.Add("circles: ");
  line.Add(device);
  return line;
}

void StatusLine::Name(std::string_view shown) noexcept {
  shownLength_ = shown.size() < sizeof shown_ ? shown.size() : sizeof shown_;
  std::memcpy(shown_, shown.data(), shownLength_);
}

void StatusLine::Start(std::size_t total) noexcept {
  total_ = total;
  startMs_ = lookedAtMs_ = MonotonicMs();
  lookedWaiting_ = false;
  waitingSaid_ = false;
  width_ = 0;
}

void StatusLine::Show(std::size_t taken, std::size_t handed, bool waiting) noexcept {
  const long long now = MonotonicMs();
  if (waiting == lookedWaiting_ && now - lookedAtMs_ < kIntervalMs) return;
  lookedAtMs_ = now;
  lookedWaiting_ = waiting;
  if (StderrTakesStatusLine()) {
    // A quick job shows nothing; a long one is shown from kProgressAfterMs
    // on, drawn again only when it would say something new.
    if (now - startMs_ < kProgressAfterMs) return;
    if (width_ != 0 && taken == shownTaken_ && waiting == shownWaiting_) return;
    shownTaken_ = taken;
    shownWaiting_ = waiting;
    Draw(taken, handed, waiting);
    return;
  }
  if (!waiting || waitingSaid_) return;
  waitingSaid_ = true;
  LineText line;
  line.Add("circles: waiting for ");
  line.Add(Device());
  line.Add(" (");
  line.AddNumber(taken);
  line.Add(" bytes sent)\n");
  line.WriteTo(STDERR_FILENO);
}

void StatusLine::Draw(std::size_t taken, std::size_t handed, bool waiting) noexcept {
  LineText line;
  line.Add("\r");
  line.Add("circles: ");
  line.Add(Device());
  line.Add(": ");
  if (total_ > handed) handed = total_;
  line.AddNumber(taken);
  line.Add(" of ");
  line.AddNumber(handed);
  line.Add(" bytes sent (");
  line.AddNumber(handed > 0 ? static_cast<unsigned long long>(taken) * 100 / handed : 0);
  line.Add("%), ");
  const long long elapsed = MonotonicMs() - startMs_;
  if (waiting) {
    line.Add("waiting");
  } else if (taken == 0 || taken >= handed || elapsed <= 0) {
    line.Add("sending");
  } else {
    // At the rate since the start, rounded up to the next second.
    const unsigned long long left = handed - taken;
    const unsigned long long ms = left * static_cast<unsigned long long>(elapsed) / taken;
    const unsigned long long seconds = (ms + 999) / 1000;
    const unsigned long long hours = seconds / 3600;
    if (hours > 0) {
      line.AddNumber(hours);
      line.Add(":");
      if (seconds / 60 % 60 < 10) line.Add("0");
    }
    line.AddNumber(seconds / 60 % 60);
    line.Add(":");
    if (seconds % 60 < 10) line.Add("0");
    line.AddNumber(seconds % 60);
    line.Add(" left");
  }
  // One line that never wraps, so that the carriage return finds its start;
  // blanks over the rest of a wider one drawn before.
  const std::size_t columns = StderrColumns();
  if (line.Size() > columns) line.Cut(columns);
  const std::size_t width = line.Size() - 1;
  if (width < width_) line.AddSpaces(width_ - width);
  line.WriteTo(STDERR_FILENO);
  if (width > width_) width_ = width;
}

void StatusLine::Clear() noexcept {
  if (width_ == 0) return;
  LineText line;
  line.Add("\r");
  line.AddSpaces(width_);
  line.Add("\r");
  line.WriteTo(STDERR_FILENO);
  width_ = 0;
}

}  // namespace platform
