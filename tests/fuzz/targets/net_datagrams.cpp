// Datagrams from the network as the reliable sockets receive them: the input is a script of
// steps run on a fake clock against the library's own UDP socket, each received datagram fed
// in-process through the poll's own delivery (hxnet_deliver), then nw_WorkReliable run.
// A step's first byte: low two bits 0 or 1, a datagram (two length bytes, then the bytes,
// channel byte first) from peer (byte >> 2) & 3; 2, the clock moves on by the next byte x 8 ms;
// 3, a call of the game's: accept, send, receive, close, connect to a peer (while it waits,
// the following datagram steps arrive as that peer's answers), or close by address.
#include "tests/fuzz/fuzz_target.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/os_shell.h"
#include "core/timer.h"
#include "multiplayer/net/hxnet.h"
#include "multiplayer/net/reliable_socket.h"
#include "platform/os/clock.h"

namespace {

int64_t Ticks = 1'000'000'000;
int64_t counter() { return Ticks; }
void advance(int64_t ms) { Ticks += ms * (OS_COUNTER_FREQUENCY / 1000); }

const uint8_t* Script;
size_t Script_size, Script_at;
int Connecting_peer = -1;

// Peers on loopback addresses nothing listens at: what the library sends them is lost.
net_address peer(int index) { return net_address{0x7F000002u + static_cast<uint32_t>(index), 9}; }

uint8_t next_byte() { return Script_at < Script_size ? Script[Script_at++] : 0; }

// One datagram step; false when the script is over.
bool deliver_step(int from)
{
    size_t length = next_byte();
    length |= static_cast<size_t>(next_byte()) << 8;
    length %= HXNET_MAX_DATAGRAM + 2;
    length = std::min(length, Script_size - Script_at);
    hxnet_deliver(Script + Script_at, static_cast<int>(length), peer(from));
    Script_at += length;
    return Script_at < Script_size;
}

// While the client waits for its server, each of its sleeps lets the next datagram step of the
// script arrive from that server (other steps are skipped); when the script is over, the
// clock runs on so the wait ends.
void sleep_ms(uint32_t ms)
{
    advance(ms);
    while (Connecting_peer >= 0 && Script_at < Script_size) {
        uint8_t op = next_byte();
        if ((op & 3) < 2) {
            deliver_step(Connecting_peer);
            return;
        }
    }
    if (Connecting_peer >= 0)
        advance(1000);
}

// A port nobody holds now (the kernel's pick, released again): parallel runs and tests must
// not meet on the default one.
int free_port()
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        std::abort();
    close(s);
    return ntohs(a.sin_port);
}

void setup()
{
    static const os_clock_source source = {counter, nullptr, nullptr, sleep_ms};
    os_clock_set_source(&source);
    timer_init();
    timer_query_counter();
    timestamp_reset_clocks();
    if (Fuzz_quiet)
        os_debug_set_hook([](const char*) {});
    hxnet_init(free_port());
    if (!hxnet_is_ready())
        std::abort();
}

void call(uint8_t which)
{
    static uint8_t buffer[NW_MAX_MESSAGE + 8];
    int id = next_byte() % NW_MAX_SOCKETS;
    switch (which % 6) {
    case 0: {
        net_address address{};
        nw_Accept(&address);
        break;
    }
    case 1: {
        int length = next_byte() * 3;
        std::memset(buffer, which, sizeof buffer);
        nw_SendReliable(id, buffer, std::min(length, static_cast<int>(sizeof buffer)));
        break;
    }
    case 2:
        nw_ReceiveReliable(id, buffer, next_byte() * 3);
        break;
    case 3:
        nw_NewCloseSocket(&id, (which & 8) != 0);
        break;
    case 4: {
        int connected = -1;
        Connecting_peer = (which >> 3) & 3;
        nw_ConnectToServer(&connected, peer(Connecting_peer));
        Connecting_peer = -1;
        break;
    }
    case 5:
        nw_GetPing(id);
        net_get_reliable_socket_status(id);
        nw_CloseAddress(peer(id & 3), (which & 8) != 0);
        break;
    }
}

void one(const uint8_t* data, size_t size)
{
    nw_ResetSockets();
    hxnet_drain();
    advance(1000);
    Script = data;
    Script_size = size;
    Script_at = 0;
    while (Script_at < Script_size) {
        uint8_t op = next_byte();
        switch (op & 3) {
        case 0:
        case 1:
            deliver_step((op >> 2) & 3);
            break;
        case 2:
            advance(next_byte() * 8);
            break;
        case 3:
            call(next_byte());
            break;
        }
        nw_WorkReliable();
    }
    for (int id = 1; id < NW_MAX_SOCKETS; ++id) {
        int closing = id;
        nw_NewCloseSocket(&closing, false);
    }
    nw_ResetSockets();
    hxnet_drain();
}

// Script writers for the seeds.
struct script {
    std::vector<uint8_t> bytes;
    void datagram(int from, uint8_t type, uint16_t sequence, uint32_t time, const std::vector<uint8_t>& data,
                  int stated_length = -1)
    {
        std::vector<uint8_t> d = {1, type, 0, static_cast<uint8_t>(sequence), static_cast<uint8_t>(sequence >> 8)};
        uint16_t length = static_cast<uint16_t>(stated_length >= 0 ? stated_length : static_cast<int>(data.size()));
        d.insert(d.end(), {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)});
        for (int i = 0; i < 4; ++i)
            d.push_back(static_cast<uint8_t>(time >> (8 * i)));
        d.insert(d.end(), data.begin(), data.end());
        bytes.push_back(static_cast<uint8_t>(from << 2));
        bytes.push_back(static_cast<uint8_t>(d.size()));
        bytes.push_back(static_cast<uint8_t>(d.size() >> 8));
        bytes.insert(bytes.end(), d.begin(), d.end());
    }
    void wait(uint8_t eights) { bytes.insert(bytes.end(), {2, eights}); }
    // Send and receive read a size byte after the id; the other calls none.
    void call(uint8_t which, uint8_t id, uint8_t size = 0)
    {
        bytes.insert(bytes.end(), {3, which, id});
        if (which % 6 == 1 || which % 6 == 2)
            bytes.push_back(size);
    }
};

std::vector<uint8_t> ack_of(uint32_t sequence)
{
    return {static_cast<uint8_t>(sequence), static_cast<uint8_t>(sequence >> 8), 0, 0};
}

void seeds(fuzz_corpus* out)
{
    // A peer connects, confirms, is accepted, sends data out of order and acknowledges ours.
    script server;
    server.datagram(0, NW_MSG_CONNECT, NW_SEQ_CONTROL, 0, {});
    server.datagram(0, NW_MSG_CONFIRM, NW_SEQ_CONFIRM, 0, {});
    server.call(0, 0);
    server.datagram(0, NW_MSG_DATA, 1, 5000, {'b', 'b'});
    server.datagram(0, NW_MSG_DATA, 0, 5000, {'a'});
    server.datagram(0, NW_MSG_DATA_ALT, 2, 5000, {'c', 'c', 'c'});
    server.call(2, 1, 200);
    server.call(2, 1, 200);
    server.call(1, 1, 10);
    server.wait(100);
    server.datagram(0, NW_MSG_ACK, 0, 1000, ack_of(0));
    server.datagram(0, NW_MSG_HEARTBEAT, 0, 9000, {});
    server.datagram(1, NW_MSG_CONNECT, NW_SEQ_CONTROL, 0, {});
    server.datagram(1, NW_MSG_DATA, 0, 100, {'x'});
    server.datagram(0, NW_MSG_DATA, 1000, 5000, {'z'});
    server.datagram(0, NW_MSG_DATA, 3, 5000, {'l'}, 601);
    server.datagram(0, NW_MSG_CLOSE, NW_SEQ_CONTROL, 0, {});
    server.call(3, 2, 0);
    out->push_back({"server", server.bytes});

    // The client's connection: the server acknowledges the request and the confirm.
    script client;
    client.call(40, 0); // connect (40 % 6 == 4) to peer 1 ((40 >> 3) & 3)
    client.datagram(1, NW_MSG_ACK, 0, 0, ack_of(NW_SEQ_CONTROL));
    client.datagram(1, NW_MSG_ACK, 0, 0, ack_of(NW_SEQ_CONFIRM));
    client.datagram(1, NW_MSG_DATA, 0, 7, {'h', 'i'});
    client.call(2, 1, 100);
    client.call(1, 1, 50);
    client.wait(255);
    client.datagram(1, NW_MSG_ACK, 0, 2, ack_of(0));
    client.call(3, 1, 8);
    client.call(5, 1);
    out->push_back({"client", client.bytes});

    // Datagrams on the other channels, and one cut short.
    script odd;
    odd.bytes.insert(odd.bytes.end(), {0, 3, 0, 0, 'a', 'b', 4, 2, 0, 2, 'c', 1, 4, 0, 5, 0, 0});
    odd.datagram(2, NW_MSG_CONNECT, NW_SEQ_CONTROL, 0, {});
    odd.bytes.insert(odd.bytes.end(), {8, 4, 0, 1, 6});
    out->push_back({"other-channels", odd.bytes});
}

} // namespace

FUZZ_TARGET(net_datagrams, setup, seeds, one, "Pool exceeded: %s");
