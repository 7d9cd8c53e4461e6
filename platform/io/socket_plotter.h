#pragma once

// A network plotter on a raw TCP port as a plot channel (socket://HOST[:PORT]).

#include <string>
#include <string_view>

namespace platform {

// A network plotter on a raw TCP port: socket://HOST[:PORT], HOST a name,
// an IPv4 address or an IPv6 address in brackets (socket://[::1]:9100),
// PORT 1 to 65535, 9100 when left out.
struct SocketAddress {
  std::string host;  // without the brackets
  std::string port;  // decimal
};

inline constexpr const char* kDefaultPlotterPort = "9100";
// How long a plotter may take to answer the connection.
inline constexpr int kConnectPatienceMs = 10000;

// Whether a channel name is a network plotter's (it starts with
// "socket://", in any case).
bool IsSocketName(std::string_view name);
// Takes a network plotter's name apart; false, with what is wrong, when it
// is not one.
bool ParseSocketName(std::string_view name, SocketAddress& address, std::string& complaint);
// The address as messages show it: socket://host:port, an IPv6 host in
// brackets.
std::string ShownSocketAddress(const SocketAddress& address);

// Connects to the plotter, trying each address the name resolves to in
// turn, within patienceMs in all. Returns the connected socket
// (non-blocking, close-on-exec) or -errno after one line on standard error
// that names the address and says why: a name that does not resolve
// (ENXIO, or EAGAIN when the name service could not answer), a refused
// connection, no answer in time (ETIMEDOUT).
int ConnectToPlotter(const SocketAddress& address, int patienceMs = kConnectPatienceMs);

// Whether the connection has failed (the plotter reset it): 0 or its errno.
int PlotterConnectionError(int fd) noexcept;
// The bytes handed to the connection that the plotter has not acknowledged
// (sent or not), also once it was reset; -1 when the system cannot say.
int UnacknowledgedBytes(int fd) noexcept;

// The end of the job on a connection: no more bytes from this side (the
// plotter sees the end of the job), then what the plotter sends is read
// until it closes its side too, for up to kEndPatienceMs, so that the close
// that follows ends the connection cleanly rather than with a reset.
// Returns 0, or the errno of a plotter that reset the connection instead of
// taking the job: one that has acknowledged every byte has it, whatever it
// does with the connection then.
inline constexpr int kEndPatienceMs = 2000;
int EndPlotterConnection(int fd) noexcept;

}  // namespace platform
