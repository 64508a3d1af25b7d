/*
 * Holds one bound, never-listening loopback socket and the port the system picked; the move-only
 * type closes the descriptor once, since a moved-from object keeps -1.
 */
#include "nuvra/gtk/closed_port.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace nuvra::gtk {

tl::expected<ClosedPort, std::string> ClosedPort::bind_loopback() {
  // SOCK_CLOEXEC keeps the descriptor out of programs started through exec.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return tl::unexpected(std::string("socket: ") + std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // the system's choice
  // Port 0 lets the system pick; getsockname then reads the chosen port back.
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // Read before close, which may change errno.
    const std::string reason = std::strerror(errno);
    close(fd);
    return tl::unexpected("bind: " + reason);
  }
  return ClosedPort(fd, ntohs(address.sin_port));
}

ClosedPort::ClosedPort(ClosedPort&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), port_(other.port_) {}

ClosedPort& ClosedPort::operator=(ClosedPort&& other) noexcept {
  // Without this check self-assignment would close the socket it still holds.
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    port_ = other.port_;
  }
  return *this;
}

ClosedPort::~ClosedPort() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace nuvra::gtk
