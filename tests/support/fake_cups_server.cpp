// A loopback server that a CUPS client meets instead of a good CUPS server:
// silent, talking nonsense, failing, hanging up, or silent after the first
// answer.

#include "fake_cups_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "loopback.h"

namespace testsupport {
namespace {

// Reads one request (headers, then a body of its Content-Length); false
// when the connection ended, nothing came for 10 s or the server stops. The
// request id of an IPP body goes to requestId.
bool ReadRequest(int fd, int stopFd, std::string& requestId) {
  std::string data;
  std::size_t bodyAt = std::string::npos;
  std::size_t length = 0;
  for (;;) {
    if (bodyAt == std::string::npos) {
      bodyAt = data.find("\r\n\r\n");
      if (bodyAt != std::string::npos) {
        bodyAt += 4;
        std::string head = data.substr(0, bodyAt);
        for (char& c : head) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        const std::size_t at = head.find("content-length:");
        if (at != std::string::npos) length = std::strtoul(head.c_str() + at + 15, nullptr, 10);
        if (head.find("expect: 100-continue") != std::string::npos) {
          const std::string go = "HTTP/1.1 100 Continue\r\n\r\n";
          (void)!::send(fd, go.data(), go.size(), MSG_NOSIGNAL);
        }
      }
    }
    if (bodyAt != std::string::npos && data.size() >= bodyAt + length) {
      requestId = data.size() >= bodyAt + 8 ? data.substr(bodyAt + 4, 4) : std::string(4, '\0');
      return true;
    }
    pollfd fds[2] = {{stopFd, POLLIN, 0}, {fd, POLLIN, 0}};
    if (::poll(fds, 2, 10000) <= 0 || fds[0].revents != 0) return false;
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    data.append(chunk, static_cast<std::size_t>(n));
  }
}

// An IPP response "successful-ok" to the request of that id, with the
// attributes every response starts with.
std::string IppOk(const std::string& requestId) {
  std::string body("\x02\x00\x00\x00", 4);
  body += requestId;
  body += '\x01';
  const auto attribute = [&body](char tag, const std::string& name, const std::string& value) {
    body += tag;
    body += static_cast<char>(name.size() >> 8);
    body += static_cast<char>(name.size() & 0xFF);
    body += name;
    body += static_cast<char>(value.size() >> 8);
    body += static_cast<char>(value.size() & 0xFF);
    body += value;
  };
  attribute('\x47', "attributes-charset", "utf-8");
  attribute('\x48', "attributes-natural-language", "en");
  body += '\x03';
  return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

}  // namespace

FakeCupsServer::FakeCupsServer(Kind kind) : kind_(kind) {
  listener_ = ListenOnLoopback(false, 8, 0, port_);
  if (::pipe2(stopPipe_, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  thread_ = std::thread([this] { Run(); });
}

FakeCupsServer::~FakeCupsServer() {
  (void)!::write(stopPipe_[1], "x", 1);
  if (thread_.joinable()) thread_.join();
  for (int fd : {listener_, stopPipe_[0], stopPipe_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

std::string FakeCupsServer::Address() const { return "127.0.0.1:" + std::to_string(port_); }

void FakeCupsServer::Run() {
  std::vector<int> open;
  for (;;) {
    pollfd fds[2] = {{stopPipe_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    if (::poll(fds, 2, -1) <= 0 || fds[0].revents != 0) break;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (kind_ == Kind::Closes) {
      ::close(fd);
      continue;
    }
    // One connection at a time: the client's requests come over one.
    Serve(fd);
    open.push_back(fd);
  }
  for (const int fd : open) ::close(fd);
}

void FakeCupsServer::Serve(int fd) {
  for (;;) {
    std::string requestId;
    if (!ReadRequest(fd, stopPipe_[0], requestId)) return;
    const int request = ++requests_;
    std::string answer;
    switch (kind_) {
      case Kind::Silent:
        continue;
      case Kind::Garbage:
        answer = "nothing of the kind\r\n\r\n";
        break;
      case Kind::ServerError:
        answer = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n";
        break;
      case Kind::SilentAfterTheQueue:
        if (request > 1) continue;
        answer = IppOk(requestId);
        break;
      case Kind::Closes:
        break;
    }
    (void)!::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
  }
}

}  // namespace testsupport
