// A network plotter's address taken apart.
#include "platform/io/socket_plotter.h"

#include <gtest/gtest.h>

#include "platform/io/byte_channel.h"

namespace {

TEST(SocketAddress, HostAndPortAsWrittenWithPort9100WhenLeftOut) {
  struct Case {
    const char* name;
    const char* host;
    const char* port;
    // The address written back in full: the port is there even when the name left it out, an IPv6
    // host has its brackets again, and a closing slash is gone.
    const char* shown;
  } cases[] = {
      {"socket://plotter.example.net", "plotter.example.net", "9100", "socket://plotter.example.net:9100"},
      {"socket://192.168.1.40:9101", "192.168.1.40", "9101", "socket://192.168.1.40:9101"},
      {"SOCKET://[::1]", "::1", "9100", "socket://[::1]:9100"},
      {"socket://[fe80::1%eth0]:65535", "fe80::1%eth0", "65535", "socket://[fe80::1%eth0]:65535"},
      {"socket://host:1/", "host", "1", "socket://host:1"},
  };
  for (const Case& c : cases) {
    platform::SocketAddress address;
    std::string complaint;
    // An assertion, because after a failed parse the fields compared below would mean nothing.
    ASSERT_TRUE(platform::ParseSocketName(c.name, address, complaint)) << c.name << ": " << complaint;
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.port, c.port);
    EXPECT_EQ(platform::ShownSocketAddress(address), c.shown);
    EXPECT_EQ(platform::ResolveChannelName(c.name).kind, platform::ChannelKind::Socket) << c.name;
  }
}

TEST(SocketAddress, OtherNamesAreNoNetworkPlotters) {
  EXPECT_EQ(platform::ResolveChannelName("socket:/host").kind, platform::ChannelKind::File);
  EXPECT_EQ(platform::ResolveChannelName("./socket://host").kind, platform::ChannelKind::File);
  EXPECT_EQ(platform::ResolveChannelName("cups:plotter").kind, platform::ChannelKind::Cups);
  EXPECT_EQ(platform::ResolveChannelName("Cups:plotter").path, "Cups:plotter");
  // A space, text after the bracket, a letter in the port, a negative port, empty brackets, a
  // bracketed host that is no IPv6 address, and a user before the host.
  for (const char* name : {"socket://a b", "socket://[::1]x", "socket://h:12a", "socket://h:-1", "socket://[]:9100",
                           "socket://[host]:9100", "socket://user@host"}) {
    platform::SocketAddress address;
    std::string complaint;
    EXPECT_FALSE(platform::ParseSocketName(name, address, complaint)) << name;
    EXPECT_NE(complaint.find("is not a network plotter's address"), std::string::npos) << complaint;
  }
}

}  // namespace
