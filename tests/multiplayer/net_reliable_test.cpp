// Reliable sockets against a raw peer that writes the protocol's exact bytes, on the fake clock.
#include "net_test_support.h"

using namespace net_test;

namespace {

// Plays the other end of a connection by hand. The peer queues exact datagrams on the library's
// port, a library call such as nw_WorkReliable reads and answers them, and the peer checks the
// answers. Time limits are reached by moving the clock, not by waiting.
class NetReliable : public net_fixture {
protected:
    // The raw peer connects to the library as a server; returns the accepted id.
    int accept_peer()
    {
        // The handshake has three steps: the request, an acknowledgement naming the request's
        // sequence in its data, and the confirm. The order matters, since nw_Accept returns -1
        // until the confirm has been handled.
        peer.send(reliable_bytes(NW_MSG_CONNECT, NW_SEQ_CONTROL, 0), port_);
        nw_WorkReliable();
        auto ack = peer.receive_frame();
        EXPECT_TRUE(ack && ack->type == NW_MSG_ACK && le(ack->data.data(), 4) == NW_SEQ_CONTROL);
        peer.send(reliable_bytes(NW_MSG_CONFIRM, NW_SEQ_CONFIRM, 0), port_);
        nw_WorkReliable();
        // Throws away the acknowledgement of the confirm, so that the next frame a test receives
        // is one it caused itself.
        peer.drain();
        net_address from{};
        return nw_Accept(&from);
    }
    void send_data(uint16_t sequence, const bytes& data, uint32_t time = 0)
    {
        // Only queues the datagram. The library sees it at the next nw_WorkReliable or
        // nw_ReceiveReliable, so several can be queued in a chosen order first.
        peer.send(reliable_bytes(NW_MSG_DATA, sequence, time, data), port_);
    }
    net_address library() const { return {LOOPBACK, static_cast<uint16_t>(port_)}; }
    raw_peer peer;
};

TEST_F(NetReliable, ServerHandshakeGoesFromConnectingToAcceptedToConnected)
{
    peer.send(reliable_bytes(NW_MSG_CONNECT, NW_SEQ_CONTROL, 0), port_);
    nw_WorkReliable();
    EXPECT_EQ(net_get_reliable_socket_status(1), NW_STATE_CONNECTING);
    auto ack = peer.receive();
    ASSERT_TRUE(ack);
    // After channel byte 1 the numbers are little-endian: sequence 0, length 4, time 0, then the
    // acknowledged sequence as four bytes, 0x42 0x01 being 0x0142 = 322.
    EXPECT_EQ(*ack, (bytes{1, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0x42, 0x01, 0, 0}));   // ack of 322

    net_address from{};
    EXPECT_EQ(nw_Accept(&from), -1);
    // A time with four different bytes shows the byte order in the echo, which must come back as
    // 4, 3, 2, 1.
    peer.send(reliable_bytes(NW_MSG_CONFIRM, NW_SEQ_CONFIRM, 0x01020304), port_);
    nw_WorkReliable();
    EXPECT_EQ(net_get_reliable_socket_status(1), NW_STATE_ACCEPTED);
    ack = peer.receive();
    ASSERT_TRUE(ack);
    EXPECT_EQ(*ack, (bytes{1, 0, 0, 0, 0, 4, 0, 4, 3, 2, 1, 0xBD, 0xFE, 0, 0}));   // 65213, time echoed

    // A repeated confirm (its acknowledgement lost) is answered again.
    peer.send(reliable_bytes(NW_MSG_CONFIRM, NW_SEQ_CONFIRM, 9), port_);
    nw_WorkReliable();
    auto again = peer.receive_frame();
    ASSERT_TRUE(again);
    EXPECT_EQ(le(again->data.data(), 4), NW_SEQ_CONFIRM);
    EXPECT_EQ(again->time, 9u);

    // nw_Accept moves the socket from accepted to connected and hands each connection out once, so
    // the second call below finds nothing.
    EXPECT_EQ(nw_Accept(&from), 1);
    EXPECT_EQ(net_get_reliable_socket_status(1), NW_STATE_CONNECTED);
    EXPECT_EQ(from.ip, LOOPBACK);
    EXPECT_EQ(from.port, peer.port());
    EXPECT_TRUE(debug_has("Got address from: IP: 127.0.0.1:" + std::to_string(peer.port()) + "\n"));
    EXPECT_EQ(nw_Accept(&from), -1);
}

TEST_F(NetReliable, RepeatedConnectRequestIsAckedAgainWithoutASecondSocket)
{
    ASSERT_EQ(accept_peer(), 1);
    peer.send(reliable_bytes(NW_MSG_CONNECT, NW_SEQ_CONTROL, 0), port_);
    nw_WorkReliable();
    auto ack = peer.receive_frame();
    ASSERT_TRUE(ack);
    EXPECT_EQ(le(ack->data.data(), 4), NW_SEQ_CONTROL);
    EXPECT_TRUE(debug_has("Received duplicate connection request: 1\n"));
    // The repeated request must be matched to the socket its sender already has. Otherwise each
    // lost acknowledgement would use up another record.
    for (int id = 2; id < NW_MAX_SOCKETS; id++)
        EXPECT_EQ(net_get_reliable_socket_status(id), NW_STATE_FREE);
}

TEST_F(NetReliable, ClientHandshake)
{
    // The answers wait in the socket before the blocking call polls it.
    struct { const char* name; bytes second; int state; } cases[] = {
        {"ack of the confirm", ack_bytes(NW_SEQ_CONFIRM, 0), NW_STATE_CONNECTED},
        {"first data", reliable_bytes(NW_MSG_DATA, 0, 0, {'h', 'i'}), NW_STATE_CONNECTED},
        {"another ack", ack_bytes(5, 0), NW_STATE_CONNECTING},
    };
    // An acknowledgement of the confirm completes the connection, and so does first data, which
    // shows that the server has gone on. An acknowledgement of some other sequence proves nothing,
    // so the id is returned while the socket is still connecting.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        nw_ResetSockets();
        // Frames left from the case before would otherwise be taken for this case's request and
        // confirm.
        peer.drain(1);
        peer.send(ack_bytes(NW_SEQ_CONTROL, 0), port_);
        peer.send(c.second, port_);
        int id = -1;
        nw_ConnectToServer(&id, peer.address());
        ASSERT_EQ(id, 1);
        EXPECT_EQ(nw_client_socket(), 1);
        EXPECT_EQ(net_get_reliable_socket_status(1), c.state);
        auto request = peer.receive_frame();
        ASSERT_TRUE(request);
        EXPECT_EQ(request->type, NW_MSG_CONNECT);
        EXPECT_EQ(request->sequence, NW_SEQ_CONTROL);
        auto confirm = peer.receive_frame();
        ASSERT_TRUE(confirm);
        EXPECT_EQ(confirm->type, NW_MSG_CONFIRM);
        EXPECT_EQ(confirm->sequence, NW_SEQ_CONFIRM);
    }
    uint8_t buffer[16];
    // The last case left the socket connecting. Reading from it gives 0, as for no message, and
    // not the -1 of an invalid id.
    EXPECT_EQ(nw_ReceiveReliable(1, buffer, sizeof buffer), 0);
}

TEST_F(NetReliable, ClientAcceptsTheAnswerOfItsServerOnly)
{
    raw_peer stranger;
    // The content is exactly what the client waits for and only the address is wrong, so the call
    // must run its full 60 s on the test clock and leave id at -1.
    stranger.send(ack_bytes(NW_SEQ_CONTROL, 0), port_);
    int id = -1;
    int start = now();
    nw_ConnectToServer(&id, peer.address());
    EXPECT_EQ(id, -1);
    EXPECT_GT(now() - start, 60000);
}

TEST_F(NetReliable, ClientRequestsEvery2000msAndGivesUpAfter60000ms)
{
    int id = -1;
    int start = now();
    nw_ConnectToServer(&id, peer.address());
    int spent = now() - start;
    EXPECT_EQ(id, -1);
    EXPECT_GT(spent, 60000);
    // The wait goes in steps, so it ends a little after the limit and not exactly on it. A request
    // after the one at 58290 ms would fall at 60300, which is why the count below stops at 30.
    EXPECT_LT(spent, 60100);
    auto requests = peer.drain();
    // At 0, 2010, 4020 ... 58290 ms: one each time more than 2000 ms have passed.
    EXPECT_EQ(requests.size(), 30u);
    for (const frame& f : requests)
        EXPECT_EQ(f.type, NW_MSG_CONNECT);
}

TEST_F(NetReliable, ClientRepeatsItsConfirmEvery750msThenTimesOut)
{
    peer.send(ack_bytes(NW_SEQ_CONTROL, 0), port_);
    int id = -1;
    nw_ConnectToServer(&id, peer.address());
    // An id is handed out although the confirm was never answered, so a caller must look at the
    // status before it treats the socket as connected.
    ASSERT_EQ(id, 1);
    EXPECT_EQ(net_get_reliable_socket_status(1), NW_STATE_CONNECTING);
    auto sent = peer.drain();
    ASSERT_EQ(sent.size(), 4u);   // the request, then confirms at 0, 760 and 1520 ms
    for (size_t i = 1; i < sent.size(); i++)
        EXPECT_EQ(sent[i].type, NW_MSG_CONFIRM);

    advance_ms(750);
    nw_WorkReliable();
    EXPECT_EQ(peer.drain().size(), 1u);
    // The blocking call already used 2010 ms and the step above 750, so this brings the total to
    // exactly 60000. The limit has to be exceeded, hence the single millisecond that follows.
    advance_ms(60000 - 2010 - 750);
    nw_WorkReliable();
    EXPECT_EQ(net_get_reliable_socket_status(1), NW_STATE_CONNECTING);
    advance_ms(1);
    nw_WorkReliable();
    EXPECT_EQ(net_get_reliable_socket_status(1), NW_STATE_FAILED);
    EXPECT_TRUE(debug_has("Reliable socket (1) timed out in nw_WorkReliable().\n"));
}

TEST_F(NetReliable, ServerFreesASocketLeftInLimboAfter60000ms)
{
    peer.send(reliable_bytes(NW_MSG_CONNECT, NW_SEQ_CONTROL, 0), port_);
    nw_WorkReliable();
    ASSERT_EQ(net_get_reliable_socket_status(1), NW_STATE_CONNECTING);
    // Exactly 60000 ms is still within the limit; the socket goes one millisecond later. No
    // nw_Accept has handed out its id, so the record becomes free at once, where the client's
    // timed-out socket stays failed for its holder to see.
    advance_ms(60000);
    nw_WorkReliable();
    EXPECT_EQ(net_get_reliable_socket_status(1), NW_STATE_CONNECTING);
    advance_ms(1);
    nw_WorkReliable();
    EXPECT_EQ(net_get_reliable_socket_status(1), NW_STATE_FREE);
    EXPECT_TRUE(debug_has("Reliable (but in limbo) socket (1) timed out in nw_WorkReliable().\n"));
}

TEST_F(NetReliable, MessagesAreDeliveredInSendOrder)
{
    ASSERT_EQ(accept_peer(), 1);
    uint8_t buffer[NW_READ_BUFFER];
    // Delivering sequence 0 first makes 1 the next expected, so the 3 sent below really arrives
    // too early.
    send_data(0, {'0'});
    EXPECT_EQ(nw_ReceiveReliable(1, buffer, sizeof buffer), 1);
    peer.drain();
    // Each message is acknowledged as it arrives, with its own sequence and time, even 3, which
    // can't be delivered yet. Waiting for the gap to close would make the peer resend messages
    // that are already stored.
    for (uint16_t sequence : {3, 1, 2}) {
        send_data(sequence, {static_cast<uint8_t>('0' + sequence)}, 100u + sequence);
        nw_WorkReliable();
        auto ack = peer.receive_frame();
        ASSERT_TRUE(ack);
        EXPECT_EQ(le(ack->data.data(), 4), sequence);
        EXPECT_EQ(ack->time, 100u + sequence);
    }
    for (char expected : {'1', '2', '3'}) {
        ASSERT_EQ(nw_ReceiveReliable(1, buffer, sizeof buffer), 1);
        EXPECT_EQ(buffer[0], expected);
    }
    EXPECT_EQ(nw_ReceiveReliable(1, buffer, sizeof buffer), 0);
}

TEST_F(NetReliable, ReceiveWindowAcrossTheWrap)
{
    // Offsets are added in 16 bits, so the large ones lie behind: next 65534 + 65535 gives 65533,
    // one behind, and 65534 + 73 gives 71, still ahead. Old messages within 73 are acknowledged
    // again because the first acknowledgement may have been lost.
    struct { uint16_t offset; bool acked; bool stored; } cases[] = {
        {74, false, false},          // too far ahead: left for a resend
        {73, true, true},            // the far end of the window
        {0, true, true},             // the next one
        {65535, true, false},        // one behind: a duplicate of a delivered message
        {65536 - 73, true, false},   // 73 behind
        {65536 - 74, false, false},
    };
    for (uint16_t next : {uint16_t{0}, uint16_t{65534}}) {
        for (auto c : cases) {
            uint16_t sequence = static_cast<uint16_t>(next + c.offset);
            SCOPED_TRACE(testing::Message() << "next " << next << ", sequence " << sequence);
            nw_ResetSockets();
            peer.drain(1);
            ASSERT_EQ(accept_peer(), 1);
            // Sets the window's position directly, which saves exchanging 65534 messages to get
            // near the wrap.
            nw_socket_record(1)->next_receive_sequence = next;
            send_data(sequence, {'d'});
            nw_WorkReliable();
            // Waits long for an expected acknowledgement and only 20 ms for one that must not
            // come, which keeps the refused cases quick.
            auto ack = peer.receive_frame(c.acked ? 500 : 20);
            EXPECT_EQ(ack.has_value(), c.acked);
            if (ack) {
                EXPECT_EQ(le(ack->data.data(), 4), sequence);
            }
            const reliable_socket* s = nw_socket_record(1);
            int stored = 0;
            // A slot counts only if it holds a block. The sequence alone is not enough, since an
            // empty slot may contain a 0 that matches sequence 0.
            for (int k = 0; k < NW_WINDOW_SLOTS; k++)
                stored += s->receive_blocks[k] && s->receive_sequences[k] == sequence;
            EXPECT_EQ(stored, c.stored ? 1 : 0);
            // A second copy is acknowledged again and never stored twice.
            if (c.stored) {
                send_data(sequence, {'d'});
                nw_WorkReliable();
                EXPECT_TRUE(peer.receive_frame());
                stored = 0;
                for (int k = 0; k < NW_WINDOW_SLOTS; k++)
                    stored += s->receive_blocks[k] != nullptr;
                EXPECT_EQ(stored, 1);
            }
        }
    }
    // Delivery runs on through 65535 to 0.
    nw_ResetSockets();
    ASSERT_EQ(accept_peer(), 1);
    nw_socket_record(1)->next_receive_sequence = 65535;
    // 0 arrives before 65535 and must be held back, as it follows 65535 once the counter wraps.
    send_data(0, {'b'});
    send_data(65535, {'a'});
    uint8_t buffer[8];
    ASSERT_EQ(nw_ReceiveReliable(1, buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], 'a');
    ASSERT_EQ(nw_ReceiveReliable(1, buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], 'b');
}

TEST_F(NetReliable, ResendTimeFollowsThePing)
{
    // The resend time is 5/4 of the ping but at least the minimum: 1000 gives 1250, while 200
    // gives 250 and is raised to 750. A ping above 3000 or below 0 is not used, so 3000 gives 3750
    // and 3001 falls back to 750.
    struct { int min_resend, ping, resend; } cases[] = {
        {750, 0, 750}, {750, 200, 750}, {750, 1000, 1250}, {750, 3001, 750}, {750, 3000, 3750},
        {333, 100, 333}, {333, 400, 500}, {333, -50, 333},
    };
    for (auto c : cases) {
        reliable_socket s{};
        s.min_resend_time = c.min_resend;
        s.ping = c.ping;
        EXPECT_EQ(nw_resend_time(s), c.resend) << c.min_resend << " / " << c.ping;
    }
    // 333 is the smallest minimum accepted. A lower value is ignored and not raised to 333, so the
    // record keeps its 750.
    nw_SetMinResendTime(1, 332);
    EXPECT_EQ(nw_socket_record(1)->min_resend_time, 750);
    nw_SetMinResendTime(1, 333);
    EXPECT_EQ(nw_socket_record(1)->min_resend_time, 333);
}

TEST_F(NetReliable, UnacknowledgedMessageIsSentAgainAfterTheResendTime)
{
    ASSERT_EQ(accept_peer(), 1);
    const uint8_t message[5] = {'h', 'e', 'l', 'l', 'o'};
    int sent_at = now();
    EXPECT_EQ(nw_SendReliable(1, message, 5), 16);   // channel byte, header, message
    auto first = peer.receive_frame();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, NW_MSG_DATA);
    EXPECT_EQ(first->sequence, 0);
    EXPECT_EQ(first->length, 5);
    EXPECT_EQ(first->time, static_cast<uint32_t>(sent_at));
    EXPECT_EQ(first->data, bytes(message, message + 5));

    // The resend is due once the full 750 ms have passed, not after more than 750, so 749 is the
    // last quiet moment.
    advance_ms(749);
    nw_WorkReliable();
    EXPECT_FALSE(peer.receive_frame(20));
    advance_ms(1);
    nw_WorkReliable();
    auto again = peer.receive_frame();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->sequence, 0);
    // The second copy carries the time of its own sending. With the old time, an acknowledgement
    // of it would count the wait before the resend as part of the round trip.
    EXPECT_EQ(again->time, static_cast<uint32_t>(now()));
    EXPECT_EQ(again->data, first->data);

    // Once acknowledged it is never sent again.
    peer.send(ack_bytes(0, again->time), port_);
    nw_WorkReliable();
    advance_ms(5000);
    nw_WorkReliable();
    EXPECT_FALSE(peer.receive_frame(20));
}

TEST_F(NetReliable, PingIsTheMiddleOfTenRoundTrips)
{
    ASSERT_EQ(accept_peer(), 1);
    nw_SetInitialPing(1, 120);
    EXPECT_EQ(nw_GetPing(1), 120);
    for (int i = 1; i <= 10; i++) {
        // The round trip is the clock less the echoed time, so these give 10, 20 ... 100 ms.
        // Sequence 999 was never sent, yet the acknowledgement still counts as a sample.
        peer.send(ack_bytes(999, static_cast<uint32_t>(now() - 10 * i)), port_);
        nw_WorkReliable();
        if (i < 10) {
            EXPECT_EQ(nw_GetPing(1), 120);
        }
    }
    // The ping changes only with the tenth sample. 65 is halfway between the samples of 60 and 70.
    EXPECT_EQ(nw_GetPing(1), 65);
    // An initial ping counts only until there is a measured one.
    nw_SetInitialPing(1, 500);
    EXPECT_EQ(nw_GetPing(1), 65);
}

TEST_F(NetReliable, SeventySixthUnacknowledgedSendFailsTheSocket)
{
    ASSERT_EQ(accept_peer(), 1);
    uint8_t message[4] = {};
    // With no acknowledgements, each send keeps one slot of the window occupied.
    for (int i = 0; i < NW_WINDOW_SLOTS; i++)
        ASSERT_GT(nw_SendReliable(1, message, 4), 0) << i;
    // A full window is fatal: the send returns 0 and the socket fails. It neither waits nor drops
    // the message quietly, which would break the promise of ordered delivery.
    EXPECT_EQ(nw_SendReliable(1, message, 4), 0);
    EXPECT_EQ(net_get_reliable_socket_status(1), NW_STATE_FAILED);
}

TEST_F(NetReliable, HeartbeatsAndSilence)
{
    ASSERT_EQ(accept_peer(), 1);
    // Exactly 10000 ms without traffic is still quiet; the heartbeat goes out one millisecond
    // later.
    advance_ms(10000);
    nw_WorkReliable();
    EXPECT_FALSE(peer.receive_frame(20));
    advance_ms(1);
    nw_WorkReliable();
    auto beat = peer.receive_frame();
    ASSERT_TRUE(beat);
    EXPECT_EQ(beat->type, NW_MSG_HEARTBEAT);
    EXPECT_EQ(beat->sequence, 0);
    EXPECT_EQ(beat->time, static_cast<uint32_t>(now()));

    // A heartbeat from the peer keeps the socket alive; silence past 900000 ms fails it.
    advance_ms(899000);
    peer.send(reliable_bytes(NW_MSG_HEARTBEAT, 0, 0), port_);
    // 10001 + 899000 = 909001 ms have passed since the peer was last heard, already over the
    // limit. The socket survives because this call takes in the waiting heartbeat before it judges
    // the silence.
    nw_WorkReliable();
    advance_ms(900000);
    nw_WorkReliable();
    EXPECT_EQ(net_get_reliable_socket_status(1), NW_STATE_CONNECTED);
    advance_ms(1);
    nw_WorkReliable();
    EXPECT_EQ(net_get_reliable_socket_status(1), NW_STATE_FAILED);
    EXPECT_TRUE(debug_has("Reliable Socket (1) timed out in nw_WorkReliable().\n"));
}

TEST_F(NetReliable, CloseFreesTheRecordOnBothSides)
{
    ASSERT_EQ(accept_peer(), 1);
    peer.send(reliable_bytes(NW_MSG_CLOSE, NW_SEQ_CONTROL, 0), port_);
    nw_WorkReliable();
    EXPECT_EQ(net_get_reliable_socket_status(1), NW_STATE_FREE);
    EXPECT_TRUE(debug_has("Closing socket 1\n"));
    EXPECT_FALSE(peer.receive_frame(20));   // no close goes back

    // The freed record is used again, so the new connection has id 1 too.
    ASSERT_EQ(accept_peer(), 1);
    uint8_t message[3] = {1, 2, 3};
    // Leaves an unacknowledged message behind, so the close also has to deal with a send slot in
    // use.
    nw_SendReliable(1, message, 3);
    peer.drain();
    int id = 1;
    nw_NewCloseSocket(&id, true);
    // The id is passed by pointer and set to -1, so the caller can't go on using a number that may
    // soon belong to another connection.
    EXPECT_EQ(id, -1);
    EXPECT_EQ(net_get_reliable_socket_status(1), NW_STATE_FREE);
    auto close = peer.receive();
    ASSERT_TRUE(close);
    // A close is a bare header: the control sequence 322 as 0x42 0x01, then length 0 and time 0.
    EXPECT_EQ(*close, (bytes{1, NW_MSG_CLOSE, 0, 0x42, 0x01, 0, 0, 0, 0, 0, 0}));

    ASSERT_EQ(accept_peer(), 1);
    nw_CloseAddress(peer.address(), false);
    EXPECT_EQ(net_get_reliable_socket_status(1), NW_STATE_FREE);
}

TEST_F(NetReliable, MalformedMessagesAreIgnored)
{
    ASSERT_EQ(accept_peer(), 1);
    // 601 is one byte over the longest message, the second case claims 100 bytes where 50 arrived,
    // and the third ends inside the header. None may be acknowledged, since the peer would then
    // take the message as delivered.
    struct { const char* name; bytes datagram; } cases[] = {
        {"data claiming 601 bytes", reliable_bytes(NW_MSG_DATA, 0, 0, bytes(601, 1))},
        {"data claiming more than arrived", reliable_bytes(NW_MSG_DATA, 0, 0, bytes(50, 1), 100)},
        {"header cut short", bytes{1, NW_MSG_DATA, 0, 0, 0}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer.send(c.datagram, port_);
        nw_WorkReliable();
        EXPECT_FALSE(peer.receive_frame(20));
        EXPECT_EQ(nw_socket_record(1)->receive_blocks[0], nullptr);
    }
    uint8_t message[4] = {};
    ASSERT_GT(nw_SendReliable(1, message, 4), 0);
    peer.drain();
    // The clock hasn't moved since the send, so this is the message's own time. The first two
    // acknowledgements below are wrong in their data alone and the third in its time alone.
    uint32_t sent = static_cast<uint32_t>(now());
    peer.send(reliable_bytes(NW_MSG_ACK, 0, sent, {0, 0, 0}), port_);      // data length 3
    peer.send(reliable_bytes(NW_MSG_ACK, 0, sent, {0, 0, 0}, 4), port_);   // claims 4, 3 arrived
    peer.send(ack_bytes(0, 0), port_);   // time 0: a late answer to a control message
    nw_WorkReliable();
    // None of the three may release the message or count as a round trip. The complete
    // acknowledgement that follows does both.
    EXPECT_NE(nw_socket_record(1)->send_blocks[0], nullptr);
    EXPECT_EQ(nw_socket_record(1)->sample_count, 0u);
    peer.send(ack_bytes(0, sent), port_);
    nw_WorkReliable();
    EXPECT_EQ(nw_socket_record(1)->send_blocks[0], nullptr);
    EXPECT_EQ(nw_socket_record(1)->sample_count, 1u);

    bytes too_long(601, 0);
    // 600 bytes is the longest message. One byte more is refused with -1, and the socket stays
    // usable, as the next send shows.
    EXPECT_EQ(nw_SendReliable(1, too_long.data(), 601), -1);
    EXPECT_GT(nw_SendReliable(1, too_long.data(), 600), 0);
}

TEST_F(NetReliable, IdsOutsideTheTableAreRefused)
{
    uint8_t buffer[8] = {};
    // The table's ids run from 0 to 39, so these are the nearest values outside it on either side.
    for (int id : {-1, 40}) {
        SCOPED_TRACE(id);
        Debug_lines.clear();
        std::string text = std::to_string(id);
        EXPECT_EQ(nw_SendReliable(id, buffer, 1), 0);
        EXPECT_TRUE(debug_has("Invalid socket id passed to nw_NewSendReliable() -- " + text + "\n"));
        EXPECT_EQ(nw_ReceiveReliable(id, buffer, sizeof buffer), -1);
        EXPECT_TRUE(debug_has("Invalid socket id passed to nw_NewReceiveReliable() -- " + text + "\n"));
        int closing = id;
        nw_NewCloseSocket(&closing, true);
        // A refused close leaves the caller's id as it was, unlike a successful one, which sets it
        // to -1.
        EXPECT_EQ(closing, id);
        EXPECT_TRUE(debug_has("Invalid socket id passed to nw_NewCloseSocket() -- " + text + "\n"));
        EXPECT_EQ(net_get_reliable_socket_status(id), -1);
        EXPECT_EQ(nw_GetPing(id), -1);
        // The setters return nothing, so the only demand is that they leave memory outside the
        // table alone.
        nw_SetInitialPing(id, 5);
        nw_SetMinResendTime(id, 500);
    }
    // The last valid id is accepted even though its record is free. There is no peer to tell, so
    // no close frame goes out.
    int last = 39;
    nw_NewCloseSocket(&last, true);
    EXPECT_EQ(last, -1);
    EXPECT_TRUE(debug_has("Closing socket 39\n"));
    EXPECT_FALSE(peer.receive_frame(20));
    // Id 2 is valid but not connected. Sending gives 0 as for an invalid id, while receiving gives
    // 0 here and -1 there, so only the receive result tells the two apart.
    EXPECT_EQ(nw_SendReliable(2, buffer, 1), 0);
    EXPECT_TRUE(debug_has("Can't send packet because of status 0 in nw_SendReliable(). socket = 2\n"));
    EXPECT_EQ(nw_ReceiveReliable(2, buffer, sizeof buffer), 0);
    EXPECT_TRUE(debug_has("Can't receive packet because it isn't connected in nw_ReceiveReliable(). socket = 2\n"));
}

TEST_F(NetReliable, ElapsedTimesSurviveTheClockWrap)
{
    ASSERT_EQ(accept_peer(), 1);
    // Park the 32-bit millisecond clock just below its wrap to negative values.
    int64_t to_wrap = static_cast<int64_t>(INT32_MAX) - now() - 100;
    advance_ms(to_wrap);
    // The jump is far longer than the 900000 ms of silence allowed, so the peer is heard again
    // before the next nw_WorkReliable.
    peer.send(reliable_bytes(NW_MSG_HEARTBEAT, 0, 0), port_);
    uint8_t message[2] = {1, 2};
    ASSERT_GT(nw_SendReliable(1, message, 2), 0);
    peer.drain();
    // Starting 100 ms below the highest value, this ends about 700 ms past the wrap. It is also
    // longer than the 750 ms resend time, so a resend would be due here on a clock that doesn't
    // wrap.
    advance_ms(800);   // across the wrap
    nw_WorkReliable();
    EXPECT_EQ(net_get_reliable_socket_status(1), NW_STATE_CONNECTED);
    // The times were lowered to the wrapped clock, so the resend waits its full time again.
    EXPECT_FALSE(peer.receive_frame(20));
    advance_ms(750);
    nw_WorkReliable();
    auto again = peer.receive_frame();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->type, NW_MSG_DATA);
}

} // namespace
