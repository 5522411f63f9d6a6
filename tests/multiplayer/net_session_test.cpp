// The network session: roles, the host's own entry, start-up during a session, shutdown.
#include "netgame_test_support.h"

#include "core/console.h"

using namespace net_test;

namespace {

using NetSession = netgame_fixture;

// Starting the library and taking a role are separate steps. The fixture has done the first, so
// the started query answers true while the role queries answer false.
TEST_F(NetSession, NoRoleAnswersFalseEverywhere)
{
    EXPECT_TRUE(netgame_is_started());
    EXPECT_FALSE(netgame_is_networked());
    EXPECT_FALSE(netgame_is_client());
    EXPECT_FALSE(netgame_is_server());
    EXPECT_FALSE(netgame_is_dedicated_server());
    EXPECT_EQ(netgame_local_record(), nullptr);
    // Even a loopback sender is refused while no role is set.
    EXPECT_FALSE(netgame_accepts_sender({LOOPBACK, 1}));
}

TEST_F(NetSession, ServerMakesTheHostEntryZero)
{
    start_server("Host");
    ASSERT_TRUE(netgame_is_server());
    EXPECT_TRUE(netgame_is_networked());
    EXPECT_FALSE(netgame_is_client());
    ASSERT_EQ(netgame_player_count(), 1);
    // The later checks compare this pointer with what the other look-ups return, so they must
    // yield the same record and not an equal copy.
    net_player* host = netgame_player_at(0);
    EXPECT_EQ(netgame_local_record(), host);
    EXPECT_EQ(host->local, 1);
    EXPECT_EQ(host->player_id, 0);
    EXPECT_EQ(host->join_state, NETGAME_JOINED);
    EXPECT_EQ(host->owner, Main_player);
    EXPECT_EQ(host->socket, -1);
    EXPECT_EQ(Main_player->net_id, 0);
    EXPECT_EQ(netgame_player_by_id(0), Main_player);
    EXPECT_EQ(netgame_find_player_by_address(host->address), host);
    // The host holds id 0, so the lowest id left over is 1.
    EXPECT_EQ(netgame_free_player_id(), 1) << "the next machine gets id 1";
}

TEST_F(NetSession, ServerStartedBeforeTheMainPlayerTakesItLater)
{
    netgame_start_server();
    EXPECT_EQ(netgame_local_record()->owner, nullptr);
    Main_player = player_create(true);
    // A wrong id is planted here so that the 0 checked below must have been written by the frame,
    // not left over from player creation.
    Main_player->net_id = 5;
    netgame_frame();
    EXPECT_EQ(netgame_local_record()->owner, Main_player);
    EXPECT_EQ(Main_player->net_id, 0);
}

TEST_F(NetSession, StartupDuringASessionEndsItAndLeavesTheLibraryReady)
{
    start_server();
    raw_peer peer;
    // With the host's own entry this makes two records, so the count of 0 after start-up shows
    // that the list was emptied.
    add_remote(peer, 1, "A");
    netgame_startup();
    EXPECT_FALSE(netgame_is_networked());
    EXPECT_EQ(netgame_player_count(), 0);
    EXPECT_TRUE(netgame_is_started());
    ASSERT_TRUE(hxnet_is_ready());
    EXPECT_EQ(hxnet_port(), port_);
    // The socket still answers on the port.
    netgame_start_client(peer.address());
    netgame_join_step();
    EXPECT_FALSE(unreliable_packets(peer, 200).empty());
}

// A dedicated server counts as a server but plays no part itself: the player list stays empty, and
// code that asks for the local record must cope with null.
TEST_F(NetSession, DedicatedServerHasNoLocalRecord)
{
    netgame_set_role(NETGAME_ROLE_DEDICATED);
    EXPECT_TRUE(netgame_is_server());
    EXPECT_TRUE(netgame_is_dedicated_server());
    EXPECT_EQ(netgame_player_count(), 0);
    EXPECT_EQ(netgame_local_record(), nullptr);
}

TEST_F(NetSession, ShuttingDownAClientLeavesTheGame)
{
    raw_peer peer;
    netgame_start_client(peer.address());
    ASSERT_TRUE(netgame_is_client());
    ASSERT_NE(netgame_local_record(), nullptr);
    // Shutting down a client also queues a change of game state, which is why fixtures that end
    // sessions cancel the pending state afterwards.
    netgame_shutdown();
    EXPECT_FALSE(netgame_is_started());
    EXPECT_FALSE(netgame_is_networked());
    EXPECT_EQ(netgame_local_record(), nullptr);
    EXPECT_EQ(gamestate_pending(), GS_LEAVE_GAME);
}

TEST_F(NetSession, RemovingAnEntryDeletesItsPlayerAndMovesTheRestUp)
{
    start_server();
    raw_peer a, b, c;
    add_remote(a, 1, "A");
    add_remote(b, 2, "B");
    add_remote(c, 3, "C");
    // The argument is a list index, not a player id. Before the call the two agree (host 0, A 1, B
    // 2, C 3); afterwards index 2 holds id 3.
    netgame_remove_record(2);
    ASSERT_EQ(netgame_player_count(), 3);
    EXPECT_EQ(netgame_player_at(1)->player_id, 1);
    EXPECT_EQ(netgame_player_at(2)->player_id, 3);
    EXPECT_EQ(netgame_find_record_by_id(2), nullptr);
    EXPECT_EQ(netgame_player_by_id(2), nullptr) << "the dropped machine's game player is gone";
    EXPECT_EQ(netgame_free_player_id(), 2) << "the lowest id nobody holds";
    netgame_remove_record(7);   // outside the list: nothing
    EXPECT_EQ(netgame_player_count(), 3);
}

}  // namespace

namespace {

TEST(NetSessionAddress, DottedQuadsAndLocalhostOnly)
{
    struct { const char* text; bool ok; uint32_t ip; } cases[] = {
        {"127.0.0.1", true, 0x7F000001u}, {"localhost", true, 0x7F000001u}, {"10.1.2.255", true, 0x0A0102FFu},
        {"256.0.0.1", false, 0}, {"1.2.3", false, 0}, {"1.2.3.4.5", false, 0}, {"1.2.3.4 ", false, 0},
        {"", false, 0}, {"a.b.c.d", false, 0}, {"0001.2.3.4", false, 0}, {"host.example", false, 0},
    };
    for (const auto& c : cases) {
        uint32_t ip = 0;
        EXPECT_EQ(netgame_parse_address(c.text, &ip), c.ok) << c.text;
        // The output value is checked for accepted texts alone; a refusal promises nothing about
        // it here.
        if (c.ok) {
            EXPECT_EQ(ip, c.ip) << c.text;
        }
    }
}

// The console commands are the only way into a session.
class NetSessionCommands : public net_fixture {
protected:
    void SetUp() override
    {
        net_fixture::SetUp();
        // The socket is closed after the base set-up so that a ready library later in a test
        // proves that the command opened it.
        hxnet_shutdown();
        gamestate_reset();
        gamestate_cancel_pending();
    }
    void TearDown() override
    {
        netgame_shutdown();
        delete_game_players();
        // This has to follow the shutdown, because ending a client session queues a leave-game
        // state that would leak into the next test.
        gamestate_cancel_pending();
        netgame_set_port(NETGAME_DEFAULT_PORT);
        net_fixture::TearDown();
    }
};

TEST_F(NetSessionCommands, HostStartsAServerOnItsPortAndLoadsTheLevel)
{
    const int port = free_udp_port();
    ASSERT_EQ(console_execute(("net_host demo_mp," + std::to_string(port)).c_str()), 0);
    EXPECT_TRUE(netgame_is_server());
    EXPECT_TRUE(hxnet_is_ready());
    EXPECT_EQ(hxnet_port(), port);
    // The command queues the level load; the state change itself is still pending when it returns.
    EXPECT_EQ(gamestate_pending(), GS_LEVEL_LOAD);
    EXPECT_EQ(netgame_player_count(), 1);
}

TEST_F(NetSessionCommands, JoinStartsAClientOnItsOwnPort)
{
    const int own = free_udp_port();
    // The second argument is the server's port and the third the client's own.
    ASSERT_EQ(console_execute(("net_join \"127.0.0.1\",7800," + std::to_string(own)).c_str()), 0);
    EXPECT_TRUE(netgame_is_client());
    EXPECT_EQ(hxnet_port(), own);
    EXPECT_EQ(Netgame_connect_address.ip, LOOPBACK);
    EXPECT_EQ(Netgame_connect_address.port, 7800);
    EXPECT_STREQ(Netgame_status_text, "Connecting to 127.0.0.1: 7800");
}

TEST_F(NetSessionCommands, ABadAddressOrPortStartsNothing)
{
    for (const char* line : {"net_join 300.1.1.1", "net_join \"127.0.0.1\",0", "net_join \"127.0.0.1\",70000",
                             "net_join", "net_host"}) {
        console_execute(line);
        EXPECT_FALSE(netgame_is_networked()) << line;
        EXPECT_FALSE(hxnet_is_ready()) << line << ": no socket opened";
    }
    // A port another program holds: the session ends again at once and no level loads.
    raw_peer holder;
    // The peer's socket already occupies this port, so the server cannot bind it.
    console_execute(("net_host demo_mp," + std::to_string(holder.port())).c_str());
    EXPECT_FALSE(netgame_is_networked());
    EXPECT_NE(gamestate_pending(), GS_LEVEL_LOAD);
}

}  // namespace
