// The port every plain-http request of the engine is sent to: nothing answers there, and no
// other socket can start answering while the program holds it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "nuvra/gtk/closed_port.hpp"

namespace {

// Builds an IPv4 loopback address, with host and port converted to network byte order.
sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

TEST(ClosedPort, AConnectionIsRefused) {
  auto closed = nuvra::gtk::ClosedPort::bind_loopback();
  ASSERT_TRUE(closed.has_value()) << closed.error();
  // A port of 0 would leave the checks below aimed at no real port.
  ASSERT_NE(closed->port(), 0);
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = loopback(closed->port());
  // The connect must fail with ECONNREFUSED: the port is held, but nothing accepts on it.
  EXPECT_NE(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(errno, ECONNREFUSED);
  close(fd);
}

TEST(ClosedPort, NoOtherSocketCanTakeThePort) {
  auto closed = nuvra::gtk::ClosedPort::bind_loopback();
  ASSERT_TRUE(closed.has_value()) << closed.error();
  struct Case {
    const char* what;
    int option;  // 0: none
    in_addr_t host;
  };
  // Each case tries a bind that a reuse option, or the wildcard address, might otherwise let share
  // the held port.
  const Case cases[] = {
      {"plain", 0, htonl(INADDR_LOOPBACK)},
      {"SO_REUSEADDR", SO_REUSEADDR, htonl(INADDR_LOOPBACK)},
      {"SO_REUSEPORT", SO_REUSEPORT, htonl(INADDR_LOOPBACK)},
      {"any address, SO_REUSEADDR", SO_REUSEADDR, htonl(INADDR_ANY)},
      {"any address, SO_REUSEPORT", SO_REUSEPORT, htonl(INADDR_ANY)},
  };
  for (const auto& c : cases) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (c.option != 0) {
      const int on = 1;
      // The option is set before bind, because reuse options only take effect at bind time.
      ASSERT_EQ(setsockopt(fd, SOL_SOCKET, c.option, &on, sizeof on), 0) << c.what;
    }
    sockaddr_in address = loopback(closed->port());
    address.sin_addr.s_addr = c.host;
    EXPECT_NE(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << c.what;
    // EADDRINUSE shows that the bind failed because the port is held, not for some other reason.
    EXPECT_EQ(errno, EADDRINUSE) << c.what;
    close(fd);
  }
}

}  // namespace
