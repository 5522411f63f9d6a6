// Reliable sockets: ordered, acknowledged message streams of up to 600 bytes over channel 1 of
// the datagram layer. 40 records (ids 1..39 are handed out; 0 never is); a client connects to a
// server address, the server accepts, and acknowledgements echo the sender's time so each socket
// keeps a round-trip estimate from which its resend time follows. All work happens inside
// nw_WorkReliable, which every public call runs first. Main thread only; the wire header is
// little-endian.
#pragma once

#include "multiplayer/net/hxnet.h"

#include <cstdint>

constexpr int NW_MAX_SOCKETS = 40;
constexpr int NW_WINDOW_SLOTS = 75;
constexpr int NW_MAX_MESSAGE = 600;
constexpr int NW_HEADER_BYTES = 10;
constexpr int NW_READ_BUFFER = NW_MAX_MESSAGE + NW_HEADER_BYTES;
constexpr int NW_RECEIVE_WINDOW = 73;       // furthest sequence distance acknowledged either way
constexpr int NW_PING_SAMPLES = 10;

enum : int32_t {
    NW_STATE_FREE = 0,
    NW_STATE_CONNECTED = 1,
    NW_STATE_FAILED = 2,
    NW_STATE_ACCEPTED = 4,     // server side, waiting for nw_Accept
    NW_STATE_CONNECTING = 5,
};

enum : uint8_t {
    NW_MSG_ACK = 0,
    NW_MSG_DATA = 1,
    NW_MSG_DATA_ALT = 2,
    NW_MSG_CONNECT = 3,
    NW_MSG_CLOSE = 4,
    NW_MSG_HEARTBEAT = 5,
    NW_MSG_CONFIRM = 6,
};

constexpr uint16_t NW_SEQ_CONTROL = 322;     // connect request and close
constexpr uint16_t NW_SEQ_CONFIRM = 65213;

struct reliable_socket {
    uint8_t* send_blocks[NW_WINDOW_SLOTS];   // unacknowledged messages; null = free slot
    uint16_t send_sequences[NW_WINDOW_SLOTS];
    int32_t send_times[NW_WINDOW_SLOTS];     // timer_get(1000) of the last (re)transmission
    uint16_t send_lengths[NW_WINDOW_SLOTS];
    uint8_t* receive_blocks[NW_WINDOW_SLOTS];   // messages waiting for delivery; null = free
    uint32_t receive_lengths[NW_WINDOW_SLOTS];
    uint16_t receive_sequences[NW_WINDOW_SLOTS];
    int32_t last_receive;
    int32_t last_send;
    int32_t state;
    uint16_t next_receive_sequence;
    uint16_t next_send_sequence;
    net_address peer;
    int32_t samples[NW_PING_SAMPLES];
    uint8_t sample_index;
    uint32_t sample_count;
    int32_t ping;                // ms; 0 = not measured yet
    int32_t min_resend_time;     // ms; 750 in a fresh record
};

void nw_ResetSockets();
void nw_ConnectToServer(int* id_out, const net_address& server);
int nw_Accept(net_address* address_out);
int nw_SendReliable(int id, const void* data, int length);
int nw_ReceiveReliable(int id, void* buffer, int size);
void nw_NewCloseSocket(int* id, bool send_close);
void nw_CloseAddress(const net_address& address, bool send_close);
int net_get_reliable_socket_status(int id);
int nw_GetPing(int id);
void nw_SetInitialPing(int id, int ms);
void nw_SetMinResendTime(int id, int ms);
void nw_WorkReliable();
void nw_SendConfirm(const net_address& address);
void nw_SendAck(const net_address& address, uint16_t sequence, uint32_t echoed_time);

// The record of an id, null outside 0..39 (show_sockets, tests and benchmarks).
reliable_socket* nw_socket_record(int id);
int nw_client_socket();   // the client's own connection, -1 when this side is not a client
// How long an unacknowledged message waits before it is sent again.
int32_t nw_resend_time(const reliable_socket& s);
