// The join handshake: the client's steps against a raw server, the server's handlers against
// raw clients, names and ids.
#include "netgame_test_support.h"

#include "core/file_index.h"
#include "gameplay/gameplay.h"
#include "spine/game_init.h"

#include <cmath>

using namespace net_test;

namespace {

// Walks the join handshake from both ends. As a client, the game talks to a raw server: it sends
// requests, takes the reply, opens the reliable connection, waits for the welcome, and finishes
// with the settings and the confirmed name. As a server, it takes packets and connections from raw
// clients and has to accept an address before it accepts a connection from it. Packets are mostly
// fed straight to the packet handlers, and timeouts are reached by moving the game's clock with
// this function, so delays are exact to the millisecond.
void advance_game_ms(int ms) { timestamp_advance_clocks(ms, ms); }

class NetJoin : public netgame_fixture {
protected:
    // Hands the packet to the handlers at once, with no socket in between, so its effect can be
    // checked on the next line and the sender's address can be chosen freely.
    void feed(const bytes& packet, const net_address& from)
    {
        netgame_split_datagram(packet.data(), static_cast<int32_t>(packet.size()), from);
    }
    // Reading takes the packets off the raw server's socket, so the result counts requests since
    // the last read, not since the join began.
    int requests_seen() const
    {
        int n = 0;
        for (const bytes& p : unreliable_packets(server, 5))
            if (p[0] == PKT_JOIN_REQUEST) ++n;
        return n;
    }
    // The client at state 4: accepted, then reliably connected to the raw server.
    void reach_welcome_wait()
    {
        netgame_start_client(server.address());
        netgame_join_step();
        // A reply is one byte for accepted or refused, then a 4-byte reason; an acceptance carries
        // 0xFFFFFFFF.
        feed(game_packet(PKT_JOIN_REPLY, {1, 0xFF, 0xFF, 0xFF, 0xFF}), server.address());
        ASSERT_EQ(netgame_local_record()->join_state, NETGAME_ACCEPTED);
        server.drain(5);
        // Both acknowledgements are sent before the join step because that step waits for the
        // connection inside a single call, leaving no chance to answer it from here. The short
        // sleep gives them time to arrive.
        server.send(ack_bytes(NW_SEQ_CONTROL, 0), port_);
        server.send(ack_bytes(NW_SEQ_CONFIRM, 0), port_);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        netgame_join_step();
        // A failed ASSERT leaves this helper but not the test that called it, which goes on in
        // whatever state was reached.
        ASSERT_EQ(netgame_local_record()->join_state, NETGAME_WAITING_WELCOME);
    }
    bytes welcome(uint32_t id, const std::string& level)
    {
        bytes b;
        put_be(b, id, 4);
        put_text(b, level);
        return game_packet(PKT_WELCOME, b);
    }
    raw_peer server;
};

TEST_F(NetJoin, TunablesHaveFloors)
{
    // A null attempts field means that none of the three settings is given, which yields the
    // defaults. The second case lies below the floors and is raised to them, the third lies
    // exactly on them and is kept.
    struct { const char* attempts; const char* delay; const char* welcome; int32_t a, d, w; } cases[] = {
        {nullptr, nullptr, nullptr, 1, 100, 1000},
        {"0", "50", "500", 1, 100, 1000},
        {"1", "100", "1000", 1, 100, 1000},
        {"4", "101", "2500", 4, 101, 2500},
    };
    for (const auto& c : cases) {
        // Settings from the previous case would otherwise still be there.
        config_clear(&Config_store);
        if (c.attempts) {
            config_set("Connection Attempts", c.attempts);
            config_set("Connection Attempt Delay", c.delay);
            config_set("Welcome packet timeout", c.welcome);
        }
        const netgame_join_tunables t = netgame_read_join_tunables();
        EXPECT_EQ(t.attempts, c.a);
        EXPECT_EQ(t.delay_ms, c.d);
        EXPECT_EQ(t.welcome_timeout_ms, c.w);
    }
}

TEST_F(NetJoin, RequestsGoAtTheDelayThenTheJoinTimesOutAndTheSessionEnds)
{
    config_set("Connection Attempts", "2");
    config_set("Connection Attempt Delay", "50");   // counts as 100
    // Given in milliseconds and kept in seconds: 30 becomes 0.03.
    config_set("Pushlatency", "30");
    netgame_start_client({LOOPBACK, server.port()});
    EXPECT_STREQ(Netgame_status_text, ("Connecting to 127.0.0.1: " + std::to_string(server.port())).c_str());
    EXPECT_FLOAT_EQ(netgame_local_record()->push_latency, 0.03f);
    netgame_frame();
    // This read also empties the socket, so the counts below start from zero. The timeline from
    // here is: first request at 0 ms, second at 100, failure at 200, end of the session at 2200.
    auto first = unreliable_packets(server, 200);
    ASSERT_EQ(first.size(), 1u) << "the first request goes at once";
    int32_t major = 0, minor = 0, build = 0;
    version_get(&major, &minor, &build);
    // The request names the major and minor version; the build number is not part of it.
    EXPECT_EQ(first[0], game_packet(PKT_JOIN_REQUEST, join_request_payload(major, minor)));
    advance_game_ms(99);
    netgame_frame();
    EXPECT_EQ(requests_seen(), 0);
    advance_game_ms(1);
    netgame_frame();
    EXPECT_EQ(requests_seen(), 1);
    advance_game_ms(99);
    netgame_frame();
    EXPECT_EQ(netgame_local_record()->join_state, NETGAME_SENDING_REQUESTS) << "the last request gets its delay";
    advance_game_ms(1);
    netgame_frame();
    EXPECT_EQ(netgame_local_record()->join_state, NETGAME_FAILED);
    EXPECT_STREQ(Netgame_status_text, "Connection timed out.");
    EXPECT_EQ(requests_seen(), 0) << "no third request";
    advance_game_ms(1999);
    // The failed join keeps its session for 2000 ms so that the text can be read: at 1999 it is
    // still a client, one millisecond later it leaves the game.
    netgame_frame();
    EXPECT_TRUE(netgame_is_client()) << "the text shows for 2000 ms";
    advance_game_ms(1);
    netgame_frame();
    netgame_frame();
    EXPECT_FALSE(netgame_is_networked());
    EXPECT_EQ(gamestate_pending(), GS_LEAVE_GAME);
}

TEST_F(NetJoin, EachFailureShowsItsText)
{
    netgame_start_client(server.address());
    netgame_join_step();
    // First byte 0 is a refusal and the last four are the reason, here 7.
    feed(game_packet(PKT_JOIN_REPLY, {0, 0, 0, 0, 7}), server.address());
    EXPECT_STREQ(Netgame_status_text, "Join Request Denied.");
    EXPECT_EQ(netgame_local_record()->join_state, NETGAME_FAILED);
    // An acceptance that comes after the refusal must not revive the join, so replies count just
    // while requests are being sent.
    feed(game_packet(PKT_JOIN_REPLY, {1, 0xFF, 0xFF, 0xFF, 0xFF}), server.address());
    EXPECT_EQ(netgame_local_record()->join_state, NETGAME_FAILED) << "a reply in the wrong state is ignored";

    // A failed join stays failed, so the next failure needs a new session.
    netgame_shutdown();
    netgame_startup();
    netgame_start_client(server.address());
    netgame_join_step();
    feed(game_packet(PKT_JOIN_REPLY, {1, 0xFF, 0xFF, 0xFF, 0xFF}), server.address());
    netgame_join_step();   // nobody answers the reliable connection: 60 s of fake clock
    EXPECT_STREQ(Netgame_status_text, "Reliable connection timed out.");

    netgame_shutdown();
    netgame_startup();
    reach_welcome_wait();
    // With no timeout configured the welcome wait is 1000 ms: 999 is still waiting, 1000 is the
    // failure.
    advance_game_ms(999);
    netgame_join_step();
    EXPECT_EQ(netgame_local_record()->join_state, NETGAME_WAITING_WELCOME);
    advance_game_ms(1);
    netgame_join_step();
    EXPECT_STREQ(Netgame_status_text, "Welcome packet timed out.");
    EXPECT_EQ(netgame_local_record()->socket, 1);
    EXPECT_EQ(hxnet_address_equal(Netgame_server_address, server.address(), true), 0);

    char long_extra[400];
    // 399 characters go in and 255 come out, so text longer than the status buffer is cut and
    // still terminated.
    std::memset(long_extra, 'z', sizeof long_extra - 1);
    long_extra[sizeof long_extra - 1] = 0;
    netgame_join_failed(0, long_extra);
    EXPECT_EQ(std::strlen(Netgame_status_text), 255u);
}

TEST_F(NetJoin, WelcomeLoadsOnlyAPlainKnownLevel)
{
    // Besides an unknown name these try a parent folder, an absolute path, a drive prefix and an
    // overlong name, so a server can't point the client at a file outside its known levels.
    for (const char* level : {"nosuch.zql", "../demo_mp.zql", "/tmp/demo_mp.zql", "c:demo_mp.zql",
                              "a_name_that_is_far_too_long_to_be.zql"}) {
        SCOPED_TRACE(level);
        // Each name needs a new session and a new main player, since a handled welcome leaves both
        // changed; the player is deleted again at the end of the round.
        netgame_startup();
        Main_player = player_create(true);
        reach_welcome_wait();
        feed(welcome(3, level), server.address());
        net_player* r = netgame_local_record();
        EXPECT_EQ(r->join_state, NETGAME_WAITING_WELCOME);
        // The state alone still reads as waiting. It is the cleared joining flag that stops
        // further steps, and with them the welcome timeout.
        EXPECT_EQ(r->join_flags & NETGAME_JOIN_FLAG_JOINING, 0u) << "no further join step";
        // The id is taken from the welcome even though its level is refused.
        EXPECT_EQ(Main_player->net_id, 3);
        EXPECT_NE(gamestate_pending(), GS_LEVEL_LOAD);
        delete_game_players();
    }
    // Two dots are refused anywhere in the name, so "a..b" fails although it has no separator.
    for (const char* bad : {"", "a/b", "a\\b", "x:y", "..", "a..b"}) EXPECT_FALSE(netgame_is_plain_level_name(bad)) << bad;
    EXPECT_TRUE(netgame_is_plain_level_name("demo_mp.zql"));
}

TEST_F(NetJoin, WelcomeOfAKnownLevelSendsTheSettings)
{
    fileindex_init();
    // The level is looked up by name in the file index, so it needs an entry before the welcome
    // arrives.
    fileindex_add_file("/tmp", "demo_mp.zql", false);
    ASSERT_NE(fileindex_find("demo_mp.zql"), nullptr);
    Main_player = player_create(true);
    // Has to be set before reach_welcome_wait, because netgame_start_client reads it into the
    // local record and the settings packet is filled from there.
    config_set("Pushlatency", "250");
    reach_welcome_wait();
    server.drain(5);
    feed(welcome(1, "demo_mp.zql"), server.address());
    net_player* r = netgame_local_record();
    EXPECT_EQ(r->join_state, NETGAME_WELCOMED);
    EXPECT_EQ(gamestate_pending(), GS_LEVEL_LOAD);
    ASSERT_NE(r->settings, nullptr);
    EXPECT_EQ(r->settings->rate, -1);
    auto sent = reliable_packets(server, 100);
    ASSERT_TRUE(has_type(sent, PKT_CLIENT_SETTINGS));
    for (const bytes& p : sent)
        if (p[0] == PKT_CLIENT_SETTINGS) {
            // 3 header bytes, one byte each for the rate and the update rate, and a 4-byte float
            // for the latency.
            EXPECT_EQ(p.size(), 9u);
            EXPECT_EQ(p[3], 20);
            EXPECT_EQ(p[4], 20);
            // The float travels as its bit pattern, high byte first; 0.25 is 0x3E800000.
            EXPECT_EQ((p[5] << 24) | (p[6] << 16) | (p[7] << 8) | p[8], 0x3E800000) << "0.25 s";
        }
    // The join has left the waiting state, so this id of 2 must not replace the 1 already in use.
    feed(welcome(2, "demo_mp.zql"), server.address());
    EXPECT_EQ(Main_player->net_id, 1) << "a second welcome is ignored";

    // Settings from the server, with a rate that must not reach 0.
    bytes s = {0, 50};
    put_be(s, 0x41200000, 4);   // 10.0 s
    feed(game_packet(PKT_SERVER_SETTINGS, s), server.address());
    EXPECT_EQ(r->rate, 5);
    EXPECT_EQ(r->update_interval, 50);
    // The client takes over the server's level time, which puts both on the same clock.
    EXPECT_FLOAT_EQ(Level_time, 10.0f);

    // Confirmation is the last step of the handshake, and the name in it replaces the player's
    // own, since the server may have changed it to keep it unique.
    feed(game_packet(PKT_NAME_CONFIRMED, bytes{'G', 'u', 'e', 's', 't', '2', 0}), server.address());
    EXPECT_EQ(r->join_state, NETGAME_JOINED);
    EXPECT_STREQ(Main_player->name, "Guest2");
    fileindex_free();
}

// The same fixture with the game as server: the host's player is called Guest and holds record 0,
// and a and b play the clients. A test feeds a request with request_from and checks the reply
// along with the session's list.
class NetJoinServer : public NetJoin {
protected:
    void SetUp() override
    {
        NetJoin::SetUp();
        version_get(&major, &minor, &build);
        start_server("Guest");
    }
    // Returns the packets that the peer has received, which includes any left unread from an
    // earlier step.
    std::vector<bytes> request_from(const raw_peer& peer, uint32_t req_major, uint32_t req_minor)
    {
        feed(game_packet(PKT_JOIN_REQUEST, join_request_payload(req_major, req_minor)), peer.address());
        return unreliable_packets(peer, 100);
    }
    int32_t major = 0, minor = 0, build = 0;
    raw_peer a, b;
};

TEST_F(NetJoinServer, ValidationRefusesOtherVersionsAndPresentPlayers)
{
    // The versions are offsets from the game's own, so the cases hold for any version. Reason 0 is
    // a version mismatch and 7 an address that already has a player.
    struct { uint32_t major, minor; bool player; bool ok; uint32_t reason; } cases[] = {
        {0, 0, false, true, 0xFFFFFFFFu},
        {0, 1, false, false, 0},
        {1, 0, false, false, 0},
        {0, 0, true, false, 7},
        {0, 1, true, false, 0},   // the version check comes first
    };
    for (const auto& c : cases) {
        netgame_join_request r{};
        r.major = static_cast<uint32_t>(major) + c.major;
        r.minor = static_cast<uint32_t>(minor) + c.minor;
        // 99 is no expected reason, so a path that left the value unset would show.
        uint32_t reason = 99;
        // A present player is recognised by address. The host's own record is the one in the list,
        // so its address stands for that case.
        const net_address from = c.player ? netgame_local_record()->address : a.address();
        EXPECT_EQ(netgame_validate_join(r, from, &reason), c.ok);
        EXPECT_EQ(reason, c.reason);
    }
}

TEST_F(NetJoinServer, RequestIsAnsweredAndTheAddressAccepted)
{
    auto reply = request_from(a, major, minor + 1);
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0], game_packet(PKT_JOIN_REPLY, {0, 0, 0, 0, 0}));
    EXPECT_EQ(Netgame_session.server->accepted_count, 0);
    reply = request_from(a, major, minor);
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0], game_packet(PKT_JOIN_REPLY, {1, 0xFF, 0xFF, 0xFF, 0xFF}));
    // A client repeats its request until a reply arrives, so a repeat must be answered again
    // without adding the address a second time.
    request_from(a, major, minor);
    EXPECT_EQ(Netgame_session.server->accepted_count, 1) << "an address is accepted once";
    EXPECT_TRUE(request_from(a, major, minor).size() == 1u);
    feed(game_packet(PKT_JOIN_REQUEST, {0, 0}), b.address());
    EXPECT_TRUE(unreliable_packets(b, 20).empty()) << "a cut request is not answered";
}

TEST_F(NetJoinServer, ARefusedRejoinDropsTheOldEntryAtMostEveryFiveSeconds)
{
    Level_time = 100.0f;
    add_remote(a, 1, "A");
    auto reply = request_from(a, major, minor);
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0][3], 0) << "refused";
    // After the 3 header bytes and the result at offset 3, the reason fills offsets 4 to 7, so its
    // low byte is the last one.
    EXPECT_EQ(reply[0][7], 7);
    EXPECT_EQ(netgame_find_player_by_address(a.address()), nullptr) << "the old entry is dropped";
    reply = request_from(a, major, minor);
    EXPECT_EQ(reply[0][3], 1) << "so a repeated request succeeds";

    add_remote(a, 1, "A");
    Level_time = 104.0f;
    request_from(a, major, minor);
    EXPECT_NE(netgame_find_player_by_address(a.address()), nullptr) << "within 5 s of the last case";
    // The 5 s run from the drop at 100, not from the refusal at 104. 105.5 is 5.5 s after the drop
    // but just 1.5 s after that refusal, and the entry goes.
    Level_time = 105.5f;
    request_from(a, major, minor);
    EXPECT_EQ(netgame_find_player_by_address(a.address()), nullptr);
}

TEST_F(NetJoinServer, ConnectionsAreAcceptedOnlyFromAcceptedAddresses)
{
    // Peer a has sent no join request, so its connection is complete at the network level but its
    // address was not accepted.
    const int stranger = connect_peer(a, port_);
    ASSERT_GT(stranger, 0);
    netgame_accept_connections();
    EXPECT_EQ(net_get_reliable_socket_status(stranger), NW_STATE_FREE) << "closed at once";
    EXPECT_EQ(netgame_player_count(), 1);

    // The welcome carries this name, so it is set before the connection is accepted.
    std::snprintf(Level_file_name, sizeof Level_file_name, "%s", "demo_mp.zql");
    request_from(b, major, minor);
    const int id = connect_peer(b, port_);
    ASSERT_GT(id, 0);
    netgame_accept_connections();
    ASSERT_EQ(netgame_player_count(), 2);
    net_player* r = netgame_player_at(1);
    EXPECT_EQ(r->socket, id);
    // The host holds id 0, so the first client gets 1.
    EXPECT_EQ(r->player_id, 1);
    EXPECT_EQ(r->join_state, NETGAME_WAITING_WELCOME);
    bytes expect;
    put_be(expect, 1, 4);
    put_text(expect, "demo_mp.zql");
    bool welcomed = false;
    // The peer may also hold the reply to its join request, so the packets are searched rather
    // than compared by position.
    for (const bytes& p : unreliable_packets(b, 100)) welcomed |= p == game_packet(PKT_WELCOME, expect);
    EXPECT_TRUE(welcomed);
}

TEST_F(NetJoinServer, AFullListClosesTheNewSocket)
{
    request_from(a, major, minor);
    // Fills the list until no record is left; the loop then gives each record after the host's its
    // own id.
    while (netgame_add_record() != nullptr) {
    }
    ASSERT_EQ(netgame_player_count(), NETGAME_MAX_PLAYERS);
    for (int i = 1; i < NETGAME_MAX_PLAYERS; ++i) netgame_player_at(i)->player_id = static_cast<uint8_t>(i);
    const int id = connect_peer(a, port_);
    ASSERT_GT(id, 0);
    // The address was accepted while there was room, so the full list is discovered here. The
    // socket must be freed and no record may keep the address.
    netgame_accept_connections();
    EXPECT_EQ(net_get_reliable_socket_status(id), NW_STATE_FREE);
    EXPECT_EQ(netgame_player_count(), NETGAME_MAX_PLAYERS);
    EXPECT_EQ(netgame_find_player_by_address(a.address()), nullptr);
}

TEST_F(NetJoinServer, ClientSettingsAreClamped)
{
    net_player* r = add_remote(a, 1, "A");
    // The rate is held to 5 to 60. The second byte is updates a second, held to the same range and
    // turned into whole milliseconds: 200 becomes 60, and 1000 / 60 gives 16; 4 becomes 5 and
    // gives 200. Latency is held to 0 to 1 s, and a value that is not finite becomes 0, not the
    // upper limit.
    struct { uint8_t rate, update; float latency; int32_t want_rate, want_interval; float want_latency; } cases[] = {
        {0, 200, 0.5f, 5, 16, 0.5f},
        {20, 20, 3.0f, 20, 50, 1.0f},
        {61, 4, -1.0f, 60, 200, 0.0f},
        {20, 20, NAN, 20, 50, 0.0f},
        {20, 20, INFINITY, 20, 50, 0.0f},
    };
    for (const auto& c : cases) {
        bytes b = {c.rate, c.update};
        uint32_t bits;
        std::memcpy(&bits, &c.latency, 4);
        put_be(b, bits, 4);
        feed(game_packet(PKT_CLIENT_SETTINGS, b), a.address());
        EXPECT_EQ(r->rate, c.want_rate);
        EXPECT_EQ(r->update_interval, c.want_interval);
        EXPECT_EQ(r->push_latency, c.want_latency);
    }
}

TEST_F(NetJoinServer, NamesAreMadeUniqueWithinThirtyOneCharacters)
{
    // The host is already Guest, so numbering starts at 2, and it moves on to 3 once Guest2 is
    // taken as well.
    char name[NETGAME_NAME_SIZE] = "Guest";
    netgame_make_unique_name(name);
    EXPECT_STREQ(name, "Guest2");
    add_remote(a, 1, "Guest2");
    std::strcpy(name, "Guest");
    netgame_make_unique_name(name);
    EXPECT_STREQ(name, "Guest3");
    std::strcpy(name, "guest");
    netgame_make_unique_name(name);
    EXPECT_STREQ(name, "guest") << "case counts";

    // A name of full length has no room for a digit, so its last character gives way: 30 letters
    // and the 2 make 31 again.
    const std::string full(31, 'n');
    add_remote(b, 2, full.c_str());
    std::snprintf(name, sizeof name, "%s", full.c_str());
    netgame_make_unique_name(name);
    EXPECT_EQ(std::string(name), std::string(30, 'n') + "2");
}

TEST_F(NetJoinServer, ANameIsTakenOnceWhileTheMachineWaitsForIt)
{
    raw_peer c;
    net_player* r = add_remote(a, 1, "A");
    // add_remote makes a client that has already joined. Removing its player and setting the state
    // back puts the record where it stands before the name arrives.
    player_delete(r->owner);
    r->owner = nullptr;
    r->join_state = NETGAME_WAITING_WELCOME;
    add_remote(c, 2, "Other");
    const bytes named = game_packet(PKT_PLAYER_NAME, bytes{'G', 'u', 'e', 's', 't', 0});
    feed(named, a.address());
    EXPECT_EQ(r->join_state, NETGAME_JOINED);
    ASSERT_NE(r->owner, nullptr);
    EXPECT_STREQ(r->owner->name, "Guest2");
    EXPECT_EQ(r->owner->net_id, 1);
    EXPECT_EQ(netgame_player_by_id(1), r->owner);
    player* first = r->owner;
    // The first name moved the record to joined, so the repeat no longer meets the waiting state.
    feed(named, a.address());
    EXPECT_EQ(r->owner, first) << "a repeated name makes no second player";
    int players = 0;
    // The players form a ring, so the walk ends when the next one is the head again. The three are
    // the host, the new Guest2 and Other.
    for (player* p = Player_ring_head; p != nullptr; p = p->next == Player_ring_head ? nullptr : p->next) ++players;
    EXPECT_EQ(players, 3);
}

TEST_F(NetJoinServer, IdsStayUniqueAfterARemoval)
{
    add_remote(a, netgame_free_player_id(), "A");
    add_remote(b, netgame_free_player_id(), "B");
    EXPECT_EQ(netgame_player_at(2)->player_id, 2);
    // Takes a position in the list, not an id; for A both are 1. B then moves up to position 1 but
    // keeps id 2.
    netgame_remove_record(1);
    EXPECT_EQ(netgame_free_player_id(), 1);
    raw_peer c;
    add_remote(c, netgame_free_player_id(), "C");
    EXPECT_EQ(netgame_free_player_id(), 3) << "not the count of the list (2), which B holds";
}

TEST_F(NetJoinServer, ThePlayerListNamesEveryoneButTheReceiver)
{
    // The list is sent reliably, so the receiver needs a real connection and its socket number in
    // the record.
    const int id = connect_peer(a, port_);
    ASSERT_GT(id, 0);
    nw_Accept(nullptr);
    raw_peer c;
    add_remote(b, 1, "Bee", 1);
    net_player* r = add_remote(a, 2, "A");
    r->socket = id;
    add_remote(c, 3, std::string(31, 'c').c_str());
    a.drain(5);
    netgame_send_player_list(r);
    auto sent = reliable_packets(a, 100);
    bytes expect;
    // An entry is a 1, the player's id, the name and the team, and a 0 in place of the next 1 ends
    // the list. Ids 0, 1 and 3 appear; 2 is the receiver.
    expect.push_back(1);
    expect.push_back(0);
    put_text(expect, "Guest");
    expect.push_back(0);
    expect.push_back(1);
    expect.push_back(1);
    put_text(expect, "Bee");
    expect.push_back(1);
    expect.push_back(1);
    expect.push_back(3);
    put_text(expect, std::string(31, 'c'));
    expect.push_back(0);
    expect.push_back(0);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], game_packet(PKT_PLAYER_LIST, expect));
    // The name request follows the list, so the client knows the other players before it sends its
    // own name.
    EXPECT_EQ(sent[1], game_packet(PKT_NAME_REQUEST));
}

TEST_F(NetJoin, ClientTakesThePlayerListAndNewPlayersOnce)
{
    Main_player = player_create(true);
    reach_welcome_wait();
    // Set by hand because no welcome is fed here; without it the entry for id 2 would not be known
    // as the client's own.
    Main_player->net_id = 2;
    bytes list = {1, 0};
    put_text(list, "Host");
    list.push_back(1);
    list.push_back(1);
    list.push_back(2);   // the client's own id: skipped
    put_text(list, "Me");
    list.push_back(0);
    list.push_back(0);
    feed(game_packet(PKT_PLAYER_LIST, list), server.address());
    ASSERT_NE(netgame_player_by_id(0), nullptr);
    EXPECT_STREQ(netgame_player_by_id(0)->name, "Host");
    EXPECT_EQ(netgame_player_by_id(0)->team, 1);
    EXPECT_EQ(netgame_player_by_id(2), Main_player);
    // A new player is announced by id and name, without the marker and team of a list entry.
    bytes fresh = {3};
    put_text(fresh, "Third");
    feed(game_packet(PKT_NEW_PLAYER, fresh), server.address());
    feed(game_packet(PKT_NEW_PLAYER, fresh), server.address());
    // The whole list comes again after the new player. Ids that exist are skipped, and Third, who
    // is not in the list, must stay.
    feed(game_packet(PKT_PLAYER_LIST, list), server.address());
    int players = 0;
    for (player* p = Player_ring_head; p != nullptr; p = p->next == Player_ring_head ? nullptr : p->next) ++players;
    EXPECT_EQ(players, 3) << "no duplicates for ids that exist";
    EXPECT_STREQ(netgame_player_by_id(3)->name, "Third");
}

}  // namespace
