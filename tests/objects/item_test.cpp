// Items: items.tbl defaults and look-ups through the kit's writer, pickup and what happens to the
// item after it, the ammunition, weapon, health-kit and powerup handlers, respawn with its
// single-player recheck, spawn points, the drop limit, and homing mines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/localize.h"
#include "core/random.h"
#include "core/timer.h"
#include "entities/ai_seams.h"
#include "entities/entity.h"
#include "gameplay/game_table.h"
#include "gameplay/level.h"
#include "graphics/gr_3d.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "multiplayer/multi.h"
#include "objects/item.h"
#include "objects/object_pool.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon_core.h"
#include "scene.h"
#include "tests/graphics/gr_view_test_support.h"
#include "tools/kit/item_table_writer.h"
#include "world/level_objects.h"
#include "world/path_node.h"

namespace {

// A gun with reserves of its own, for the ammunition and weapon pickups.
struct reserve_gun : gun {
    // The defaults match the ammo_glock type's small rounds, with room for 100 and a clip of 12.
    // Tests change single fields to make a full, empty or different gun.
    int32_t ammo = AT_SMALL_ROUNDS, reserve = 0, max = 100, clip = 12, alt_reserve = 0, alt_max = 0;
    int32_t gun_get_ammo_type() const override { return ammo; }
    // With no alternate ammunition type, rounds can only belong in the main reserve.
    int32_t gun_get_alt_ammo_type() const override { return -1; }
    int32_t gun_get_reserve() const override { return reserve; }
    int32_t gun_get_max_reserve() const override { return max; }
    int32_t gun_get_alt_reserve() const override { return alt_reserve; }
    int32_t gun_get_alt_max_reserve() const override { return alt_max; }
    int32_t gun_get_total_ammo() const override { return reserve; }
    int32_t gun_get_clip_size() const override { return clip; }
    // Adds without a cap on purpose: a result held at max therefore proves that the pickup code
    // limited the amount, not this gun.
    void gun_add_reserve(int32_t n) override { reserve += n; }
    void gun_add_alt_reserve(int32_t n) override { alt_reserve += n; }
};

// Makes a table entry with a pickup text of its own, so that taking the item leaves a message the
// tests can count.
kit_item_type type(const char* name, std::vector<std::string> flags = {})
{
    kit_item_type t;
    t.name = name;
    t.pickup_single = std::string(name) + " taken";
    t.flags = std::move(flags);
    return t;
}

// Lives outside the fixture because the message hook is a lambda without captures and can't reach
// the fixture's members.
std::vector<std::string> Messages;

// Every test gets a room, a freshly loaded item table and reset clocks. Pickups report through
// Item_hooks into Messages, and players made through player_of are kept in a list, because the
// fixture must delete them itself.
struct Item : ::testing::Test {
    obj_scene scene;
    g_room* room = nullptr;
    matrix3 identity;
    std::vector<player*> players;

    void SetUp() override
    {
        room = scene.box_room({-50, -10, -50}, {50, 10, 50});
        matrix_identity(&identity);
        // The clocks and globals are set anew here because tests change them and other tests in
        // the same program share them. Items are loaded last, once the hooks are in place.
        timestamp_reset_clocks();
        Frametime = 0.01f;
        Level_time = 10.0f;
        Multiplayer_active = 0;
        Messages.clear();
        Item_hooks = {};
        Item_hooks.message = [](object_handle, const char* text) { Messages.emplace_back(text); };
        load(standard_types());
        item_level_reset();
    }
    void TearDown() override
    {
        Item_hooks = {};
        // Main_player is cleared together with the deletions. Otherwise it would point at a
        // deleted player, and player_of, which fills it only when it is null, would leave it that
        // way in the next test.
        for (player* p : players) player_delete(p);
        Main_player = nullptr;
        Multiplayer_active = 0;
    }

    static std::vector<kit_item_type> standard_types()
    {
        std::vector<kit_item_type> v;
        kit_item_type ammo = type("ammo_glock", {"category_ammo"});
        ammo.ammo = "small rounds";
        ammo.count = 24;
        // Seconds in the table, milliseconds in the loaded type: 5 here becomes a respawn_ms of
        // 5000.
        ammo.respawn_seconds = 5;
        ammo.pickup_multi = "%d rounds";
        v.push_back(ammo);
        kit_item_type kit = type("inven_HealthKit", {"inventory", "category_health"});
        kit.max_inventory = 5;
        v.push_back(kit);
        kit_item_type pistol = type("weapon_glock", {"category_weapon"});
        pistol.weapon = "glock";
        pistol.count = 15;
        v.push_back(pistol);
        // The same record is pushed again with another name and weapon. The shotgun entry so keeps
        // the count of 15 and also the pickup text "weapon_glock taken".
        pistol.name = "weapon_shotgun";
        pistol.weapon = "shotgun";
        v.push_back(pistol);
        v.push_back(type("powerup_Superhealth"));
        v.push_back(type("powerup_Superarmor"));
        kit_item_type mine = type("homing_mine", {"homing_mine", "physics"});
        v.push_back(mine);
        for (const char* name : {"inven_FragGrenade", "inven_IncinGrenade"}) {
            kit_item_type grenade = type(name, {"inventory", "is_grenade"});
            grenade.max_inventory = 50;
            v.push_back(grenade);
        }
        v.push_back(type("box_FragGrenade", {"is_grenade"}));
        v.push_back(type("box_Incd_Grenade", {"is_grenade"}));
        v.push_back(type("powerup_Invulnerability"));
        v.push_back(type("powerup_FlagRed"));
        v.push_back(type("powerup_BagmanBag"));
        kit_item_type still = type("trinket");
        // A respawn time of 0 makes the trinket an item that stays in place when taken, which
        // several tests use as the simplest item that is always accepted.
        still.respawn_seconds = 0;
        v.push_back(still);
        return v;
    }
    static void load(const std::vector<kit_item_type>& types) { item_init(kit_items_table_text(types).c_str()); }

    // A respawn of 1 leaves the time to the item's type, and -1 means that the item doesn't come
    // back. Pass level as false for items that appear during play, such as dropped ones.
    item_object* make(const char* class_name, vector3 at = {0, 0, 0}, int32_t respawn = 0, bool level = true)
    {
        return item_create(item_find_type(class_name), "", 1, OBJ_HANDLE_NONE, &at, &identity, respawn, level, false);
    }
    entity* body(const vector3& at, float life = 100.0f)
    {
        auto* e = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, at, 0.5f, PF_COLLIDE, 0.0f, room));
        e->max_life[0] = 100.0f;
        e->head.life = life;
        // The eye is placed by hand, 1.6 above the body's centre, because the clear-line test of a
        // pickup runs to this point.
        e->eye_position = {at.x, at.y + 1.6f, at.z};
        return e;
    }
    player* player_of(entity* e)
    {
        player* p = player_create(true);
        // Player and entity must refer to each other: one side holds a handle, the other a
        // pointer. The first player made in a test also becomes Main_player.
        p->entity_handle = e->head.handle;
        e->owner = p;
        players.push_back(p);
        if (Main_player == nullptr) Main_player = p;
        return p;
    }
    // Reads the flag from the item's own memory, so it is for items that the game code has marked
    // as deleted, while their objects can still be read.
    static bool gone(const item_object* item) { return (item->head.flags & OF_DELETED) != 0; }
};

TEST_F(Item, TableDefaultsRespawnSecondsAndLookUps)
{
    // The name is given in capitals although the table has it in lower case: look-ups ignore case.
    const item_type* ammo = item_type_of(item_find_type("AMMO_GLOCK"));
    ASSERT_NE(ammo, nullptr);
    // standard_types sets none of these five values for the ammunition, so they show what a type
    // gets when its entry asks for nothing else.
    EXPECT_FLOAT_EQ(ammo->radius, 0.3f);
    EXPECT_FLOAT_EQ(ammo->mass, 10.0f);
    EXPECT_FLOAT_EQ(ammo->elasticity, 0.3f);
    EXPECT_FLOAT_EQ(ammo->friction, 0.4f);
    EXPECT_FLOAT_EQ(ammo->no_draw_distance, 35.0f);
    EXPECT_EQ(ammo->respawn_ms, 5000);
    EXPECT_EQ(ammo->ammo_type, AT_SMALL_ROUNDS);
    EXPECT_EQ(item_type_for_ammo(AT_SMALL_ROUNDS), item_find_type("ammo_glock"));
    EXPECT_EQ(item_type_for_weapon(WT_GLOCK), item_find_type("weapon_glock"));
    // Types without a weapon hold -1, and -1 still finds nothing.
    EXPECT_EQ(item_type_for_weapon(-1), -1);
    // The table has no type of this name. Registering handlers for it fails with -1 and must not
    // create the type, which the next line checks.
    EXPECT_EQ(item_register_class("box_EMP_Grenade", item_pickup_grenade_box, nullptr), -1);
    EXPECT_EQ(item_find_type("box_EMP_Grenade"), -1);
    EXPECT_EQ(item_health_kit_type(), item_find_type("inven_HealthKit"));
    EXPECT_TRUE(item_type_is_powerup(item_find_type("powerup_Superhealth")));
    EXPECT_FALSE(item_type_is_powerup(item_find_type("powerup_Superarmor")));

    kit_item_type physical = type("crate_of_stuff");
    physical.physics = true;
    physical.radius = 0.8f;
    physical.mass = 3.0f;
    load({physical});
    // Loading replaces the whole table instead of adding to it, so the only type now has index 0.
    EXPECT_FLOAT_EQ(Item_types[0].radius, 0.8f);
    EXPECT_FLOAT_EQ(Item_types[0].mass, 3.0f);
}

TEST_F(Item, WhatATakenItemBecomes)
{
    entity* e = body({0, 0, 0});
    player_of(e);
    // Respawn time 0: stays, and is taken again at once.
    item_object* still = make("trinket", {0, 0, 0}, 1);
    ASSERT_NE(still, nullptr);
    // The item was made with a respawn of 1, yet its time is 0, as the trinket's type says.
    EXPECT_EQ(still->respawn_time, 0);
    EXPECT_EQ(item_try_pickup(still, &e->head), 0);
    EXPECT_EQ(item_try_pickup(still, &e->head), 0);
    EXPECT_FALSE(gone(still) || obj_is_hidden(&still->head));
    // Above 0: hidden with its timer running.
    reserve_gun g;
    // Ammunition is refused without a gun that uses it, so the entity needs one before the pickup.
    e->guns[0] = &g;
    item_object* ammo = make("ammo_glock", {1, 0, 0}, 1);
    EXPECT_EQ(item_try_pickup(ammo, &e->head), 0);
    EXPECT_TRUE(obj_is_hidden(&ammo->head));
    EXPECT_FALSE(timestamp_elapsed(ammo->respawn_timer));
    // Without a respawn, or dropped: deleted.
    item_object* once = make("trinket", {2, 0, 0}, -1);
    EXPECT_EQ(item_try_pickup(once, &e->head), 0);
    EXPECT_TRUE(gone(once));
    item_object* dropped = make("trinket", {3, 0, 0}, 1, false);
    // A trinket with the same respawn argument stayed in place above. Being dropped outweighs
    // that, and the item is deleted.
    dropped->item_flags |= ITEM_DROPPED;
    EXPECT_EQ(item_try_pickup(dropped, &e->head), 0);
    EXPECT_TRUE(gone(dropped));
    // One message for each successful pickup: two from the trinket that stays, then one each from
    // the ammunition, the item without a respawn and the dropped one.
    EXPECT_EQ(Messages.size(), 5u);
    // The gun is a local of this test, while the entity lives on in the fixture's scene. The slot
    // is emptied so that it doesn't keep a pointer to a gun that is gone.
    e->guns[0] = nullptr;
}

TEST_F(Item, ARefusalLeavesTheItemAsItWas)
{
    entity* e = body({0, 0, 0});
    player_of(e);
    reserve_gun g;
    // A full reserve leaves no room for even one round, which is the reason for the refusal below.
    g.reserve = g.max;
    e->guns[0] = &g;
    item_object* ammo = make("ammo_glock", {0, 0, 0}, 1);
    EXPECT_EQ(item_try_pickup(ammo, &e->head), -1);
    EXPECT_FALSE(obj_is_hidden(&ammo->head) || gone(ammo));
    EXPECT_EQ(g.reserve, g.max);
    EXPECT_TRUE(Messages.empty());
    // A blocked line to the eye refuses an item that asks for one.
    g.reserve = 0;
    // The wall crosses the line from the eye at height 1.6 to the item on the floor plane at z =
    // 4. At z = 2 that line is at height 0.8, well within the wall's -1 to 3.
    scene.wall(room, {-1, -1, 2}, {1, 3, 2.2f});
    item_object* behind = make("ammo_glock", {0, 0, 4}, 1);
    behind->item_flags |= ITEM_NEEDS_CLEAR_LINE;
    EXPECT_EQ(item_try_pickup(behind, &e->head), -1);
    // Same item, same wall, only the flag is gone. That the pickup now succeeds shows that the
    // blocked line alone caused the refusal.
    behind->item_flags &= ~static_cast<uint32_t>(ITEM_NEEDS_CLEAR_LINE);
    EXPECT_EQ(item_try_pickup(behind, &e->head), 0);
    e->guns[0] = nullptr;
}

TEST_F(Item, Handlers)
{
    // One case per row. The handlers are called directly, not through item_try_pickup, so a row
    // checks the handler's result alone and not what becomes of the item.
    struct row {
        const char* name;
        const char* item;
        float life;
        int32_t reserve;   // of the held pistol; -1 none held
        bool player;
        int32_t result;
        int32_t reserve_after;
        float life_after;
        const char* message;
    };
    // Ammunition: 90 held plus 24 offered stops at 100, so the text counts 10 rounds, not 24.
    // Shotgun: 10 held plus one clip of 12 gives 22, so the gun's clip size decides and the
    // table's count of 15 doesn't.
    const row rows[] = {
        {"ammo capped at the room left", "ammo_glock", 100, 90, true, 0, 100, 100, "10 rounds"},
        {"ammo refused at the maximum", "ammo_glock", 100, 100, true, -1, 100, 100, ""},
        {"ammo with no gun for it", "ammo_glock", 100, -1, true, -1, -1, 100, ""},
        {"AI takes ammo at the maximum", "ammo_glock", 100, 100, false, 0, 100, 100, ""},
        {"a held shotgun gets one clip", "weapon_shotgun", 100, 10, true, 0, 22, 100, "12 rounds"},
        {"full reserves refuse the shotgun", "weapon_shotgun", 100, 100, true, -1, 100, 100, ""},
        {"superhealth capped at 200", "powerup_Superhealth", 150, -1, true, 0, -1, 200, "Superhealth!!"},
        {"superhealth refused at 200", "powerup_Superhealth", 200, -1, true, -1, -1, 200, ""},
        {"superarmor is refused", "powerup_Superarmor", 100, -1, true, -1, -1, 100, ""},
        // A frag's blast of 10, doubled as for every frag, on the one who touched it.
        {"a mine is never taken but goes off", "homing_mine", 100, -1, true, -1, -1, 80, ""},
    };
    // One player serves all rows and is pointed at each new body in turn. In the AI row the body
    // gets no owner, which is what makes it an AI to the handler.
    player* p = player_create(true);
    players.push_back(p);
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        Messages.clear();
        entity* e = body({0, 0, 0}, r.life);
        if (r.player) {
            p->entity_handle = e->head.handle;
            e->owner = p;
        }
        reserve_gun g;
        if (r.reserve >= 0) {
            // The held gun is the same weapon as the item for the shotgun rows, so that the pickup
            // tops up a gun instead of giving a new one.
            g.weapon_type = std::string(r.item) == "weapon_shotgun" ? WT_SHOTGUN : WT_GLOCK;
            g.reserve = r.reserve;
            e->guns[0] = &g;
        }
        item_object* item = make(r.item, {0, 0, 0}, 1);
        const item_type* t = item->type;
        // A type without a handler of its own falls back to the default one.
        const item_pickup_handler pickup = t->pickup != nullptr ? t->pickup : item_pickup_default;
        EXPECT_EQ(pickup(e->head.handle, item->head.handle, item->count), r.result);
        if (r.reserve >= 0) {
            EXPECT_EQ(g.reserve, r.reserve_after);
        }
        EXPECT_FLOAT_EQ(e->head.life, r.life_after);
        // An empty list reads as an empty text, so a row with "" demands that the handler said
        // nothing at all.
        EXPECT_EQ(Messages.empty() ? std::string() : Messages.back(), r.message);
        // The slot is cleared before the row's gun goes out of scope and before the body is
        // destroyed.
        e->guns[0] = nullptr;
        obj_destroy(&item->head);
        obj_destroy(&e->head);
    }
}

TEST_F(Item, BoxesPowerupsFlagsAndTheBag)
{
    entity* e = body({0, 0, 0}, 100.0f);
    player* p = player_of(e);
    // Makes an item, runs its handler and destroys the item whatever the result, so that no call
    // leaves anything behind for the next. Returns 0 for taken and -1 for refused.
    auto take = [&](const char* name) {
        item_object* item = make(name);
        const item_pickup_handler pickup = item->type->pickup != nullptr ? item->type->pickup : item_pickup_default;
        const int32_t result = pickup(e->head.handle, item->head.handle, item->count);
        obj_destroy(&item->head);
        return result;
    };
    EXPECT_EQ(take("box_FragGrenade"), 0);
    // One box holds five grenades. The second box below brings the count to ten, and the
    // incendiary count stays at 0.
    EXPECT_EQ(player_item_count(p, item_find_type("inven_FragGrenade")), 5);
    // Under reduced gore the incendiary box gives frag grenades.
    Reduced_gore = 1;
    EXPECT_EQ(take("box_Incd_Grenade"), 0);
    // Set back at once because the fixture doesn't reset this global.
    Reduced_gore = 0;
    EXPECT_EQ(player_item_count(p, item_find_type("inven_FragGrenade")), 10);
    EXPECT_EQ(player_item_count(p, item_find_type("inven_IncinGrenade")), 0);

    EXPECT_EQ(take("powerup_Invulnerability"), 0);
    EXPECT_GT(e->powerups[2], 0.0f);
    EXPECT_EQ(Messages.back(), "Invulnerability!!");
    // The mode code handles flags and the bag: the item itself always refuses.
    Multiplayer_active = 1;
    EXPECT_EQ(take("powerup_FlagRed"), -1);
    EXPECT_EQ(take("powerup_BagmanBag"), -1);

    // A multiplayer health kit adds the game's value, capped at the maximum, and is refused at full life.
    Game_table.health_kit_multi_life = 30.0f;
    e->head.life = 80.0f;
    EXPECT_EQ(take("inven_HealthKit"), 0);
    // 80 plus 30 would be 110, and the body's maximum life of 100 cuts it off. The next kit then
    // finds full life and is refused.
    EXPECT_FLOAT_EQ(e->head.life, 100.0f);
    EXPECT_EQ(take("inven_HealthKit"), -1);
}

TEST_F(Item, ASecondPistolMakesThePair)
{
    entity* e = body({0, 0, 0});
    player_of(e);
    reserve_gun g;
    g.weapon_type = WT_GLOCK;
    e->guns[0] = &g;
    item_object* pistol = make("weapon_glock");
    EXPECT_EQ(item_try_pickup(pistol, &e->head), 0);
    gun* pair = nullptr;
    // The slot that the pair goes into is not assumed: the search looks for its weapon type in all
    // of them.
    for (gun* held : e->guns)
        if (held != nullptr && held->weapon_type == WT_GLOCK_DUAL) pair = held;
    ASSERT_NE(pair, nullptr) << "the second pistol makes the pair";
    // The pair starts with the 15 rounds that the table gives the pistol, and the single pistol's
    // reserve gets none of them.
    EXPECT_EQ(pair->gun_get_total_ammo(), 15);
    EXPECT_EQ(g.reserve, 0) << "no clip for the single pistol";
    // The test's own gun must leave its slot before the loop below, which frees whatever gun it
    // still finds. The pair was created by the pickup and has no other owner here.
    e->guns[0] = nullptr;
    for (gun*& held : e->guns)
        if (held != nullptr) {
            gun_free(held);
            held = nullptr;
        }
    // The current gun may be the one just freed, so this pointer must not outlive it.
    e->current_gun = nullptr;
}

struct drawn_sprite {
    vector3 at;
    float size;
    const matrix3* orient;
    int32_t bitmap;
};
std::vector<drawn_sprite> Sprites;
// The bitmap is named when a batch begins and not with each sprite. It is kept here so that a
// recorded sprite can be matched with its bitmap.
int32_t Sprite_bitmap = -1;

TEST_F(Item, AMultiplayerIconFacesTheCameraAtItemRadius)
{
    // The test replaces the view, the screen and the drawing outputs, which are all global, so it
    // keeps copies to put back.
    const gr_view_state saved_view = gr_view;
    const gr_screen_record saved_screen = gr_screen;
    view_test_screen();
    view_test_setup();  // at the origin looking along +z
    gr_3d_outputs outputs = GR_3D_DEFAULT_OUTPUTS;
    outputs.batch_begin = [](uint32_t, int32_t bitmap, int32_t) {
        Sprite_bitmap = bitmap;
        return true;
    };
    outputs.batch_add_sprite = [](float x, float y, float z, float size, uint8_t, uint8_t, uint8_t, uint8_t, float,
                                  float, const matrix3* orient, const void*, const void*, const void*) {
        Sprites.push_back({{x, y, z}, size, orient, Sprite_bitmap});
    };
    outputs.batch_end = [] {};
    outputs.batch_flush = [] {};
    Gr_3d_outputs = outputs;
    Sprites.clear();
    Multiplayer_active = 1;
    item_object* item = make("ammo_glock", {0, 0, 5});
    // Any number does as the icon, because the replaced outputs only record what they are given
    // and draw nothing.
    Item_types[item->type_index].icon = 7;
    item_draw(item);
    // The first draw uses the starting size of 0.5, the second the size set by this command.
    // Together with the direct draw below that makes three sprites.
    console_execute("item_radius 0.75");
    item_draw(item);
    // The same icon drawn straight at the item's place, for the projected position.
    gr_set_bitmaps(7, -1);
    gr_3d_bitmap_angle(&item->head.position, 3.14159265f, 0.5f, GR_MODE_TEX_TEXALPHA);
    // Everything is put back before the first check: a failed ASSERT leaves the test at once and
    // would otherwise pass the changed state on to later tests.
    Gr_3d_outputs = GR_3D_DEFAULT_OUTPUTS;
    Item_icon_size = 0.5f;
    gr_view = saved_view;
    gr_screen = saved_screen;
    ASSERT_EQ(Sprites.size(), 3u);
    EXPECT_EQ(Sprites[0].bitmap, 7);
    EXPECT_FLOAT_EQ(Sprites[0].size, 0.5f);
    EXPECT_FLOAT_EQ(Sprites[1].size, 0.75f);
    EXPECT_NE(Sprites[0].orient, nullptr);
    // The icon drawn by the item must land where the direct draw put it, so position is compared
    // with a reference and not with fixed numbers.
    EXPECT_NEAR(Sprites[0].at.x, Sprites[2].at.x, 1e-5f);
    EXPECT_NEAR(Sprites[0].at.y, Sprites[2].at.y, 1e-5f);
    EXPECT_NEAR(Sprites[0].at.z, Sprites[2].at.z, 1e-5f);
}

TEST_F(Item, HealthKitGoesIntoTheInventoryElseHealsInSinglePlayer)
{
    entity* e = body({0, 0, 0}, 40.0f);
    player* p = player_of(e);
    item_object* kit = make("inven_HealthKit");
    EXPECT_EQ(item_try_pickup(kit, &e->head), 0);
    EXPECT_EQ(player_item_count(p, item_health_kit_type()), 1);
    // A kit that goes into the inventory doesn't heal: life is still 40.
    EXPECT_FLOAT_EQ(e->head.life, 40.0f);
    // A full inventory: healed at once with the flash and text 681's fallback.
    player_add_item(p, item_health_kit_type(), 10, true);
    // The player was just offered 10 kits where the type allows 5, so the inventory is full and
    // this kit can only be used on the spot.
    item_object* second = make("inven_HealthKit", {1, 0, 0});
    EXPECT_EQ(item_try_pickup(second, &e->head), 0);
    EXPECT_FLOAT_EQ(e->head.life, 100.0f);
    EXPECT_EQ(Messages.back(), "Health Kit Used");
    // At full life with a full inventory: refused.
    item_object* third = make("inven_HealthKit", {2, 0, 0});
    EXPECT_EQ(item_try_pickup(third, &e->head), -1);
    // A refused kit stays in the level and can still be taken later.
    EXPECT_FALSE(gone(third));
}

TEST_F(Item, ShellsWaitWhileThePlayerHoldsThemAndRecheckEveryThreeSeconds)
{
    entity* e = body({0, 0, 0});
    player_of(e);
    reserve_gun g;
    e->guns[0] = &g;
    item_object* ammo = make("ammo_glock", {0, 0, 0}, 1);
    ASSERT_EQ(item_try_pickup(ammo, &e->head), 0);
    ASSERT_GT(g.reserve, 0);
    // The type's five seconds are over, but the player still has rounds of this kind. The item
    // stays hidden and looks again three seconds later.
    timestamp_advance_clocks(5000, 5000);
    item_respawn_check();
    EXPECT_TRUE(obj_is_hidden(&ammo->head));
    // The check itself runs at most every 100 ms: rounds spent now show only after it.
    g.reserve = 0;
    // 10 ms short of the three seconds.
    timestamp_advance_clocks(2990, 2990);
    item_respawn_check();
    EXPECT_TRUE(obj_is_hidden(&ammo->head));
    // Now 3010 ms have passed and the reserve is empty, yet the last check ran only 20 ms ago, so
    // this call does nothing.
    timestamp_advance_clocks(20, 20);
    item_respawn_check();
    EXPECT_TRUE(obj_is_hidden(&ammo->head));
    // With another 100 ms the check really runs, finds no rounds held and shows the item.
    timestamp_advance_clocks(100, 100);
    item_respawn_check();
    EXPECT_FALSE(obj_is_hidden(&ammo->head));
    e->guns[0] = nullptr;
}

TEST_F(Item, SpawnPointsDrawByWeightAndMakeTheirNext)
{
    level_item_spawn sp{};
    std::snprintf(sp.names[0], 32, "trinket");
    std::snprintf(sp.names[1], 32, "ammo_glock");
    std::snprintf(sp.names[2], 32, "weapon_glock");
    // The shares are 100, 100 and 200 of 400. With 400 draws the expected counts are therefore the
    // weights themselves.
    sp.weights[0] = sp.weights[1] = 100;
    sp.weights[2] = 200;
    sp.choice_count = 3;
    sp.total_weight = 400;
    sp.respawn_time = 500;
    // A fixed seed gives the same draws on every run, so the tolerances below can't fail by
    // chance.
    zq2::srand(7);
    int32_t counts[3] = {0, 0, 0};
    for (int i = 0; i < 400; ++i) {
        item_spawn_create_next(&sp);
        ASSERT_NE(sp.item, nullptr);
        // A spawn point's next item exists at once but is hidden, and it points back to the spawn
        // point that made it.
        EXPECT_TRUE(obj_is_hidden(&sp.item->head));
        EXPECT_EQ(sp.item->spawn, &sp);
        ++counts[sp.item->type_index == item_find_type("trinket") ? 0 : sp.item->type_index == item_find_type("ammo_glock") ? 1 : 2];
        // Destroyed in each round, so that 400 items don't pile up in the scene.
        obj_destroy(&sp.item->head);
    }
    EXPECT_NEAR(counts[0], 100, 30);
    EXPECT_NEAR(counts[1], 100, 30);
    EXPECT_NEAR(counts[2], 200, 40);
    // A zero total takes the first class; no class makes nothing.
    sp.total_weight = 0;
    item_spawn_create_next(&sp);
    ASSERT_NE(sp.item, nullptr);
    EXPECT_EQ(sp.item->type_index, item_find_type("trinket"));
    // Taken, it makes the next one at once.
    entity* e = body({0, 0, 0});
    player_of(e);
    // The new item starts out hidden. Showing it by hand stands in for waiting out its respawn
    // time.
    obj_unhide(&sp.item->head);
    // The pickup puts a new item into sp.item, so the old pointer must be kept to check both.
    item_object* first = sp.item;
    EXPECT_EQ(item_try_pickup(first, &e->head), 0);
    // A trinket from the level would stay in place, but one that belongs to a spawn point is
    // deleted and replaced.
    EXPECT_TRUE(gone(first));
    ASSERT_NE(sp.item, nullptr);
    EXPECT_NE(sp.item, first);
    sp.choice_count = 0;
    // Cleared first, so that a null afterwards proves that nothing was made.
    sp.item = nullptr;
    item_spawn_create_next(&sp);
    EXPECT_EQ(sp.item, nullptr);
}

TEST_F(Item, ElevenDroppedItemsFadeTheOldestAndLevelItemsNever)
{
    std::vector<item_object*> dropped;
    for (int i = 0; i < 11; ++i) {
        // Each item is created one second after the one before, which makes dropped[0] the oldest.
        Level_time = 10.0f + static_cast<float>(i);
        item_object* item = make("trinket", {static_cast<float>(i), 0, 0}, -1, false);
        item->item_flags |= ITEM_DROPPED;
        dropped.push_back(item);
    }
    item_object* level = make("trinket", {0, 0, 5}, -1, true);
    level->item_flags |= ITEM_DROPPED;
    // Older than every dropped item and also flagged as dropped, this one would be the first to
    // fade if level items counted.
    level->creation_time = 0.0f;
    item_limit_dropped();
    EXPECT_TRUE(dropped[0]->item_flags & ITEM_FADING_OUT);
    EXPECT_FALSE(level->item_flags & ITEM_FADING_OUT);
    for (int i = 1; i < 11; ++i) EXPECT_FALSE(dropped[i]->item_flags & ITEM_FADING_OUT);
    Frametime = 0.5f;
    // After one frame of half a second the item is still there, and after the second it is
    // deleted.
    item_do_type_frame(dropped[0]);
    EXPECT_FALSE(gone(dropped[0]));
    item_do_type_frame(dropped[0]);
    EXPECT_TRUE(gone(dropped[0]));
    // Ten left standing: the next check, 1.5 s on, fades nothing more.
    timestamp_advance_clocks(1500, 1500);
    // The deleted item's memory still carries the flag. Without it exactly ten dropped items
    // remain, which is the number allowed.
    dropped[0]->item_flags &= ~static_cast<uint32_t>(ITEM_DROPPED);
    item_limit_dropped();
    for (int i = 1; i < 11; ++i) EXPECT_FALSE(dropped[i]->item_flags & ITEM_FADING_OUT);
}

TEST_F(Item, FadeInSpinAndBobOncePerFrame)
{
    item_object* item = make("trinket", {0, 0, 0}, -1, false);
    EXPECT_TRUE(item->item_flags & ITEM_FADING_IN);
    Frametime = 0.5f;
    // Four frames of half a second: the fade ends at 2.0 and the flag goes off.
    for (int i = 0; i < 4; ++i) item_do_type_frame(item);
    EXPECT_FALSE(item->item_flags & ITEM_FADING_IN);
    EXPECT_FLOAT_EQ(item->fade, 2.0f);

    Multiplayer_active = 1;
    Item_types[item->type_index].flags |= ITEM_TYPE_SPINS_IN_MULTI;
    Frametime = 1.0f;
    item_do_type_frame(item);
    // Three quarters of pi in one second. After three seconds the sum of about 7.07 has passed a
    // full turn, so 2 pi is taken off and about 0.79 remains.
    EXPECT_NEAR(item->spin_angle, 2.3561945f, 1e-5f);
    item_do_type_frame(item);
    item_do_type_frame(item);
    EXPECT_NEAR(item->spin_angle, 3 * 2.3561945f - 2 * 3.14159265f, 1e-4f);

    // Two views of one frame advance the bob once.
    Frametime = 0.1f;
    Level_time = 50.0f;
    // Compared with the phase before, because earlier frames may already have moved it. The two
    // draws share one Level_time and add a single Frametime of 0.1.
    const float before = item_bob_phase();
    item_draw(item);
    item_draw(item);
    EXPECT_NEAR(item_bob_phase(), before + 0.1f, 1e-5f);
}

TEST_F(Item, MinesLockAttractTurnAndChain)
{
    entity* e = body({0, 0, 10});
    player_of(e);
    item_object* mine = make("homing_mine", {0, 0, 0});
    ASSERT_TRUE(item_is_homing_mine(mine));
    // From rest with no target the first player in range counts 1: it locks at once.
    homing_mine_consider(mine, e);
    EXPECT_EQ(mine->mine_target, e->head.handle);
    // Out of range: zero or less, never taken over another.
    entity* far = body({0, 0, -31});
    player_of(far);
    for (int i = 0; i < 50; ++i) {
        // The flag is cleared before each try so that the mine measures the player afresh. Fifty
        // tries give a takeover by chance room to show.
        mine->item_flags &= ~static_cast<uint32_t>(ITEM_MINE_MEASURED);
        homing_mine_consider(mine, far);
    }
    EXPECT_EQ(mine->mine_target, e->head.handle);

    // Steering: at most pi per second of turn, 12.5 after about 4.2 s from rest.
    mine->head.physics.orientation.forward = {1, 0, 0};
    // The mine now faces +x while its target lies along +z, a quarter turn away, so the turn limit
    // takes effect in the first step.
    mine->head.physics.orientation.right = {0, 0, -1};
    mine->head.physics.velocity = {0, 0, 0};
    Frametime = 0.1f;
    homing_mine_steer(mine);
    const vector3 f = mine->head.physics.orientation.forward;
    // One step of 0.1 s may turn the mine by 0.314 radians at most. The angle to the old heading
    // is the arc cosine of the new forward vector's x.
    EXPECT_NEAR(std::acos(f.x), 3.14159265f * 0.1f, 1e-3f);
    // Starts at 0.1 because one steering step has been taken already. The 10 s bound ends the loop
    // if the mine never reaches its top speed.
    float time = 0.1f;
    while (vector_length(&mine->head.physics.velocity) < 12.5f - 1e-4f && time < 10.0f) {
        homing_mine_steer(mine);
        time += 0.1f;
    }
    EXPECT_NEAR(time, 4.2f, 0.15f);

    // Touching one sends the others within 25 units after the toucher.
    item_object* near = make("homing_mine", {10, 0, 0});
    item_object* nearer = make("homing_mine", {0, 0, 20});
    // At 40 units this one is outside the reach of 25, while the other two are at 10 and 20.
    item_object* beyond = make("homing_mine", {40, 0, 0});
    entity* toucher = body({5, 0, 0});
    // Detonating only takes the mine's life and redirects its neighbours. The blast itself comes
    // from the mine's next type frame, below.
    homing_mine_detonate(mine, toucher->head.handle);
    EXPECT_LE(mine->head.life, 0.0f);
    EXPECT_EQ(near->mine_target, toucher->head.handle);
    EXPECT_EQ(nearer->mine_target, toucher->head.handle);
    EXPECT_NE(beyond->mine_target, toucher->head.handle);
    struct blast {
        float damage, radius, shake;
    };
    // Static so that the hook, a lambda without captures, can reach it. It therefore outlives the
    // test and is cleared before use.
    static std::vector<blast> Blasts;
    Blasts.clear();
    Item_hooks.explosion = [](const item_object*, float d, float r, float s) { Blasts.push_back({d, r, s}); };
    item_do_type_frame(mine);
    ASSERT_EQ(Blasts.size(), 1u);
    EXPECT_FLOAT_EQ(Blasts[0].damage, 125.0f);
    EXPECT_FLOAT_EQ(Blasts[0].radius, 15.0f);
    EXPECT_FLOAT_EQ(Blasts[0].shake, 40.0f);
    EXPECT_TRUE(gone(mine));
    // This changes the shared type entry, not just one mine. Life is then set to 0 directly, which
    // is enough for the next type frame to set off the larger blast.
    Item_types[near->type_index].flags = ITEM_TYPE_DEPTH_CHARGE;
    near->head.life = 0.0f;
    item_do_type_frame(near);
    ASSERT_EQ(Blasts.size(), 2u);
    EXPECT_FLOAT_EQ(Blasts[1].damage, 150.0f);
    EXPECT_FLOAT_EQ(Blasts[1].radius, 25.0f);
    EXPECT_FLOAT_EQ(Blasts[1].shake, 60.0f);
}

TEST_F(Item, PathNodesForBotsInMultiplayer)
{
    // Compared again at the end, to show that every node taken from the pool has been returned.
    const int32_t pool_before = g_path_node_pool_in_use();
    // Takes a node from the pool and appends it to the table, so the order of calls gives the
    // index: node 0 at the origin, node 1 twenty units away.
    auto nav = [](float x, float z) {
        g_path_node* n = g_path_node_alloc();
        n->position = n->search_position = {x, 1.0f, z};
        n->radius = n->pass_radius = 1.0f;
        n->height = 2.0f;
        n->flags = NAV_TYPE_ALL;
        Path_node_table.nodes[Path_node_table.count++] = n;
        return n;
    };
    g_path_node* a = nav(0, 0);
    nav(20, 0);
    // Single player: none.
    item_object* early = make("ammo_glock", {0.2f, 0.3f, 0});
    EXPECT_EQ(early->path_node, nullptr);
    obj_destroy(&early->head);

    Multiplayer_active = 1;
    item_object* item = make("ammo_glock", {0.2f, 0.3f, 0});
    ASSERT_NE(item->path_node, nullptr);
    // The item's node is appended as index 2 and linked from the node next to it, not from the
    // distant one.
    EXPECT_EQ(Path_node_table.count, 3);
    EXPECT_EQ(item->path_node->item_handle, item->head.handle);
    EXPECT_EQ(item->path_node->flags, 0xE000u);
    ASSERT_EQ(a->neighbour_count, 1);
    EXPECT_EQ(a->neighbours[0], item->path_node);

    // The item search's goal test: within range and of a wanted category.
    path_request r{};
    r.target = {0, 1, 0};
    r.goal_range = 4.0f;
    Item_path_search = {ITEM_TYPE_CATEGORY_AMMO, OBJ_HANDLE_NONE, 0.0f};
    EXPECT_TRUE(item_is_path_goal(&r, item->path_node));
    Item_path_search.categories = ITEM_TYPE_CATEGORY_HEALTH;
    EXPECT_FALSE(item_is_path_goal(&r, item->path_node));

    // Taken: its node goes, and a walker standing on it moves to the node beside.
    entity* walker = body({0.2f, 0, 0});
    // Index 2 is the item's node, which is about to go. The second field names node 1 and must
    // stay as it is.
    walker->ai.nav_node = 2;
    walker->ai.nav_node2 = 1;
    item_remove_path_node(item);
    EXPECT_EQ(item->path_node, nullptr);
    EXPECT_EQ(Path_node_table.count, 2);
    // The link from the neighbour has to go with the node, or it would point at a node that was
    // returned to the pool.
    EXPECT_EQ(a->neighbour_count, 0);
    EXPECT_EQ(walker->ai.nav_node, 0);
    EXPECT_EQ(walker->ai.nav_node2, 1);

    // A busy neighbour (more than 6 links) or a full node pool: no node.
    for (int i = 0; i < 7; ++i) a->neighbours[a->neighbour_count++] = a;
    // The only near node now has seven links, all to itself, so the item gets no node.
    item_add_path_node(item);
    EXPECT_EQ(item->path_node, nullptr);
    a->neighbour_count = 0;
    // Holds every node left in the pool. Once they are freed again the same call succeeds, which
    // shows that the empty pool was the reason for the refusal.
    std::vector<g_path_node*> held;
    while (g_path_node_pool_in_use() < PATH_NODE_POOL_SIZE) held.push_back(g_path_node_alloc());
    item_add_path_node(item);
    EXPECT_EQ(item->path_node, nullptr);
    for (g_path_node* n : held) g_path_node_free(n);
    item_add_path_node(item);
    EXPECT_NE(item->path_node, nullptr);
    obj_destroy(&item->head);
    // Destroying the item removed its node as well, leaving the two made by nav.
    EXPECT_EQ(Path_node_table.count, 2);
    path_node_level_reset(&Path_node_table);
    EXPECT_EQ(g_path_node_pool_in_use(), pool_before);
}

TEST(ItemBotWants, ASinglePreferenceReachesTheBaseRadius)
{
    // An entity without a persona has no preferences to scale by: factor 1, so the reach is the
    // base radius of 10 whatever the search's value.
    obj_scene scene;
    g_room* room = scene.box_room({-50, -10, -50}, {50, 10, 50});
    // The table holds a single type, so the items below can be created with type index 0 without a
    // look-up.
    item_init(kit_items_table_text({type("weapon_glock")}).c_str());
    matrix3 identity;
    matrix_identity(&identity);
    auto* bot = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, {0, 0, 0}, 0.5f, PF_COLLIDE, 0.0f, room));
    const vector3 near = {5, 0, 0}, far = {15, 0, 0};
    item_object* close = item_create(0, "", 1, -1, &near, &identity, -1, true, false);
    item_object* distant = item_create(0, "", 1, -1, &far, &identity, -1, true, false);
    // The items are at 5 and 15 units, on either side of the base radius of 10. Were the value 3
    // to scale it, the reach would be 30 and both would be wanted.
    EXPECT_TRUE(item_bot_wants(bot, close, 3.0f));
    EXPECT_FALSE(item_bot_wants(bot, distant, 3.0f));
}

}  // namespace

// A multi-pickup text from the table is data: only the one count conversion is formatted, any
// other text (another conversion, a second one, a write-back) is shown as it stands.
TEST_F(Item, AMultiPickupTextIsAFormatOnlyInTheOneCountShape)
{
    struct row {
        const char* text;
        bool counts;
        const char* shown;
    };
    // In the accepted rows the width of 3 pads 12 with a space and the doubled percent sign prints
    // as one. The refused rows are shown unchanged, percent signs included.
    const row rows[] = {
        {"%d rounds", true, "12 rounds"},
        {"%3d rounds at 100%%", true, " 12 rounds at 100%"},
        {"rounds: %i", true, "rounds: 12"},
        {"%s rounds", false, "%s rounds"},
        {"%n%d rounds", false, "%n%d rounds"},
        {"%d of %d", false, "%d of %d"},
        {"%*d rounds", false, "%*d rounds"},
        {"%ld rounds", false, "%ld rounds"},
        {"rounds %", false, "rounds %"},
        {"no count at all", false, "no count at all"},
    };
    player* p = player_create(true);
    players.push_back(p);
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        kit_item_type ammo = type("ammo_glock", {"category_ammo"});
        ammo.ammo = "small rounds";
        ammo.pickup_multi = r.text;
        // Each row loads its own table, so the type must be looked up again afterwards.
        load({ammo});
        const item_type* t = item_type_of(item_find_type("ammo_glock"));
        ASSERT_NE(t, nullptr);
        // Whether the text counts as a format is settled when the table is loaded, and the message
        // code works from that.
        EXPECT_EQ(t->pickup_multi_counts, r.counts);
        entity* e = body({0, 0, 0});
        p->entity_handle = e->head.handle;
        e->owner = p;
        item_object* item = make("ammo_glock");
        Messages.clear();
        item_show_pickup_message(item, e->head.handle, 12);
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages.back(), r.shown);
        // The item holds a pointer to its type, so it goes before the next row's load replaces the
        // table.
        obj_destroy(&item->head);
        obj_destroy(&e->head);
    }
    load(standard_types());
}
