// Destructible brushes: breaking once, the 500 ms effect timer, triggers and the missing debris
// rule, linked rooms, destruction by uid and by console, and db_debris.tbl's limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console.h"
#include "core/timer.h"
#include "objects/dest_brush.h"
#include "scene.h"
#include "tests/core/fs_fixture.h"
#include "tools/kit/db_debris_writer.h"
#include "world/level_objects.h"
#include "world/room.h"

namespace {

// Tally of what the module asked of its services. The recorder's lambdas in SetUp capture nothing,
// so they can reach the tally only through a global.
struct calls {
    int explosions = 0;
    int carves = 0;
    std::vector<int32_t> fired;
    std::vector<int32_t> counted;
};
calls Calls;
std::string Printed;

// A test makes its walls with brush(), hands them over with one bind() and then breaks them.
// walls[i] belongs to records[i] as long as records are added through brush() alone.
struct DestBrush : ::testing::Test {
    obj_scene scene;
    g_room* room = nullptr;
    std::vector<level_dest_brush> records;
    std::vector<g_room*> walls;

    void SetUp() override {
        // Calls and Printed are globals, so the counts and texts of an earlier test must go before
        // this one starts counting.
        Calls = calls{};
        Printed.clear();
        // Static because the module is handed its address and calls through it after SetUp has
        // returned.
        static const dest_brush_services recorder{
            [](int32_t, g_room*, const vector3*, float, float, int32_t) { ++Calls.explosions; },
            [](float, g_room*, const vector3*) {
                ++Calls.carves;
                return true;
            },
            [](int32_t uid) { Calls.fired.push_back(uid); }, [](int32_t source) { Calls.counted.push_back(source); }};
        dest_brush_set_services(&recorder);
        console_set_output_hook([](const char* text) { Printed += text; });
        room = scene.box_room({0, 0, 0}, {20, 10, 20});
        Db_debris_count = 0;
    }
    void TearDown() override {
        dest_brush_reset();
        dest_brush_set_services(nullptr);
        console_set_output_hook(nullptr);
        Db_debris_count = 0;
    }
    // A wall brush of life 100 with its record; bind() hands them all to the module.
    level_dest_brush& brush(int32_t uid, float x, int32_t trigger = 0) {
        g_room* w = scene.wall(room, {x, 0, 4}, {x + 1, 3, 5});
        w->uid = uid;
        w->life = 100.0f;
        w->flags |= DEST_ROOM_DESTRUCTIBLE;
        walls.push_back(w);
        level_dest_brush b{};
        b.room_id = uid;
        // -1 stands for no debris and still lets the trigger fire, unlike an id that the table
        // lacks.
        b.values[0] = -1;
        b.values[1] = trigger;
        b.effect_row = -1;
        records.push_back(b);
        // The reference points into a vector and the next brush() may move the records, so a
        // caller must finish changing one record before adding another.
        return records.back();
    }
    void bind() {
        // The whole array goes over at once, so records added or changed after this call are not
        // part of what was handed in.
        dest_brush_link_rooms(records.data(), static_cast<int32_t>(records.size()));
        // The level start: the effect timer runs out 500 ms later.
        db_debris_load_meshes();
        timestamp_advance_clocks(DEST_BRUSH_EFFECT_MS, DEST_BRUSH_EFFECT_MS);
    }
};

}  // namespace

TEST_F(DestBrush, BreaksOnceAndCountsOnlyAResolvingSource) {
    brush(10, 2, 31);
    brush(11, 5);
    bind();
    game_object* shooter = obj_scene::body(OBJ_ENTITY, {1, 1, 1}, 0.5f, 0, 1.0f, room);
    // 100 - 60 leaves 40 and the brush stands; the next 50 is more than what is left and breaks
    // it.
    EXPECT_FALSE(dest_brush_apply_damage(walls[0], 60, shooter->handle));
    EXPECT_FALSE(walls[0]->flags & DEST_ROOM_BROKEN);
    EXPECT_TRUE(dest_brush_apply_damage(walls[0], 50, shooter->handle));
    EXPECT_TRUE(walls[0]->flags & DEST_ROOM_BROKEN);
    EXPECT_EQ(Calls.explosions, 1);
    EXPECT_EQ(Calls.fired, std::vector<int32_t>{31});
    EXPECT_EQ(Calls.counted, std::vector<int32_t>{shooter->handle});
    // Broken: nothing more, not even the life.
    const float life = walls[0]->life;
    EXPECT_FALSE(dest_brush_apply_damage(walls[0], 50, shooter->handle));
    EXPECT_FLOAT_EQ(walls[0]->life, life);
    // A blast of a clutter object has no source: no statistics.
    EXPECT_TRUE(dest_brush_apply_damage(walls[1], 200, OBJ_HANDLE_NONE));
    // Still the shooter's one entry. The second brush broke with the clock unmoved, which holds
    // back an explosion but not the break itself.
    EXPECT_EQ(Calls.counted.size(), 1u);
    // A room that is no brush takes nothing.
    EXPECT_FALSE(dest_brush_apply_damage(room, 200, OBJ_HANDLE_NONE));
}

TEST_F(DestBrush, TwoWithinHalfASecondMakeOneEffectAndFireBoth) {
    brush(10, 2, 41).flags[2] = true;  // with a carve
    brush(11, 5, 42);
    brush(12, 8, 43);
    bind();
    EXPECT_TRUE(dest_brush_apply_damage(walls[0], 100, OBJ_HANDLE_NONE));
    // No time has passed since the first break, so its effect timer is still running: there is no
    // second explosion, yet trigger 42 fires.
    EXPECT_TRUE(dest_brush_apply_damage(walls[1], 100, OBJ_HANDLE_NONE));
    EXPECT_EQ(Calls.explosions, 1);
    EXPECT_EQ(Calls.carves, 1);
    EXPECT_EQ(Calls.fired, (std::vector<int32_t>{41, 42}));
    timestamp_advance_clocks(DEST_BRUSH_EFFECT_MS, DEST_BRUSH_EFFECT_MS);
    EXPECT_TRUE(dest_brush_apply_damage(walls[2], 100, OBJ_HANDLE_NONE));
    EXPECT_EQ(Calls.explosions, 2);
}

TEST_F(DestBrush, AMissingDebrisIdBreaksWithoutItsTrigger) {
    // The table is filled by hand with the single id 3. It has to stand before bind(), which links
    // the records and loads the meshes.
    Db_debris[0] = db_debris_entry{};
    Db_debris[0].id = 3;
    Db_debris[0].mesh_count = 1;
    Db_debris_count = 1;
    brush(10, 2, 51).values[0] = 7;  // names no entry
    brush(11, 5, 52).values[0] = 3;
    bind();
    EXPECT_TRUE(Db_debris[0].in_use);
    EXPECT_TRUE(dest_brush_apply_damage(walls[0], 100, OBJ_HANDLE_NONE));
    EXPECT_TRUE(walls[0]->flags & DEST_ROOM_BROKEN);
    // The clock has not moved since the first break, but triggers do not wait for the effect
    // timer, so 51 is missing from the list because of its id alone.
    EXPECT_TRUE(dest_brush_apply_damage(walls[1], 100, OBJ_HANDLE_NONE));
    EXPECT_EQ(Calls.fired, std::vector<int32_t>{52});
}

TEST_F(DestBrush, LinkedRoomsAppearAndFollowTheirParent) {
    brush(10, 2);
    level_dest_brush& behind = brush(11, 5);
    // The link is the parent's uid, here that of walls[0]. This record is completed before the
    // next brush() call, which could leave the reference dangling.
    behind.rest_room_id = 10;
    behind.flags[0] = true;  // breaks with its parent
    brush(12, 8).rest_room_id = 10;
    bind();
    const dest_brush_room* parent = dest_brush_room_info(walls[0]);
    ASSERT_NE(parent, nullptr);
    ASSERT_EQ(parent->linked_count, 2);
    // A room waiting behind its parent is hidden by the same flag that marks a broken one. The
    // flag is set here by hand, after bind().
    walls[1]->flags |= DEST_ROOM_BROKEN;  // hidden until the parent goes
    walls[2]->flags |= DEST_ROOM_BROKEN;
    EXPECT_TRUE(dest_brush_apply_damage(walls[0], 100, OBJ_HANDLE_NONE));
    EXPECT_FALSE(walls[1]->flags & DEST_ROOM_BROKEN);
    EXPECT_FALSE(walls[2]->flags & DEST_ROOM_BROKEN);
    // The flag is cleared on both linked rooms, so only destroyed tells them apart: brush 11 went
    // with its parent, brush 12 merely appeared and can still be broken.
    EXPECT_TRUE(dest_brush_of_room(walls[1])->destroyed);
    EXPECT_FALSE(dest_brush_of_room(walls[2])->destroyed);
}

TEST_F(DestBrush, DestroyByUidAndItsTexts) {
    brush(10, 2, 61);
    brush(11, 5);
    // A copy of brush 11's record under a uid that no wall carries, so the module knows the record
    // but finds no room for it.
    records.push_back(records.back());
    records.back().room_id = 99;  // names no room
    bind();
    // An unknown uid and a known record without a room fail with different texts. Printed keeps
    // growing, hence the search instead of a comparison.
    EXPECT_FALSE(dest_brush_destroy(12345, nullptr));
    EXPECT_NE(Printed.find("Can't find dest. brush with uid 12345"), std::string::npos) << Printed;
    EXPECT_FALSE(dest_brush_destroy(99, nullptr));
    EXPECT_NE(Printed.find("Unable to destroy brush 99\n"), std::string::npos) << Printed;
    EXPECT_TRUE(dest_brush_destroy(10, nullptr));
    // Destruction by uid sets the life to exactly zero, then takes the usual path with explosion
    // and trigger.
    EXPECT_FLOAT_EQ(walls[0]->life, 0.0f);
    EXPECT_TRUE(walls[0]->flags & DEST_ROOM_BROKEN);
    EXPECT_EQ(Calls.explosions, 1);
    EXPECT_EQ(Calls.fired, std::vector<int32_t>{61});
    EXPECT_FALSE(dest_brush_destroy(10, nullptr));
}

TEST_F(DestBrush, TheConsoleCommandLeavesRoomsStanding) {
    brush(10, 2, 71);
    brush(11, 5);
    bind();
    ASSERT_EQ(console_execute("destroy_dest_brushes"), 0);
    for (g_room* w : walls) {
        EXPECT_FALSE(w->flags & DEST_ROOM_BROKEN);
        EXPECT_FLOAT_EQ(w->life, 100.0f);
        // The rooms keep their flags and life, yet 500 damage against a life of 100 is refused:
        // the command has used the brushes up without showing it on the rooms.
        EXPECT_FALSE(dest_brush_apply_damage(w, 500, OBJ_HANDLE_NONE));
    }
    EXPECT_EQ(Calls.explosions, 0);
    EXPECT_TRUE(Calls.fired.empty());
}

namespace {

struct DebrisTable : fs_fixture {
    // Puts the text where the reader looks for the table, then reads it, so the limits are tested
    // through the real parser.
    void load(const std::string& text) {
        add_loose("db_debris.tbl", std::vector<uint8_t>(text.begin(), text.end()));
        db_debris_read_table();
    }
};

}  // namespace

TEST_F(DebrisTable, KeepsEightRecordsOfFourMeshes) {
    std::vector<kit_db_debris> entries;
    // Nine records with the ids 100 to 108. Eight are kept, so the last index, 7, holds id 107.
    for (int32_t i = 0; i < 9; ++i) entries.push_back({"rubble", 100 + i, {"a.k3d"}});
    entries[1].meshes = {"m1.k3d", "m2.k3d", "m3.k3d", "m4.k3d", "m5.k3d"};
    load(kit_db_debris_table_text(entries));
    ASSERT_EQ(Db_debris_count, 8);
    EXPECT_EQ(Db_debris[7].id, 107);
    EXPECT_EQ(Db_debris[1].mesh_count, 4);
    EXPECT_STREQ(Db_debris[1].mesh_names[3], "m4.k3d");
    // The fifth mesh line is passed over: the next record is read whole.
    EXPECT_EQ(Db_debris[2].id, 102);
    EXPECT_EQ(Db_debris[2].mesh_count, 1);
}

TEST_F(DebrisTable, ARecordWithoutAMeshIsAParseError) {
    const std::string text = kit_db_debris_table_text({{"wall", 1, {}}});
    // The death test runs load() in a child process, so this process goes on. The dollar sign is
    // escaped because the text is a regular expression.
    EXPECT_DEATH(load(text), "Parsing file \"db_debris.tbl\", at line #[0-9]+\nExpected \"\\$Debris Mesh:\" but found");
}
