// tcp_socket.h: TCP connections without blocking, for talking to tools on the network
// (a sync editor) from inside the frame loop, and a listening socket for the peers
// tests play.
//
//   std::vector<TTcpAddress> addresses;
//   if (!TcpResolve("localhost", 1338, addresses, error)) fail(error);  // IPv4 first
//   TTcpConnection link;
//   link.Connect(addresses[0], error);              // returns at once
//   ... each frame: link.Poll(error) until Open ...
//   long got = link.Read(buffer, sizeof buffer, error);   // 0: nothing has arrived
//   long put = link.Write(bytes, size, error);            // what the socket took now
//
// Every call returns at once, except the Wait* helpers and TcpResolve (a name lookup;
// numbers and "localhost" need no network). Errors name the address and the reason.
// Writing to a peer that has gone never raises SIGPIPE. Any one thread per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TTcpAddress {
  std::vector<uint8_t> Bytes;  // a sockaddr_in or sockaddr_in6, as the system gave it
  std::string Text;            // "127.0.0.1:1338", "[::1]:1338": for messages
};

// The addresses of `host` (a name, an IPv4 or an IPv6 number) at `port`, IPv4 ones
// first. False with the reason when the name is unknown.
bool TcpResolve(const std::string& host, uint16_t port, std::vector<TTcpAddress>& addresses, std::string& error);

class TTcpConnection {
 public:
  enum class TState { Closed, Connecting, Open };

  TTcpConnection() = default;
  ~TTcpConnection() { Close(); }
  TTcpConnection(TTcpConnection&& other) noexcept;
  TTcpConnection& operator=(TTcpConnection&& other) noexcept;
  TTcpConnection(const TTcpConnection&) = delete;
  TTcpConnection& operator=(const TTcpConnection&) = delete;

  // Starts connecting (a connection open before is closed). False with the reason when
  // it failed at once; otherwise Connecting, or Open already.
  bool Connect(const TTcpAddress& address, std::string& error);
  // Connecting: whether the peer has answered. Returns the state; Closed with the
  // reason when the connection was refused or could not be made.
  TState Poll(std::string& error);
  TState State() const { return state_; }

  // What has arrived, at most `size` bytes: the count, 0 when nothing has, -1 when the
  // peer closed the connection or it failed (`error` says which; the state is Closed).
  long Read(void* buffer, size_t size, std::string& error);
  // As much of `data` as the socket takes now: the count (0 when it is full), -1 when
  // the connection failed (the state is Closed).
  long Write(const void* data, size_t size, std::string& error);

  // Waits at most `seconds` until something can be read (true), or not.
  bool WaitReadable(double seconds) const;
  // Writes all of `data`, waiting at most `seconds` in all. False with the reason.
  bool WriteAll(const void* data, size_t size, double seconds, std::string& error);
  // Reads exactly `size` bytes, waiting at most `seconds` in all. False with the reason
  // (the peer closed, the time ran out).
  bool ReadExact(void* buffer, size_t size, double seconds, std::string& error);

  void Close();
  const std::string& PeerText() const { return peer_; }

 private:
  friend class TTcpListener;
  void Adopt(int fd, std::string peer);
  long Failed(const std::string& what, int code, std::string& error);
  long PeerClosed(std::string& error);

  int fd_ = -1;
  TState state_ = TState::Closed;
  std::string peer_;
};

// A listening socket: the other side of a connection (a test's peer).
class TTcpListener {
 public:
  TTcpListener() = default;
  ~TTcpListener() { Close(); }
  TTcpListener(const TTcpListener&) = delete;
  TTcpListener& operator=(const TTcpListener&) = delete;

  // Listens on the IPv4 address `host` ("127.0.0.1") at `port`; 0 picks a free port.
  bool Listen(const std::string& host, uint16_t port, std::string& error);
  uint16_t Port() const { return port_; }
  // Waits at most `seconds` for a peer: true with its connection (non-blocking, Open).
  bool Accept(TTcpConnection& connection, double seconds, std::string& error);
  void Close();

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};
