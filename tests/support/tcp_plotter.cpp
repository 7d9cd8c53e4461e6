// A network plotter of the tests' own on a loopback port: takes a job fast or
// slowly, resets it mid-way, or refuses it.

#include "tcp_plotter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "loopback.h"

namespace testsupport {

// The thread starts last because Run polls both listener_ and stopPipe_. The socket already
// listens by then, so a client may connect as soon as the constructor returns, even before Run
// reaches its first poll.
TcpPlotter::TcpPlotter(const TcpPlotterSettings& settings) : settings_(settings) {
  listener_ = ListenOnLoopback(settings_.ipv6, 1, settings_.receiveBuffer, port_);
  if (::pipe2(stopPipe_, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  thread_ = std::thread([this] { Run(); });
}

// The byte is never read, so the pipe stays readable and whichever poll Run reaches next sees the
// stop. The join comes before the closes because Run still uses these descriptors.
TcpPlotter::~TcpPlotter() {
  (void)!::write(stopPipe_[1], "x", 1);
  if (thread_.joinable()) thread_.join();
  for (int fd : {listener_, stopPipe_[0], stopPipe_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

std::string TcpPlotter::Address() const {
  return std::string("socket://") + (settings_.ipv6 ? "[::1]" : "127.0.0.1") + ":" + std::to_string(port_);
}

void TcpPlotter::Run() {
  pollfd wait[2] = {{stopPipe_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
  if (::poll(wait, 2, -1) <= 0 || wait[0].revents != 0) return;
  const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  const Clock::time_point start = Clock::now();
  // Polling the stop pipe serves as a sleep that the destructor can cut short: 0.25 seconds
  // becomes a timeout of 250 ms.
  if (settings_.pauseSeconds > 0) {
    pollfd stop = {stopPipe_[0], POLLIN, 0};
    if (::poll(&stop, 1, static_cast<int>(settings_.pauseSeconds * 1000)) > 0) {
      ::close(fd);
      return;
    }
  }
  std::size_t total = 0;
  char chunk[65536];
  for (;;) {
    pollfd fds[2] = {{stopPipe_[0], POLLIN, 0}, {fd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) break;
    std::size_t want = sizeof chunk;
    // A fiftieth of a second's bytes per read, so 10000 per second gives 200. At least 1, since a
    // recv of 0 bytes returns 0 and would pass for the end of the stream.
    if (settings_.bytesPerSecond > 0) want = std::max<std::size_t>(1, static_cast<std::size_t>(settings_.bytesPerSecond / 50));
    // Stops exactly at the limit: with resetAfter 100000, a first read of 65536 leaves at most
    // 34464. The difference can't reach 0 here, as the loop ends once total gets there.
    if (settings_.resetAfter > 0) want = std::min(want, settings_.resetAfter - total);
    const ssize_t n = ::recv(fd, chunk, want, 0);
    // 0 is the sender's orderly end; a negative result, such as a reset by the sender, ends the
    // job with clean_ false.
    if (n <= 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
      clean_ = n == 0;
      break;
    }
    total += static_cast<std::size_t>(n);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      received_.append(chunk, static_cast<std::size_t>(n));
      lastByteAt_ = Clock::now();
    }
    if (settings_.resetAfter > 0 && total >= settings_.resetAfter) {
      // A close with the linger time 0 resets the connection.
      linger l{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
      break;
    }
    if (settings_.bytesPerSecond > 0) {
      // Paced from the start, so that the reader keeps its rate.
      const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(settings_.pauseSeconds +
                                                                 static_cast<double>(total) / settings_.bytesPerSecond));
      std::this_thread::sleep_until(due);
    }
  }
  ::close(fd);
}

std::string TcpPlotter::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

// ended_ is looked at before the deadline, so a timeout of 0 still reports an end that has already
// come.
bool TcpPlotter::WaitForEnd(double timeoutSeconds) const {
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (ended_) return true;
    }
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool TcpPlotter::EndedCleanly() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ended_ && clean_;
}

// Holds the clock's epoch until a first byte has come in.
TcpPlotter::Clock::time_point TcpPlotter::LastByteAt() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastByteAt_;
}

// Listening makes the system pick a free port; closing the socket then leaves that number without
// a listener.
int ClosedLoopbackPort() {
  int port = 0;
  const int fd = ListenOnLoopback(false, 1, 0, port);
  ::close(fd);
  return port;
}

}  // namespace testsupport
