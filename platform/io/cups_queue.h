#pragma once

// A CUPS queue as a plot channel (cups:QUEUE), through libcups loaded at run
// time.

#include <string>
#include <string_view>

namespace platform {

// A CUPS queue as a plot channel: cups:QUEUE. The job is kept until the
// channel is flushed and then sent raw (unfiltered: the plotter gets the
// bytes as they are) to the queue of the CUPS server that the environment
// names (CUPS_SERVER, the user's client.conf, the system's default). libcups
// is loaded when such a channel opens, so that the program starts and runs
// without it. A run that ends early sends nothing: a job cut off is not
// printed.
//
// Every request to the server has the patience of a plotter line
// (CIRCLES_PLOT_PATIENCE, plotter_line.h). Every failure says one line on
// standard error that names the queue and the reason, and returns an errno
// of its own for the runtime-error status: libcups missing (ELIBACC), a
// server whose name does not resolve (ENXIO), one that refuses the
// connection (ECONNREFUSED), one that does not answer a request within the
// patience (ETIMEDOUT), an answer that is no CUPS server's (EPROTO), a
// queue the server does not have (ENOENT), a job it refuses (the server's
// reason). A job the server accepted is said as
// "circles: sent to plotter as job plotter-12".

// Whether a channel name is a CUPS queue's (it starts with "cups:", in any
// case); the queue is what follows.
bool IsCupsName(std::string_view name);
std::string_view CupsQueueOf(std::string_view name);

// How long a request may wait for the server, until when the one under way
// may, and whether it ran out.
struct CupsRequestPatience {
  int ms = 0;  // 0: for ever
  long long deadlineMs = 0;
  bool timedOut = false;
};

class CupsQueue {
 public:
  CupsQueue() = default;
  CupsQueue(const CupsQueue&) = delete;
  CupsQueue& operator=(const CupsQueue&) = delete;

  // Reads the patience, loads libcups and asks the server for the queue. 0
  // or an errno (said).
  int Open(std::string_view queue);
  bool IsOpen() const noexcept { return open_; }
  void Append(std::string_view bytes) { job_.append(bytes); }
  // Sends what was appended since the last send as one job; nothing when
  // nothing was. 0 or an errno (said).
  int Send();
  // Forgets the queue and the job kept.
  void Close() noexcept;

 private:
  // Says why a request about `what` had no answer; its errno.
  int Unanswered(const std::string& shown, const char* what);
  // The next request may take the patience from now on.
  void ArmPatience();
  // Asks the server for a job on the queue: 0 and its id, or an errno
  // (said).
  int CreateJob(const std::string& shown, int& id);

  bool open_ = false;
  CupsRequestPatience patience_;
  std::string server_;    // as messages show it
  void* http_ = nullptr;  // the connection to the server (an http_t of libcups)
  std::string queue_;
  std::string uri_;  // the queue's printer-uri
  std::string job_;
};

}  // namespace platform
