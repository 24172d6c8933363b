#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

std::string AddressText(const sockaddr* address) {
  char host[INET6_ADDRSTRLEN] = "?";
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(v4->sin_port));
  }
  const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
  inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
  return "[" + std::string(host) + "]:" + std::to_string(ntohs(v6->sin6_port));
}

bool MakeNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Small messages go out at once instead of waiting to be merged with later ones.
void SendImmediately(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Waits for `events` on `fd` at most `seconds`; true when they came.
bool WaitFor(int fd, short events, double seconds) {
  pollfd p{fd, events, 0};
  const int ms = int(std::max(0.0, seconds) * 1000.0 + 0.5);
  int ready;
  do ready = poll(&p, 1, ms);
  while (ready < 0 && errno == EINTR);
  return ready > 0;
}

double SecondsLeft(Clock::time_point deadline) {
  return std::chrono::duration<double>(deadline - Clock::now()).count();
}

}  // namespace

bool TcpResolve(const std::string& host, uint16_t port, std::vector<TTcpAddress>& addresses, std::string& error) {
  addresses.clear();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int code = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (code != 0) {
    error = "cannot find the host \"" + host + "\": " + gai_strerror(code);
    return false;
  }
  for (const addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
    TTcpAddress address;
    const auto* bytes = reinterpret_cast<const uint8_t*>(a->ai_addr);
    address.Bytes.assign(bytes, bytes + a->ai_addrlen);
    address.Text = AddressText(a->ai_addr);
    const bool known = std::any_of(addresses.begin(), addresses.end(),
                                   [&](const TTcpAddress& other) { return other.Bytes == address.Bytes; });
    if (!known) addresses.push_back(std::move(address));
  }
  freeaddrinfo(found);
  // Tools that listen often do so on IPv4 only: IPv4 first, each family in the resolver's order.
  const auto isIpv4 = [](const TTcpAddress& a) {
    return reinterpret_cast<const sockaddr*>(a.Bytes.data())->sa_family == AF_INET;
  };
  std::vector<TTcpAddress> ordered;
  ordered.reserve(addresses.size());
  for (const bool ipv4 : {true, false})
    for (const TTcpAddress& address : addresses)
      if (isIpv4(address) == ipv4) ordered.push_back(address);
  addresses = std::move(ordered);
  if (addresses.empty()) {
    error = "the host \"" + host + "\" has no IPv4 or IPv6 address";
    return false;
  }
  return true;
}

TTcpConnection::TTcpConnection(TTcpConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      state_(std::exchange(other.state_, TState::Closed)),
      peer_(std::move(other.peer_)) {}

TTcpConnection& TTcpConnection::operator=(TTcpConnection&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    state_ = std::exchange(other.state_, TState::Closed);
    peer_ = std::move(other.peer_);
  }
  return *this;
}

void TTcpConnection::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  state_ = TState::Closed;
}

void TTcpConnection::Adopt(int fd, std::string peer) {
  Close();
  fd_ = fd;
  state_ = TState::Open;
  peer_ = std::move(peer);
}

long TTcpConnection::Failed(const std::string& what, int code, std::string& error) {
  error = what + " " + peer_ + ": " + std::strerror(code);
  Close();
  return -1;
}

bool TTcpConnection::Connect(const TTcpAddress& address, std::string& error) {
  Close();
  peer_ = address.Text;
  const auto* target = reinterpret_cast<const sockaddr*>(address.Bytes.data());
  fd_ = ::socket(target->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    Failed("cannot make a socket for", errno, error);
    return false;
  }
  if (!MakeNonBlocking(fd_)) {
    Failed("cannot set up the socket for", errno, error);
    return false;
  }
  SendImmediately(fd_);
  if (::connect(fd_, target, socklen_t(address.Bytes.size())) == 0) {
    state_ = TState::Open;
    return true;
  }
  if (errno != EINPROGRESS) {
    Failed("cannot connect to", errno, error);
    return false;
  }
  state_ = TState::Connecting;
  return true;
}

TTcpConnection::TState TTcpConnection::Poll(std::string& error) {
  if (state_ != TState::Connecting || !WaitFor(fd_, POLLOUT, 0)) return state_;
  int code = 0;
  socklen_t length = sizeof code;
  if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &code, &length) != 0) code = errno;
  if (code != 0) {
    Failed("cannot connect to", code, error);
    return state_;
  }
  state_ = TState::Open;
  return state_;
}

long TTcpConnection::Read(void* buffer, size_t size, std::string& error) {
  if (state_ != TState::Open) {
    error = "not connected";
    return -1;
  }
  for (;;) {
    const ssize_t got = ::recv(fd_, buffer, size, 0);
    if (got > 0) return long(got);
    if (got == 0) return PeerClosed(error);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    if (errno == ECONNRESET) return PeerClosed(error);
    return Failed("the connection broke with", errno, error);
  }
}

// A peer that closes with bytes of ours unread resets the connection (as a server that
// takes one client at a time does to a second): it closed it all the same.
long TTcpConnection::PeerClosed(std::string& error) {
  error = peer_ + " closed the connection";
  Close();
  return -1;
}

long TTcpConnection::Write(const void* data, size_t size, std::string& error) {
  if (state_ != TState::Open) {
    error = "not connected";
    return -1;
  }
  for (;;) {
    const ssize_t put = ::send(fd_, data, size, MSG_NOSIGNAL);
    if (put >= 0) return long(put);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    if (errno == ECONNRESET || errno == EPIPE) return PeerClosed(error);
    return Failed("the connection broke with", errno, error);
  }
}

bool TTcpConnection::WaitReadable(double seconds) const { return fd_ >= 0 && WaitFor(fd_, POLLIN, seconds); }

bool TTcpConnection::WriteAll(const void* data, size_t size, double seconds, std::string& error) {
  const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                        std::chrono::duration<double>(seconds));
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const long put = Write(bytes, size, error);
    if (put < 0) return false;
    bytes += put;
    size -= size_t(put);
    if (size > 0 && !WaitFor(fd_, POLLOUT, SecondsLeft(deadline))) {
      error = peer_ + " took no more bytes for " + std::to_string(int(seconds)) + " s";
      return false;
    }
  }
  return true;
}

bool TTcpConnection::ReadExact(void* buffer, size_t size, double seconds, std::string& error) {
  const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                        std::chrono::duration<double>(seconds));
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    const long got = Read(bytes, size, error);
    if (got < 0) return false;
    bytes += got;
    size -= size_t(got);
    if (size > 0 && !WaitReadable(SecondsLeft(deadline))) {
      error = peer_ + " sent nothing for " + std::to_string(int(seconds)) + " s";
      return false;
    }
  }
  return true;
}

bool TTcpListener::Listen(const std::string& host, uint16_t port, std::string& error) {
  Close();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    error = "\"" + host + "\" is not an IPv4 address";
    return false;
  }
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  if (fd_ >= 0) setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  socklen_t length = sizeof address;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 4) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || !MakeNonBlocking(fd_)) {
    error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
    Close();
    return false;
  }
  port_ = ntohs(address.sin_port);
  return true;
}

bool TTcpListener::Accept(TTcpConnection& connection, double seconds, std::string& error) {
  if (fd_ < 0 || !WaitFor(fd_, POLLIN, seconds)) {
    error = "no peer connected within " + std::to_string(seconds) + " s";
    return false;
  }
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  const int fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) {
    error = std::string("cannot accept a peer: ") + std::strerror(errno);
    return false;
  }
  SendImmediately(fd);
  connection.Adopt(fd, AddressText(reinterpret_cast<sockaddr*>(&peer)));
  return true;
}

void TTcpListener::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  port_ = 0;
}
