// A plain session that asks for the server's extensions: EHLO, and HELO where the server refuses
// EHLO for good; never HELO after a temporary refusal, nor on a session that needs TLS or a login.
#include "tests/smtp/test_connection.h"

#include <gtest/gtest.h>

#include <string>

using namespace quillo::test;
using Peer = ScriptedPeer;

namespace {

// One session: its transport security, the server's replies after the greeting, whether
// OpenSession should succeed, the exact lines the client should send, and whether PIPELINING
// should be taken from the EHLO reply.
struct Case {
    const char* what;
    TransportSecurity security;
    Script afterGreeting;
    bool opened;
    const char* sent;  // the lines the client sent, hello name as N
    bool pipelining;
};

TEST(ExtendedHello, EhloAndHeloWhereTheServerRefusesIt)
{
    // The server's answer to the QUIT that ends every case.
    const Script bye = Peer::Answer("221 bye\r\n");
    // 502 and 500 refuse EHLO for good, so HELO follows. 421 is temporary, so QUIT follows at
    // once. With StartTls a refused EHLO ends the session, because STARTTLS is only known from the
    // extensions.
    const Case cases[] = {
        {"extensions", TransportSecurity::None, Steps({Peer::Answer("250-peer\r\n250 PIPELINING\r\n"), bye}), true,
         "EHLO N\r\n", true},
        {"EHLO unknown", TransportSecurity::None,
         Steps({Peer::Answer("502 5.5.2 what\r\n"), Peer::Answer("250 peer\r\n"), bye}), true, "EHLO N\r\nHELO N\r\n", false},
        {"EHLO refused", TransportSecurity::None, Steps({Peer::Answer("500 no\r\n"), Peer::Answer("250 peer\r\n"), bye}),
         true, "EHLO N\r\nHELO N\r\n", false},
        {"HELO refused too", TransportSecurity::None,
         Steps({Peer::Answer("502 no\r\n"), Peer::Answer("550 go away\r\n"), bye}), false, "EHLO N\r\nHELO N\r\nQUIT\r\n",
         false},
        {"busy", TransportSecurity::None, Steps({Peer::Answer("421 4.3.2 busy\r\n"), bye}), false, "EHLO N\r\nQUIT\r\n", false},
        {"TLS needs EHLO", TransportSecurity::StartTls, Steps({Peer::Answer("502 no\r\n"), bye}), false,
         "EHLO N\r\nQUIT\r\n", false},
    };
    for (const Case& c : cases) {
        MemoryPeer peer(Steps({{Peer::Send("220 ready\r\n")}, c.afterGreeting}));
        SessionOptions options;
        options.host = "127.0.0.1";
        options.port = peer.Port();
        options.security = c.security;
        options.extendedHello = true;
        TestConnection connection(peer);
        connection.SetReplyTimeout(10000);
        EXPECT_EQ(connection.OpenSession(options), c.opened) << c.what;
        // Pipelining is true only when the EHLO reply listed it; after HELO no extension is known.
        EXPECT_EQ(connection.Extensions().pipelining, c.pipelining) << c.what;
        if (c.opened) {
            EXPECT_EQ(connection.LastFailure().stage, SessionStage::Connect) << c.what;  // nothing failed
            connection.CloseSession();
        } else {
            EXPECT_EQ(connection.LastFailure().stage, SessionStage::Hello) << c.what;
        }
        // Waiting for the client to close makes Received complete before it is compared.
        EXPECT_TRUE(peer.WaitUntilClientCloses()) << c.what;
        std::string expected = c.sent;
        // Puts the connection's hello name in place of each N; at + 1 skips the blank before it.
        for (std::size_t at = expected.find(" N\r\n"); at != std::string::npos; at = expected.find(" N\r\n", at))
            expected.replace(at + 1, 1, connection.GetHelloName());
        // An opened session's QUIT comes from CloseSession, so the case's lines leave it out.
        if (c.opened)
            expected += "QUIT\r\n";
        EXPECT_EQ(peer.Received(), expected) << c.what;
    }
}

}  // namespace
