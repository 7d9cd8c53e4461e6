// A pen plotter played on a pseudo-terminal: it takes the job at the line's
// speed and holds it up with XOFF/XON, for the tests and the benchmarks.

#include "pty_plotter.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "terminal_mode.h"

namespace testsupport {
namespace {

// Where the line has IXON set, the terminal driver acts on these two itself: the second stops the
// program's output, the first lets it go on.
constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;

double SecondsBetween(PtyPlotter::Clock::time_point a, PtyPlotter::Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

PtyPlotter::PtyPlotter(const PlotterSettings& settings) : settings_(settings) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("no pty");
  char name[128];
  if (::ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("no pty name");
  path_ = name;
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) throw std::runtime_error("cannot open the pty");
  // Set before the thread starts, so that WaitForQuiet counts from here when no byte ever comes.
  lastIn_ = drawnAt_ = Clock::now();
  if (settings_.holdAtStart > 0) {
    Send(kXoff);
    xoffs_ = 1;
    // The line has stopped once its side cannot write.
    for (int look = 0; look < 1000; ++look) {
      // The stop shows on the slave side, as poll no longer reports it writable. The wait is
      // bounded at 1000 looks about a millisecond apart.
      pollfd out = {slave_, POLLOUT, 0};
      if (::poll(&out, 1, 0) == 0) break;
      ::poll(nullptr, 0, 1);
    }
  }
  // Comes last: Run uses the descriptors, the settings and the XOFF count without waiting for the
  // constructor.
  thread_ = std::thread([this] { Run(); });
}

// The byte in the stop pipe wakes Run from its poll and ends it. The descriptors are closed only
// after the join, since the thread reads and writes them until then.
PtyPlotter::~PtyPlotter() {
  (void)!::write(stopPipe_[1], "x", 1);
  if (thread_.joinable()) thread_.join();
  for (int fd : {master_, slave_, stopPipe_[0], stopPipe_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

// Tries again only when a signal interrupted the write; any other error is dropped.
void PtyPlotter::Send(char byte) {
  while (::write(master_, &byte, 1) < 0 && errno == EINTR) {
  }
}

// The plotter's whole life, on its own thread. Each pass draws what the elapsed time allows, ends
// a pause that is due, sends XOFF or XON by the fill level, then waits for bytes and takes them
// in. The locals belong to this thread alone; what the other methods read is changed under mutex_.
void PtyPlotter::Run() {
  // A byte on a serial line takes ten bits with its start and stop bit, so 9600 baud carry 960
  // bytes a second.
  const double bytesPerSecond = static_cast<double>(settings_.baud) / 10.0;
  const std::size_t capacity = settings_.bufferSize;
  std::size_t fill = 0;                   // bytes in the buffer, not yet drawn
  double credit = 0;                      // bytes the line has had time for since the last look
  bool held = settings_.holdAtStart > 0;  // XOFF sent, XON not yet
  bool pausing = held;
  bool paused = false;  // the one pause is over
  bool answered = false;
  Clock::time_point pauseEnd =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings_.holdAtStart));
  Clock::time_point last = Clock::now();
  std::string chunk(4096, '\0');
  std::string query;  // the start of a buffer query, as far as it has come
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (fill > 0) {
      // Only whole bytes are drawn and the fraction is kept, so short passes lose no time: 5 ms at
      // 960 bytes a second is 4.8, of which 4 are drawn and 0.8 stays.
      credit += SecondsBetween(last, now) * bytesPerSecond;
      const std::size_t drawn = std::min(fill, static_cast<std::size_t>(credit));
      fill -= drawn;
      credit -= static_cast<double>(drawn);
      if (fill == 0) {
        credit = 0;  // an idle plotter saves no time for later
        std::lock_guard<std::mutex> lock(mutex_);
        drawnAt_ = now;
        drawing_ = false;
      }
    }
    last = now;

    if (pausing && now >= pauseEnd) {
      pausing = false;
      paused = true;
      std::lock_guard<std::mutex> lock(mutex_);
      // Taken before the XON below can go out, so it counts what came in while the line was held.
      receivedAtResume_ = received_.size();
    }
    // With 256 bytes XOFF goes out at 192 and XON at 64. The gap between the marks keeps the two
    // from alternating at every byte.
    if (!held && fill >= capacity * 3 / 4) {
      Send(kXoff);
      held = true;
      std::lock_guard<std::mutex> lock(mutex_);
      ++xoffs_;
    }
    // A pause that is over does not release the line by itself: the buffer must also have drained
    // to a quarter.
    if (held && !pausing && !settings_.neverXon && fill <= capacity / 4) {
      Send(kXon);
      held = false;
    }

    // Bytes come in as far as the buffer has room; the rest waits in the
    // line, as in a real one until XOFF takes hold. A plotter that answers
    // the buffer query takes them all: the sender is to keep count.
    const std::size_t room = settings_.answersBufferQuery ? chunk.size() : capacity - fill;
    int timeoutMs = 20;
    // About one byte's time while there is something to draw: 1 ms at 9600 baud, 33 ms at 300. The
    // floor of 1 keeps a fast line from spinning with a timeout of 0.
    if (fill > 0) timeoutMs = std::max(1, static_cast<int>(1000.0 / bytesPerSecond));
    if (pausing) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pauseEnd - now).count();
      timeoutMs = std::min<int>(timeoutMs, static_cast<int>(std::max<long long>(1, left)));
    }
    // Without room the master is not polled for input; bytes waiting there would otherwise end
    // every poll at once.
    pollfd fds[2] = {{stopPipe_[0], POLLIN, 0}, {master_, static_cast<short>(room > 0 ? POLLIN : 0), 0}};
    if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR) return;
    if (fds[0].revents != 0) return;
    if ((fds[1].revents & POLLIN) == 0 || room == 0) continue;
    ssize_t n = ::read(master_, chunk.data(), std::min(room, chunk.size()));
    if (n <= 0) continue;
    if (settings_.answersBufferQuery) {
      // The queries are taken out; what is left is the job.
      std::string data;
      for (ssize_t i = 0; i < n; ++i) {
        const char c = chunk[static_cast<std::size_t>(i)];
        // A query may be split over two reads, so its start stays in `query` from one read to the
        // next and is counted in neither fill nor received_ until it is settled.
        query.push_back(c);
        if (query == std::string("\x1b.B")) {
          // Job bytes ahead of the query in the same read count as well: 100 in the buffer and 20
          // before the query leave 136 of 256.
          const std::size_t used = fill + data.size();
          const std::string answer = !settings_.queryAnswer.empty()
                                         ? settings_.queryAnswer
                                         : std::to_string(used < capacity ? capacity - used : 0) + "\r";
          (void)!::write(master_, answer.data(), answer.size());
          std::lock_guard<std::mutex> lock(mutex_);
          ++queries_;
          queryOffsets_.push_back(received_.size() + data.size());
          query.clear();
        } else if (std::string("\x1b.B").compare(0, query.size(), query) != 0) {
          // No query after all: its bytes are the job's, all but the last,
          // which may start one.
          data += query.substr(0, query.size() - 1);
          // After ESC ESC the first goes to the job and the second may still start a query. After
          // ESC . A all three go to the job.
          query.erase(0, query.size() - 1);
          if (query != "\x1b") {
            data += query;
            query.clear();
          }
        }
      }
      const std::size_t before = fill;
      fill += data.size();
      if (fill > capacity) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Counts only the new bytes beyond the capacity: from 250 to 270 with room for 256 adds
        // 14, and from 270 to 280 adds 10.
        overrun_ += fill - std::max(before, capacity);
      }
      std::copy(data.begin(), data.end(), chunk.begin());
      n = static_cast<ssize_t>(data.size());
      // A read of nothing but queries is no part of the job, so it touches neither lastIn_ nor
      // drawing_.
      if (n == 0) continue;
    } else {
      fill += static_cast<std::size_t>(n);
    }
    std::size_t total = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      received_.append(chunk.data(), static_cast<std::size_t>(n));
      total = received_.size();
      lastIn_ = Clock::now();
      // Set under the same lock as the new bytes, so WaitForJob cannot see the full size while
      // drawing_ still says the plotter is idle.
      drawing_ = true;
    }
    if (!answered && !settings_.answer.empty()) {
      answered = true;
      (void)!::write(master_, settings_.answer.data(), settings_.answer.size());
    }
    // Happens once; a hold at the start uses up this one pause too.
    if (settings_.pauseAt > 0 && !pausing && !paused && total >= settings_.pauseAt) {
      pausing = true;
      pauseEnd = Clock::now() +
                 std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings_.pauseSeconds));
      // If a full buffer already holds the line, no second XOFF is sent: the pause then only
      // delays the XON.
      if (!held) {
        Send(kXoff);
        held = true;
        std::lock_guard<std::mutex> lock(mutex_);
        ++xoffs_;
      }
    }
  }
}

termios PtyPlotter::Line() const {
  termios t{};
  ::tcgetattr(slave_, &t);
  return t;
}

// Returns a copy made under the lock, as Run may append at any moment.
std::string PtyPlotter::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

std::size_t PtyPlotter::ReceivedSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_.size();
}

std::size_t PtyPlotter::XoffsSent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return xoffs_;
}

std::size_t PtyPlotter::ReceivedAtResume() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return receivedAtResume_;
}

std::size_t PtyPlotter::QueriesAnswered() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queries_;
}

std::vector<std::size_t> PtyPlotter::QueryOffsets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queryOffsets_;
}

std::size_t PtyPlotter::Overrun() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return overrun_;
}

PtyPlotter::Clock::time_point PtyPlotter::DrawnAt() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return drawnAt_;
}

// Looks before it checks the time, so a job already drawn gives true even with a timeout of 0. The
// sleep is outside the lock, which Run needs to get on.
bool PtyPlotter::WaitForJob(std::size_t size, double timeoutSeconds) const {
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (received_.size() >= size && !drawing_) return true;
    }
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The quiet may have begun before the call: if the last byte came 2 seconds ago, a wait for 1
// second returns at once. The caller is not told which of the two limits ended it.
void PtyPlotter::WaitForQuiet(double quietSeconds, double timeoutSeconds) const {
  const Clock::time_point start = Clock::now();
  for (;;) {
    Clock::time_point lastIn;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      lastIn = lastIn_;
    }
    const Clock::time_point now = Clock::now();
    if (SecondsBetween(lastIn, now) >= quietSeconds || SecondsBetween(start, now) >= timeoutSeconds) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool SameLineSettings(const termios& a, const termios& b) {
  return SameTerminalMode(a, b) && ::cfgetispeed(&a) == ::cfgetispeed(&b) && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

// All values are octal, the speeds included. Six of at most 11 digits and 43 characters of labels
// fit the buffer.
std::string DescribeLine(const termios& t) {
  char text[160];
  std::snprintf(text, sizeof text, "iflag %o oflag %o cflag %o lflag %o ispeed %o ospeed %o", t.c_iflag, t.c_oflag,
                t.c_cflag, t.c_lflag, ::cfgetispeed(&t), ::cfgetospeed(&t));
  return text;
}

}  // namespace testsupport
