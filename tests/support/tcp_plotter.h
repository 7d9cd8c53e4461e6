#pragma once

// A network plotter on a loopback TCP port, for the program to send its
// job to: it takes one connection and keeps every byte that comes in.
// It can read at once, slowly, not at all for a while, or reset the
// connection after a number of bytes. The port is the system's choice.
//
// No test framework inside: the benchmarks use it as well.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

struct TcpPlotterSettings {
  bool ipv6 = false;            // listen on ::1 instead of 127.0.0.1
  double bytesPerSecond = 0;    // 0: read as fast as the bytes come
  double pauseSeconds = 0;      // read nothing for this long after the connection
  std::size_t resetAfter = 0;   // > 0: reset the connection once this many bytes came in
  int receiveBuffer = 0;        // > 0: the socket's receive buffer (SO_RCVBUF)
};

class TcpPlotter {
 public:
  using Clock = std::chrono::steady_clock;

  explicit TcpPlotter(const TcpPlotterSettings& settings = {});
  ~TcpPlotter();
  TcpPlotter(const TcpPlotter&) = delete;
  TcpPlotter& operator=(const TcpPlotter&) = delete;

  int Port() const { return port_; }
  // socket://127.0.0.1:PORT or socket://[::1]:PORT
  std::string Address() const;

  std::string Received() const;
  // Waits until the sender has ended the connection (or it was reset);
  // false when timeoutSeconds passed first.
  bool WaitForEnd(double timeoutSeconds) const;
  // Whether the sender ended its side cleanly (end of stream, no reset).
  bool EndedCleanly() const;
  // When the last byte came in.
  Clock::time_point LastByteAt() const;

 private:
  void Run();

  TcpPlotterSettings settings_;
  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex mutex_;
  std::string received_;
  bool ended_ = false;
  bool clean_ = false;
  Clock::time_point lastByteAt_{};
  std::thread thread_;
};

// A loopback port that nobody listens on (connections are refused).
int ClosedLoopbackPort();

}  // namespace testsupport
