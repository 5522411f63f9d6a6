// Reliable sockets over channel 1: the handshake, the send and receive windows, acknowledgements
// with round-trip samples, resends, heartbeats and time-outs.
#include "multiplayer/net/reliable_socket.h"

#include "core/memory.h"
#include "core/os_shell.h"
#include "core/timer.h"
#include "platform/os/clock.h"

#include <algorithm>
#include <cstring>

// Builds ordered, repeated-until-acknowledged messages on top of plain datagrams. nw_WorkReliable
// is the engine: it polls, repeats an unanswered confirm, passes each channel 1 message to
// receive_datagram and then lets service_socket resend and time out. Accepting, sending and
// receiving each run it first, so connections advance only while the program keeps calling in. A
// server record goes from connecting to accepted to connected, a client record straight from
// connecting to connected, and either can end as failed. Client_socket decides which of the two
// roles applies. Stored messages are owned by their record and released by an acknowledgement, a
// read or clear_record.
static reliable_socket Sockets[NW_MAX_SOCKETS];
// The record of this program's own connection to a server, or -1 when it has none. Handshake
// messages and time-outs are handled differently depending on it, so it must be reset whenever
// that record is cleared.
static int Client_socket = -1;
// Start of the client's 60-second limit for completing the handshake.
static int32_t Connection_start;
// When the client last sent its confirm; moved back in time to make the next pass repeat it.
static int32_t Last_confirm;

static int32_t now_ms() { return timer_get(1000); }

// Milliseconds since a stored time, in 64 bits (the 32-bit clock wraps); a clock that reads
// below the reference lowers it first.
static int64_t elapsed(int32_t& reference, int32_t now)
{
    // Writes to the caller's stored time. When the clock wraps from a large positive to a large
    // negative value, the reference follows it down, the result is 0 and the wait starts over from
    // there, so a wrap delays a time-out but does not trigger one.
    if (now < reference)
        reference = now;
    return static_cast<int64_t>(now) - reference;
}

static int32_t earlier(int32_t time, int32_t ms)
{
    // Subtracts as unsigned so that a wrap is well defined. It serves two ends: back-dating a
    // stored time so that something becomes due early, and the difference between two clock values
    // for a round trip.
    return static_cast<int32_t>(static_cast<uint32_t>(time) - static_cast<uint32_t>(ms));
}

// Numbers travel low byte first whatever the machine's own order: 0x1234 is written as 0x34, 0x12.
// The 32-bit forms put the low half first.
static void put16(uint8_t* p, uint32_t v) { p[0] = v & 255; p[1] = (v >> 8) & 255; }
static void put32(uint8_t* p, uint32_t v) { put16(p, v & 0xFFFF); put16(p + 2, v >> 16); }
static uint32_t get16(const uint8_t* p) { return p[0] | (p[1] << 8); }
static uint32_t get32(const uint8_t* p) { return get16(p) | (get16(p + 2) << 16); }

static bool valid_id(int id) { return id >= 0 && id < NW_MAX_SOCKETS; }

static void clear_record(reliable_socket& s)
{
    // The blocks must be freed before the record is overwritten, since it holds the only pointers
    // to them. The clearing also drops the peer, the sequence numbers and the ping samples, so a
    // reused record starts afresh.
    for (int k = 0; k < NW_WINDOW_SLOTS; k++) {
        if (s.send_blocks[k])
            mem_free(s.send_blocks[k]);
        if (s.receive_blocks[k])
            mem_free(s.receive_blocks[k]);
    }
    s = {};
    s.min_resend_time = 750;
}

// Searches from 1, so record 0 is never handed out; the other loops over live connections start at
// 1 too. Returns -1 when all are taken.
static int first_free_record()
{
    for (int id = 1; id < NW_MAX_SOCKETS; id++)
        if (Sockets[id].state == NW_STATE_FREE)
            return id;
    return -1;
}

// Both address and port must match, so two programs on one machine count as different peers.
static bool same_peer(const net_address& a, const net_address& b) { return hxnet_address_equal(a, b, true) == 0; }

// One datagram of the protocol: the 10-byte header, then the data.
static int send_message(const net_address& to, uint8_t type, uint16_t sequence, uint32_t time, const void* data,
                        int length)
{
    // No length check is made here: callers must keep the data small enough for this buffer after
    // the header. The result is that of hxnet_raw_send, where -2 means try again soon.
    uint8_t datagram[NW_READ_BUFFER];
    datagram[0] = type;
    datagram[1] = 0;
    put16(datagram + 2, sequence);
    put16(datagram + 4, static_cast<uint32_t>(length));
    put32(datagram + 6, time);
    if (length > 0)
        std::memcpy(datagram + NW_HEADER_BYTES, data, static_cast<size_t>(length));
    return hxnet_raw_send(datagram, NW_HEADER_BYTES + length, to, 1);
}

static int send_confirm(const net_address& to) { return send_message(to, NW_MSG_CONFIRM, NW_SEQ_CONFIRM, 0, nullptr, 0); }

void nw_SendConfirm(const net_address& address) { send_confirm(address); }

// The acknowledged number travels in the data, with 0 in the header's own sequence field. The
// sender's time is returned unchanged, so the sender measures the round trip with its own clock
// and the two clocks need not agree.
void nw_SendAck(const net_address& address, uint16_t sequence, uint32_t echoed_time)
{
    uint8_t data[4];
    put32(data, sequence);
    send_message(address, NW_MSG_ACK, 0, echoed_time, data, sizeof data);
}

void nw_ResetSockets()
{
    for (reliable_socket& s : Sockets)
        clear_record(s);
    // The client's connection went with its record.
    Client_socket = -1;
}

reliable_socket* nw_socket_record(int id) { return valid_id(id) ? &Sockets[id] : nullptr; }
int nw_client_socket() { return Client_socket; }

// How long a data message may stay unacknowledged before it is repeated: a quarter more than the
// ping, but not less than the record's minimum. With the default minimum of 750, a ping of 100
// gives 750 and a ping of 1000 gives 1250. An unknown ping (0) or one above 3000 is not used and
// gives 750.
int32_t nw_resend_time(const reliable_socket& s)
{
    int64_t time;
    if (s.ping == 0 || s.ping > 3000)
        time = 750;
    else if (s.ping < s.min_resend_time)
        time = s.min_resend_time;
    else
        time = static_cast<int64_t>(s.ping) * 5 / 4;
    return static_cast<int32_t>(std::clamp<int64_t>(time, 333, INT32_MAX));
}

// Keeps the latest round trips in a ring. Until the ring has been filled once the ping is left
// alone, so a value from nw_SetInitialPing stays in force.
static void take_ping_sample(reliable_socket& s, int32_t round_trip)
{
    s.samples[s.sample_index] = round_trip;
    s.sample_count++;
    if (s.sample_count >= NW_PING_SAMPLES) {
        // Sorted in a copy, because the position in the ring decides which sample is replaced
        // next. Averaging two values from the middle keeps a single very slow or fast reply from
        // moving the ping.
        int32_t sorted[NW_PING_SAMPLES];
        std::copy(s.samples, s.samples + NW_PING_SAMPLES, sorted);
        std::sort(sorted, sorted + NW_PING_SAMPLES);
        s.ping = static_cast<int32_t>((static_cast<int64_t>(sorted[5]) + sorted[6]) / 2);
    }
    s.sample_index = static_cast<uint8_t>((s.sample_index + 1) % NW_PING_SAMPLES);
}

// Tells whether this message is already waiting to be read, so that a repeated copy does not take
// a second slot.
static bool holds_sequence(const reliable_socket& s, uint16_t sequence)
{
    for (int k = 0; k < NW_WINDOW_SLOTS; k++)
        if (s.receive_blocks[k] && s.receive_sequences[k] == sequence)
            return true;
    return false;
}

// A data message: stored when it is the next one or up to 73 ahead, acknowledged when it lies
// within 73 either way; anything further is left for the sender to repeat.
static void receive_data(reliable_socket& s, const net_address& from, const uint8_t* datagram, int length)
{
    uint32_t data_length = get16(datagram + 4);
    // A length the block cannot hold, or that did not arrive, is not acknowledged.
    if (data_length > NW_MAX_MESSAGE || static_cast<int>(data_length) > length - NW_HEADER_BYTES)
        return;
    uint16_t d = static_cast<uint16_t>(get16(datagram + 2));
    // 16-bit subtraction keeps working when the numbers wrap. With 65530 expected and 4 received,
    // ahead is 10 and behind is 65526, so the message counts as ten ahead.
    uint16_t ahead = static_cast<uint16_t>(d - s.next_receive_sequence);
    uint16_t behind = static_cast<uint16_t>(s.next_receive_sequence - d);
    if (ahead > NW_RECEIVE_WINDOW && behind > NW_RECEIVE_WINDOW)
        return;
    if (ahead <= NW_RECEIVE_WINDOW && !holds_sequence(s, d)) {
        int free_slot = 0;
        while (free_slot < NW_WINDOW_SLOTS && s.receive_blocks[free_slot])
            free_slot++;
        auto* block = free_slot < NW_WINDOW_SLOTS ? static_cast<uint8_t*>(mem_alloc(NW_MAX_MESSAGE, MEM_TYPE_GENERAL))
                                                  : nullptr;
        // With no free slot or no memory the message is not acknowledged, so the sender keeps it
        // and tries again later.
        if (!block)
            return;
        std::memcpy(block, datagram + NW_HEADER_BYTES, data_length);
        s.receive_blocks[free_slot] = block;
        s.receive_lengths[free_slot] = data_length;
        s.receive_sequences[free_slot] = d;
    }
    // Reached for stored messages and for repeats alike. A repeat means the earlier
    // acknowledgement may have been lost; without a new one the sender would go on resending until
    // its slots run out.
    nw_SendAck(from, d, get32(datagram + 6));
}

static void receive_ack(reliable_socket& s, const uint8_t* datagram, int length, int32_t now)
{
    if (get16(datagram + 4) < 4 || length < NW_HEADER_BYTES + 4)
        return;
    // Control messages carry time 0, so a late answer to a repeated request or confirm echoes
    // 0: it measures no round trip, and must not free a data message of the same number.
    if (get32(datagram + 6) == 0)
        return;
    // Each transmission carries its own send time, so the sample fits the copy that was answered
    // even if the message went out several times.
    take_ping_sample(s, earlier(now, static_cast<int32_t>(get32(datagram + 6))));
    uint32_t acknowledged = get32(datagram + NW_HEADER_BYTES);
    // Freeing the block is what stops the resending and makes the slot usable again. A second
    // acknowledgement of the same message finds nothing to free.
    for (int k = 0; k < NW_WINDOW_SLOTS; k++)
        if (s.send_blocks[k] && s.send_sequences[k] == acknowledged) {
            mem_free(s.send_blocks[k]);
            s.send_blocks[k] = nullptr;
        }
}

// First step of the handshake on the server side. A new peer gets a record in the connecting state
// and an acknowledgement; it must still confirm before nw_Accept will report it.
static void receive_connect_request(const net_address& from, uint16_t sequence, uint32_t time, int32_t now)
{
    bool known = false;
    for (int id = 1; id < NW_MAX_SOCKETS; id++) {
        reliable_socket& s = Sockets[id];
        if ((s.state == NW_STATE_CONNECTED || s.state == NW_STATE_CONNECTING) && same_peer(s.peer, from)) {
            os_debug_print("Received duplicate connection request: %d\n", id);
            // The client repeats its request when the first answer does not arrive, so a known
            // peer is answered again and keeps the record it has.
            nw_SendAck(from, sequence, time);
            known = true;
        }
    }
    if (known)
        return;
    int id = first_free_record();
    // With every record taken no answer is sent, so the client keeps asking until a record becomes
    // free or it gives up.
    if (id < 0)
        return;
    reliable_socket& s = Sockets[id];
    clear_record(s);
    s.peer = from;
    s.state = NW_STATE_CONNECTING;
    s.last_receive = now;
    s.last_send = now;
    nw_SendAck(from, sequence, time);
}

static void receive_datagram(const uint8_t* datagram, int length, const net_address& from, int32_t now)
{
    if (length < NW_HEADER_BYTES)
        return;
    uint8_t type = datagram[0];
    uint16_t sequence = static_cast<uint16_t>(get16(datagram + 2));
    uint32_t time = get32(datagram + 6);
    // Handled before the search by peer, because a new client has no record yet.
    if (type == NW_MSG_CONNECT) {
        receive_connect_request(from, sequence, time, now);
        return;
    }
    int id = 1;
    while (id < NW_MAX_SOCKETS && !same_peer(Sockets[id].peer, from))
        id++;
    if (id == NW_MAX_SOCKETS) {
        char text[40];
        hxnet_address_to_text(text, sizeof text, from);
        os_debug_print("Received from %s\n", text);
        return;
    }
    reliable_socket& s = Sockets[id];
    // Any message from a known peer counts as a sign of life. A heartbeat has no branch of its own
    // below; this line is all it is for.
    s.last_receive = now;
    bool is_data = type == NW_MSG_DATA || type == NW_MSG_DATA_ALT;
    // A repeated confirm means our acknowledgement was lost: answer again, or the client
    // would wait in vain until its connection times out.
    if (type == NW_MSG_CONFIRM && id != Client_socket &&
        (s.state == NW_STATE_ACCEPTED || s.state == NW_STATE_CONNECTED)) {
        nw_SendAck(from, NW_SEQ_CONFIRM, time);
        return;
    }
    // Server side. Only the confirm moves the record on, to accepted; it waits there for nw_Accept
    // to make it connected. Anything else is ignored without an acknowledgement, so data sent too
    // early is repeated by the client.
    if (s.state == NW_STATE_CONNECTING && Client_socket == -1) {
        if (type == NW_MSG_CONFIRM) {
            s.state = NW_STATE_ACCEPTED;
            nw_SendAck(from, NW_SEQ_CONFIRM, time);
        }
        return;
    }
    if (s.state == NW_STATE_CONNECTING) {
        if (type == NW_MSG_ACK) {
            // Client side. Only an acknowledgement of the confirm completes the handshake; a late
            // one for the first request carries another number and is ignored.
            if (get16(datagram + 4) >= 4 && length >= NW_HEADER_BYTES + 4 &&
                get32(datagram + NW_HEADER_BYTES) == NW_SEQ_CONFIRM)
                s.state = NW_STATE_CONNECTED;
            return;
        }
        if (!is_data)
            return;
        // A server sends data only once its record is connected, so data proves that the confirm
        // arrived even if its acknowledgement was lost. The message is then handled below like any
        // other.
        s.state = NW_STATE_CONNECTED;
    }
    if (s.state != NW_STATE_CONNECTED) {
        os_debug_print("Packet from nonconnected socket -- seq: %d status: %d\n", sequence, s.state);
        return;
    }
    if (type == NW_MSG_CLOSE) {
        // Closed without sending a close back, as the peer has already dropped its side. A copy of
        // the number is passed because nw_NewCloseSocket overwrites its argument with -1.
        int closing = id;
        nw_NewCloseSocket(&closing, false);
    } else if (type == NW_MSG_ACK) {
        receive_ack(s, datagram, length, now);
    } else if (is_data) {
        receive_data(s, from, datagram, length);
    }
}

static void service_socket(int id, bool client_side, int32_t now)
{
    reliable_socket& s = Sockets[id];
    // A client that cannot finish the handshake within 60 seconds is marked failed but keeps its
    // record, so the program can see the state and close it.
    if (client_side && s.state == NW_STATE_CONNECTING && elapsed(Connection_start, now) > 60000) {
        s.state = NW_STATE_FAILED;
        os_debug_print("Reliable socket (%d) timed out in nw_WorkReliable().\n", id);
    }
    // On a server nobody has been told about this connection yet, so after 60 seconds without a
    // message from the peer the record is simply freed for others.
    if (!client_side && s.state == NW_STATE_CONNECTING && elapsed(s.last_receive, now) > 60000) {
        os_debug_print("Reliable (but in limbo) socket (%d) timed out in nw_WorkReliable().\n", id);
        clear_record(s);
    }
    if (s.state != NW_STATE_CONNECTED)
        return;
    int64_t resend = nw_resend_time(s);
    for (int k = 0; k < NW_WINDOW_SLOTS; k++) {
        if (!s.send_blocks[k] || elapsed(s.send_times[k], now) < resend)
            continue;
        // The current time goes into the header in place of the first one, so the acknowledgement
        // measures this copy.
        int result = send_message(s.peer, NW_MSG_DATA, s.send_sequences[k], static_cast<uint32_t>(now), s.send_blocks[k],
                                  s.send_lengths[k]);
        if (result == -2) {
            // The system had no room for the datagram. Moving the time back by 3 seconds makes the
            // message due again on the next pass for any resend time up to 3000 ms, not after a
            // full new wait.
            s.send_times[k] = earlier(now, 3000);
        } else {
            s.send_times[k] = now;
            s.last_send = now;
        }
    }
    // After more than 10 seconds without sending, an empty message keeps the peer from timing out.
    // last_send moves only if it really went out, so a failed heartbeat is tried again on the next
    // pass.
    if (elapsed(s.last_send, now) > 10000 &&
        send_message(s.peer, NW_MSG_HEARTBEAT, 0, static_cast<uint32_t>(now), nullptr, 0) > 0)
        s.last_send = now;
    // Fifteen minutes of silence end the connection. The failed record and its stored messages
    // remain until the socket is closed.
    if (elapsed(s.last_receive, now) > 900000) {
        s.state = NW_STATE_FAILED;
        os_debug_print("Reliable Socket (%d) timed out in nw_WorkReliable().\n", id);
    }
}

// Does one round of work without waiting, and nothing at all while the datagram layer is not
// ready. Any call may change the state of any record, which is why the functions below look at a
// record only after calling it.
void nw_WorkReliable()
{
    if (!hxnet_is_ready())
        return;
    hxnet_poll();
    // One time is used for the whole pass, so every record is judged by the same clock reading.
    int32_t now = now_ms();

    // The confirm has no slot in the send window, so it is repeated here every 750 ms until an
    // acknowledgement or data from the server ends the connecting state.
    if (Client_socket != -1 && Sockets[Client_socket].state == NW_STATE_CONNECTING &&
        elapsed(Last_confirm, now) > 750) {
        reliable_socket& s = Sockets[Client_socket];
        if (send_confirm(s.peer) < 0) {
            // Tried again on the next pass.
            Last_confirm = earlier(now, 750);
            s.last_send = earlier(now, 750);
        } else {
            Last_confirm = now;
            s.last_send = now;
        }
    }

    uint8_t datagram[NW_READ_BUFFER];
    while (hxnet_channel_has_data(1) == 1) {
        net_address from{};
        int length = hxnet_channel_read(datagram, sizeof datagram, &from, 1);
        if (length < 0)
            break;   // only over-long datagrams were waiting, and they are dropped
        receive_datagram(datagram, length, from, now);
    }

    // Read after the messages have been handled, because a close among them can reset
    // Client_socket.
    bool client_side = Client_socket != -1;
    for (int id = 1; id < NW_MAX_SOCKETS; id++)
        service_socket(id, client_side, now);
}

// Checks the real length before reading, and the length field as well, so a short datagram is
// never taken for an acknowledgement.
static bool is_ack_of(const uint8_t* datagram, int length, uint32_t sequence)
{
    return length >= NW_HEADER_BYTES + 4 && datagram[0] == NW_MSG_ACK && get16(datagram + 4) >= 4 &&
           get32(datagram + NW_HEADER_BYTES) == sequence;
}

// Blocks the caller: up to about 60 seconds for the server's first answer, then up to 2 more for
// the handshake to finish. id_out is written only once a record exists and the confirm has been
// sent, so the caller should preset it to -1 to notice failure. On return the socket may still be
// connecting; later calls to nw_WorkReliable carry on with it.
void nw_ConnectToServer(int* id_out, const net_address& server)
{
    if (!hxnet_is_ready())
        return;
    // Discards everything waiting, so that an acknowledgement left from an earlier attempt is not
    // taken for the answer to this one.
    hxnet_drain();
    int32_t start = now_ms();
    int32_t last_request = start;
    if (send_message(server, NW_MSG_CONNECT, NW_SEQ_CONTROL, 0, nullptr, 0) < 0) {
        os_debug_print("Unable to send UDP packet in nw_ConnectToServer()! -- %d\n", hxnet_last_error());
        return;
    }
    uint8_t datagram[NW_READ_BUFFER];
    for (;;) {
        // Polls and reads channel 1 directly. nw_WorkReliable would take the server's answer off
        // the queue and drop it, since no record for the server exists yet.
        hxnet_poll();
        os_sleep_ms(10);
        int32_t now = now_ms();
        if (hxnet_channel_has_data(1) == 1) {
            net_address from{};
            int length = hxnet_channel_read(datagram, sizeof datagram, &from, 1);
            // Only the server we asked may answer the request.
            if (length < 0 || !is_ack_of(datagram, length, NW_SEQ_CONTROL) || !same_peer(from, server))
                continue;
            int id = first_free_record();
            if (id < 0)
                return;
            reliable_socket& s = Sockets[id];
            clear_record(s);
            s.peer = server;
            s.last_receive = now;
            s.state = NW_STATE_CONNECTING;
            // Must be set before nw_WorkReliable runs: receive_datagram uses it to treat the
            // connecting record as a client's and not as one waiting to be accepted.
            Client_socket = id;
            if (send_confirm(server) < 0) {
                // Undoes both steps, so no half-made connection remains.
                clear_record(s);
                Client_socket = -1;
                return;
            }
            *id_out = id;
            Connection_start = now;
            Last_confirm = now;
            s.last_send = now;
            int32_t wait_start = now;
            // nw_WorkReliable does the rest from here, including repeats of the confirm. Running
            // out of the 2 seconds is not an error; the 60-second limit from Connection_start
            // still applies.
            while (s.state != NW_STATE_CONNECTED && elapsed(wait_start, now_ms()) <= 2000) {
                nw_WorkReliable();
                if (s.state != NW_STATE_CONNECTED)
                    os_sleep_ms(10);
            }
            return;
        }
        if (elapsed(start, now) > 60000)
            return;
        // Asks again every 2 seconds, as a request can be lost. If the send fails the time is not
        // moved, so the next round tries at once.
        if (elapsed(last_request, now) > 2000) {
            if (send_message(server, NW_MSG_CONNECT, NW_SEQ_CONTROL, 0, nullptr, 0) < 0)
                os_debug_print("Error sending connection request! -- %d\n", hxnet_last_error());
            else
                last_request = now;
        }
    }
}

// Reports one newly confirmed peer per call and makes its record connected; from then on data is
// taken and can be sent. Returns -1 when none is waiting, so a server calls it repeatedly.
// address_out may be null.
int nw_Accept(net_address* address_out)
{
    if (!hxnet_is_ready())
        return -1;
    nw_WorkReliable();
    for (int id = 1; id < NW_MAX_SOCKETS; id++) {
        reliable_socket& s = Sockets[id];
        if (s.state != NW_STATE_ACCEPTED)
            continue;
        s.state = NW_STATE_CONNECTED;
        if (address_out)
            *address_out = s.peer;
        char text[40];
        hxnet_address_to_text(text, sizeof text, s.peer);
        os_debug_print("Got address from: %s\n", text);
        return id;
    }
    return -1;
}

// Stores a copy of the message and sends it at once; the caller's buffer is free again on return.
// Bad lengths give -1, and 0 means the message was not accepted. An empty message is allowed and
// takes a slot like any other.
int nw_SendReliable(int id, const void* data, int length)
{
    if (!hxnet_is_ready())
        return 0;
    nw_WorkReliable();
    if (!valid_id(id)) {
        os_debug_print("Invalid socket id passed to nw_NewSendReliable() -- %d\n", id);
        return 0;
    }
    reliable_socket& s = Sockets[id];
    if (s.state != NW_STATE_CONNECTED) {
        os_debug_print("Can't send packet because of status %d in nw_SendReliable(). socket = %d\n", s.state, id);
        return 0;
    }
    if (length < 0 || length > NW_MAX_MESSAGE || (length > 0 && !data))
        return -1;
    int slot = 0;
    while (slot < NW_WINDOW_SLOTS && s.send_blocks[slot])
        slot++;
    // Every slot holds a message the peer has not acknowledged. The order of messages could not be
    // kept if one were left out, so the whole connection is marked failed.
    if (slot == NW_WINDOW_SLOTS) {
        s.state = NW_STATE_FAILED;
        return 0;
    }
    auto* block = static_cast<uint8_t*>(mem_alloc(NW_MAX_MESSAGE, MEM_TYPE_GENERAL));
    if (!block)
        return 0;
    if (length > 0)
        std::memcpy(block, data, static_cast<size_t>(length));
    // From here on the message belongs to the window. Whatever the first send returns,
    // service_socket repeats it until it is acknowledged, so a -2 does not mean that the caller
    // has to send again.
    s.send_blocks[slot] = block;
    s.send_lengths[slot] = static_cast<uint16_t>(length);
    s.send_sequences[slot] = s.next_send_sequence;
    int32_t now = now_ms();
    int result = send_message(s.peer, NW_MSG_DATA, s.next_send_sequence, static_cast<uint32_t>(now), block, length);
    s.send_times[slot] = result == -2 ? earlier(now, 3000) : now;
    if (result > 0)
        s.last_send = now;
    s.next_send_sequence++;
    return result;
}

// Hands out the next message in sending order, or 0 when it has not arrived. An empty message also
// gives 0, and an unknown id gives -1. With 6 expected and only 7 stored, the result is 0 until 6
// comes in; then 6 and 7 are returned by two calls.
int nw_ReceiveReliable(int id, void* buffer, int size)
{
    nw_WorkReliable();
    if (!valid_id(id)) {
        os_debug_print("Invalid socket id passed to nw_NewReceiveReliable() -- %d\n", id);
        return -1;
    }
    reliable_socket& s = Sockets[id];
    if (s.state != NW_STATE_CONNECTED && s.state != NW_STATE_CONNECTING) {
        os_debug_print("Can't receive packet because it isn't connected in nw_ReceiveReliable(). socket = %d\n", id);
        return 0;
    }
    for (int k = 0; k < NW_WINDOW_SLOTS; k++) {
        if (!s.receive_blocks[k] || s.receive_sequences[k] != s.next_receive_sequence)
            continue;
        // A message longer than the buffer is cut and the rest is lost, because the block is freed
        // below; callers should offer room for a full NW_MAX_MESSAGE. A negative size counts as 0.
        int length = std::min(static_cast<int>(s.receive_lengths[k]), std::max(size, 0));
        if (length > 0)
            std::memcpy(buffer, s.receive_blocks[k], static_cast<size_t>(length));
        mem_free(s.receive_blocks[k]);
        s.receive_blocks[k] = nullptr;
        s.next_receive_sequence++;
        return length;
    }
    return 0;
}

// Frees the record and its unread and unacknowledged messages, and sets the caller's number to -1
// so that it is not used again. An unknown number is logged and left as it is.
void nw_NewCloseSocket(int* id, bool send_close)
{
    if (!id)
        return;
    if (!valid_id(*id)) {
        os_debug_print("Invalid socket id passed to nw_NewCloseSocket() -- %d\n", *id);
        return;
    }
    os_debug_print("Closing socket %d\n", *id);
    reliable_socket& s = Sockets[*id];
    if (Client_socket == *id)
        Client_socket = -1;
    // Must come before the record is cleared, since the peer's address is in it. The close is sent
    // once and not repeated; if it is lost, the peer notices only through its own time-out.
    if (hxnet_is_ready() && send_close && s.state != NW_STATE_FREE)
        send_message(s.peer, NW_MSG_CLOSE, NW_SEQ_CONTROL, 0, nullptr, 0);
    clear_record(s);
    *id = -1;
}

// Closes every record of this peer, connecting and failed ones included. A copy of the number is
// passed so that the loop's counter is not overwritten with -1.
void nw_CloseAddress(const net_address& address, bool send_close)
{
    for (int id = 1; id < NW_MAX_SOCKETS; id++)
        if (Sockets[id].state != NW_STATE_FREE && same_peer(Sockets[id].peer, address)) {
            int closing = id;
            nw_NewCloseSocket(&closing, send_close);
        }
}

int net_get_reliable_socket_status(int id) { return valid_id(id) ? Sockets[id].state : -1; }

// The measured ping, or the preset one while samples are still being gathered; 0 if there is
// neither and -1 for an unknown id.
int nw_GetPing(int id) { return valid_id(id) ? Sockets[id].ping : -1; }

// Gives the resend time something to work with before enough round trips are known. Once the ring
// of samples is full the measured value counts and this call is ignored.
void nw_SetInitialPing(int id, int ms)
{
    if (valid_id(id) && Sockets[id].sample_count < NW_PING_SAMPLES)
        Sockets[id].ping = ms;
}

// Values below 333 are ignored, in line with the lower bound in nw_resend_time. The setting
// belongs to the record and returns to 750 when it is cleared.
void nw_SetMinResendTime(int id, int ms)
{
    if (valid_id(id) && ms > 332)
        Sockets[id].min_resend_time = ms;
}
