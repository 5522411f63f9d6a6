// Shared by the game-packet, session, join and chat tests: big-endian game packets as bytes, a
// session on a fresh port with the fake clocks, and raw peers that speak to it.
#pragma once

#include "net_test_support.h"

#include "core/config_store.h"
#include "core/game_state.h"
#include "multiplayer/net_chat.h"
#include "multiplayer/net_packet.h"
#include "multiplayer/netgame.h"
#include "player_weapons/player.h"

#include <string>

namespace net_test {

inline void put_be(bytes& out, uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void put_text(bytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// A game packet: type, big-endian total length (or a claimed one), payload.
inline bytes game_packet(uint8_t type, const bytes& payload = {}, int claimed = -1)
{
    bytes out{type};
    put_be(out, claimed >= 0 ? static_cast<uint32_t>(claimed) : static_cast<uint32_t>(payload.size() + 3), 2);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Channel 0 in front: how an unreliable game packet travels.
inline bytes unreliable(const bytes& packet)
{
    bytes out{0};
    out.insert(out.end(), packet.begin(), packet.end());
    return out;
}

inline bytes join_request_payload(uint32_t major, uint32_t minor)
{
    bytes b;
    put_be(b, major, 4);
    put_be(b, minor, 4);
    for (int i = 0; i < 4; ++i) put_be(b, 0, 4);
    put_text(b, "");
    return b;
}

inline void config_set(const char* key, const std::string& value)
{
    config_entry e{};
    std::string line = std::string(key) + "=" + value;
    if (config_parse_line(line.c_str(), &e) && Config_store.count < CONFIG_MAX_ENTRIES)
        Config_store.entries[Config_store.count++] = e;
}

inline void delete_game_players()
{
    while (Player_ring_head != nullptr) player_delete(Player_ring_head);
    Main_player = nullptr;
}

// The game packets of the channel-0 datagrams a peer has waiting (type first).
inline std::vector<bytes> unreliable_packets(const raw_peer& peer, int timeout_ms = 20)
{
    std::vector<bytes> out;
    while (auto d = peer.receive(timeout_ms))
        if (!d->empty() && (*d)[0] == 0) out.emplace_back(d->begin() + 1, d->end());
    return out;
}

// A session fixture: the library on a fresh port, the fake clock, no game players.
class netgame_fixture : public net_fixture {
protected:
    void SetUp() override
    {
        net_fixture::SetUp();
        config_clear(&Config_store);
        gamestate_reset();
        gamestate_cancel_pending();
        netgame_set_port(port_);
        netgame_startup();
        ASSERT_TRUE(hxnet_is_ready());
    }
    void TearDown() override
    {
        netgame_shutdown();
        delete_game_players();
        gamestate_reset();
        gamestate_cancel_pending();
        config_clear(&Config_store);
        netgame_set_port(NETGAME_DEFAULT_PORT);
        net_fixture::TearDown();
    }
    // A server with the host's own player named host_name.
    void start_server(const char* host_name = "Host")
    {
        Main_player = player_create(true);
        std::snprintf(Main_player->name, sizeof Main_player->name, "%s", host_name);
        netgame_start_server();
    }
    // A remote list entry as a joined machine at the raw peer's address.
    net_player* add_remote(const raw_peer& peer, int32_t id, const char* name, int32_t team = 0)
    {
        net_player* r = netgame_add_record();
        r->address = peer.address();
        r->player_id = static_cast<uint8_t>(id);
        r->join_state = NETGAME_JOINED;
        r->owner = player_create(false);
        r->owner->net_id = id;
        r->owner->team = team;
        std::snprintf(r->owner->name, sizeof r->owner->name, "%s", name);
        return r;
    }
};

}  // namespace net_test

namespace net_test {

// The raw peer makes a reliable connection to the library (which must be polled by the caller's
// nw_Accept); returns the accepted socket id, -1 when none.
inline int connect_peer(const raw_peer& peer, int library_port)
{
    peer.send(reliable_bytes(NW_MSG_CONNECT, NW_SEQ_CONTROL, 0), library_port);
    nw_WorkReliable();
    peer.receive_frame();
    peer.send(reliable_bytes(NW_MSG_CONFIRM, NW_SEQ_CONFIRM, 0), library_port);
    for (int i = 0; i < 50; ++i) {
        nw_WorkReliable();
        reliable_socket* s = nullptr;
        for (int id = 1; id < NW_MAX_SOCKETS; ++id) {
            s = nw_socket_record(id);
            if (s->state == NW_STATE_ACCEPTED && s->peer.port == peer.port()) return id;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

// The game packets in the reliable data frames a peer has waiting.
inline std::vector<bytes> reliable_packets(const raw_peer& peer, int timeout_ms = 20)
{
    std::vector<bytes> out;
    for (const frame& f : peer.drain(timeout_ms))
        if (f.channel == 1 && f.type == NW_MSG_DATA) out.push_back(f.data);
    return out;
}

inline bool has_type(const std::vector<bytes>& packets, uint8_t type)
{
    for (const bytes& p : packets)
        if (!p.empty() && p[0] == type) return true;
    return false;
}

}  // namespace net_test
