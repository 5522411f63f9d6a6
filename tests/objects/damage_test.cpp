// The damage dispatcher's rules as a table, blasts (what takes them, line of sight, fall-off,
// death directions, brushes in the blast), the "$Use:" token and the use search.
#include <gtest/gtest.h>

#include <cstring>

#include "core/table_parser.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "gameplay/game_flow_commands.h"
#include "multiplayer/multi.h"
#include "objects/damage.h"
#include "objects/dest_brush.h"
#include "objects/object_pool.h"
#include "scene.h"
#include "world/level_objects.h"
#include "world/room.h"

namespace {

struct Damage : ::testing::Test {
    obj_scene scene;
    g_room* room = nullptr;
    float saved_scale[3] = {};
    int32_t saved_difficulty = gameplay_get_difficulty();
    void SetUp() override {
        gameplay_set_difficulty(1);  // medium: the scale of slot 1
        room = scene.box_room({0, 0, 0}, {20, 10, 20});
        std::memcpy(saved_scale, Ai_player_damage_scale, sizeof saved_scale);
        Ai_player_damage_scale[0] = 0.5f;
        Ai_player_damage_scale[1] = 2.0f;
        Ai_player_damage_scale[2] = 3.0f;
    }
    void TearDown() override {
        Multiplayer_active = 0;
        gameplay_set_difficulty(saved_difficulty);
        std::memcpy(Ai_player_damage_scale, saved_scale, sizeof saved_scale);
    }
    game_object* entity_at(const vector3& at, float life = 100.0f) {
        game_object* e = obj_scene::body(OBJ_ENTITY, at, 0.5f, PF_COLLIDE, 1.0f, room);
        e->life = life;
        return e;
    }
};

}  // namespace

TEST_F(Damage, TheDispatcherRules) {
    struct row {
        const char* what;
        bool multiplayer;
        int32_t type;
        bool player_target, player_source, no_damage, invulnerable;
        float life, damage;
        float life_after;
        bool damaged_flag;
    };
    const row rows[] = {
        {"impact in a match does nothing at all", true, 9, true, false, false, false, 100, 10, 100, false},
        {"impact alone takes no skill scale", false, 9, true, false, false, false, 100, 10, 90, true},
        {"no-damage bodies are left alone", false, 0, false, false, true, false, 100, 10, 100, false},
        {"invulnerable: marked damaged, no life lost", false, 0, false, false, false, true, 100, 10, 100, true},
        {"a match: the world hurts a player at the medium scale", true, 0, true, false, false, false, 100, 10, 95.5f, true},
        {"a match: a player hurts a player in full", true, 0, true, true, false, false, 100, 10, 90, true},
        {"a match: no scale for other targets", true, 0, false, false, false, false, 100, 10, 90, true},
        {"alone: the player takes scale[skill]", false, 0, true, false, false, false, 100, 10, 80, true},
        {"alone: others in full", false, 0, false, false, false, false, 100, 10, 90, true},
        {"below 0.001 stops", false, 0, false, false, false, false, 100, 0.0005f, 100, true},
        // An entity's sliver of life is a kill (entity damage leaves it at -0.1).
        {"a player's sliver of 0.3 is a kill", false, 0, true, false, false, false, 0.9f, 0.3f, -0.1f, true},
        {"an entity's sliver of 0.3 is a kill", false, 0, false, false, false, false, 0.6f, 0.3f, -0.1f, true},
    };
    for (const row& r : rows) {
        Multiplayer_active = r.multiplayer ? 1 : 0;
        game_object* target = entity_at({5, 1, 5}, r.life);
        if (r.player_target) target->flags |= OF_PLAYER;
        if (r.no_damage) target->physics.flags |= PF_NO_DAMAGE;
        if (r.invulnerable) target->flags |= OF_INVULNERABLE;
        game_object* source = entity_at({8, 1, 8});
        if (r.player_source) source->flags |= OF_PLAYER;
        obj_apply_damage(target->handle, r.damage, source->handle, r.type, nullptr, -1);
        EXPECT_NEAR(target->life, r.life_after, 1e-4f) << r.what;
        EXPECT_EQ((target->flags & OF_DAMAGED) != 0, r.damaged_flag) << r.what;
        obj_destroy(target);
        obj_destroy(source);
    }
}

TEST_F(Damage, KindsReportWhatTheyDid) {
    game_object* e = entity_at({5, 1, 5});
    EXPECT_FLOAT_EQ(obj_apply_damage(e->handle, 10, OBJ_HANDLE_NONE, 0, nullptr, -1), 10.0f);
    game_object* item = obj_scene::body(OBJ_ITEM, {6, 1, 6}, 0.3f, 0, 1.0f, room);
    EXPECT_FLOAT_EQ(obj_apply_damage(item->handle, 10, OBJ_HANDLE_NONE, 0, nullptr, -1), 0.0f);
    EXPECT_FLOAT_EQ(item->life, 90.0f);
    // A stale handle is a no-op.
    const object_handle stale = item->handle;
    obj_destroy(item);
    EXPECT_FLOAT_EQ(obj_apply_damage(stale, 10, OBJ_HANDLE_NONE, 0, nullptr, -1), 0.0f);
    EXPECT_FLOAT_EQ(obj_multiplayer_damage_scale(0), 0.25f);
    EXPECT_FLOAT_EQ(obj_multiplayer_damage_scale(2), 0.8f);
}

TEST_F(Damage, TinyOrHarmlessBlastsTouchNothing) {
    game_object* near = entity_at({5, 1, 5});
    const vector3 centre = {5, 1, 5.5f};
    obj_blast_damage(room, &centre, 50, 0.1f, OBJ_HANDLE_NONE, 3);
    obj_blast_damage(room, &centre, 0, 5, OBJ_HANDLE_NONE, 3);
    obj_blast_damage(room, &centre, -5, 5, OBJ_HANDLE_NONE, 3);
    EXPECT_FLOAT_EQ(near->life, 100.0f);
    EXPECT_EQ(near->flags & OF_DAMAGED, 0u);
}

TEST_F(Damage, BlastFallOffLineOfSightAndWhoIsSpared) {
    const vector3 centre = {10, 1, 10};
    // A humanoid without a gun is hurt only in the clear, by 1 - d / r.
    game_object* clear = entity_at({10, 1, 12});
    game_object* shielded = entity_at({13, 1, 10});
    scene.door(77, {12, 1, 10}, {0.2f, 2, 2});
    // Vehicles and machines (neither humanoid nor mech) take it in full.
    static entity_class machine = [] {
        entity_class c{};
        c.flags = ECF_WALK;
        return c;
    }();
    game_object* tank = entity_at({10, 1, 6});
    reinterpret_cast<entity*>(tank)->cls = &machine;
    // A class with 0x4000 shrugs off what no player set off; the source never hurts itself.
    static entity_class hardy = [] {
        entity_class c{};
        c.flags = ECF_WALK | ECF_HUMANOID | ECF_KAMIKAZE;
        return c;
    }();
    game_object* tough = entity_at({8, 1, 10});
    reinterpret_cast<entity*>(tough)->cls = &hardy;
    game_object* source = entity_at({10, 1, 8.5f});
    obj_blast_damage(room, &centre, 40, 4, source->handle, 3);
    EXPECT_NEAR(clear->life, 100 - 40 * 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(shielded->life, 100.0f);
    EXPECT_NEAR(tank->life, 60.0f, 1e-3f);
    EXPECT_FLOAT_EQ(tough->life, 100.0f);
    EXPECT_FLOAT_EQ(source->life, 100.0f);

    // A player's source: the hardy class is hurt now, and a team-2 source spares the players.
    source->flags |= OF_PLAYER;
    obj_blast_damage(room, &centre, 40, 4, source->handle, 3);
    EXPECT_LT(tough->life, 100.0f);
    source->flags &= ~OF_PLAYER;
    clear->flags |= OF_PLAYER;
    const float before = clear->life;
    source->team = 2;
    obj_blast_damage(room, &centre, 40, 4, source->handle, 3);
    EXPECT_FLOAT_EQ(clear->life, before);
}

TEST_F(Damage, ItemsAndHiddenObjectsTakeNoBlast) {
    game_object* item = obj_scene::body(OBJ_ITEM, {5, 1, 5}, 0.3f, 0, 1.0f, room);
    game_object* clutter = obj_scene::body(OBJ_CLUTTER, {5, 1, 6}, 0.3f, 0, 1.0f, room);
    game_object* hidden = entity_at({6, 1, 5});
    hidden->flags |= OF_HIDDEN;
    const vector3 centre = {5, 1, 5.5f};
    obj_blast_damage(room, &centre, 10, 3, OBJ_HANDLE_NONE, 3);
    EXPECT_FLOAT_EQ(item->life, 100.0f);
    EXPECT_LT(clutter->life, 100.0f);
    EXPECT_FLOAT_EQ(hidden->life, 100.0f);
}

TEST_F(Damage, DeathDirectionsByQuadrant) {
    game_object* e = entity_at({0, 0, 0});
    game_object* source = entity_at({3, 0, 0});
    struct row {
        vector3 centre;
        int32_t direction;
    };
    // The entity faces +z; the direction runs from the blast to the entity.
    const row rows[] = {
        {{0, 0, -2}, 4},  // pushed forward
        {{0, 0, 2}, 5},   // pushed backward
        {{-2, 0, 0}, 6},  // pushed to its right
        {{2, 0, 0}, 7},   // pushed to its left
        {{0.1f, 5, 0}, 7},  // right above: the source (to its right) decides
    };
    for (const row& r : rows)
        EXPECT_EQ(obj_blast_death_direction(reinterpret_cast<entity*>(e), &r.centre, source), r.direction)
            << r.centre.x << " " << r.centre.y << " " << r.centre.z;
}

namespace {

level_dest_brush dest_record(int32_t uid) {
    level_dest_brush b{};
    b.room_id = uid;
    b.values[0] = -1;  // no debris
    b.effect_row = -1;
    return b;
}

}  // namespace

TEST_F(Damage, BrushesBreakInTurnAndFallOffOverTwoUnits) {
    dest_brush_services quiet{[](int32_t, g_room*, const vector3*, float, float, int32_t) {},
                              [](float, g_room*, const vector3*) { return false; }, [](int32_t) {},
                              [](int32_t) {}};
    dest_brush_set_services(&quiet);
    g_room* walls[3] = {scene.wall(room, {4, 0, 5.5f}, {5, 3, 6.5f}), scene.wall(room, {6, 0, 5.5f}, {7, 3, 6.5f}),
                        scene.wall(room, {5, 0, 8}, {6, 2, 9})};
    level_dest_brush records[3];
    for (int32_t i = 0; i < 3; ++i) {
        walls[i]->uid = 900 + i;
        walls[i]->life = i < 2 ? 5.0f : 100.0f;
        walls[i]->flags |= DEST_ROOM_DESTRUCTIBLE;
        records[i] = dest_record(900 + i);
    }
    dest_brush_link_rooms(records, 3);
    ASSERT_EQ(dest_brush_room_count(room), 3);
    // The first two break; the second is not skipped when the first leaves the list. The third
    // has its entry face 1 unit from the centre: half the damage.
    const vector3 centre = {5.5f, 1, 7};
    obj_blast_damage(room, &centre, 40, 3, OBJ_HANDLE_NONE, 3);
    EXPECT_TRUE(walls[0]->flags & DEST_ROOM_BROKEN);
    EXPECT_TRUE(walls[1]->flags & DEST_ROOM_BROKEN);
    EXPECT_NEAR(walls[2]->life, 100 - 40 * 0.5f, 0.01f);
    EXPECT_EQ(dest_brush_room_count(room), 1);
    dest_brush_reset();
    dest_brush_set_services(nullptr);
}

TEST(UseToken, WordsKindsAndRadius) {
    struct row {
        const char* text;
        int32_t kind;
        float radius;
        bool rest_left;  // "+radius:" still unread
    };
    const row rows[] = {
        {"$Use: \"Medic\" +radius: 2.5", 6, 2.5f, false},
        {"$Use: \"MEDIC\" +radius: 1", 6, 1.0f, false},
        {"$Use: \"ai response\" +radius: 4", 9, 4.0f, false},
        {"$Use: \"play_sound\" +radius: 3", 10, 3.0f, false},
        {"$Use: \"lever\" +radius: 3", 0, -7.0f, true},
        {"$Other: 1", -5, -7.0f, false},
    };
    for (const row& r : rows) {
        parse_state p;
        parse_init(&p);
        ASSERT_EQ(parse_open_memory(&p, r.text), 0) << r.text;
        int32_t kind = -5;
        float radius = -7.0f;
        obj_read_use_token(&p, &kind, &radius);
        EXPECT_EQ(kind, r.kind) << r.text;
        EXPECT_FLOAT_EQ(radius, r.radius) << r.text;
        EXPECT_EQ(parse_peek_string(&p, "+radius:"), r.rest_left) << r.text;
        parse_close(&p);
        parse_destroy(&p);
    }
}

TEST_F(Damage, UseKindsByType) {
    game_object* e = entity_at({5, 1, 5});
    static entity_class medic = [] {
        entity_class c{};
        c.use_kind = OBJ_USE_MEDIC;
        return c;
    }();
    reinterpret_cast<entity*>(e)->cls = &medic;
    EXPECT_EQ(obj_get_use_kind(e), OBJ_USE_MEDIC);
    EXPECT_EQ(obj_get_use_kind(obj_scene::body(OBJ_ITEM, {6, 1, 6}, 0.3f, 0, 1.0f, room)), OBJ_USE_NONE);
    EXPECT_EQ(obj_get_use_kind(obj_scene::body(OBJ_TRIGGER, {7, 1, 6}, 0.3f, 0, 1.0f, room)), OBJ_USE_TRIGGER);
    EXPECT_EQ(obj_get_use_kind(nullptr), OBJ_USE_NONE);
}

TEST_F(Damage, UseSearchScoresAndClearLines) {
    game_object* me = entity_at({2, 1, 2});
    auto* searcher = reinterpret_cast<entity*>(me);
    matrix_identity(&searcher->eye_orientation);  // looking along +z
    searcher->eye_position = me->position;        // the search looks from the eye
    static entity_class talker = [] {
        entity_class c{};
        c.use_kind = OBJ_USE_AI_RESPONSE;
        c.use_radius = 3.0f;
        return c;
    }();
    static entity_class car = [] {
        entity_class c{};
        c.use_kind = OBJ_USE_VEHICLE;
        c.use_radius = 6.0f;
        return c;
    }();
    // A character that answers is found by distance alone, even behind.
    game_object* voice = entity_at({2, 1, 0});
    reinterpret_cast<entity*>(voice)->cls = &talker;
    int32_t point = 7;
    EXPECT_EQ(obj_find_usable(searcher, &point), voice);
    EXPECT_EQ(point, -1);
    // A vehicle in front with one seat scores d / c and wins over the farther-scoring talker...
    game_object* vehicle = entity_at({2, 1, 3});
    auto* v = reinterpret_cast<entity*>(vehicle);
    v->cls = &car;
    v->seat_count = 1;
    v->seats[0] = {-1, OBJ_HANDLE_NONE};
    EXPECT_EQ(obj_find_usable(searcher, &point), vehicle);
    EXPECT_EQ(point, -1);  // the seat's prop point, which the seat code looks the seat up by
    v->seats[0] = {5, OBJ_HANDLE_NONE};
    EXPECT_EQ(obj_find_usable(searcher, &point), vehicle);
    EXPECT_EQ(point, 5);
    v->seats[0] = {-1, OBJ_HANDLE_NONE};
    // ...but not behind a door leaf.
    scene.door(55, {2, 1, 2.5f}, {1, 1, 0.1f});
    EXPECT_EQ(obj_find_usable(searcher, &point), voice);
    // Behind the searcher (c ≤ 0) a use point never counts.
    voice->flags |= OF_HIDDEN;
    v->head.position = {2, 1, 0.5f};
    EXPECT_EQ(obj_find_usable(searcher, &point), nullptr);
}
