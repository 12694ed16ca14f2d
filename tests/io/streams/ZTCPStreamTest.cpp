/*
 * Checks the text and name forms of IPv4 addresses, then ZTCPStream against a LoopbackServer on
 * this machine. A connection is made in a fixed order: time-outs, CreateSocket, the remote host's
 * address, then Connect with the port. The remaining tests cover calls made before a socket
 * exists, an exchange that the peer ends, and a connection attempt that is never answered.
 */
#include "library/io/streams/ZTCPStream.h"

#include "tests/io/ZIoTestSupport.h"
#include "tests/io/ZLoopbackServer.h"

#include <gtest/gtest.h>

#include <string>

using iotest::Catch;
using iotest::LoopbackServer;
using iotest::Thrown;

TEST(ZTCPStream, AddressTextsAndLocalNames)
{
    EXPECT_EQ(FormatIPv4Address(0x0302010Au).ToUTF8String(), "10.1.2.3");
    uint32_t address = 0;
    // False means that the text was a dotted address and has been stored; true means that it is a
    // name still to be resolved.
    EXPECT_FALSE(ParseDottedAddress("10.1.2.3", address));
    EXPECT_EQ(address, 0x0302010Au);
    EXPECT_TRUE(ParseDottedAddress("example.org", address));

    ZNetAddress host;
    EXPECT_FALSE(host.IsValid());
    host.ResolveName("127.0.0.1");
    EXPECT_TRUE(host.IsValid());
    EXPECT_EQ(host.GetAddress(), 0x0100007Fu);
    host.ResolveOwnHostName();
    EXPECT_FALSE(host.GetName().IsEmpty());
    const Thrown unknown = Catch([&] { host.ResolveName(ZString()); });
    EXPECT_EQ(unknown.message, "Could not resolve network name \"\".");
    EXPECT_EQ(unknown.code, kErrorNetwork);
    // The loopback's name both ways, where the system's host table has it.
    if (!iotest::LocalhostResolves())
        GTEST_SKIP() << iotest::kNoLocalhost;
    // The skip above leaves the test at once, so checks that need no host table entry belong
    // before it.
    host.ResolveName("localhost");
    EXPECT_TRUE(host.IsValid());
    EXPECT_EQ(host.GetAddress(), 0x0100007Fu);
    // Only the address is set here; the name has to be found from it.
    host.SetAddress(0x0100007Fu, 0);
    EXPECT_EQ(host.GetName().ToUTF8String(), "localhost");
}

TEST(ZTCPStream, ASocketIsNeededFirst)
{
    ZTCPStream tcp;
    EXPECT_TRUE(tcp.IsDisconnected());
    char byte = 0;
    EXPECT_EQ(Catch([&] { tcp.Read(&byte, 1); }).message, "The network socket stream has not been initialized.");
    EXPECT_EQ(Catch([&] { tcp.Write(&byte, 1); }).message, "Could not write to socket stream.");
    EXPECT_EQ(Catch([&] { tcp.Connect(80); }).code, kErrorNetwork);
}

TEST(ZTCPStream, SendsAndReceivesUntilThePeerCloses)
{
    LoopbackServer server({{"reply bytes"}});
    ZTCPStream tcp;
    tcp.SetTimeouts(2000, 2000);
    tcp.CreateSocket();
    tcp.GetRemoteHost().SetAddress(0x0100007Fu, 0);
    tcp.Connect(server.Port());
    EXPECT_FALSE(tcp.IsDisconnected());
    EXPECT_EQ(tcp.GetPort(), server.Port());
    const std::string request = "ping\n\n";
    EXPECT_EQ(tcp.Send(request.data(), int64_t(request.size())), int64_t(request.size()));
    char buffer[64] = {};
    // Waits for everything asked or the close: the close comes first.
    EXPECT_EQ(tcp.Receive(buffer, 64), 11);
    EXPECT_EQ(std::string(buffer, 11), "reply bytes");
    EXPECT_TRUE(tcp.IsDisconnected());
    // With the data taken and the peer gone, a further call gives -1, not 0.
    EXPECT_EQ(tcp.Receive(buffer, 64), -1);
    server.Join();
    EXPECT_EQ(server.Requests()[0], request);
}

TEST(ZTCPStream, ConnectingIsBoundedByItsTimeOut)
{
    // A listener whose queue is full and never accepts: further connection attempts go unanswered.
    LoopbackServer full({}, 0);
    // These take up the listener's queue. Whether each one connects or times out does not matter,
    // so the result of Catch is dropped. They live until the test ends, which keeps their places
    // occupied during the attempt that is measured.
    ZTCPStream fillers[2];
    for (ZTCPStream& filler : fillers)
    {
        filler.SetTimeouts(100, 100);
        filler.CreateSocket();
        filler.GetRemoteHost().SetAddress(0x0100007Fu, 0);
        Catch([&] { filler.Connect(full.Port()); });
    }
    ZTCPStream tcp;
    tcp.SetTimeouts(150, 150);
    tcp.CreateSocket();
    tcp.GetRemoteHost().SetAddress(0x0100007Fu, 0);
    const Thrown thrown = Catch([&] { tcp.Connect(full.Port()); });
    // The host appears as its dotted address, and the code is -1 when the time runs out.
    EXPECT_EQ(thrown.message,
              "Could not connect to a TCP server (host 127.0.0.1, port " + std::to_string(full.Port()) + ", code -1).");
}
