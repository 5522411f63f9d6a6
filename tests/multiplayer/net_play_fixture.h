// A session on the object tests' small level: a client joined to a raw server peer, or a server
// with raw client peers, players holding plain bodies, packets fed through the dispatcher.
#pragma once

#include "netgame_test_support.h"
#include "tests/player_weapons/player_fixture.h"

#include "multiplayer/net_input.h"
#include "multiplayer/net_spawn.h"
#include "multiplayer/net_sync.h"

#include <cstring>

namespace net_test {

class net_play_fixture : public player_fixture_on<netgame_fixture> {
protected:
    raw_peer server;

    void SetUp() override
    {
        player_fixture_on<netgame_fixture>::SetUp();
        netgame_input_reset();
        Net_spawn_queue.count = 0;
        Netgame_counters = {};
    }
    void TearDown() override
    {
        for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) netgame_detach_rings(e);
        netgame_sync_reset();
        player_fixture_on<netgame_fixture>::TearDown();
    }
    void feed(const bytes& packet, const net_address& from)
    {
        netgame_split_datagram(packet.data(), static_cast<int32_t>(packet.size()), from);
    }
    // A client joined to the raw server peer, its settings from the server at settings_time.
    net_player* joined_client(float settings_time = 10.0f, int32_t rate = 20)
    {
        netgame_set_role(NETGAME_ROLE_CLIENT);
        net_player* r = Netgame_session.client;
        r->address = server.address();
        Netgame_server_address = server.address();
        r->join_state = NETGAME_JOINED;
        r->join_flags = 0;
        r->rate = rate;
        r->settings = new net_settings{settings_time, rate, 0.0f};
        return r;
    }
    // The main player with a body at the position.
    entity* main_body(const vector3& at = {0, 0, 0})
    {
        entity* e = body(at);
        main_with(e);
        return e;
    }
    // A joined remote record at the peer's address, its player holding a body with rings.
    net_player* remote_with_body(const raw_peer& peer, int32_t id, const vector3& at)
    {
        net_player* r = add_remote(peer, id, ("P" + std::to_string(id)).c_str());
        r->settings = new net_settings{0.0f, 20, 0.0f};
        entity* e = body(at);
        r->owner->entity_handle = e->head.handle;
        e->owner = r->owner;
        netgame_attach_rings(e);
        return r;
    }
};

inline uint16_t be16(const bytes& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

inline uint32_t be32(const bytes& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

inline void put_float(bytes& out, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    put_be(out, u, 4);
}

}  // namespace net_test
