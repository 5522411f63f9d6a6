// Replication: sync modes and flags, rings, histories and rewinds, state look-ups and
// interpolation, applying states and the object hooks, the id map and the server's derived states.
// Entities here are bare records with handles; the object move is a predictable stand-in.
#include "core/game_state.h"
#include "core/timer.h"
#include "entities/entity.h"
#include "entities/movemode.h"
#include "multiplayer/net_sync.h"
#include "multiplayer/netgame.h"
#include "objects/entity_move.h"
#include "objects/object_frame.h"
#include "player_weapons/player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// What the stand-in move saw; it carries the object along its velocity.
struct move_log {
    // Counts moves since the last reset. Zero proves that a look-up was answered from a stored
    // snapshot without simulating.
    int32_t calls = 0;
    // Taken during the move, because the caller has popped its mode again by the time a test can
    // look.
    uint32_t mode = 0;
    float time = 0.0f;
    vector3 input = {};
};
// Global because the move hook is a plain function pointer and has nowhere to carry test data.
move_log Moves;

// Replaces the real move with position += velocity x time on x and z, so results can be worked out
// by hand. It ignores the input and leaves height and velocity alone, so a change in those comes
// from the code under test.
int32_t predictable_move(game_object* obj, float time, bool, bool)
{
    ++Moves.calls;
    Moves.mode = netgame_current_sync_mode();
    Moves.time = time;
    // The cast relies on the object being the head at the very start of an entity, so the hook may
    // be given entities only.
    Moves.input = reinterpret_cast<entity*>(obj)->move_input;
    obj->position.x += obj->physics.velocity.x * time;
    obj->position.z += obj->physics.velocity.z * time;
    return 0;
}

// The address of a value that lives to the end of the full expression.
template <typename T>
const T* tmp(const T& value)
{
    // The pointer is good for the statement that makes it. Keeping it in a variable would leave it
    // dangling once the temporary dies.
    return &value;
}

// Just the index is filled in. Snapshots and entities refer to a mode by address, so these objects
// must outlive the tests that use them.
movemode Run_mode = [] {
    movemode m{};
    m.index = MM_RUN;
    return m;
}();
movemode Fall_mode = [] {
    movemode m{};
    m.index = MM_FALL;
    return m;
}();

// Supplies bare entities, each bound to a real object slot so that its handle resolves, and short
// builders for snapshots and states. It swaps the global move hook for the predictable one and
// undoes the globals it touches afterwards.
class sync_fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Moves = {};
        Netgame_move_for_time = predictable_move;
        // The level time is a global that many tests set, so its old value is kept for the
        // tear-down.
        saved_level_time_ = Level_time;
    }
    void TearDown() override
    {
        while (netgame_sync_mode_depth() > 0) netgame_pop_sync_mode();
        // The session ends before the sync data is reset and the players are deleted. Cancelling
        // the pending game state comes later because shutting down a client queues one.
        netgame_shutdown();
        netgame_sync_reset();
        gamestate_reset();
        gamestate_cancel_pending();
        while (Player_ring_head != nullptr) player_delete(Player_ring_head);
        // The loop above deleted this player too, so the global pointer would otherwise dangle.
        Main_player = nullptr;
        Netgame_move_for_time = obj_move_for_time;
        Level_time = saved_level_time_;
        // The slots are given back while the entities they point to still exist; bodies_ is
        // destroyed after this.
        for (int32_t slot : slots_) obj_slot_release(slot);
    }
    // A bare entity record that its handle resolves to.
    entity* body()
    {
        // Entities live on the heap, so the pointers handed out stay valid when the vector grows.
        auto e = std::make_unique<entity>();
        const int32_t slot = obj_slot_take();
        EXPECT_GE(slot, 0);
        // Binding yields the handle by which the sync code finds the entity. The slot number is
        // kept because the tear-down releases by slot, not by handle.
        e->head.handle = obj_slot_bind(slot, &e->head);
        slots_.push_back(slot);
        e->head.type = OBJ_ENTITY;
        e->mode = &Run_mode;
        e->max_speed = 10.0f;
        bodies_.push_back(std::move(e));
        return bodies_.back().get();
    }
    // A server session with an entity whose rings are attached.
    entity* server_body()
    {
        // The role is set on the first call alone, so a test can ask for several bodies within one
        // session. It must precede the attaching, since the role decides which rings are
        // allocated.
        if (!netgame_is_server()) netgame_set_role(NETGAME_ROLE_SERVER);
        entity* e = body();
        EXPECT_TRUE(netgame_attach_rings(e));
        return e;
    }
    static net_snapshot snapshot(float time, float x, vector3 input = {}, vector3 velocity = {})
    {
        net_snapshot s{};
        s.time = time;
        // The input is stored twice, as the command that made the snapshot and as part of the
        // movement state. Both copies must agree for a snapshot to count as made by input or as
        // idle.
        s.move.move = input;
        s.move.state.position = {x, 0, 0};
        s.move.state.velocity = velocity;
        s.move.state.move_input = input;
        s.move.state.mode = &Run_mode;
        return s;
    }
    // Builds a state that lies on the x axis with zero velocity and direction, so a test needs to
    // set only the fields it is about.
    static net_state record(float time, float x, float yaw = 0.0f)
    {
        net_state r{};
        r.time = time;
        r.position = {x, 0, 0};
        r.yaw = yaw;
        return r;
    }
    std::vector<std::unique_ptr<entity>> bodies_;
    std::vector<int32_t> slots_;
    float saved_level_time_ = 0.0f;
};

using NetSync = sync_fixture;
using NetRing = sync_fixture;

TEST_F(NetSync, FlagsOfEveryModeWordForTheLocalEntityAndOthers)
{
    netgame_set_role(NETGAME_ROLE_SERVER);
    Main_player = player_create(true);
    entity* own = body();
    entity* other = body();
    // The sync code recognises the local entity by this handle. Without it both bodies would be
    // treated as others.
    Main_player->entity_handle = own->head.handle;
    struct row {
        uint32_t mode;
        int32_t local, others;
    };
    // The expected values show separate bits for the two kinds of entity. Going from 0x202 to
    // 0x4222 adds 0x4020, and that gives others 0x011 where they had nothing. Going from 0x4222 to
    // 0x4226 adds 0x4, and that changes the local flags alone, from 0x011 to 0x013.
    const row rows[] = {
        // 0x46222 holds 0x2000, the local half's idle-deceleration bit.
        {0x8060, 0x000, 0x023},  {0x4222, 0x011, 0x011}, {0x4226, 0x013, 0x011}, {0x24020, 0x000, 0x091},
        {0x46222, 0x111, 0x111}, {0x180000, 0x200, 0x200}, {0x41A0, 0x000, 0x01D}, {0x21E, 0x01F, 0x000},
        {0x216, 0x01B, 0x000},   {0x202, 0x011, 0x000},
    };
    EXPECT_EQ(netgame_object_sync_flags(&other->head), 0) << "empty stack";
    for (const row& r : rows) {
        netgame_push_sync_mode(r.mode);
        EXPECT_EQ(netgame_object_sync_flags(&own->head), r.local) << std::hex << r.mode;
        EXPECT_EQ(netgame_object_sync_flags(&other->head), r.others) << std::hex << r.mode;
        netgame_pop_sync_mode();
    }
}

TEST_F(NetSync, NoSessionGivesNoFlagsAndTheStackIgnoresOverflowAndUnderflow)
{
    entity* e = body();
    // A mode is on the stack but no role is set, so the flags are still 0.
    netgame_push_sync_mode(NETSYNC_MODE_SERVER_OBJECT_FRAME);
    EXPECT_EQ(netgame_object_sync_flags(&e->head), 0);
    netgame_pop_sync_mode();

    netgame_set_role(NETGAME_ROLE_CLIENT);
    for (int32_t i = 0; i < NETSYNC_STACK_SIZE; ++i) netgame_push_sync_mode(NETSYNC_MODE_FORWARD);
    // Had this push replaced the top entry, the flags below would be 0x23 and not the 0x11 of the
    // forward mode.
    netgame_push_sync_mode(NETSYNC_MODE_SERVER_OBJECT_FRAME);  // full: ignored
    EXPECT_EQ(netgame_sync_mode_depth(), NETSYNC_STACK_SIZE);
    EXPECT_EQ(netgame_object_sync_flags(&e->head), 0x11);
    // The extra pop must not drive the depth below zero; the push that follows shows the stack
    // still works.
    for (int32_t i = 0; i <= NETSYNC_STACK_SIZE; ++i) netgame_pop_sync_mode();  // one pop too many
    EXPECT_EQ(netgame_sync_mode_depth(), 0);
    EXPECT_EQ(netgame_object_sync_flags(&e->head), 0);
    netgame_push_sync_mode(NETSYNC_MODE_REPLAY);
    EXPECT_EQ(netgame_object_sync_flags(&e->head), 0x1D);
}

TEST_F(NetSync, StanceSpheresOfARemoteEntityFollowOnlyWhileItIsSimulatedHere)
{
    entity* e = body();
    EXPECT_TRUE(entity_sync_allows_spheres(e)) << "no session";
    netgame_set_role(NETGAME_ROLE_CLIENT);
    // A session with an empty mode stack refuses, whereas no session at all allows.
    EXPECT_FALSE(entity_sync_allows_spheres(e)) << "between steps";
    struct row {
        uint32_t mode;
        bool want;
    };
    for (const row& r : {row{NETSYNC_MODE_SERVER_OBJECT_FRAME, true}, row{NETSYNC_MODE_FORWARD, false},
                         row{NETSYNC_MODE_REPLAY, false}}) {
        // The scope pops its mode at the end of each pass, so the modes do not pile up.
        netgame_sync_scope scope(r.mode);
        EXPECT_EQ(entity_sync_allows_spheres(e), r.want) << std::hex << r.mode;
    }
    // This flag overrides the mode: the stack is empty again here, the case that was refused
    // above.
    e->head.flags |= OF_LOCAL_SIM;
    EXPECT_TRUE(entity_sync_allows_spheres(e)) << "simulated on this machine";
}

TEST_F(NetRing, TwoThousandAndOneSlotsFedTwentyFiveHundredKeepTheLastTwoThousandInOrder)
{
    net_ring<net_state> ring;
    // One slot stays free to tell a full ring from an empty one, so asking for 2000 records
    // allocates 2001 slots.
    ASSERT_TRUE(ring_set_capacity(&ring, NETSYNC_STATE_SLOTS - 1));
    EXPECT_EQ(ring.capacity, NETSYNC_STATE_SLOTS);
    for (int32_t i = 0; i < 2500; ++i) ring_push(&ring, record(static_cast<float>(i), 0));
    ASSERT_EQ(ring_count(&ring), 2000);
    EXPECT_EQ(ring.high_water, 2000);
    // Pushes 0 to 499 were overwritten, so index 0 holds 500 and index 1999 holds 2499. The
    // assertion stops at the first mismatch.
    for (int32_t i = 0; i < 2000; ++i) ASSERT_EQ(ring_at(&ring, i)->time, static_cast<float>(500 + i)) << i;
    EXPECT_EQ(ring_newest(&ring)->time, 2499.0f);
    // An index equal to the count is already out of range and yields null.
    EXPECT_EQ(ring_at(&ring, 2000), nullptr);
    ring_destroy(&ring);
}

TEST_F(NetRing, DroppingTheNewestAcrossTheWrapKeepsTheOldestAndLaterPushesFollowThem)
{
    net_ring<net_state> ring;
    ASSERT_TRUE(ring_set_capacity(&ring, 4));  // 5 slots, 4 held
    for (int32_t i = 0; i < 7; ++i) ring_push(&ring, record(static_cast<float>(i), 0));  // holds 3..6
    // Of 3, 4, 5 and 6 the two oldest stay, which takes the write position back across the end of
    // the five slots.
    ring_truncate(&ring, 2);
    ASSERT_EQ(ring_count(&ring), 2);
    EXPECT_EQ(ring_newest(&ring)->time, 4.0f);
    // Three pushes onto 3 and 4 would make five records, one more than fits, so 3 is overwritten
    // and 4 becomes the oldest.
    for (int32_t i = 10; i < 13; ++i) ring_push(&ring, record(static_cast<float>(i), 0));
    const float want[] = {4, 10, 11, 12};
    ASSERT_EQ(ring_count(&ring), 4);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(ring_at(&ring, i)->time, want[i]);
    ring_truncate(&ring, 0);
    EXPECT_EQ(ring_count(&ring), 0);
    EXPECT_EQ(ring_newest(&ring), nullptr);
    ring_destroy(&ring);
}

TEST_F(NetSync, RingsAttachPerRoleAndFollowTheSlotsOwner)
{
    netgame_set_role(NETGAME_ROLE_CLIENT);
    entity* e = body();
    ASSERT_TRUE(netgame_attach_rings(e));
    EXPECT_EQ(netgame_sync_of(e)->history.capacity, 0) << "a client keeps no history";
    EXPECT_EQ(netgame_sync_of(e)->states.capacity, NETSYNC_STATE_SLOTS);
    // Leaves a record behind from the client session, to show below that attaching under a new
    // role does not bring it back.
    netgame_state_push(e, tmp(record(1.0f, 0)));
    netgame_shutdown();

    netgame_set_role(NETGAME_ROLE_SERVER);
    ASSERT_TRUE(netgame_attach_rings(e));
    EXPECT_EQ(netgame_sync_of(e)->history.capacity, NETSYNC_HISTORY_SLOTS);
    EXPECT_EQ(netgame_state_newest(e), nullptr);
    // A new entity in the same slot starts with nothing of the old one's.
    netgame_state_push(e, tmp(record(1.0f, 0)));
    auto next_record = std::make_unique<entity>();
    entity* next = next_record.get();
    // Adding 0x10000 keeps the low 16 bits of the handle, so it refers to the same slot under
    // another owner. The sync data is kept by slot, and the full handle tells whether it still
    // belongs to the entity asking.
    next->head.handle = e->head.handle + 0x10000;
    EXPECT_EQ(netgame_state_newest(next), nullptr);
    // The new owner finds no ring storage at all, not merely an empty ring, and has to attach its
    // own.
    EXPECT_EQ(netgame_sync_of(next)->states.capacity, 0);
}

TEST_F(NetSync, ASnapshotTakesTheMovementStateAndRestoringPutsItBack)
{
    netgame_set_role(NETGAME_ROLE_SERVER);
    entity* e = body();
    Level_time = 3.5f;
    e->head.position = {1, 2, 3};
    // Deliberately different from the position, to show that a restore does not bring this value
    // back.
    e->head.previous_position = {9, 9, 9};
    e->head.physics.velocity = {4, 5, 6};
    e->head.orientation.forward = {0, 0, -1};
    e->move_input = {0, 0, 1};
    e->turn_input = {0.5f, 0.25f, 0};
    e->body_angles = {0, 1.25f, 0};
    entity_motion_of(e)->eye_angles = {0.3f, 0, 0};
    e->entity_flags = EF_CROUCHING;
    e->entity_flags2 = EF2_LEAN_LEFT;
    e->max_speed = 6.0f;
    e->stance_timer.value = 700;
    e->mode = &Fall_mode;
    net_snapshot s;
    netgame_snapshot_of(e, &s);
    EXPECT_EQ(s.time, 3.5f);
    EXPECT_EQ(s.flags, 0u);
    EXPECT_EQ(s.move.move.z, 1.0f);
    // The view pair is gathered from two places: the body's yaw first, then the pitch of the eyes.
    EXPECT_EQ(s.move.view[0], 1.25f);
    EXPECT_EQ(s.move.view[1], 0.3f);

    // Restoring into a fresh entity means that matching values must have come through the
    // snapshot.
    entity* other = body();
    netgame_restore_snapshot(other, &s);
    EXPECT_EQ(other->head.position.z, 3.0f);
    // Making both positions equal leaves no leftover movement between the old place and the
    // restored one.
    EXPECT_EQ(other->head.previous_position.z, 3.0f) << "the previous position is the position";
    EXPECT_EQ(other->head.physics.velocity.y, 5.0f);
    EXPECT_EQ(other->head.orientation.forward.z, -1.0f);
    EXPECT_EQ(other->move_input.z, 1.0f);
    EXPECT_EQ(other->turn_input.y, 0.25f);
    EXPECT_EQ(other->body_angles.y, 1.25f);
    EXPECT_EQ(entity_motion_of(other)->eye_angles.x, 0.3f);
    EXPECT_EQ(other->entity_flags, EF_CROUCHING);
    EXPECT_EQ(other->entity_flags2, EF2_LEAN_LEFT);
    EXPECT_EQ(other->max_speed, 6.0f);
    EXPECT_EQ(other->stance_timer.value, 700);
    EXPECT_EQ(other->mode, &Fall_mode);
}

TEST_F(NetSync, SentToMarksCoverAHundredAndTwentyEightListIndexes)
{
    net_state r{};
    // These indexes are the first and last bits of the two 64-bit words that hold the marks.
    for (int32_t i : {0, 63, 64, 127}) net_state_mark_sent(&r, i);
    // Indexes outside 0 to 127 are ignored when marking and answer false when asked; the word
    // checks below show that no stray bit was set.
    net_state_mark_sent(&r, 128);
    net_state_mark_sent(&r, -1);
    for (int32_t i = 0; i < 128; ++i)
        EXPECT_EQ(net_state_sent_to(&r, i), i == 0 || i == 63 || i == 64 || i == 127) << i;
    EXPECT_FALSE(net_state_sent_to(&r, 128));
    EXPECT_EQ(r.sent_to[0], (uint64_t{1} << 63) | 1u);
    EXPECT_EQ(r.sent_to[1], (uint64_t{1} << 63) | 1u);
}

TEST_F(NetSync, HistoryPushAtTheSameMomentDropsExtrapolationAndReplacesWithInput)
{
    entity* e = server_body();
    // The last argument says whether the snapshot is extrapolated. One within a millisecond of the
    // newest counts as the same moment.
    netgame_history_push(e, tmp(snapshot(5.0005f, 1)), true);
    // A second guess for that moment is discarded, so x stays 1.
    netgame_history_push(e, tmp(snapshot(5.0f, 2)), true);
    ASSERT_EQ(netgame_history_count(e), 1);
    EXPECT_EQ(netgame_history_at(e, 0)->move.state.position.x, 1.0f);
    // A snapshot made from input beats a guess for the same moment. It takes its place, so the
    // count stays 1, x becomes 3 and the extrapolated mark goes.
    netgame_history_push(e, tmp(snapshot(5.0f, 3)), false);
    ASSERT_EQ(netgame_history_count(e), 1);
    EXPECT_EQ(netgame_history_at(e, 0)->move.state.position.x, 3.0f);
    EXPECT_EQ(netgame_history_at(e, 0)->flags & NET_SNAPSHOT_EXTRAPOLATED, 0u);
    netgame_history_push(e, tmp(snapshot(5.1f, 4)), true);
    ASSERT_EQ(netgame_history_count(e), 2);
    EXPECT_NE(netgame_history_at(e, 1)->flags & NET_SNAPSHOT_EXTRAPOLATED, 0u);
}

TEST_F(NetSync, HistoryFindUsesAMillisecondToleranceAndDropFromCutsTheNewer)
{
    entity* e = server_body();
    for (int32_t i = 0; i < 5; ++i) netgame_history_push(e, tmp(snapshot(1.0f + 0.1f * i, 0)), false);
    struct row {
        float time;
        int32_t want;
    };
    // The result is the last snapshot at or before the time, with a millisecond of slack. 0.9995
    // still finds the one at 1.0 and 1.1995 the one at 1.2, while 0.9 precedes them all and gives
    // -1.
    for (const row& r : {row{0.9f, -1}, row{0.9995f, 0}, row{1.05f, 0}, row{1.1995f, 2}, row{9.0f, 4}})
        EXPECT_EQ(netgame_history_find(e, r.time), r.want) << r.time;
    // The snapshot at the given time goes as well: 1.2, 1.3 and 1.4 are cut, leaving 1.0 and 1.1.
    netgame_history_drop_from(e, 1.2f);
    ASSERT_EQ(netgame_history_count(e), 2);
    EXPECT_FLOAT_EQ(netgame_history_at(e, 1)->time, 1.1f);
}

TEST_F(NetSync, StateAtAPastTimeResimulatesWithoutInputAndKeepsTheStoredVelocity)
{
    entity* e = server_body();
    netgame_history_push(e, tmp(snapshot(1.0f, 0, {1, 0, 0}, {2, 0, 0})), false);
    netgame_history_push(e, tmp(snapshot(2.0f, 8)), false);
    // Position, input and velocity are set to values unlike those in the history, so that
    // leftovers from the simulation would show in the checks at the end.
    e->head.position = {50, 0, 0};
    e->move_input = {0, 0, 1};
    e->head.physics.velocity = {7, 0, 0};

    net_snapshot out;
    // A time before the oldest snapshot has nothing to start from, so the look-up fails.
    EXPECT_FALSE(netgame_state_at(e, 0.5f, &out));
    ASSERT_TRUE(netgame_state_at(e, 2.0f, &out));
    EXPECT_EQ(Moves.calls, 0) << "a snapshot at the time is the answer";
    EXPECT_EQ(out.move.state.position.x, 8.0f);

    // The entity itself is borrowed for this: it takes the snapshot at 1.0, moves for 0.5 s at a
    // speed of 2 to reach x = 1, and then gets its own state back.
    ASSERT_TRUE(netgame_state_at(e, 1.5f, &out));
    EXPECT_EQ(Moves.calls, 1);
    EXPECT_EQ(Moves.mode, NETSYNC_MODE_FORWARD | 1u);
    EXPECT_FLOAT_EQ(Moves.time, 0.5f);
    EXPECT_EQ(Moves.input.z, 0.0f) << "input reset before the move";
    EXPECT_FLOAT_EQ(out.time, 1.5f);
    EXPECT_FLOAT_EQ(out.move.state.position.x, 1.0f) << "moved from the snapshot";
    EXPECT_EQ(out.move.state.velocity.x, 2.0f);
    // The entity is as it was.
    EXPECT_EQ(e->head.position.x, 50.0f);
    EXPECT_EQ(e->move_input.z, 1.0f);
    EXPECT_EQ(e->head.physics.velocity.x, 7.0f);
    EXPECT_EQ(netgame_sync_mode_depth(), 0);
}

TEST_F(NetSync, StatePushTakesOnlyNewerFiniteRecords)
{
    netgame_set_role(NETGAME_ROLE_CLIENT);
    entity* e = body();
    netgame_attach_rings(e);
    EXPECT_TRUE(netgame_state_push(e, tmp(record(1.0f, 0))));
    // The time must be strictly greater than that of the newest record, so an equal one is refused
    // like an older one.
    EXPECT_FALSE(netgame_state_push(e, tmp(record(1.0f, 1))));
    EXPECT_FALSE(netgame_state_push(e, tmp(record(0.5f, 1))));
    EXPECT_TRUE(netgame_state_push(e, tmp(record(1.01f, 1))));
    // Not-a-number needs its own test, since comparisons with it are false and an order check
    // cannot be relied on to sort it out.
    net_state bad = record(std::numeric_limits<float>::quiet_NaN(), 2);
    EXPECT_FALSE(netgame_state_push(e, &bad));
    bad = record(2.0f, std::numeric_limits<float>::infinity());
    EXPECT_FALSE(netgame_state_push(e, &bad));
    // The refused record had this same time. Accepting it now shows that a refusal leaves the
    // newest time untouched.
    EXPECT_TRUE(netgame_state_push(e, tmp(record(2.0f, 2))));
    EXPECT_EQ(ring_count(&netgame_sync_of(e)->states), 3);
}

TEST_F(NetSync, InterpolationHalfwayAtTheToleranceHoldsAndCrossesYawLinearly)
{
    netgame_set_role(NETGAME_ROLE_CLIENT);
    entity* e = body();
    netgame_attach_rings(e);
    net_state a = record(1.0f, 0, 3.1f);
    a.flags = NET_STATE_CROUCHING;
    a.extra[0] = 0x55;
    a.direction = {1, 0, 0};
    a.timers[0].value = 1234;
    net_state b = record(1.1f, 10, -3.1f);
    b.direction = {0.5f, 0, 0};
    b.velocity = {0, 0, 4};
    netgame_state_push(e, &a);
    netgame_state_push(e, &b);

    net_state out;
    ASSERT_TRUE(netgame_state_interpolate(e, 1.05f, &out));
    // The time lies halfway between 1.0 and 1.1, so x is halfway between 0 and 10 and the z
    // velocity halfway between 0 and 4.
    EXPECT_NEAR(out.position.x, 5.0f, 1e-4f);
    EXPECT_NEAR(out.velocity.z, 2.0f, 1e-4f);
    // Yaw is blended as a plain number: halfway from 3.1 to -3.1 is 0, although the short way
    // round would pass near pi.
    EXPECT_NEAR(out.yaw, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(out.time, 1.05f);
    // Flags and extra words cannot be blended, so they come from the earlier of the two records.
    EXPECT_EQ(out.flags, NET_STATE_CROUCHING);
    EXPECT_EQ(out.extra[0], 0x55u);
    EXPECT_EQ(out.timers[0].value, -1) << "the timers stay unset";
    // The two directions are not averaged. The first has length 1 and the second 0.5, so the first
    // is taken whole.
    EXPECT_EQ(out.direction.x, 1.0f) << "the longer direction";

    struct row {
        float time;
        float want_time, want_x;
    };
    // Within a millisecond of a record that record is returned as it is, its own time included.
    // Past the newest one the newest is held, not extended: asking for 2.0 gives the record of
    // 1.1.
    for (const row& r : {row{1.0005f, 1.0f, 0.0f}, row{2.0f, 1.1f, 10.0f}}) {
        ASSERT_TRUE(netgame_state_interpolate(e, r.time, &out)) << r.time;
        EXPECT_EQ(out.time, r.want_time) << r.time;
        EXPECT_EQ(out.position.x, r.want_x) << r.time;
    }
    // Before the oldest record there is nothing to show, and both look-ups report failure.
    EXPECT_FALSE(netgame_state_interpolate(e, 0.5f, &out));
    EXPECT_FALSE(netgame_state_lookup(e, 0.5f, &out));
    ASSERT_TRUE(netgame_state_lookup(e, 1.05f, &out));
    EXPECT_EQ(out.position.x, 0.0f) << "hold copies the earlier record";
}

TEST_F(NetSync, ApplyingAStateSetsPoseAndTakesFlagWordsOnlyWhenAllowedAndCarried)
{
    netgame_set_role(NETGAME_ROLE_CLIENT);
    entity* e = body();
    e->entity_flags = EF_HOLSTERED;
    net_state r = record(1.0f, 3, 1.5f);
    r.pitch = 0.25f;
    r.velocity = {1, 2, 3};
    r.direction = {0, 0, 1};
    // This word stands for the entity flags. It must be ignored until both conditions tested below
    // are met.
    r.extra[0] = EF_DEAD;
    ASSERT_TRUE(netgame_apply_state(e, &r));
    EXPECT_EQ(e->head.position.x, 3.0f);
    EXPECT_EQ(e->head.previous_position.x, 3.0f);
    EXPECT_EQ(e->head.physics.velocity.y, 2.0f);
    EXPECT_EQ(e->body_angles.y, 1.5f);
    EXPECT_EQ(entity_motion_of(e)->eye_angles.x, 0.25f);
    EXPECT_EQ(e->move_input.z, 1.0f);
    // The orientation is rebuilt from the yaw, so it cannot disagree with the body angles.
    EXPECT_NEAR(e->head.orientation.forward.x, std::sin(1.5f), 1e-4f);
    EXPECT_EQ(e->entity_flags, EF_HOLSTERED) << "no 0x200 flag";

    // The mode permits flag words from here to the end of the test. The record must also say that
    // it carries them, or zeros from the wire would wipe the entity's flags.
    netgame_sync_scope scope(NETSYNC_MODE_APPLY_STATE);
    ASSERT_TRUE(netgame_apply_state(e, &r));
    EXPECT_EQ(e->entity_flags, EF_HOLSTERED) << "a record off the wire carries no flag words";
    r.spare = NET_STATE_HAS_EXTRA;
    ASSERT_TRUE(netgame_apply_state(e, &r));
    EXPECT_EQ(e->entity_flags, EF_DEAD);
}

TEST_F(NetSync, NonFiniteStatesNeverReachTheEntity)
{
    netgame_set_role(NETGAME_ROLE_CLIENT);
    entity* e = body();
    e->head.position = {1, 1, 1};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int32_t field = 0; field < 5; ++field) {
        // Each pass spoils a single field of an otherwise good record. Its x of 2 would show on
        // the entity if fields were written before the check had finished.
        net_state r = record(1.0f, 2);
        if (field == 0) r.position.y = nan;
        if (field == 1) r.velocity.x = inf;
        if (field == 2) r.direction.z = nan;
        if (field == 3) r.yaw = nan;
        if (field == 4) r.pitch = -inf;
        EXPECT_FALSE(netgame_apply_state(e, &r)) << field;
        EXPECT_EQ(e->head.position.x, 1.0f) << field;
    }
}

TEST_F(NetSync, ObjectHooksActOnlyForRingDrivenObjectsAtTheDisplayTime)
{
    netgame_set_role(NETGAME_ROLE_CLIENT);
    // The display time lags the level time by this latency: 1.05 - 0.1 = 0.95.
    netgame_local_record()->push_latency = 0.1f;
    entity* e = body();
    netgame_attach_rings(e);
    netgame_state_push(e, tmp(record(0.9f, 1)));
    netgame_state_push(e, tmp(record(1.0f, 2)));
    netgame_state_push(e, tmp(record(1.1f, 3)));
    Level_time = 1.05f;
    e->entity_flags = EF_CROUCHING;

    netgame_object_pre_move(&e->head);  // empty stack: not driven
    EXPECT_EQ(e->head.position.x, 0.0f);
    {
        netgame_sync_scope scope(NETSYNC_MODE_SERVER_OBJECT_FRAME);  // others 0x23
        EXPECT_FLOAT_EQ(netgame_display_time(&e->head, Level_time), 0.95f);
        netgame_object_pre_move(&e->head);
        // The step before the move holds the record at or before 0.95, which is the one at 0.9
        // with x = 1.
        EXPECT_EQ(e->head.position.x, 1.0f) << "hold at 0.95";
        netgame_drive_entity(&e->head);
        // Driving the entity interpolates instead: 0.95 is midway between x = 1 at 0.9 and x = 2
        // at 1.0.
        EXPECT_NEAR(e->head.position.x, 1.5f, 1e-4f);
        // The step after the move writes the entity's current flag words into the stored states
        // and marks them as carrying extras, because states off the wire arrive without them.
        netgame_object_post_move(&e->head);
    }
    const net_ring<net_state>& ring = netgame_sync_of(e)->states;
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ring_at(&ring, i)->extra[0], EF_CROUCHING) << i;
        EXPECT_NE(ring_at(&ring, i)->spare & NET_STATE_HAS_EXTRA, 0) << i;
    }
}

TEST_F(NetSync, HooksDoNothingWithoutASession)
{
    netgame_set_role(NETGAME_ROLE_CLIENT);
    entity* e = body();
    netgame_attach_rings(e);
    // The x of 5 would appear on the entity if one of the hooks still acted.
    netgame_state_push(e, tmp(record(0.0f, 5)));
    netid_add(e, 77);
    netgame_shutdown();  // the records stay, the role is gone
    netgame_sync_of(e);
    netgame_push_sync_mode(NETSYNC_MODE_SERVER_OBJECT_FRAME);
    netgame_object_pre_move(&e->head);
    netgame_drive_entity(&e->head);
    netgame_object_post_move(&e->head);
    EXPECT_EQ(e->head.position.x, 0.0f);
    // The pair was added while the session ran, yet without a role the entity does not count as
    // networked.
    EXPECT_FALSE(netgame_object_has_network_id(&e->head));
    vector3 v;
    EXPECT_FALSE(netgame_control_velocity(e, 0.1f, &v));
}

TEST_F(NetSync, IdMapHoldsAThousandAndTwentyFourPairsAndRemovalMovesTheRestUp)
{
    netgame_set_role(NETGAME_ROLE_CLIENT);
    entity* first = body();
    entity* second = body();
    netid_add(first, 500);
    netid_add(second, 600);
    EXPECT_TRUE(netgame_object_has_network_id(&first->head));
    EXPECT_EQ(netgame_sync_of(first)->server_handle, 500);
    EXPECT_EQ(netid_find(600), second->head.handle);
    EXPECT_EQ(netid_find(601), -1);
    // Removal closes the gap in the list. The second pair moves up and must still be found under
    // its own id.
    netid_remove(500);
    EXPECT_EQ(netid_find(500), -1);
    EXPECT_EQ(netid_find(600), second->head.handle);
    EXPECT_EQ(netid_count(), 1);

    // One entity may stand under many server handles, so a single body is enough to fill the map.
    entity* filler = body();
    while (netid_count() < NETID_MAP_SIZE) netid_add(filler, 1000 + netid_count());
    entity* late = body();
    // The map is full, so the pair is dropped without an error, and the entity does not count as
    // networked either.
    netid_add(late, 9999);
    EXPECT_EQ(netid_find(9999), -1);
    EXPECT_FALSE(netgame_object_has_network_id(&late->head));
    // A destroyed entity leaves the map, making room again.
    netgame_entity_destroyed(filler);
    EXPECT_EQ(netid_count(), 1);
    EXPECT_EQ(netid_find(600), second->head.handle);
}

TEST_F(NetSync, DerivedStepsOfAWalkerAreClampedToItsTopSpeed)
{
    entity* e = server_body();
    e->max_speed = 10.0f;
    // With an input present the entity is not idle, so the newest snapshot is used as it stands
    // and not simulated again.
    e->move_input = {0, 0, 1};
    net_state previous = record(1.0f, 0);
    netgame_state_push(e, &previous);
    net_snapshot s = snapshot(1.1f, 3, {0, 0, 1}, {0, 0, 8});
    s.move.state.position = {3, 2, 4};  // 5 across in 0.1 s: at most 1
    netgame_history_push(e, &s, false);
    ASSERT_TRUE(netgame_derive_state(e));
    const net_state* r = netgame_state_newest(e);
    // The step is 5 long on the ground plane and 10 x 0.1 = 1 is allowed, so x and z are scaled by
    // one fifth: 3 becomes 0.6 and 4 becomes 0.8. Height takes no part in the limit and keeps its
    // 2.
    EXPECT_NEAR(r->position.x, 0.6f, 1e-4f);
    EXPECT_NEAR(r->position.z, 0.8f, 1e-4f);
    EXPECT_EQ(r->position.y, 2.0f);
    EXPECT_EQ(r->direction.z, 1.0f);
    // The newest snapshot already has its state, so false here means nothing to do.
    EXPECT_FALSE(netgame_derive_state(e)) << "nothing new to derive";

    // A faller is not clamped, and its record says it is in the air.
    s.time = 1.2f;
    // Nearly 30 in a tenth of a second, far beyond the limit for walking; the fall mode set below
    // is what exempts it.
    s.move.state.position = {30, 0, 0};
    s.move.state.mode = &Fall_mode;
    netgame_history_push(e, &s, false);
    ASSERT_TRUE(netgame_derive_state(e));
    EXPECT_EQ(netgame_state_newest(e)->position.x, 30.0f);
    EXPECT_EQ(netgame_state_newest(e)->flags & NET_STATE_AIRBORNE, NET_STATE_AIRBORNE);
}

TEST_F(NetSync, AnIdleWalkerIsReSimulatedFromItsLastInputSnapshot)
{
    struct row {
        bool input_first;   // the oldest snapshot was made by input
        bool idle;          // the entity has no input now
        float want_x;
    };
    // With input first: re-run from it with none (0 + 10 x 0.2 = 2); a zero-input snapshot that
    // came from the client ends the walk (the newest, 8); moving now: the newest.
    for (const row& r : {row{true, true, 2.0f}, row{false, true, 8.0f}, row{true, false, 8.0f}}) {
        // A fresh body for each row, so that rings filled by an earlier row cannot influence the
        // next.
        entity* e = server_body();
        // High enough that the speed limit cannot alter the positions being compared.
        e->max_speed = 1000.0f;
        e->move_input = r.idle ? vector3{0, 0, 0} : vector3{0, 0, 1};
        netgame_history_push(e, tmp(snapshot(1.0f, 0, r.input_first ? vector3{0, 0, 1} : vector3{}, {10, 0, 0})), false);
        // These two are marked extrapolated and carry no input, so the search back for the last
        // real input passes over them.
        netgame_history_push(e, tmp(snapshot(1.1f, 4)), true);
        netgame_history_push(e, tmp(snapshot(1.2f, 8)), true);
        Moves = {};
        // A place found in none of the snapshots, so that the last check can tell whether the
        // simulation was undone.
        e->head.position = {-1, 0, 0};
        ASSERT_TRUE(netgame_derive_state(e));
        EXPECT_FLOAT_EQ(netgame_state_newest(e)->position.x, r.want_x) << r.input_first << r.idle;
        EXPECT_FLOAT_EQ(netgame_state_newest(e)->time, 1.2f);
        if (r.want_x == 2.0f) {
            EXPECT_EQ(Moves.mode, NETSYNC_MODE_IDLE_RESIM | 1u);
            EXPECT_FLOAT_EQ(Moves.time, 0.2f);
        }
        EXPECT_EQ(e->head.position.x, -1.0f) << "the entity is left as it was";
    }
}

TEST_F(NetSync, IdleDecelerationSpendsTheTopSpeedOverOneAndThreeQuarterUpdateSpans)
{
    netgame_set_role(NETGAME_ROLE_SERVER);
    // The host's entry has to come first so that the next record gets id 1, which is the net id
    // given to the owner below.
    netgame_add_record();  // the host's entry, index 0
    net_player* r = netgame_add_record();
    entity* e = body();
    e->owner = player_create(false);
    e->owner->net_id = 1;
    e->max_speed = 7.0f;
    struct row {
        int32_t interval_ms;
        float lag, speed, want;
    };
    // T = 1.75 x (0.05 + 0.05) = 0.175; 7 x 0.025 / 0.175 = 1 per frame.
    const row rows[] = {{50, 0.05f, 3.0f, 2.0f}, {50, 0.05f, 0.5f, 0.0f}, {0, 0.0f, 3.0f, 0.0f},
                        {0, 0.00005f, 3.0f, 0.0f}};
    // The idle mode supplies the 0x100 flag on which the deceleration depends.
    netgame_sync_scope scope(NETSYNC_MODE_IDLE_RESIM);
    for (const row& c : rows) {
        r->update_interval = c.interval_ms;
        r->lag = c.lag;
        e->head.physics.velocity = {0, 0, c.speed};
        vector3 v;
        ASSERT_TRUE(netgame_control_velocity(e, 0.025f, &v));
        EXPECT_NEAR(v.z, c.want, 1e-4f) << c.interval_ms << " " << c.speed;
        EXPECT_EQ(v.x, 0.0f);
    }
    e->move_input = {1, 0, 0};
    vector3 v;
    EXPECT_FALSE(netgame_control_velocity(e, 0.025f, &v)) << "input given";
    e->move_input = {};
    netgame_push_sync_mode(NETSYNC_MODE_FORWARD);
    EXPECT_FALSE(netgame_control_velocity(e, 0.025f, &v)) << "no 0x100 flag";
    // The hand-pushed mode is popped before the scope ends, because the scope's own pop must meet
    // the mode it pushed.
    netgame_pop_sync_mode();
}

TEST_F(NetSync, ServerCarriesRemotePlayersForwardRecordsThemAndPutsThemBackInThePresent)
{
    netgame_set_role(NETGAME_ROLE_SERVER);
    Main_player = player_create(true);
    net_player* host = netgame_add_record();
    host->local = 1;
    host->join_state = NETGAME_JOINED;
    host->owner = Main_player;
    net_player* remote = netgame_add_record();
    remote->join_state = NETGAME_JOINED;
    remote->owner = player_create(false);
    entity* own = server_body();
    entity* other = server_body();
    // Both links are needed: the host's marks its body as the local one, and the remote player's
    // lets the server steps find the body to carry forward.
    Main_player->entity_handle = own->head.handle;
    remote->owner->entity_handle = other->head.handle;
    // Puts the host's body at the start of its spawn phase, during which it must not be recorded.
    netgame_sync_of(own)->flags |= NETSYNC_SPAWN_FIRST;
    netgame_sync_of(other)->flags |= NETSYNC_REPLAYED;
    netgame_history_push(other, tmp(snapshot(1.0f, 0, {0, 0, 1}, {5, 0, 0})), false);
    // Leftover input that has to be cleared before the move; otherwise the player would be steered
    // by a command that was not sent for this time.
    other->move_input = {0, 0, 1};

    // Step at 1.2: the remote player runs on from its newest snapshot with no input.
    Level_time = 1.2f;
    netgame_server_extrapolate();
    EXPECT_EQ(Moves.calls, 1);
    EXPECT_EQ(Moves.mode, NETSYNC_MODE_EXTRAPOLATE | 1u);
    EXPECT_FLOAT_EQ(Moves.time, 0.2f);
    EXPECT_EQ(Moves.input.z, 0.0f);
    // From x = 0 at 1.0 the stored speed of 5 over 0.2 s gives 1. One call was logged, so the
    // host's own body was not carried along.
    EXPECT_FLOAT_EQ(other->head.position.x, 1.0f);
    // The mark is used up by this step, so it has to be set again for a later frame.
    EXPECT_EQ(netgame_sync_of(other)->flags & NETSYNC_REPLAYED, 0u);
    netgame_server_record();
    EXPECT_EQ(netgame_history_count(own), 0) << "the host's own body in its first spawn frame";
    ASSERT_EQ(netgame_history_count(other), 2);
    // The remote body's new snapshot is marked as a guess, which allows one made from real input
    // to replace it for the same moment.
    EXPECT_NE(netgame_history_at(other, 1)->flags & NET_SNAPSHOT_EXTRAPOLATED, 0u);

    // Two steps later the spawn phase is over and the host's body is recorded as input.
    Level_time = 1.3f;
    netgame_server_record();
    // The spawn phase lasts through this second recording as well; the third is the first to store
    // the host's body.
    EXPECT_EQ(netgame_history_count(own), 0);
    // No extrapolation runs between these recordings, so the remote body's snapshots at 1.3 and
    // 1.4 both hold x = 1.
    Level_time = 1.4f;
    netgame_server_record();
    ASSERT_EQ(netgame_history_count(own), 1);
    EXPECT_EQ(netgame_history_at(own, 0)->flags & NET_SNAPSHOT_EXTRAPOLATED, 0u);

    netgame_server_derive_states();
    ASSERT_NE(netgame_state_newest(other), nullptr);
    EXPECT_FLOAT_EQ(netgame_state_newest(other)->time, 1.4f);

    // The frame's end: back to the state at the level time, re-run from the snapshot before it
    // (1.4 s at x 1, 0.05 s at 5).
    Level_time = 1.45f;
    // A position that the resync must overwrite, which shows that it starts from the history and
    // not from where the body stands.
    other->head.position.x = 99.0f;
    netgame_server_resync();
    EXPECT_NEAR(other->head.position.x, 1.25f, 1e-5f);
    EXPECT_EQ(netgame_sync_mode_depth(), 0);
}

}  // namespace
