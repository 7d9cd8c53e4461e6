// The CUPS queue channel: libcups loaded by name when a queue is chosen, the
// job handed over raw once it is complete; the program never links libcups.

#include "platform/io/cups_queue.h"

#include <cups/cups.h>
#include <dlfcn.h>

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/io/serial_line.h"
#include "platform/io/text_and_time.h"
#include "platform/runtime/fault.h"
#include "platform/runtime/message.h"

namespace platform {
namespace {

constexpr std::string_view kScheme = "cups:";
constexpr const char* kLibrary = "libcups.so.2";
// The job goes to the server in pieces of this size, so that a long one
// shows how far it is.
constexpr std::size_t kPiece = 16384;
// How long the server may take to answer the connection.
constexpr int kConnectPatienceMs = 10000;

// The calls of libcups that a raw job needs, found when a queue is first
// chosen. The program is not linked with libcups.
struct Cups {
  bool loaded = false;
  decltype(&::cupsGetNamedDest) getNamedDest = nullptr;
  decltype(&::cupsFreeDests) freeDests = nullptr;
  decltype(&::cupsCreateJob) createJob = nullptr;
  decltype(&::cupsStartDocument) startDocument = nullptr;
  decltype(&::cupsWriteRequestData) writeRequestData = nullptr;
  decltype(&::cupsFinishDocument) finishDocument = nullptr;
  decltype(&::cupsCancelJob2) cancelJob = nullptr;
  decltype(&::cupsLastError) lastError = nullptr;
  decltype(&::cupsLastErrorString) lastErrorString = nullptr;
  decltype(&::cupsServer) server = nullptr;
  decltype(&::ippPort) port = nullptr;
  decltype(&::cupsEncryption) encryption = nullptr;
  decltype(&::httpConnect2) connect = nullptr;
  decltype(&::httpClose) close = nullptr;
};

// libcups, once loaded.
Cups g_cups;

template <typename F>
bool Find(void* handle, const char* name, F& f) {
  f = reinterpret_cast<F>(::dlsym(handle, name));
  return f != nullptr;
}

// Loads libcups once; "" or why not.
std::string LoadCups() {
  if (g_cups.loaded) return {};
  ::dlerror();
  void* handle = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return std::string(kLibrary) + " cannot be loaded (" + (why != nullptr ? why : "not found") +
           "): install libcups2 to print through CUPS";
  }
  Cups c;
  const bool all = Find(handle, "cupsGetNamedDest", c.getNamedDest) && Find(handle, "cupsFreeDests", c.freeDests) &&
                   Find(handle, "cupsCreateJob", c.createJob) &&
                   Find(handle, "cupsStartDocument", c.startDocument) &&
                   Find(handle, "cupsWriteRequestData", c.writeRequestData) &&
                   Find(handle, "cupsFinishDocument", c.finishDocument) &&
                   Find(handle, "cupsCancelJob2", c.cancelJob) && Find(handle, "cupsLastError", c.lastError) &&
                   Find(handle, "cupsLastErrorString", c.lastErrorString) && Find(handle, "cupsServer", c.server) &&
                   Find(handle, "ippPort", c.port) && Find(handle, "cupsEncryption", c.encryption) &&
                   Find(handle, "httpConnect2", c.connect) && Find(handle, "httpClose", c.close);
  if (!all) {
    ::dlclose(handle);
    return std::string(kLibrary) + " lacks the calls for a raw job: it is too old";
  }
  c.loaded = true;
  g_cups = c;
  return {};
}

std::string LastError() {
  const char* why = g_cups.lastErrorString();
  return why != nullptr && *why != '\0' ? Shown(why) : std::string("no reason given");
}

// The errno that stands for the server's last answer.
int LastErrno() {
  switch (g_cups.lastError()) {
    case IPP_STATUS_ERROR_NOT_FOUND:
      return ENOENT;
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
      return ECONNREFUSED;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_NOT_POSSIBLE:
      return EACCES;
    case IPP_STATUS_ERROR_TIMEOUT:
      return ETIMEDOUT;
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_BUSY:
      return EBUSY;
    default:
      return EIO;
  }
}

bool Accepted(ipp_status_t status) { return status <= IPP_STATUS_OK_EVENTS_COMPLETE; }

}  // namespace

bool IsCupsName(std::string_view name) { return StartsWithAsciiNoCase(name, kScheme); }

std::string_view CupsQueueOf(std::string_view name) { return name.substr(kScheme.size()); }

int CupsQueue::Open(std::string_view queue) {
  Close();
  const std::string shown = "the CUPS queue \"" + Shown(queue) + "\"";
  if (queue.empty()) {
    Say("cannot send the plot job to a CUPS queue: the queue's name is missing (write cups:QUEUE)");
    return EINVAL;
  }
  if (const std::string why = LoadCups(); !why.empty()) {
    Say("cannot send the plot job to " + shown + ": " + why);
    return ELIBACC;
  }
  const std::string name(queue);
  // The server first, so that one that does not answer is told from a
  // queue it does not have.
  const char* server = g_cups.server();
  const std::string shownServer = server != nullptr ? Shown(server) : std::string("the default");
  errno = 0;
  http_ =
      g_cups.connect(server, g_cups.port(), nullptr, AF_UNSPEC, g_cups.encryption(), 1, kConnectPatienceMs, nullptr);
  if (http_ == nullptr) {
    // libcups closes what it tried before it returns: an errno of that
    // close says nothing about the server.
    const int saved = errno;
    const bool known = saved != 0 && saved != EBADF;
    Say("cannot send the plot job to " + shown + ": the CUPS server " + shownServer + " does not answer (" +
        (known ? std::strerror(saved) : "no connection") + ")");
    return known ? saved : ECONNREFUSED;
  }
  cups_dest_t* dest = g_cups.getNamedDest(static_cast<http_t*>(http_), name.c_str(), nullptr);
  if (dest == nullptr) {
    Say("cannot send the plot job to " + shown + ": the CUPS server " + shownServer + " has no such queue");
    Close();
    return ENOENT;
  }
  g_cups.freeDests(1, dest);
  queue_ = name;
  open_ = true;
  return 0;
}

int CupsQueue::Send() {
  if (!open_ || job_.empty()) return 0;
  const std::string shown = "the CUPS queue \"" + Shown(queue_) + "\"";
  const std::string job = std::move(job_);
  job_.clear();
  const int id = g_cups.createJob(static_cast<http_t*>(http_), queue_.c_str(), "circles", 0, nullptr);
  if (id <= 0) {
    const int err = LastErrno();
    Say("cannot send the plot job to " + shown + ": the server refused the job: " + LastError());
    return err;
  }
  SerialLine progress;
  progress.WatchUpload("CUPS queue " + Shown(queue_), job.size());
  bool sent = g_cups.startDocument(static_cast<http_t*>(http_), queue_.c_str(), id, "plot job", CUPS_FORMAT_RAW, 1) ==
              HTTP_STATUS_CONTINUE;
  for (std::size_t at = 0; sent && at < job.size(); at += kPiece) {
    const std::size_t size = job.size() - at < kPiece ? job.size() - at : kPiece;
    sent = g_cups.writeRequestData(static_cast<http_t*>(http_), job.data() + at, size) == HTTP_STATUS_CONTINUE;
    progress.Taken(at + size);
  }
  // The document is finished even after a failed write: that is how libcups
  // reads the server's answer.
  const ipp_status_t finished = g_cups.finishDocument(static_cast<http_t*>(http_), queue_.c_str());
  progress.EndUpload();
  if (!sent || !Accepted(finished)) {
    const int err = LastErrno();
    Say("cannot send the plot job to " + shown + ": the server did not take the job: " + LastError());
    g_cups.cancelJob(static_cast<http_t*>(http_), queue_.c_str(), id, 0);
    return err;
  }
  Say("sent to plotter as job " + Shown(queue_) + "-" + std::to_string(id));
  return 0;
}

void CupsQueue::Close() noexcept {
  if (http_ != nullptr) g_cups.close(static_cast<http_t*>(http_));
  http_ = nullptr;
  open_ = false;
  queue_.clear();
  job_.clear();
}

}  // namespace platform
