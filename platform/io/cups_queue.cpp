// The CUPS queue channel: libcups loaded by name when a queue is chosen, the
// job handed over raw once it is complete; the program never links libcups.

#include "platform/io/cups_queue.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/io/plotter_line.h"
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
// How often libcups asks whether to go on waiting for an answer: at most
// this long after the patience has run out.
constexpr int kWaitLookMs = 250;

// The calls of libcups that a raw job needs, found when a queue is first
// chosen. The program is not linked with libcups.
struct Cups {
  bool loaded = false;
  decltype(&::cupsUser) user = nullptr;
  decltype(&::ippFindAttribute) findAttribute = nullptr;
  decltype(&::ippGetInteger) integer = nullptr;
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
  decltype(&::httpSetTimeout) setTimeout = nullptr;
  decltype(&::httpAssembleURIf) assembleUri = nullptr;
  decltype(&::ippNewRequest) newRequest = nullptr;
  decltype(&::ippAddString) addString = nullptr;
  decltype(&::cupsDoRequest) doRequest = nullptr;
  decltype(&::ippGetStatusCode) statusCode = nullptr;
  decltype(&::ippDelete) deleteIpp = nullptr;
  decltype(&::httpGetStatus) httpStatusOf = nullptr;
  decltype(&::httpStatus) httpStatusText = nullptr;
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
  const bool all = Find(handle, "cupsUser", c.user) && Find(handle, "ippFindAttribute", c.findAttribute) &&
                   Find(handle, "ippGetInteger", c.integer) && Find(handle, "cupsStartDocument", c.startDocument) &&
                   Find(handle, "cupsWriteRequestData", c.writeRequestData) &&
                   Find(handle, "cupsFinishDocument", c.finishDocument) &&
                   Find(handle, "cupsCancelJob2", c.cancelJob) && Find(handle, "cupsLastError", c.lastError) &&
                   Find(handle, "cupsLastErrorString", c.lastErrorString) && Find(handle, "cupsServer", c.server) &&
                   Find(handle, "ippPort", c.port) && Find(handle, "cupsEncryption", c.encryption) &&
                   Find(handle, "httpConnect2", c.connect) && Find(handle, "httpClose", c.close) &&
                   Find(handle, "httpSetTimeout", c.setTimeout) && Find(handle, "httpAssembleURIf", c.assembleUri) &&
                   Find(handle, "ippNewRequest", c.newRequest) && Find(handle, "ippAddString", c.addString) &&
                   Find(handle, "cupsDoRequest", c.doRequest) && Find(handle, "ippGetStatusCode", c.statusCode) &&
                   Find(handle, "ippDelete", c.deleteIpp) && Find(handle, "httpGetStatus", c.httpStatusOf) &&
                   Find(handle, "httpStatus", c.httpStatusText);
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

namespace {

// libcups asks now and then whether to go on waiting for the server: until
// the request's time is up.
int GoOnWaiting(http_t*, void* data) {
  CupsRequestPatience* patience = static_cast<CupsRequestPatience*>(data);
  if (patience->ms == 0 || MonotonicMs() < patience->deadlineMs) return 1;
  patience->timedOut = true;
  return 0;
}

// Why a server's name does not lead anywhere, or "" when it resolves (or is
// a local socket's path). err is the errno for it.
std::string UnknownServer(const char* server, int& err) {
  if (server == nullptr || *server == '\0' || *server == '/') return {};
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int resolved = ::getaddrinfo(server, nullptr, &hints, &found);
  if (resolved == 0) {
    ::freeaddrinfo(found);
    return {};
  }
  err = resolved == EAI_AGAIN ? EAGAIN : ENXIO;
  return ::gai_strerror(resolved);
}

}  // namespace

int CupsQueue::Open(std::string_view queue) {
  Close();
  const std::string shown = "the CUPS queue \"" + Shown(queue) + "\"";
  if (queue.empty()) {
    Say("cannot send the plot job to a CUPS queue: the queue's name is missing (write cups:QUEUE)");
    return EINVAL;
  }
  const PlotPatience patience = PlotPatienceOfEnvironment();
  if (!patience.ok) return EINVAL;
  patience_.ms = patience.ms;
  if (const std::string why = LoadCups(); !why.empty()) {
    Say("cannot send the plot job to " + shown + ": " + why);
    return ELIBACC;
  }
  const std::string name(queue);
  // The server first, so that one that does not answer is told from a
  // queue it does not have.
  const char* server = g_cups.server();
  server_ = server != nullptr ? Shown(server) : std::string("the default");
  int unknownErr = 0;
  if (const std::string why = UnknownServer(server, unknownErr); !why.empty()) {
    Say("cannot send the plot job to " + shown + ": the CUPS server " + server_ + " is unknown (" + why + ")");
    return unknownErr;
  }
  errno = 0;
  http_ =
      g_cups.connect(server, g_cups.port(), nullptr, AF_UNSPEC, g_cups.encryption(), 1, kConnectPatienceMs, nullptr);
  if (http_ == nullptr) {
    // libcups closes what it tried before it returns: an errno of that
    // close says nothing about the server.
    const int saved = errno;
    const bool known = saved != 0 && saved != EBADF;
    Say("cannot send the plot job to " + shown + ": the CUPS server " + server_ + " does not answer (" +
        (known ? std::strerror(saved) : "no connection") + ")");
    return known ? saved : ECONNREFUSED;
  }
  // Every request has the patience: libcups asks now and then whether to
  // go on waiting for the server.
  const int lookMs = patience_.ms > 0 && patience_.ms < kWaitLookMs ? patience_.ms : kWaitLookMs;
  g_cups.setTimeout(static_cast<http_t*>(http_), lookMs / 1000.0, GoOnWaiting, &patience_);
  ArmPatience();
  // The queue's attributes: an answer in IPP is a CUPS server's, which
  // says whether it has the queue.
  char uri[1024];
  if (g_cups.assembleUri(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                         name.c_str()) < HTTP_URI_STATUS_OK) {
    Say("cannot send the plot job to " + shown + ": the queue's name cannot be put in a request");
    Close();
    return EINVAL;
  }
  ipp_t* request = g_cups.newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  g_cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  g_cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
  ipp_t* response = g_cups.doRequest(static_cast<http_t*>(http_), request, "/");
  if (response == nullptr) {
    const int err = Unanswered(shown, "the queue");
    Close();
    return err;
  }
  const ipp_status_t status = g_cups.statusCode(response);
  g_cups.deleteIpp(response);
  if (status == IPP_STATUS_ERROR_NOT_FOUND) {
    Say("cannot send the plot job to " + shown + ": the CUPS server " + server_ + " has no such queue");
    Close();
    return ENOENT;
  }
  if (!Accepted(status)) {
    const int err = LastErrno();
    Say("cannot send the plot job to " + shown + ": the CUPS server " + server_ +
        " refused to name the queue: " + LastError());
    Close();
    return err;
  }
  queue_ = name;
  uri_ = uri;
  open_ = true;
  return 0;
}

int CupsQueue::CreateJob(const std::string& shown, int& id) {
  // Asked of the connection itself: libcups's own cupsCreateJob looks the
  // queue up again over a connection of its own, without the patience.
  ipp_t* request = g_cups.newRequest(IPP_OP_CREATE_JOB);
  g_cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri_.c_str());
  g_cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, g_cups.user());
  g_cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, "circles");
  ipp_t* response = g_cups.doRequest(static_cast<http_t*>(http_), request, ("/printers/" + queue_).c_str());
  if (response == nullptr) return Unanswered(shown, "the job");
  const ipp_status_t status = g_cups.statusCode(response);
  ipp_attribute_t* job = g_cups.findAttribute(response, "job-id", IPP_TAG_INTEGER);
  id = job != nullptr ? g_cups.integer(job, 0) : 0;
  g_cups.deleteIpp(response);
  if (!Accepted(status) || id <= 0) {
    const int err = Accepted(status) ? EPROTO : LastErrno();
    Say("cannot send the plot job to " + shown +
        ": the server refused the job: " + (Accepted(status) ? std::string("it gave the job no number") : LastError()));
    return err;
  }
  return 0;
}

void CupsQueue::ArmPatience() {
  patience_.timedOut = false;
  patience_.deadlineMs = MonotonicMs() + patience_.ms;
}

int CupsQueue::Unanswered(const std::string& shown, const char* what) {
  if (patience_.timedOut) {
    std::string patience = std::to_string(patience_.ms / 1000);
    if (patience_.ms % 1000 != 0) {
      char fraction[8];
      std::snprintf(fraction, sizeof fraction, ".%03d", patience_.ms % 1000);
      patience += fraction;
      while (patience.back() == '0') patience.pop_back();
    }
    Say("cannot send the plot job to " + shown + ": the CUPS server " + server_ + " did not answer about " + what +
        " within " + patience + " s");
    return ETIMEDOUT;
  }
  // What came instead of an IPP answer, as HTTP has it.
  const http_status_t status = g_cups.httpStatusOf(static_cast<http_t*>(http_));
  std::string instead;
  if (status >= HTTP_STATUS_CONTINUE) {
    const char* text = g_cups.httpStatusText(status);
    instead = ": HTTP " + std::to_string(static_cast<int>(status)) + (text != nullptr ? " " + Shown(text) : "");
  }
  Say("cannot send the plot job to " + shown + ": " + server_ + " is not a CUPS server (it gave no IPP answer" +
      instead + ")");
  return EPROTO;
}

int CupsQueue::Send() {
  if (!open_ || job_.empty()) return 0;
  const std::string shown = "the CUPS queue \"" + Shown(queue_) + "\"";
  const std::string job = std::move(job_);
  job_.clear();
  ArmPatience();
  int id = 0;
  if (const int err = CreateJob(shown, id); err != 0) return err;
  PlotterLine progress;
  progress.WatchUpload("CUPS queue " + Shown(queue_), job.size());
  ArmPatience();
  bool sent = g_cups.startDocument(static_cast<http_t*>(http_), queue_.c_str(), id, "plot job", CUPS_FORMAT_RAW, 1) ==
              HTTP_STATUS_CONTINUE;
  for (std::size_t at = 0; sent && at < job.size(); at += kPiece) {
    const std::size_t size = job.size() - at < kPiece ? job.size() - at : kPiece;
    // A server that takes the job, however slowly, is waited for.
    ArmPatience();
    sent = g_cups.writeRequestData(static_cast<http_t*>(http_), job.data() + at, size) == HTTP_STATUS_CONTINUE;
    progress.Taken(at + size, job.size() - at - size);
  }
  // The document is finished even after a failed write: that is how libcups
  // reads the server's answer.
  const bool writeTimedOut = patience_.timedOut;
  if (!writeTimedOut) ArmPatience();
  const ipp_status_t finished = g_cups.finishDocument(static_cast<http_t*>(http_), queue_.c_str());
  progress.EndUpload();
  if (!sent || !Accepted(finished)) {
    const bool timedOut = writeTimedOut || patience_.timedOut;
    patience_.timedOut = timedOut;
    const int err = timedOut ? Unanswered(shown, "the job") : LastErrno();
    if (!timedOut) Say("cannot send the plot job to " + shown + ": the server did not take the job: " + LastError());
    // The job is cancelled, within the patience once more.
    ArmPatience();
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
  uri_.clear();
  job_.clear();
}

}  // namespace platform
