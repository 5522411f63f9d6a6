// Game packet hot paths: writing and reading back each of the 17 packet layouts (ns per packet,
// the packet's bytes per iteration), and splitting a full 16384-byte reliable message of small
// packets through the gate into a handler (per packet).
#include <benchmark/benchmark.h>

#include "multiplayer/net_packet.h"
#include "multiplayer/netgame.h"

#include <cstring>
#include <vector>

namespace {

const vector3 Position = {1.5f, -2.25f, 300.0f};
const matrix3 Orientation = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// A representative packet of each type, as its sender writes it.
void write_packet(net_packet* p, uint8_t type)
{
    // packet_begin and packet_finish bracket every type, so a type without a case of its own still
    // goes out as a finished packet with no payload.
    packet_begin(p, type);
    switch (type) {
    case PKT_JOIN_REQUEST:
        // Writes 1, 1, 0, 0, 0, 0 ahead of the empty string.
        for (int i = 0; i < 6; ++i) packet_write_u32(p, i < 2 ? 1 : 0);
        packet_write_string(p, "");
        break;
    case PKT_JOIN_REPLY: packet_write_bool(p, 1); packet_write_u32(p, 0xFFFFFFFFu); break;
    case PKT_WELCOME: packet_write_u32(p, 1); packet_write_string(p, "demo_mp.zql"); break;
    case PKT_CLIENT_SETTINGS: packet_write_u8(p, 20); packet_write_u8(p, 20); packet_write_float(p, 0.1f); break;
    case PKT_SERVER_SETTINGS: packet_write_u8(p, 20); packet_write_u8(p, 50); packet_write_float(p, 12.5f); break;
    case PKT_PLAYER_LIST:
        // The list carries no count: a true flag precedes each entry and a false one after the
        // sixth ends it.
        for (int i = 0; i < 6; ++i) {
            packet_write_bool(p, 1);
            packet_write_s8(p, static_cast<int8_t>(i));
            packet_write_string(p, "Somebody Long");
            packet_write_u8(p, static_cast<uint8_t>(i % 2));
        }
        packet_write_bool(p, 0);
        break;
    case PKT_PLAYER_NAME:
    case PKT_NAME_CONFIRMED: packet_write_string(p, "Guest2"); break;
    case PKT_NEW_PLAYER: packet_write_s8(p, 2); packet_write_string(p, "Guest2"); break;
    case PKT_PLAYER_SPAWN:
        packet_write_s8(p, 1);
        packet_write_u8(p, 3);
        packet_write_u32(p, 77);
        packet_write_u32(p, 0);
        packet_write_vector(p, &Position);
        packet_write_matrix(p, &Orientation);
        packet_write_float(p, 4.0f);
        break;
    case PKT_PLAYER_INPUT:
        // Eight records with neither count nor terminator. read_packet goes on until the packet's
        // end, so a field added after them would be taken for another record.
        for (int i = 0; i < 8; ++i) {
            packet_write_u16(p, static_cast<uint16_t>(i));
            packet_write_vector8(p, &Orientation.forward, 1.0f);
            packet_write_scaled16(p, 0.016f, 1.0f);
        }
        break;
    case PKT_STATE_CORRECTION: packet_write_u16(p, 9); packet_write_vector(p, &Position); break;
    case PKT_ENTITY_STATE_LIST:
        for (int i = 0; i < 8; ++i) {
            // Ids run from 1 to 8, since read_packet takes an id of 0 as the end of the list. The
            // zero word after the loop supplies it.
            packet_write_u32(p, static_cast<uint32_t>(i + 1));
            packet_write_vector(p, &Position);
            packet_write_matrix16(p, &Orientation, 1.0f);
        }
        packet_write_u32(p, 0);
        break;
    case PKT_CHAT: packet_write_u8(p, 0); packet_write_string(p, "good game, well played"); break;
    case PKT_CHAT_BROADCAST: packet_write_u8(p, 0); packet_write_string(p, "Guest2: good game, well played"); break;
    default: break;   // the empty ones
    }
    packet_finish(p);
}

// Reads every byte back with the readers its layout uses.
float read_packet(net_packet* p)
{
    // Collects something from what is read. The caller hands the result to DoNotOptimize, which
    // keeps the reads from being dropped as dead code.
    float sum = 0;
    char text[64];
    vector3 v;
    matrix3 m;
    switch (packet_get_type(p)) {
    case PKT_PLAYER_SPAWN:
        sum += packet_read_s8(p) + packet_read_u8(p) + packet_read_u32(p) + packet_read_u32(p);
        packet_read_vector(p, &v);
        packet_read_matrix(p, &m);
        sum += v.x + m.up.y + packet_read_float(p);
        break;
    case PKT_ENTITY_STATE_LIST:
        // The id is read before the error test, so a zero id ends the list and a failed read ends
        // it too.
        while (packet_read_u32(p) != 0 && !packet_has_error(p)) {
            packet_read_vector(p, &v);
            packet_read_matrix16(p, &m, 1.0f);
            sum += v.z + m.forward.z;
        }
        break;
    case PKT_PLAYER_INPUT:
        while (!packet_at_end(p)) {
            sum += packet_read_u16(p);
            packet_read_vector8(p, &v, 1.0f);
            sum += v.z + packet_read_scaled16(p, 1.0f);
        }
        break;
    default:
        // Text layouts and the small fixed ones: the bytes in order.
        while (!packet_at_end(p)) {
            // A packet with no payload never gets here, so its sum stays 0.
            packet_read_string(p, text, sizeof text);
            sum += static_cast<float>(text[0]);
        }
        break;
    }
    return sum;
}

void BM_WriteAndReadPacket(benchmark::State& state)
{
    // The benchmark argument is the packet type itself.
    const uint8_t type = static_cast<uint8_t>(state.range(0));
    int64_t bytes = 0;
    for (auto _ : state) {
        net_packet p;
        write_packet(&p, type);
        // SetBytesProcessed wants the total over all iterations, so the lengths are added up here.
        bytes += packet_total_length(&p);
        benchmark::DoNotOptimize(read_packet(&p));
    }
    state.SetBytesProcessed(bytes);
}
// Both ends are included, which gives 17 runs, one for each type.
BENCHMARK(BM_WriteAndReadPacket)->DenseRange(1, 17);

int Handled;
// Reads just the leading byte and leaves the text alone, which keeps the handler's share of the
// time small beside the splitting.
void count_packet(net_packet* p, const net_address&)
{
    Handled += packet_read_u8(p);
}

void BM_SplitFullReliableMessage(benchmark::State& state)
{
    // The framework may call this function several times with different iteration counts, so each
    // call does its own setup and ends with netgame_shutdown.
    packet_fill_directions();
    packet_set_handler(PKT_CHAT_BROADCAST, count_packet);
    netgame_set_role(NETGAME_ROLE_CLIENT);
    const net_address server = {0x7F000001u, 7755};
    // The same address is passed to netgame_split_datagram below, so the message comes from the
    // server this client knows.
    Netgame_server_address = server;
    net_packet one;
    write_packet(&one, PKT_CHAT_BROADCAST);
    // The stride of the message. Copies are appended while a whole one still fits, so none is cut
    // off: at 40 bytes a packet, a 16384-byte buffer would take 409 copies, 16360 bytes.
    const int32_t length = packet_total_length(&one);
    std::vector<uint8_t> message;
    while (static_cast<int32_t>(message.size()) + length <= NETGAME_RECEIVE_BUFFER)
        message.insert(message.end(), packet_data(&one), packet_data(&one) + length);
    // Divides without remainder, because the message is made of whole copies.
    const int64_t packets = static_cast<int64_t>(message.size()) / length;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            netgame_split_datagram(message.data(), static_cast<int32_t>(message.size()), server));
    // Counting packets as the items turns the figure for a whole message into one per packet.
    state.SetItemsProcessed(state.iterations() * packets);
    netgame_shutdown();
}
BENCHMARK(BM_SplitFullReliableMessage);

}  // namespace
