// Floor multiplayer/net/ (on core/): datagrams and reliable sockets; asks nothing above.
// The datagram layer of the networking library: one non-blocking UDP socket, a channel byte in
// front of every payload, three receive queues (channels 0..2) filled by hxnet_poll and read in
// arrival order, an unreliable send on channel 0, address helpers and a 30-second traffic
// statistic. Main thread only, and nothing waits: every socket test uses a zero time-out. The
// reliable sockets (reliable_socket.h) run on channel 1. Messages go to the debug output.
#pragma once

#include <cstdint>

struct net_address {
    uint32_t ip;     // host byte order
    uint16_t port;   // host byte order
};

constexpr int HXNET_CHANNELS = 3;
constexpr int HXNET_QUEUE_ENTRIES = 96;
constexpr int HXNET_MAX_DATAGRAM = 680;
constexpr int HXNET_MAX_PAYLOAD = HXNET_MAX_DATAGRAM - 1;
constexpr int HXNET_DEFAULT_PORT = 4200;   // replaces a port below 1024, and 65535
constexpr int HXNET_OVERHEAD_BYTES = 30;   // counted per datagram in the statistics

struct hxnet_channel_entry {
    int32_t order;   // -1 = free
    uint32_t length;
    net_address sender;
    uint8_t payload[HXNET_MAX_DATAGRAM];
};

struct hxnet_channel {
    hxnet_channel_entry entries[HXNET_QUEUE_ENTRIES];
    int32_t next_order;
    int32_t oldest;   // -1 = none yet
    int32_t newest;   // -1 = none yet
};

// Eight arrays of per-second byte totals, by {payload, overhead} x {sent, received} x
// {channel 1, other channels}; seconds_filled grows to 30, then the arrays slide.
constexpr int HXNET_STATS_SECONDS = 30;
struct hxnet_statistics {
    int32_t bytes[2][2][2][HXNET_STATS_SECONDS];   // [overhead][sent][channel 1][second]
    int32_t seconds_filled;
};

void hxnet_init(int port);
void hxnet_shutdown();
void hxnet_create_socket(int port);
void hxnet_set_socket_options(int socket);
void hxnet_poll();
// One received datagram (channel byte first) as hxnet_poll takes it from the socket: checked,
// counted and queued. The poll's only step past the socket, so tests and the fuzzer can feed
// datagrams in-process.
void hxnet_deliver(const uint8_t* datagram, int length, const net_address& sender);

void hxnet_channel_init(hxnet_channel* queue);
void hxnet_channel_put(hxnet_channel* queue, const void* payload, int length, const net_address& sender);
// The oldest datagram: its length, or -1 when none. One longer than size is dropped, never cut,
// and the next one is taken instead.
int hxnet_channel_get(hxnet_channel* queue, void* buffer, int size, net_address* sender);
int hxnet_channel_has_data(int channel);   // 1 / 0; -1 outside 0..2
int hxnet_channel_read(void* buffer, int size, net_address* sender, int channel);

int hxnet_raw_send(const void* payload, int length, const net_address& address, int channel);
int hxnet_can_write();
int hxnet_send(const net_address& address, const void* payload, int length);
int hxnet_broadcast(int port, const void* payload, int length);
int hxnet_receive(void* buffer, int size, net_address* sender);
void hxnet_drain();

void hxnet_get_local_address(net_address* out);
void hxnet_address_to_text(char* out, int size, const net_address& address);   // "IP: a.b.c.d:port"
int hxnet_address_equal(const net_address& a, const net_address& b, bool compare_port);   // 0 equal, -1 not
int hxnet_local_address_kind();
uint32_t hxnet_dialup_address();
int hxnet_lookup_host(uint32_t* result, int request, const char* host_name);
void hxnet_stats_add(int bytes, bool overhead, bool sent, bool channel1);

// Library state, for the reliable layer and tests.
bool hxnet_is_ready();
bool hxnet_is_started();
int hxnet_port();
int hxnet_last_error();   // the Winsock code of the last failed socket call
const hxnet_statistics& hxnet_get_statistics();
extern bool Hxnet_use_dialup;   // nothing in the program sets it
