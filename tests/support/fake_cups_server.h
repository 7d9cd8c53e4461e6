#pragma once

// A server of the tests' own on a loopback port that a CUPS client can be
// pointed at (CUPS_SERVER=127.0.0.1:PORT) and that is no good CUPS server:
// it takes connections and never answers, answers what is no HTTP, answers
// HTTP 500, closes each connection at once, or answers the first request
// (the question for the queue) as a CUPS server would and then nothing.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class FakeCupsServer {
 public:
  enum class Kind { Silent, Garbage, ServerError, Closes, SilentAfterTheQueue };

  explicit FakeCupsServer(Kind kind);
  ~FakeCupsServer();
  FakeCupsServer(const FakeCupsServer&) = delete;
  FakeCupsServer& operator=(const FakeCupsServer&) = delete;

  // 127.0.0.1:PORT, for CUPS_SERVER.
  std::string Address() const;
  // Requests that came in whole.
  int Requests() const { return requests_.load(); }

 private:
  void Run();
  void Serve(int fd);

  Kind kind_;
  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace testsupport
