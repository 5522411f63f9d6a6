// Game packets from a peer: the first byte picks the side (server with two joined machines, or a
// joining client) and the sender, the rest is split and dispatched as one datagram or reliable
// message, through the gate into every handler.
#include "tests/fuzz/fuzz_target.h"

#include "core/game_state.h"
#include "multiplayer/net_chat.h"
#include "multiplayer/net_packet.h"
#include "multiplayer/netgame.h"
#include "player_weapons/player.h"

#include <string>

namespace {

// Builds a small session around one packet and takes it down again. Handlers are registered and
// the local player created before either side starts, so the packet meets a complete session. Bit
// 0 of the first byte picks the side, bits 1 and 2 the join state, and the upper four bits the
// sender. The reset at both ends keeps players and network records from reaching the next input.
constexpr uint32_t LOOPBACK = 0x7F000001u;

void reset()
{
    netgame_shutdown();
    while (Player_ring_head != nullptr) player_delete(Player_ring_head);
    // Cleared after the loop, as it would otherwise still point at a deleted player.
    Main_player = nullptr;
    gamestate_cancel_pending();
}

void one(const uint8_t* data, size_t size)
{
    reset();
    if (size == 0) return;
    const uint8_t pick = data[0];
    packet_fill_directions();
    netgame_register_join_handlers();
    chat_register_handlers();
    Main_player = player_create(true);
    const net_address peers[3] = {{LOOPBACK, 7001}, {LOOPBACK, 7002}, {LOOPBACK, 7003}};
    if (pick & 1) {
        netgame_start_server();
        for (int i = 0; i < 2; ++i) {
            net_player* r = netgame_add_record();
            r->address = peers[i];
            r->player_id = static_cast<uint8_t>(i + 1);
            r->join_state = (pick & 2) ? NETGAME_JOINED : NETGAME_WAITING_WELCOME;
        }
    } else {
        netgame_start_client(peers[0]);
        if (pick & 2) netgame_local_record()->join_state = NETGAME_WAITING_WELCOME;
        // Runs after the line above and wins over it: with both bits set the client ends up
        // welcomed.
        if (pick & 4) netgame_local_record()->join_state = NETGAME_WELCOMED;
    }
    // The upper bits wrap over three addresses, so 0x10 picks the second and 0x30 the first again.
    // On the server the third has no record, so its packets come from a stranger.
    netgame_split_datagram(data + 1, static_cast<int32_t>(size - 1), peers[(pick >> 4) % 3]);
    reset();
}

void seeds(fuzz_corpus* out)
{
    auto packet = [](uint8_t pick, uint8_t type, const std::string& payload) {
        // The length counts its three header bytes: "Guest" with its terminator is 6, so 9 is
        // written. Only the low byte is filled, which limits a payload to 252 bytes.
        std::vector<uint8_t> b = {pick, type, 0, static_cast<uint8_t>(payload.size() + 3)};
        b.insert(b.end(), payload.begin(), payload.end());
        return b;
    };
    out->push_back({"join_request", packet(1, PKT_JOIN_REQUEST, std::string(24, '\0') + std::string(1, '\0'))});
    out->push_back({"player_name", packet(1, PKT_PLAYER_NAME, std::string("Guest") + '\0')});
    out->push_back({"chat", packet(3, PKT_CHAT, std::string("\3\0\0\0\2hello") + '\0')});
    out->push_back({"welcome", packet(2, PKT_WELCOME, std::string("\0\0\0\1demo_mp.zql", 15) + '\0')});
    out->push_back({"player_list", packet(4, PKT_PLAYER_LIST, std::string("\1\0Host\0\1\1\2Other\0\0\0", 16))});
    out->push_back({"broadcast", packet(0, PKT_CHAT_BROADCAST, std::string("\0line") + '\0')});
}

} // namespace

FUZZ_TARGET(game_packets, nullptr, seeds, one);
