// Network spawns, the client's spawn queue, and the state lists a server sends its clients.
#include "net_play_fixture.h"

#include "entities/entity_class.h"

using namespace net_test;

namespace {

// Builds the packets a server would send, feeds them to the client side, and reads back the lists
// that a server sends to raw peers. The class table is cut to one entry so that class 0 is valid
// and class 1 is out of range.
class NetSpawn : public net_play_fixture {
protected:
    int32_t kept_class_count = 0;

    void SetUp() override
    {
        net_play_fixture::SetUp();
        entity_ring_reset();
        // The count is saved before it is overwritten, and put back after the base fixture has
        // been torn down.
        kept_class_count = Entity_class_count;
        Entity_class_count = 1;
        Entity_classes[0] = entity_class{};
        std::strcpy(Entity_classes[0].name, "soldier");
        Entity_classes[0].mass = 80.0f;
    }
    void TearDown() override
    {
        net_play_fixture::TearDown();
        Entity_class_count = kept_class_count;
    }
    // The payload is 62 bytes: id and class 1 each, two 4-byte words, position 12, orientation 36
    // and time 4. With the 3-byte packet header that makes the 65 bytes checked in the respawn
    // test.
    static bytes spawn_payload(int8_t id, uint8_t cls, uint32_t handle, float time, const vector3& at = {1, 0, 2})
    {
        bytes b{static_cast<uint8_t>(id), cls};
        put_be(b, handle, 4);
        put_be(b, 0xFFFFFFFFu, 4);
        put_float(b, at.x);
        put_float(b, at.y);
        put_float(b, at.z);
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (float f : identity) put_float(b, f);
        put_float(b, time);
        return b;
    }
    // A state record on the wire after its handle.
    static void put_state(bytes& b, uint32_t handle, float time, const vector3& at)
    {
        // A record built here takes 44 bytes: handle 4, time 4, a 2-byte word, six floats, two
        // single bytes and two floats. Handle 0 is reserved as the end of a list.
        put_be(b, handle, 4);
        put_float(b, time);
        put_be(b, 0, 2);
        for (float f : {at.x, at.y, at.z, 0.0f, 0.0f, 0.0f}) put_float(b, f);
        b.push_back(0);
        // The client test below reads this byte back as a direction.z of 1.0, and the float after
        // it as a yaw of 0.5.
        b.push_back(127);
        put_float(b, 0.5f);
        put_float(b, 0.0f);
    }
    // The result must be checked, since a push that is not newer than the last record is refused.
    // Tests that push twice for one entity therefore raise the time, as with 1.0 and then 1.05.
    static bool push_state(entity* e, float time, const vector3& at)
    {
        net_state s{};
        s.time = time;
        s.position = at;
        return netgame_state_push(e, &s);
    }
    // The handles of the state lists a peer has waiting, one vector per packet.
    static std::vector<std::vector<uint32_t>> state_lists(const raw_peer& peer)
    {
        std::vector<std::vector<uint32_t>> out;
        for (const bytes& p : unreliable_packets(peer)) {
            if (p[0] != PKT_ENTITY_STATE_LIST) continue;
            std::vector<uint32_t> handles;
            // Handles begin after the 3-byte packet header, and the loop steps from one record's
            // handle to the next. It stops at handle 0 or when fewer than four bytes remain, so a
            // cut packet cannot cause a read past its end.
            size_t at = 3;
            while (at + 4 <= p.size() && be32(p, at) != 0) {
                handles.push_back(be32(p, at));
                at += NET_STATE_RECORD_BYTES;
            }
            EXPECT_EQ(at + 4, p.size()) << "whole records, then the closing 0";
            out.push_back(handles);
        }
        return out;
    }
    // The record must have an owner. The signed handle is cast so that it compares directly with
    // the unsigned words read from the wire.
    static uint32_t handle_of(const net_player* r) { return static_cast<uint32_t>(r->owner->entity_handle); }
};

TEST_F(NetSpawn, SpawnsWaitAtTheServerTimeForTheOwnPlayerAndEarlierForOthers)
{
    net_player* r = joined_client();
    r->push_latency = 0.1f;
    Main_player = player_create(true);
    // Id 2 is now this machine's player, so spawns for id 2 take the own-player path and those for
    // id 0 the path for others.
    Main_player->net_id = 2;
    feed(game_packet(PKT_PLAYER_SPAWN, spawn_payload(2, 0, 500, 20.0f)), server.address());
    feed(game_packet(PKT_PLAYER_SPAWN, spawn_payload(0, 0, 501, 20.0f)), server.address());
    ASSERT_EQ(Net_spawn_queue.count, 2);
    EXPECT_FLOAT_EQ(Net_spawn_queue.entries[0].time, 20.0f);
    // The spawn of another player is moved earlier by the push latency: 20.0 - 0.1 = 19.9. The
    // subtraction is inexact in floats, hence the tolerance.
    EXPECT_NEAR(Net_spawn_queue.entries[1].time, 19.9f, 1e-5);
    EXPECT_FLOAT_EQ(Net_spawn_queue.entries[0].position.z, 2.0f);

    feed(game_packet(PKT_PLAYER_SPAWN, spawn_payload(2, 0, 500, 20.0f)), server.address());
    EXPECT_EQ(Net_spawn_queue.count, 2) << "a duplicated datagram queues nothing";
    feed(game_packet(PKT_PLAYER_SPAWN, spawn_payload(0, 1, 502, 20.0f)), server.address());
    EXPECT_EQ(Net_spawn_queue.count, 2) << "class 1 is outside a table of one";
    bytes cut = spawn_payload(0, 0, 503, 20.0f);
    // Two bytes are cut from the closing time, so the earlier fields are whole and the last one
    // cannot be read.
    cut.resize(cut.size() - 2);
    feed(game_packet(PKT_PLAYER_SPAWN, cut), server.address());
    EXPECT_EQ(Net_spawn_queue.count, 2) << "a short packet";
    // Twenty-five more spawns meet a queue that already holds two of its twenty. Handles 600 to
    // 617 fill it and the remaining seven are dropped.
    for (uint32_t h = 600; h < 625; ++h) feed(game_packet(PKT_PLAYER_SPAWN, spawn_payload(0, 0, h, 20.0f)), server.address());
    EXPECT_EQ(Net_spawn_queue.count, NET_SPAWN_QUEUE_SIZE) << "the 21st waiting spawn is dropped";
}

TEST_F(NetSpawn, TheQueueMakesDueSpawnsMapsThemAndDropsUnknownPlayers)
{
    net_player* r = joined_client(5.0f);
    r->push_latency = 0.1f;
    Main_player = player_create(true);
    Main_player->net_id = 2;
    player* other = player_create(false);
    // The host's id, so this player receives the spawns sent for id 0.
    other->net_id = 0;
    Level_time = 30.0f;
    // A nonzero value that the spawn of the main player has to clear.
    Net_input.pending_count = 7;
    feed(game_packet(PKT_PLAYER_SPAWN, spawn_payload(2, 0, 500, 29.5f)), server.address());
    feed(game_packet(PKT_PLAYER_SPAWN, spawn_payload(0, 0, 501, 29.5f)), server.address());
    feed(game_packet(PKT_PLAYER_SPAWN, spawn_payload(9, 0, 502, 29.5f)), server.address());
    // Less the latency this is due at 30.9, after the level time of 30.0. The three before it are
    // due at 29.5, 29.4 and 29.4.
    feed(game_packet(PKT_PLAYER_SPAWN, spawn_payload(0, 0, 503, 31.0f)), server.address());
    netgame_spawn_queue_step();
    ASSERT_EQ(Net_spawn_queue.count, 1) << "the later spawn waits";
    EXPECT_EQ(Net_spawn_queue.entries[0].server_handle, 503u);

    entity* mine = player_get_entity(Main_player);
    entity* theirs = player_get_entity(other);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    // The map leads from the server's handle to the handle of the entity made here; the two
    // numbers need not agree.
    EXPECT_EQ(netid_find(500), mine->head.handle);
    EXPECT_EQ(netid_find(501), theirs->head.handle);
    // A due spawn for an unknown player is discarded instead of being kept for a later try, as the
    // queue count of 1 shows.
    EXPECT_EQ(netid_find(502), -1) << "no player 9";
    EXPECT_TRUE(netgame_in_spawn_phase(mine));
    EXPECT_EQ(Net_input.pending_count, 0) << "the main player's input starts afresh";
    EXPECT_FLOAT_EQ(r->settings->level_time, 30.0f) << "and so does the send grid";
    EXPECT_EQ(theirs->head.team, 3);
    EXPECT_TRUE(push_state(theirs, 30.0f, {0, 0, 0}))
        << "another player's entity has its state ring";
}

TEST_F(NetSpawn, ARespawnRequestSpawnsOnlyAJoinedPlayerWithoutAnEntity)
{
    start_server();
    raw_peer a;
    net_player* r = add_remote(a, 1, "A");
    r->settings = new net_settings{0.0f, 20, 0.0f};
    r->join_state = NETGAME_SENDING_REQUESTS;
    feed(game_packet(PKT_RESPAWN_REQUEST), a.address());
    EXPECT_EQ(player_get_entity(r->owner), nullptr) << "not joined";

    r->join_state = NETGAME_JOINED;
    Level_time = 42.0f;
    feed(game_packet(PKT_RESPAWN_REQUEST), a.address());
    entity* e = player_get_entity(r->owner);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(netgame_in_spawn_phase(e));
    EXPECT_EQ(netgame_history_count(e), 1);
    bytes spawn;
    // The last spawn packet wins. If none arrived the buffer stays empty, and the size assertion
    // stops the test before the fixed offsets are read.
    for (const bytes& p : unreliable_packets(a))
        if (p[0] == PKT_PLAYER_SPAWN) spawn = p;
    ASSERT_EQ(spawn.size(), 3u + 1 + 1 + 4 + 4 + 12 + 36 + 4);
    // The header fills bytes 0 to 2, so the id is at 3, the class at 4 and the handle at 5.
    EXPECT_EQ(spawn[3], 1) << "the player's id";
    EXPECT_EQ(be32(spawn, 5), static_cast<uint32_t>(e->head.handle));
    float time;
    // The time is the final field. Its bits are read as a big-endian word and then copied into a
    // float, which avoids an aliasing cast.
    const uint32_t bits = be32(spawn, spawn.size() - 4);
    std::memcpy(&time, &bits, 4);
    EXPECT_FLOAT_EQ(time, 42.0f);

    // Repeating the request must leave the same entity in place, so a duplicated datagram cannot
    // respawn a living player.
    feed(game_packet(PKT_RESPAWN_REQUEST), a.address());
    EXPECT_EQ(player_get_entity(r->owner), e) << "it has an entity";
}

// The host plays in its own session: the entity it came into the level with is listed to the
// others like a joined player's, and once it is gone its own fire brings it back at a respawn
// point, announced to the others.
TEST_F(NetSpawn, TheHostsOwnPlayerIsListedToTheOthersAndRespawnsOnItsOwnRequest)
{
    start_server();
    raw_peer a;
    remote_with_body(a, 1, {5, 0, 0});
    entity* first = body({0, 0, 0});
    // The link between player and entity has two ends, the handle here and the owner pointer
    // below, and both are set by hand because this body was not spawned through the player.
    Main_player->entity_handle = first->head.handle;
    first->owner = Main_player;
    Level_time = 3.0f;
    netgame_server_frame();
    // The recording step sits between the two frames, so the second frame runs with a snapshot of
    // the host's body in its history.
    netgame_server_record();
    advance(100);
    netgame_server_frame();
    bool listed = false;
    for (const std::vector<uint32_t>& list : state_lists(a))
        for (uint32_t h : list) listed = listed || h == static_cast<uint32_t>(first->head.handle);
    EXPECT_TRUE(listed) << "the others get the host's player in their state lists";

    // The player now counts as having no entity, which a respawn requires. The old record itself
    // still exists, so the new entity can be compared with it.
    Main_player->entity_handle = -1;
    netgame_request_respawn();
    entity* e = player_get_entity(Main_player);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e, first);
    EXPECT_EQ(netgame_history_count(e), 1);
    bool announced = false;
    // A match needs the packet type, the host's id 0 in byte 3 and the new entity's handle from
    // byte 5.
    for (const bytes& p : unreliable_packets(a))
        announced = announced || (p[0] == PKT_PLAYER_SPAWN && p[3] == 0 && be32(p, 5) == static_cast<uint32_t>(e->head.handle));
    EXPECT_TRUE(announced) << "the others hear of the host's new entity";
}

TEST_F(NetSpawn, ANewStateRecordGoesOnceToEachOtherPlayer)
{
    start_server();
    raw_peer pp, qp, rp;
    net_player* P = remote_with_body(pp, 1, {0, 0, 0});
    net_player* Q = remote_with_body(qp, 2, {5, 0, 0});
    remote_with_body(rp, 3, {-5, 0, 0});
    entity* pe = player_get_entity(P->owner);
    ASSERT_TRUE(push_state(pe, 1.0f, {0, 0, 1}));
    netgame_send_state_lists();
    // One packet with one handle: the other players have pushed no states, and P's own record is
    // not sent back to P.
    EXPECT_EQ(state_lists(qp), (std::vector<std::vector<uint32_t>>{{handle_of(P)}}));
    EXPECT_EQ(state_lists(rp), (std::vector<std::vector<uint32_t>>{{handle_of(P)}}));
    EXPECT_TRUE(state_lists(pp).empty()) << "nobody else has a record";

    advance(100);
    netgame_send_state_lists();
    EXPECT_TRUE(state_lists(qp).empty()) << "nothing new";
    EXPECT_TRUE(state_lists(rp).empty());

    // The newer time makes this a fresh record that has been sent to nobody.
    ASSERT_TRUE(push_state(pe, 1.05f, {0, 0, 2}));
    // Q is taken out of the joined state while R stays in it, so a single send shows both
    // outcomes.
    Q->join_state = NETGAME_WAITING_WELCOME;
    advance(100);
    netgame_send_state_lists();
    EXPECT_TRUE(state_lists(qp).empty()) << "a player not joined gets no list";
    EXPECT_EQ(state_lists(rp).size(), 1u);
}

TEST_F(NetSpawn, AStateListHoldsElevenRecordsAndTheRestFollow)
{
    start_server();
    std::vector<std::unique_ptr<raw_peer>> peers;
    for (int i = 0; i < 13; ++i) {
        // The peers are held by pointer so that growth of the vector does not move them.
        peers.push_back(std::make_unique<raw_peer>());
        net_player* r = remote_with_body(*peers.back(), i + 1, {static_cast<float>(i), 0, 0});
        ASSERT_TRUE(push_state(player_get_entity(r->owner), 1.0f, {0, 0, 0}));
    }
    netgame_send_state_lists();
    auto first = state_lists(*peers[0]);
    ASSERT_EQ(first.size(), 1u);
    // Thirteen players have a state, and the first needs the twelve that are not its own. Eleven
    // fit in the packet.
    EXPECT_EQ(first[0].size(), 11u);
    advance(100);
    netgame_send_state_lists();
    auto second = state_lists(*peers[0]);
    ASSERT_EQ(second.size(), 1u);
    ASSERT_EQ(second[0].size(), 1u) << "the twelfth waited, unmarked";
    // List index 0 is the host, so the thirteenth remote player sits at index 13, and being last
    // it is the one left over.
    EXPECT_EQ(second[0][0], handle_of(netgame_player_at(13)));
}

TEST_F(NetSpawn, TheClientTakesStateRecordsOfKnownHandlesOnly)
{
    joined_client();
    entity* e = body({0, 0, 0});
    netgame_attach_rings(e);
    // Server handle 77 now stands for this entity; 99 is left unmapped.
    netid_add(e, 77);
    bytes list;
    // The unknown handle comes first on purpose: its whole record must be skipped for the one
    // behind it to be read correctly.
    put_state(list, 99, 3.0f, {9, 9, 9});
    put_state(list, 77, 3.0f, {1, 2, 3});
    put_be(list, 0, 4);
    // Its time of 4.0 would make it the newest state if the client read on past the end mark.
    put_state(list, 77, 4.0f, {7, 7, 7});   // after the closing 0
    feed(game_packet(PKT_ENTITY_STATE_LIST, list), server.address());
    const net_state* s = netgame_state_newest(e);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->time, 3.0f);
    EXPECT_FLOAT_EQ(s->position.z, 3.0f);
    EXPECT_FLOAT_EQ(s->direction.z, 1.0f);
    EXPECT_FLOAT_EQ(s->yaw, 0.5f);
}

TEST_F(NetSpawn, APlayerListPacketHoldsTwelveLongNames)
{
    const std::string long_name(31, 'n');
    start_server(long_name.c_str());
    raw_peer a;
    // The player list travels on the reliable channel, so this peer needs a real connection, and
    // the record's socket is set to it below.
    const int id = connect_peer(a, port_);
    ASSERT_GT(id, 0);
    nw_Accept(nullptr);
    net_player* to = add_remote(a, 1, "A");
    to->socket = id;
    std::vector<std::unique_ptr<raw_peer>> others;
    for (int i = 2; i <= 13; ++i) {
        others.push_back(std::make_unique<raw_peer>());
        add_remote(*others.back(), i, long_name.c_str());
    }
    // Packets already waiting are cleared out so that the ones counted below come from the send
    // under test.
    a.drain(5);
    netgame_send_player_list(to);
    std::vector<size_t> entries;
    for (const bytes& p : reliable_packets(a, 100)) {
        if (p[0] != PKT_PLAYER_LIST) continue;
        size_t n = 0, at = 3;
        while (at < p.size() && p[at] == 1) {
            ++n;
            // An entry with a 31-letter name takes 2 + 31 + 1 + 1 = 35 bytes, starting with a bool
            // of 1. Twelve entries with the header and the closing 0 make 424 bytes.
            at += 2 + long_name.size() + 1 + 1;
        }
        EXPECT_EQ(at + 1, p.size()) << "closed with bool 0";
        entries.push_back(n);
    }
    EXPECT_EQ(entries, (std::vector<size_t>{12, 1})) << "the host and twelve others, the thirteenth in a second packet";
}

}  // namespace
