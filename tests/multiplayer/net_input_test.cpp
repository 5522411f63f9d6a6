// A networked player's own input: move records, the send grid, batches on the wire, the
// server's replay and answer, and the client's reconciliation.
#include "net_play_fixture.h"

#include <cmath>
#include <limits>

using namespace net_test;

namespace {

// Drives both ends of the player input path inside one process. For the client side, moves are put
// in Net_input.pending, netgame_send_batch_step sends them to a raw server, and the datagrams are
// decoded again with the game's own reader. For the server side, input packets are built by hand
// and fed in as if a raw peer had sent them, and the answers are read back from that peer.
// Level_time is the clock for both, so a test sets it before the step that depends on it.
class NetInput : public net_play_fixture {
protected:
    // A pending move of 16 ms made at the time, moving forward by z and looking at yaw.
    static net_move move(float made_at, float z = 1.0f, float yaw = 0.0f, uint16_t flags = 0)
    {
        // Value initialisation leaves the saved entity state zeroed; a test that needs a real one
        // fills it with entity_state_save.
        net_move m{};
        m.flags = flags;
        m.frame_time = 0.016f;
        m.move = {0, 0, z};
        m.view[0] = yaw;
        m.made_at = made_at;
        return m;
    }
    // Writes the array directly, past netgame_sample_move, so neither its rounding nor its limit
    // on pending moves applies. The caller keeps the count within the array; the largest use here
    // is 40.
    static void pend(const net_move& m) { Net_input.pending[Net_input.pending_count++] = m; }

    // The records of an input packet as the server reads them.
    struct read_batch {
        std::vector<net_move> moves;
        uint16_t stamp = 0;
        float start = 0.0f;
        // Size of the whole datagram, with its type and length bytes, so it can be compared with
        // PACKET_MAX_LENGTH.
        size_t length = 0;
    };
    static read_batch decode(const bytes& datagram)
    {
        read_batch out;
        net_packet p;
        packet_attach(&p, datagram.data());
        out.length = datagram.size();
        // Stops at the first record that can't be read, so moves holds whole records and a cut one
        // would show as a wrong count.
        while (!packet_at_end(&p)) {
            net_move m{};
            if (!netgame_read_move(&p, &m, &out.stamp, &out.start)) break;
            out.moves.push_back(m);
        }
        return out;
    }
    // Takes the packets that have arrived since the last call, so a second call without a send in
    // between returns nothing. Tests use this to show that a step sent no batch.
    std::vector<bytes> sent_inputs()
    {
        std::vector<bytes> out;
        for (const bytes& p : unreliable_packets(server))
            if (p[0] == PKT_PLAYER_INPUT) out.push_back(p);
        return out;
    }
    // An input packet of records (frame time, forward) in one batch starting at start.
    static bytes input_packet(float start, const std::vector<std::pair<float, float>>& records, bool header = true,
                              int32_t stamp = -1)
    {
        // With header false no record carries the batch header flag. A stamp of -1 means the one
        // derived from start, so 10.0 gives 10000.
        net_packet p;
        packet_begin(&p, PKT_PLAYER_INPUT);
        for (size_t i = 0; i < records.size(); ++i) {
            net_move m{};
            m.frame_time = records[i].first;
            m.move = {0, 0, records[i].second};
            // A single record is both first and last and gets both flags.
            if (i == 0 && header) m.flags |= NET_MOVE_BATCH_HEADER;
            if (i + 1 == records.size()) m.flags |= NET_MOVE_BATCH_LAST;
            netgame_write_move(&p, &m, stamp >= 0 ? static_cast<uint16_t>(stamp) : netgame_batch_stamp(start), start);
        }
        packet_finish(&p);
        return bytes(packet_data(&p), packet_data(&p) + packet_total_length(&p));
    }
};

TEST_F(NetInput, TheNextBatchIsDueOnTheSendGrid)
{
    struct case_ {
        int32_t rate;
        // The grid counts from base in steps of 1 / rate. At 20 a second the points after 10.00
        // are 10.05 and 10.10, so a last send at 10.07 makes 10.10 due.
        float base, last, due;
    } const cases[] = {
        {20, 10.00f, 10.07f, 10.10f},
        {20, 10.00f, 10.05f, 10.10f},   // a send on a grid point waits a whole period
        {20, 10.00f, 10.00f, 10.05f},
        {0, 10.00f, 10.07f, 10.20f},    // a rate of 0 counts as 5 a second
    };
    for (const case_& c : cases)
        EXPECT_NEAR(netgame_next_send_time(c.rate, c.base, c.last), c.due, 1e-4)
            << c.rate << " " << c.base << " " << c.last;
}

TEST_F(NetInput, TheClientClampsTheServersRate)
{
    net_player* r = joined_client();
    // Payload is the rate, the update interval in ms, then the server's time as a float. The rate
    // of 0 is the case under test: a period of 1 / 0 would leave the client with no finite next
    // send time.
    bytes settings = {0, 50};
    put_float(settings, 12.0f);
    feed(game_packet(PKT_SERVER_SETTINGS, settings), server.address());
    EXPECT_EQ(r->rate, 5);
    EXPECT_TRUE(std::isfinite(netgame_next_send_time(r->rate, 12.0f, 12.0f)));
}

TEST_F(NetInput, StampsAreReadAsTheTimeNearestTheServers)
{
    EXPECT_EQ(netgame_batch_stamp(65.5304f), 65530);
    EXPECT_EQ(netgame_batch_stamp(65.538f), 2) << "65538 ms, low 16 bits";
    struct case_ {
        uint16_t stamp;
        // A stamp repeats every 65536 ms, so the reader picks the repeat closest to now. Stamp 2
        // at 65.530 could be 0.002 or 65.538, and the second is 8 ms away. The result may lie
        // ahead of now or, just after time 0, below zero.
        float now, time;
    } const cases[] = {
        {2, 65.530f, 65.538f},
        {65520, 65.530f, 65.520f},
        {65535, 0.002f, -0.001f},
        {100, 200.0f, 196.708f},   // 196608 + 100 ms
    };
    for (const case_& c : cases) EXPECT_NEAR(netgame_stamp_to_time(c.stamp, c.now), c.time, 1e-4) << c.stamp;
}

TEST_F(NetInput, EqualMovesTravelAsOneRecord)
{
    joined_client();
    main_body();
    Level_time = 10.2f;
    pend(move(10.016f));
    pend(move(10.032f));
    // This move already carries the header bit, yet must merge with the two before it: 3 * 0.016 =
    // 0.048 s in one record. If wire bits counted in the comparison, the batch would hold three
    // records.
    pend(move(10.048f, 1.0f, 0.0f, NET_MOVE_BATCH_HEADER));   // differs only in a wire bit
    pend(move(10.064f, 0.5f));
    netgame_send_batch_step();
    const auto sent = sent_inputs();
    ASSERT_EQ(sent.size(), 1u);
    const read_batch b = decode(sent[0]);
    ASSERT_EQ(b.moves.size(), 2u);
    EXPECT_NEAR(b.moves[0].frame_time, 0.048f, 1e-6);
    EXPECT_EQ(b.moves[0].flags, NET_MOVE_BATCH_HEADER);
    EXPECT_EQ(b.moves[1].flags, NET_MOVE_BATCH_LAST);
    // 0.5 * 127 = 63.5 lies between two steps, so half a step is the largest rounding error.
    EXPECT_NEAR(b.moves[1].move.z, 0.5f, 0.5f / 127.0f) << "scaled to 1/127";
    // The first move was made at 10.016 and lasted 0.016 s, so the batch begins at 10.0 and its
    // stamp is 10000.
    EXPECT_NEAR(b.start, 10.0f, 1e-6) << "made at of the first, less its frame time";
    EXPECT_EQ(b.stamp, 10000);
    EXPECT_EQ(Net_input.pending_count, 0);
    EXPECT_FLOAT_EQ(Net_input.last_send_time, 10.2f);
}

TEST_F(NetInput, ABatchHoldsOnePacketOfRecordsAndTheRestWait)
{
    joined_client(10.0f, 20);
    main_body();
    Level_time = 11.0f;
    // The yaw grows by 0.01 a move, so no two neighbours are equal and 40 moves need 40 records.
    for (int i = 0; i < 40; ++i) pend(move(10.0f + 0.016f * i, 1.0f, 0.01f * i));
    netgame_send_batch_step();
    auto sent = sent_inputs();
    ASSERT_EQ(sent.size(), 1u);
    read_batch b = decode(sent[0]);
    EXPECT_LE(b.length, static_cast<size_t>(PACKET_MAX_LENGTH));
    ASSERT_EQ(b.moves.size(), 31u);
    // The mark belongs on the last record that fitted, not on the last pending move, since the
    // server reads the batch up to it.
    EXPECT_TRUE(b.moves.back().flags & NET_MOVE_BATCH_LAST) << "the last record is whole and marked";
    EXPECT_EQ(Net_input.pending_count, 9);

    netgame_send_batch_step();
    EXPECT_TRUE(sent_inputs().empty()) << "not due again until 11.05";
    Level_time = 11.05f;
    netgame_send_batch_step();
    sent = sent_inputs();
    ASSERT_EQ(sent.size(), 1u);
    b = decode(sent[0]);
    ASSERT_EQ(b.moves.size(), 9u);
    EXPECT_NEAR(b.moves[0].view[0], 0.31f, 1e-6) << "the kept moves follow in order";
    // Move 31 was made at 10.0 + 0.496 s; less its own 0.016 s the second batch starts at 10.48,
    // stamp 10480.
    EXPECT_EQ(b.stamp, netgame_batch_stamp(10.0f + 0.016f * 31 - 0.016f));
    // Sent batches stay in the ring because a later correction looks them up by stamp.
    EXPECT_EQ(ring_count(&Net_input.batches), 2);
}

TEST_F(NetInput, MovesBeyondAHundredPendingAreDropped)
{
    joined_client();
    main_body();
    move_controls rec{};
    rec.movement = {0.3f, 0.7f, 1.0f};
    // The same controls are sampled 105 times and still fill separate slots: equal moves are
    // merged when a batch is sent, not when they are sampled.
    for (int i = 0; i < 105; ++i) netgame_sample_move(&rec);
    EXPECT_EQ(Net_input.pending_count, NET_MAX_PENDING_MOVES);
    const net_move& m = Net_input.pending[0];
    EXPECT_FLOAT_EQ(m.move.y, 0.0f) << "y is not sent";
    // 0.3 * 127 = 38.1 is rounded to 38, so the pending move already holds the value that goes on
    // the wire.
    EXPECT_NEAR(m.move.x, 38.0f / 127.0f, 1e-6) << "as the server will read it";
    EXPECT_FLOAT_EQ(m.move.z, 1.0f);
}

TEST_F(NetInput, NothingIsSampledOrSentInTheSpawnPhaseOrWithoutASession)
{
    entity* e = main_body();
    move_controls rec{};
    netgame_sample_move(&rec);
    EXPECT_EQ(Net_input.pending_count, 0) << "no session";
    EXPECT_FALSE(netgame_action_hook(Main_player, CONTROL_JUMP));

    joined_client();
    // The spawn phase lasts two send steps. The first moves it on to its second frame, the second
    // ends it, and until then sampling adds nothing.
    netgame_sync_of(e)->flags |= NETSYNC_SPAWN_FIRST;
    netgame_sample_move(&rec);
    EXPECT_EQ(Net_input.pending_count, 0);
    netgame_send_batch_step();
    EXPECT_TRUE(netgame_in_spawn_phase(e)) << "the second spawn frame";
    netgame_send_batch_step();
    EXPECT_FALSE(netgame_in_spawn_phase(e));
    // The hook returns true when it takes the action for the network. A jump is held as a flag for
    // the next sampled move, so the hook has to run before netgame_sample_move.
    EXPECT_TRUE(netgame_action_hook(Main_player, CONTROL_JUMP));
    EXPECT_FALSE(netgame_action_hook(Main_player, CONTROL_USE));
    netgame_sample_move(&rec);
    ASSERT_EQ(Net_input.pending_count, 1);
    EXPECT_EQ(Net_input.pending[0].flags & NET_MOVE_JUMP, NET_MOVE_JUMP);
}

TEST_F(NetInput, TheServerReplaysOnlyWholeNewerBatchesAndAnswersEach)
{
    start_server();
    raw_peer a;
    net_player* r = remote_with_body(a, 1, {0, 0, 0});
    entity* e = player_get_entity(r->owner);
    Level_time = 10.0f;
    net_snapshot s{};
    netgame_snapshot_of(e, &s);
    // Gives the history a snapshot at 10.0, the start of the first batch, for the replay to begin
    // from.
    netgame_history_push(e, &s, false);
    Level_time = 10.5f;
    auto answers = [&] {
        std::vector<uint16_t> stamps;
        // An answer is 3 header bytes, the 2-byte stamp of the batch and a position of three
        // floats, so the stamp is read at offset 3.
        for (const bytes& p : unreliable_packets(a))
            if (p[0] == PKT_STATE_CORRECTION && p.size() == 3u + 2 + 12) stamps.push_back(be16(p, 3));
        return stamps;
    };
    feed(input_packet(10.0f, {{0.016f, 1.0f}, {0.016f, 0.0f}}), a.address());
    EXPECT_EQ(answers(), std::vector<uint16_t>{10000});
    EXPECT_FLOAT_EQ(r->settings->last_input_time, 10.0f);
    // Lag is the present less the batch's start: 10.5 - 10.0.
    EXPECT_NEAR(r->lag, 0.5f, 1e-5);
    ASSERT_GT(netgame_history_count(e), 0);
    const net_snapshot* newest = netgame_history_at(e, netgame_history_count(e) - 1);
    // The two records cover 10.0 to 10.032; the rest up to 10.5 is filled in, which is why the
    // newest snapshot is flagged as extrapolated.
    EXPECT_FLOAT_EQ(newest->time, 10.5f) << "caught up to the present";
    EXPECT_TRUE(newest->flags & NET_SNAPSHOT_EXTRAPOLATED);

    struct case_ {
        const char* what;
        bytes packet;
        bool replayed;
    } const cases[] = {
        {"the same stamp again", input_packet(10.0f, {{0.016f, 1.0f}}), false},
        {"no batch header", input_packet(10.2f, {{0.016f, 1.0f}}, false), false},
        {"a frame time that is not a number", input_packet(10.2f, {{std::numeric_limits<float>::quiet_NaN(), 1.0f}}),
         false},
        {"a stamp in the future", input_packet(10.6f, {{0.016f, 1.0f}}), false},
        {"a record cut short", [] {
             // Bytes 1 and 2 are the packet's length, high byte first. They are rewritten to match
             // the shortened packet, so the framing holds and the record itself is what fails.
             bytes b = input_packet(10.2f, {{0.016f, 1.0f}});
             b.resize(b.size() - 3);
             b[1] = 0;
             b[2] = static_cast<uint8_t>(b.size());
             return b;
         }(), false},
        {"one millisecond later", input_packet(10.001f, {{0.016f, 1.0f}}), true},
    };
    int32_t replayed = Netgame_counters.batches_replayed;
    // The order matters: the refused packets stamped 10.2 and 10.6 come first. Had one of them
    // moved the last input time forward, the final packet at 10.001 would count as old and not be
    // replayed.
    for (const case_& c : cases) {
        feed(c.packet, a.address());
        EXPECT_EQ(Netgame_counters.batches_replayed, replayed + (c.replayed ? 1 : 0)) << c.what;
        EXPECT_EQ(answers().size(), c.replayed ? 1u : 0u) << c.what;
        replayed = Netgame_counters.batches_replayed;
    }
}

TEST_F(NetInput, ACorrectionPutsBackTheStateAfterTheAnsweredBatch)
{
    joined_client();
    entity* e = main_body();
    netgame_input_reset();
    Level_time = 20.0f;
    // Two batches sent and one move kept since; each first move's saved state is marked by its
    // maximum speed, which no replayed move changes.
    for (uint16_t stamp : {100, 200}) {
        net_batch* b = ring_push(&Net_input.batches, net_batch{});
        b->stamp = stamp;
        b->count = 1;
        b->moves[0] = move(19.9f);
        entity_state_save(e, &b->moves[0].state);
        // A move's state is the one saved before it ran, so the state after a batch is found in
        // the move that follows. The marks 1, 2 and 3 tell which one was restored.
        b->moves[0].state.max_speed = stamp == 100 ? 1.0f : 2.0f;
    }
    pend(move(19.95f));
    entity_state_save(e, &Net_input.pending[0].state);
    Net_input.pending[0].state.max_speed = 3.0f;
    auto correct = [&](uint16_t stamp, const vector3& at) {
        bytes b;
        put_be(b, stamp, 2);
        for (float f : {at.x, at.y, at.z}) put_float(b, f);
        feed(game_packet(PKT_STATE_CORRECTION, b), server.address());
    };
    // 9 matches none of the marks, so finding it unchanged shows that nothing was restored.
    e->max_speed = 9.0f;
    correct(999, {1, 0, 1});
    EXPECT_FLOAT_EQ(e->max_speed, 9.0f) << "a batch no longer kept";
    EXPECT_EQ(Netgame_counters.corrections, 0);
    correct(200, {3, 0, 4});
    EXPECT_FLOAT_EQ(e->max_speed, 3.0f) << "the newest batch: the first kept move's state";
    // Answering stamp 200 first must not lose batch 100 or the first move of batch 200, which this
    // older answer still needs.
    correct(100, {3, 0, 4});
    EXPECT_FLOAT_EQ(e->max_speed, 2.0f) << "an older batch: the next batch's first move";
    EXPECT_EQ(Netgame_counters.corrections, 2);
    bytes bad;
    // Stamp 200 belongs to a kept batch, so the infinite coordinate is the one reason left to
    // refuse the packet.
    put_be(bad, 200, 2);
    for (float f : {std::numeric_limits<float>::infinity(), 0.0f, 0.0f}) put_float(bad, f);
    feed(game_packet(PKT_STATE_CORRECTION, bad), server.address());
    EXPECT_EQ(Netgame_counters.corrections, 2) << "a position that is not finite";
    EXPECT_TRUE(std::isfinite(e->head.position.x));
}

}  // namespace
