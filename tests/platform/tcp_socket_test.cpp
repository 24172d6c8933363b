// TCP connections that never block: connecting, bytes both ways, a peer that goes away
// (closed or reset; no SIGPIPE) and a refused connection, each with a message naming it. Only loopback
// addresses and the hosts file are used: no name is looked up on the network.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/tcp_socket.h"

namespace {

// Polls a connection until it is no longer connecting (a loopback peer answers at once).
TTcpConnection::TState Settle(TTcpConnection& c, std::string& error) {
  for (int i = 0; i < 2000 && c.Poll(error) == TTcpConnection::TState::Connecting; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return c.State();
}

}  // namespace

TEST(TcpSocket, BytesGoBothWaysAndAPeerThatLeavesIsSeen) {
  TTcpListener listener;
  std::string error;
  ASSERT_TRUE(listener.Listen("127.0.0.1", 0, error)) << error;
  std::vector<TTcpAddress> addresses;
  ASSERT_TRUE(TcpResolve("127.0.0.1", listener.Port(), addresses, error)) << error;
  ASSERT_EQ(addresses.size(), 1u);
  EXPECT_EQ(addresses[0].Text, "127.0.0.1:" + std::to_string(listener.Port()));

  TTcpConnection demo, editor;
  ASSERT_TRUE(demo.Connect(addresses[0], error)) << error;
  ASSERT_TRUE(listener.Accept(editor, 5.0, error)) << error;
  ASSERT_EQ(Settle(demo, error), TTcpConnection::TState::Open) << error;

  char buffer[64];
  EXPECT_EQ(demo.Read(buffer, sizeof buffer, error), 0) << "nothing has arrived: no wait";
  ASSERT_EQ(demo.Write("hello", 5, error), 5) << error;
  ASSERT_TRUE(editor.ReadExact(buffer, 5, 5.0, error)) << error;
  EXPECT_EQ(std::string(buffer, 5), "hello");
  ASSERT_TRUE(editor.WriteAll("back", 4, 5.0, error)) << error;
  ASSERT_TRUE(demo.WaitReadable(5.0));
  EXPECT_EQ(demo.Read(buffer, sizeof buffer, error), 4);

  editor.Close();
  ASSERT_TRUE(demo.WaitReadable(5.0));
  EXPECT_EQ(demo.Read(buffer, sizeof buffer, error), -1);
  EXPECT_EQ(error, addresses[0].Text + " closed the connection");
  EXPECT_EQ(demo.State(), TTcpConnection::TState::Closed);

  // A peer that closes with our bytes unread resets the connection (a server that takes
  // one client at a time does that to a second): that is its close too.
  TTcpConnection second, busy;
  ASSERT_TRUE(second.Connect(addresses[0], error)) << error;
  ASSERT_TRUE(listener.Accept(busy, 5.0, error)) << error;
  ASSERT_EQ(Settle(second, error), TTcpConnection::TState::Open) << error;
  ASSERT_EQ(second.Write("greeting", 8, error), 8) << error;
  ASSERT_TRUE(busy.WaitReadable(5.0));
  busy.Close();
  ASSERT_TRUE(second.WaitReadable(5.0));
  EXPECT_EQ(second.Read(buffer, sizeof buffer, error), -1);
  EXPECT_EQ(error, addresses[0].Text + " closed the connection");

  // Writing to a peer that has gone fails; it never ends the program with SIGPIPE.
  TTcpConnection again, gone;
  ASSERT_TRUE(again.Connect(addresses[0], error)) << error;
  ASSERT_TRUE(listener.Accept(gone, 5.0, error)) << error;
  ASSERT_EQ(Settle(again, error), TTcpConnection::TState::Open) << error;
  gone.Close();
  long put = 0;
  for (int i = 0; i < 100 && put >= 0; ++i) {
    put = again.Write("x", 1, error);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(put, -1);
  EXPECT_NE(error.find(addresses[0].Text), std::string::npos) << error;
}

TEST(TcpSocket, ARefusedConnectionSaysWhyAndNamesResolveToIpv4First) {
  TTcpListener listener;
  std::string error;
  ASSERT_TRUE(listener.Listen("127.0.0.1", 0, error)) << error;
  const uint16_t port = listener.Port();
  listener.Close();  // nobody listens there now
  std::vector<TTcpAddress> addresses;
  ASSERT_TRUE(TcpResolve("127.0.0.1", port, addresses, error)) << error;
  TTcpConnection c;
  if (c.Connect(addresses[0], error)) Settle(c, error);
  EXPECT_EQ(c.State(), TTcpConnection::TState::Closed);
  EXPECT_EQ(error, "cannot connect to 127.0.0.1:" + std::to_string(port) + ": Connection refused");

  // Names resolve to IPv4 addresses first: editors often listen on IPv4 only.
  ASSERT_TRUE(TcpResolve("localhost", 1338, addresses, error)) << error;
  EXPECT_EQ(addresses[0].Text, "127.0.0.1:1338");
}
