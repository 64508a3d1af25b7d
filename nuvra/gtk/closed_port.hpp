#pragma once
// A loopback TCP port bound without SO_REUSEADDR or SO_REUSEPORT and never listened on: a
// connection to it is refused, and no other socket can take the port while it is held.
#include <cstdint>
#include <string>

#include <tl/expected.hpp>

namespace nuvra::gtk {

class ClosedPort {
 public:
  static tl::expected<ClosedPort, std::string> bind_loopback();
  ClosedPort(ClosedPort&& other) noexcept;
  ClosedPort& operator=(ClosedPort&& other) noexcept;
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  ~ClosedPort();

  std::uint16_t port() const { return port_; }

 private:
  ClosedPort(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace nuvra::gtk
