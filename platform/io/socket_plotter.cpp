// The network plotter channel: the address taken apart, one TCP connection
// made within its time, and the clean end of it after the last byte.

#include "platform/io/socket_plotter.h"

#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/io/text_and_time.h"
#include "platform/runtime/message.h"

namespace platform {
namespace {

constexpr std::string_view kScheme = "socket://";
constexpr const char* kForm = "write socket://HOST[:PORT], an IPv6 address in brackets";

bool IsPort(std::string_view text) {
  // Five digits at most keep the sum at 99999 or below, so it cannot overflow before the range
  // check.
  if (text.empty() || text.size() > 5) return false;
  unsigned long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return value >= 1 && value <= 65535;
}

// Connects one address within the time left; 0 or an errno.
int ConnectOne(const addrinfo& a, long long deadline, int& fd) {
  // Non-blocking from the start, so that connect returns at once and poll can limit the wait.
  fd = ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
  if (fd < 0) return errno;
  int err = 0;
  if (::connect(fd, a.ai_addr, a.ai_addrlen) != 0) {
    err = errno;
    // A connect interrupted by a signal goes on in the background, so EINTR is waited out just
    // like EINPROGRESS.
    if (err == EINPROGRESS || err == EINTR) {
      err = ETIMEDOUT;
      for (;;) {
        // Worked out anew in each round, so that signals cannot stretch the wait. Leaving the loop
        // without an answer keeps the ETIMEDOUT set above.
        const long long left = deadline - MonotonicMs();
        if (left <= 0) break;
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        socklen_t size = sizeof err;
        // POLLOUT says only that the attempt is over; SO_ERROR says how, with 0 for connected.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size) != 0) err = errno;
        break;
      }
    }
  }
  if (err != 0) {
    ::close(fd);
    fd = -1;
  }
  return err;
}

}  // namespace

bool IsSocketName(std::string_view name) { return StartsWithAsciiNoCase(name, kScheme); }

bool ParseSocketName(std::string_view name, SocketAddress& address, std::string& complaint) {
  const auto wrong = [&](const std::string& why) {
    complaint = "\"" + Shown(name) + "\" is not a network plotter's address: " + why + " (" + kForm + ")";
    return false;
  };
  if (!IsSocketName(name)) return wrong("it does not start with socket://");
  std::string_view rest = name.substr(kScheme.size());
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  std::string_view host;
  std::string_view port = kDefaultPlotterPort;
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return wrong("the IPv6 address has no closing bracket");
    // For "[::1]:9100" the bracket closes at 4, so the host is "::1", ":9100" remains and the port
    // becomes "9100".
    host = rest.substr(1, close - 1);
    rest.remove_prefix(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return wrong("only :PORT may follow the bracketed address");
      port = rest.substr(1);
    }
    if (host.find(':') == std::string_view::npos) return wrong("brackets are for IPv6 addresses");
  } else {
    const std::size_t colon = rest.find(':');
    host = rest.substr(0, colon);
    if (colon != std::string_view::npos) port = rest.substr(colon + 1);
    // The split is at the first colon, so "fe80::1" gives host "fe80" and port ":1"; the colon
    // left in the port betrays the missing brackets. Tested before the empty host, so that "::1"
    // gets this message too.
    if (port.find(':') != std::string_view::npos) return wrong("an IPv6 address goes in brackets");
  }
  if (host.empty()) return wrong("the host is missing");
  for (const char c : host) {
    // Unsigned, so that bytes from 0x80 up do not count as negative and fall under the control
    // characters.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '/' || c == '[' || c == ']' || c == '@') return wrong("the host is not a name or address");
  }
  if (!IsPort(port)) return wrong("the port \"" + Shown(port) + "\" is not a number from 1 to 65535");
  // Written only after every check, so a refused name leaves the caller's address as it was.
  address.host = std::string(host);
  address.port = std::string(port);
  return true;
}

std::string ShownSocketAddress(const SocketAddress& address) {
  const bool v6 = address.host.find(':') != std::string::npos;
  return std::string(kScheme) + (v6 ? "[" : "") + Shown(address.host) + (v6 ? "]" : "") + ":" + address.port;
}

int ConnectToPlotter(const SocketAddress& address, int patienceMs) {
  const std::string shown = ShownSocketAddress(address);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int resolved = ::getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found);
  if (resolved != 0) {
    int err = ENXIO;
    if (resolved == EAI_AGAIN) err = EAGAIN;
    if (resolved == EAI_MEMORY) err = ENOMEM;
    // Only EAI_SYSTEM puts its reason in errno; for other results errno may be stale.
    if (resolved == EAI_SYSTEM && errno != 0) err = errno;
    Say("cannot reach the plotter " + shown + ": the name " + Shown(address.host) + " does not resolve (" +
        ::gai_strerror(resolved) + ")");
    return -err;
  }
  // One deadline serves all addresses, so a silent one uses up the time of those after it; that is
  // why ETIMEDOUT ends the loop, while a refusal moves on to the next.
  const long long deadline = MonotonicMs() + patienceMs;
  int err = ECONNREFUSED;
  int fd = -1;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    err = ConnectOne(*a, deadline, fd);
    if (err == 0 || err == ETIMEDOUT) break;
  }
  ::freeaddrinfo(found);
  if (err == 0) return fd;
  if (err == ETIMEDOUT) {
    Say("cannot reach the plotter " + shown + ": no answer within " + std::to_string(patienceMs / 1000) + " s");
  } else {
    Say("cannot reach the plotter " + shown + ": " + std::strerror(err));
  }
  return -err;
}

int PlotterConnectionError(int fd) noexcept {
  int err = 0;
  socklen_t size = sizeof err;
  // Reading SO_ERROR also clears it, so a second call may return 0 for the same failure.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size) != 0) return errno;
  return err;
}

int UnacknowledgedBytes(int fd) noexcept {
  int queued = 0;
  // The -1 differs from 0, so EndPlotterConnection counts an unknown amount as not yet taken.
  return ::ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : -1;
}

int EndPlotterConnection(int fd) noexcept {
  // Counted before the end of the job goes out (its FIN is counted too).
  const bool taken = UnacknowledgedBytes(fd) == 0;
  if (const int err = PlotterConnectionError(fd); err != 0) return taken ? 0 : err;
  // Shuts the sending side only: queued bytes still go out ahead of the FIN, and the plotter's
  // answers can still be read.
  if (::shutdown(fd, SHUT_WR) != 0) {
    if (taken) return 0;
    // ENOTCONN here means the connection is already gone, which is reported as a broken pipe.
    return errno == ENOTCONN ? EPIPE : errno;
  }
  const long long deadline = MonotonicMs() + kEndPatienceMs;
  char discard[512];
  for (;;) {
    // Read and thrown away, because closing a socket with unread input makes the system send a
    // reset.
    const ssize_t n = ::recv(fd, discard, sizeof discard, MSG_DONTWAIT);
    if (n == 0) return 0;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return taken ? 0 : errno;
    const long long left = deadline - MonotonicMs();
    if (left <= 0) return 0;  // a plotter that keeps the connection open
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
}

}  // namespace platform
