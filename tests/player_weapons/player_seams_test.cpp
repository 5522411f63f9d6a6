// What other modules ask of a player: a blast's side on the hit indicators, the flag of the
// mover carrying what the player rides, the held crouch that a stand-up ends, and the brushes a
// player destroys in the statistics.
#include "entities/movemode.h"
#include "objects/damage.h"
#include "objects/dest_brush.h"
#include "objects/mover.h"
#include "player_weapons/statistics.h"
#include "player_weapons/weapon_core.h"
#include "tests/player_weapons/player_fixture.h"
#include "world/level_objects.h"
#include "world/room.h"

namespace {

// Puts the main player on one entity, calls into damage, mover, movement and brush code, and reads
// the outcome from the player's flags, held crouch and level statistics. main_with links the
// entity and the player both ways, so either can be reached from the other. Flags and counters add
// up over calls, so the tables either clear them first or expect running totals.
struct PlayerSeams : player_fixture {
    entity* e = nullptr;
    player* p = nullptr;
    void SetUp() override
    {
        player_fixture::SetUp();
        e = body({0, 1, 0}, 100000.0f);  // facing +z: +x is its right
        p = main_with(e);
        // body() makes a plain entity, so the flag that a spawned player's entity carries is set
        // by hand.
        e->head.flags |= OF_PLAYER;
    }
};

TEST_F(PlayerSeams, ABlastLightsTheIndicatorOfTheSideItCameFrom)
{
    const struct {
        const char* what;
        vector3 centre;
        uint32_t bits;
    } cases[] = {
        {"on the left", {-3, 1, 0}, PF_PLAYER_HIT_LEFT},
        {"on the right", {3, 1, 0}, PF_PLAYER_HIT_RIGHT},
        {"in front", {0, 1, 3}, PF_PLAYER_HIT_FRONT},
        {"behind", {0.5f, 1, -3}, PF_PLAYER_HIT_BEHIND},
        {"straight above: no side", {0, 4, 0}, PF_PLAYER_HIT_ALL},
    };
    for (const auto& c : cases) {
        // Bits lit by the previous row would mix with this one's. The entity stands at (0, 1, 0),
        // so the centre (0.5, 1, -3) is 0.5 to the right and 3 behind: the larger offset decides.
        p->flags &= ~PF_PLAYER_HIT_ALL;
        obj_blast_damage(room, &c.centre, 50.0f, 10.0f, OBJ_HANDLE_NONE, 3);
        EXPECT_EQ(p->flags & PF_PLAYER_HIT_ALL, c.bits) << c.what;
    }
    // A shot from ahead travels towards the player's back: it lights the front.
    p->flags &= ~PF_PLAYER_HIT_ALL;
    const vector3 shot_path = {0, 0, -1};
    player_mark_hit_direction(p, 10.0f, &shot_path);
    EXPECT_EQ(p->flags & PF_PLAYER_HIT_ALL, PF_PLAYER_HIT_FRONT);
}

TEST_F(PlayerSeams, TheFlagOfTheMoverCarryingTheRiddenObject)
{
    obj_create_info info;
    obj_create_info_init(&info);
    info.position = {0, 1, 0};
    auto* mover = reinterpret_cast<mover_object*>(obj_create(OBJ_MOVER, 0, OBJ_HANDLE_NONE, &info, 0, nullptr));
    ASSERT_NE(mover, nullptr);
    game_object* vehicle = &body({0, 1, 2})->head;
    const struct {
        const char* what;
        bool rides, carried;
        uint32_t mover_flags;
        bool answer;
    } cases[] = {
        {"on a carried vehicle with bit 0", true, true, 0x1u, true},
        {"the mover's other bits", true, true, ~0x1u, false},
        {"a vehicle no mover carries", true, false, 0x1u, false},
        {"riding nothing", false, true, 0x1u, false},
    };
    for (const auto& c : cases) {
        // Two links are followed in turn: the entity's host is the vehicle, and the vehicle's host
        // is the mover, whose bit 0 is the answer. The later rows clear that bit or break one
        // link.
        e->head.host = c.rides ? vehicle->handle : OBJ_HANDLE_NONE;
        vehicle->host = c.carried ? mover->head.handle : OBJ_HANDLE_NONE;
        mover->mover_flags = c.mover_flags;
        EXPECT_EQ(player_host_mover_flag(p), c.answer) << c.what;
    }
    EXPECT_FALSE(player_host_mover_flag(nullptr));
    e->head.host = OBJ_HANDLE_NONE;
    vehicle->host = OBJ_HANDLE_NONE;
}

TEST_F(PlayerSeams, StandingUpEndsTheHeldCrouch)
{
    e->entity_flags |= EF_CROUCHING;
    // The crouch is kept twice, as EF_CROUCHING on the entity and as crouched on the player, so
    // the stand-up must reach the second as well.
    p->crouched = 1;
    ASSERT_TRUE(entity_stand_up(e));
    EXPECT_EQ(p->crouched, 0);
    player_clear_crouch_held(nullptr);  // no player: nothing
}

TEST_F(PlayerSeams, ADestroyedBrushCountsForTheSourcesPlayer)
{
    stats_init(&p->level_stats, e);
    p->level_stats.last_weapon = WT_SHOTGUN;  // no gun in hand: the last weapon's row
    entity* stranger = body({5, 1, 0});
    const struct {
        const char* what;
        object_handle source;
        int32_t counted;
    } cases[] = {
        {"the player's entity", e->head.handle, 1},
        {"an entity of no player", stranger->head.handle, 1},
        {"no source", OBJ_HANDLE_NONE, 1},
        {"the player's entity again", e->head.handle, 2},
    };
    // The counts run on across the rows: the stranger and the missing source leave the 1 of the
    // first row, and the last row makes it 2.
    for (const auto& c : cases) {
        stats_count_brush_destroyed(c.source);
        EXPECT_EQ(p->level_stats.counters[WT_SHOTGUN][STATS_BRUSHES], c.counted) << c.what;
    }
    EXPECT_EQ(p->level_stats.counters[WT_SHOTGUN][STATS_HOLES], 0);
}

TEST_F(PlayerSeams, EachBrushThePlayerBreaksCountsOnce)
{
    stats_init(&p->level_stats, e);
    p->level_stats.last_weapon = WT_SHOTGUN;
    g_room* wall = scene.wall(room, {2, 0, 4}, {3, 3, 5});
    // The uid must equal the record's room_id, which is how the record and the wall are matched.
    wall->uid = 10;
    wall->life = 100.0f;
    wall->flags |= DEST_ROOM_DESTRUCTIBLE;
    level_dest_brush record{};
    record.room_id = 10;
    record.values[0] = -1;
    record.effect_row = -1;
    dest_brush_link_rooms(&record, 1);
    // Of 100 life the first hit leaves 40 and returns false; the second uses up the rest and
    // returns true, and that hit is the one counted.
    EXPECT_FALSE(dest_brush_apply_damage(wall, 60.0f, e->head.handle));
    EXPECT_TRUE(dest_brush_apply_damage(wall, 60.0f, e->head.handle));
    EXPECT_FALSE(dest_brush_apply_damage(wall, 60.0f, e->head.handle));  // broken already
    EXPECT_EQ(p->level_stats.counters[WT_SHOTGUN][STATS_BRUSHES], 1);
    // The reset comes while record still exists: it is a local variable whose address was handed
    // to dest_brush_link_rooms.
    dest_brush_reset();
}

}  // namespace
