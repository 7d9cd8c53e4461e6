#pragma once

// A CUPS server of the test's own: cupsd with its own configuration in a
// temporary folder, run as the user lp when the test runs as root,
// listening only on a local socket in that folder, with a raw queue,
// "plotter", whose backend writes each job to a file of the folder, and
// one, "closed", that takes no jobs. Point
// CUPS_SERVER at Socket() to use it.

#include <sys/types.h>

#include <string>

namespace testsupport {

class CupsServer {
 public:
  CupsServer() = default;
  ~CupsServer();
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;

  // Starts the server; "" or why it cannot run here (no cupsd, ...).
  std::string Start();
  const std::string& Socket() const { return socket_; }
  const std::string& Folder() const { return folder_; }
  // Waits for the backend to have written job `id`; its bytes, or nothing
  // after timeoutSeconds.
  bool WaitForJob(int id, double timeoutSeconds, std::string& job) const;
  // The names of the job files written so far.
  std::string JobFiles() const;
  // The server's error log.
  std::string Log() const;

 private:
  pid_t pid_ = -1;
  std::string folder_;
  std::string socket_;
};

// The id N of a run's job to the queue "plotter" when its standard error is
// the one line "circles: sent to plotter as job plotter-N", else 0.
int SaidCupsJob(const std::string& err);

}  // namespace testsupport
