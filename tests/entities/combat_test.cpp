// The AI's fighting side on a small in-memory level: the miss roll, the weapon inventory, the
// alert broadcast and becoming alert, the distance band and the trigger.
#include "tests/entities/combat_scene.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "objects/item.h"
#include "world/level_file.h"
#include "objects/object_frame.h"
#include "objects/object_pool.h"

using namespace combat_scene;

// Estimates each chance by firing many random misses-or-hits at one target that is moved and
// re-timed per row, so the shooter and the target are made just once.
TEST_F(Combat, HitChanceFallsWithRangeAndCrossingSpeed)
{
    // Without the marksman flag the chance falls from 1 at range 0 to 0.25 at 40. A marksman still
    // has 0.5 at 80, and crossing speed costs him nothing at 20. The velocity {4.33013, 0, 2.5}
    // also has length 5, but 2.5 / 5 = 0.5 is the cosine of 60 degrees to the line of fire, which
    // runs along +z.
    struct row {
        float distance;
        bool marksman;
        vector3 velocity;
        float chance;
    } rows[] = {
        {0, false, {0, 0, 0}, 1.0f},    {10, false, {0, 0, 0}, 0.75f}, {20, false, {0, 0, 0}, 0.5f},
        {40, false, {0, 0, 0}, 0.25f},  {20, true, {0, 0, 0}, 0.75f},  {80, true, {0, 0, 0}, 0.5f},
        // Across the line of fire at 5: every shot misses; speed 3 is standing; 60 degrees costs nothing.
        {40, false, {5, 0, 0}, 0.0f},   {40, false, {3, 0, 0}, 0.25f}, {40, false, {4.33013f, 0, 2.5f}, 0.25f},
        {20, true, {5, 0, 0}, 0.75f},
    };
    entity* shooter = make({0, 1, 0});
    entity* target = make({0, 1, 1});
    for (const row& r : rows) {
        // The shooter stands at z 0 with the same x and y, so z is the distance itself. In the
        // first row both positions coincide and the line of fire has no length, yet the shot must
        // still count as a sure hit.
        target->head.position = {0, 1, r.distance};
        target->head.physics.velocity = r.velocity;
        // The whole word is assigned, not or-ed, so a marksman row does not leak into the next
        // one.
        shooter->entity_flags4 = r.marksman ? uint32_t(EF4_MARKSMAN) : 0u;
        int hits = 0;
        const int n = 100000;
        for (int i = 0; i < n; ++i) hits += !ai_shot_misses(shooter, &target->head);
        // At 100000 shots the standard deviation of the measured rate is at most about 0.0016, so
        // a tolerance of 0.01 leaves room for chance but still separates the rows' values.
        EXPECT_NEAR(float(hits) / n, r.chance, 0.01f) << "distance " << r.distance << " speed " << r.velocity.x;
    }
    // Players and never-missing shooters always hit.
    target->head.physics.velocity = {5, 0, 0};
    // The last row left the shooter a marksman at distance 20, where one shot in four misses, so a
    // thousand hits in a row must come from this flag.
    shooter->entity_flags |= EF_NEVER_MISSES;
    for (int i = 0; i < 1000; ++i) ASSERT_FALSE(ai_shot_misses(shooter, &target->head));
}

TEST_F(Combat, WeaponsTopUpFillEighteenSlotsAndFreeTheCurrentGunSafely)
{
    entity* e = make({0, 1, 0});
    entity_give_weapon(e, WT_GLOCK, 10, false);
    entity_give_weapon(e, WT_GLOCK, 5, false);
    int held = 0;
    for (gun* g : e->guns) held += g != nullptr;
    EXPECT_EQ(held, 1) << "the same type only adds rounds";
    // The two grants of 10 and 5 add up to 15 spare rounds, on top of the 16 in the clip.
    EXPECT_EQ(entity_find_weapon(e, WT_GLOCK)->gun_get_total_ammo(), 16 + 15) << "a new glock's clip is full";
    // Fill the other 17 slots by hand, then a new type finds no slot.
    trigger_gun fillers[17];
    for (int i = 0, slot = 0; i < ENTITY_MAX_GUNS; ++i)
        if (e->guns[i] == nullptr) {
            // The type doubles as a marker: nothing else here holds a railgun, so the cleanup
            // below can tell the fillers from the glock.
            fillers[slot].weapon_type = WT_RAILGUN;
            e->guns[i] = &fillers[slot++];
        }
    entity_give_weapon(e, WT_SHOTGUN, 8, false);
    EXPECT_FALSE(entity_has_weapon(e, WT_SHOTGUN));
    // Empties the slots without freeing anything, since the fillers are local objects. It also
    // makes the room that the next shotgun needs.
    for (gun*& g : e->guns)
        if (g != nullptr && g->weapon_type == WT_RAILGUN) g = nullptr;

    // Freeing the current gun's type selects the default when held, and leaves none otherwise.
    entity_give_weapon(e, WT_SHOTGUN, 8, false);
    // The shotgun must really be in hand, or freeing its type would not exercise the switch to the
    // class default, the glock.
    ASSERT_TRUE(entity_select_weapon(e, WT_SHOTGUN));
    entity_free_weapon_type(e, WT_SHOTGUN);
    EXPECT_EQ(e->current_gun, entity_find_weapon(e, WT_GLOCK));
    entity_free_weapon_type(e, WT_GLOCK);
    EXPECT_EQ(e->current_gun, nullptr) << "no default left to select: nothing stays in hand";
    EXPECT_FALSE(entity_select_weapon(e, WT_GLOCK));
}

// Covers three drops in turn: repeated ones on an open level, a refused one on a restricted level,
// and one from the top of a platform.
TEST_F(Combat, ADroppedGunBecomesItsItemAndRestrictedLevelsDropOnlyLightPickups)
{
    struct droppable : trigger_gun {
        int32_t item = 3;
        int32_t gun_get_item_type() const override { return item; }
        int32_t gun_get_clip_size() const override { return 20; }
    };
    // Four plain item types: the gun's type 3 is none of the six light pickups.
    std::string table = "#Items\n";
    for (const char* name : {"Thing A", "Thing B", "Thing C", "Thing D"})
        table += std::string("$Class Name: \"") + name + "\"\n$HUD Msg Name: XSTR(-1, \"" + name +
                 "\")\n$Count: 1\n$Respawn Time: 0\n$Flags: ( )\n";
    item_init((table + "#End\n").c_str());
    entity* e = make({0, 1, 0});
    droppable g;
    // The gun's class query takes a bit number, so the constant is shifted to make the mask.
    g.mask = 1u << GUN_CLASS_DROPPABLE;
    for (int i = 0; i < 50; ++i) {
        // Each drop takes the gun out of the hand, so every pass has to arm the entity again.
        e->guns[0] = e->current_gun = &g;
        entity_drop_weapon(e, false);
        ASSERT_EQ(item_count(), 1);
        item_object* dropped = item_list_first();
        EXPECT_EQ(dropped->type_index, 3);
        EXPECT_EQ(dropped->count, 1) << "an item takes its table's count, whatever the rounds left";
        EXPECT_TRUE(dropped->item_flags & ITEM_DROPPED) << "marked as dropped";
        EXPECT_FALSE(dropped->head.flags & 0x4) << "a dropped gun is no invulnerable object";
        EXPECT_EQ(e->current_gun, nullptr);
        // The item must be gone before the next pass, which expects a count of exactly 1; the
        // frame step follows the deletion for that reason.
        obj_delete(&dropped->head);
        obj_do_frame();
    }
    Level_state.level_flag = true;  // the level's header byte restricts drops
    e->guns[0] = e->current_gun = &g;
    entity_drop_weapon(e, false);
    EXPECT_EQ(item_count(), 0) << "item type 3 is none of the six light pickups";
    // This state is global. Left on, it would refuse the platform drop below and carry over into
    // later tests.
    Level_state.level_flag = false;

    // On a platform 1 high the gun settles on its top, counted by the ten-item limit.
    scene->wall(room, {4, 0, -2}, {8, 1, 2});
    cls.box_max = {0.35f, 0.85f, 0.35f};
    cls.box_min = {0.35f, 0.95f, 0.35f};
    // The height is the platform's top plus the box's lower extent, 1 + 0.95 = 1.95, so the entity
    // stands on the platform.
    entity* up = make({6, 1.95f, 0});
    up->guns[0] = up->current_gun = &g;
    entity_drop_weapon(up, false);
    ASSERT_EQ(item_count(), 1);
    item_object* on_top = item_list_first();
    // Centre minus radius is the item's lowest point; 0.01 of sinking is tolerated. The next bound
    // on the centre rules out an item left hanging at the entity's own height of 1.95.
    EXPECT_GE(on_top->head.position.y - on_top->head.physics.collision_radius, 0.99f)
        << "the whole item lies above the platform's top";
    EXPECT_LT(on_top->head.position.y, 1.6f) << "and on it, not above it";
    // Drops the four made-up types from the global table so that later tests do not find them.
    Item_type_count = 0;
}

// Uses no fixture, because the failure needs no level: a zeroed entity and class are enough.
TEST(CombatDeath, AGunThatCannotBeAllocatedIsFatal)
{
    entity_class cls{};
    entity e{};
    e.cls = &cls;  // no weapon prop points and no player: no gun can be made
    // The statement runs in a child process, so its death does not end the test run. The text is
    // matched against the child's error output, and the 0 in it is the value of WT_GLOCK.
    EXPECT_DEATH(entity_give_weapon(&e, WT_GLOCK, 1, false), "Failed to allocate gun type: 0");
}

TEST_F(Combat, AlertsAreThrottledUnlessLouderAndOnlyAnUnseenShooterDrawsAGuardToIt)
{
    entity* shooter = make({0, 1, 0}, 2);
    entity* looking = make({0, 1, -10});  // faces the shooter
    entity* away = make({10, 1, 0});      // faces along +z, the shooter is to its left
    for (entity* e : {looking, away}) entity_give_weapon(e, WT_GLOCK, 10, false), entity_select_weapon(e, WT_GLOCK);

    // Both guards are 10 away, well inside the radius of 30, so only what they can see separates
    // their reactions.
    ai_alert_nearby(&shooter->head, &shooter->head.position, 30.0f, 1);
    EXPECT_EQ(looking->ai_mode, AI_WAIT) << "a shooter in plain view is left to the sighting code";
    // The target is recorded even though the mode stays as it was.
    EXPECT_EQ(looking->ai_target, shooter->head.handle);
    EXPECT_EQ(away->ai_mode, AI_GOTO_NOISE);
    EXPECT_EQ(away->ai_submode, 8);

    // The same scale 0.5 s later alerts nobody; a louder one 0.1 s after that gets through.
    entity* late = make({-10, 1, 0});
    entity_give_weapon(late, WT_GLOCK, 10, false);
    entity_select_weapon(late, WT_GLOCK);
    timestamp_advance_clocks(500, 500);
    ai_alert_nearby(&shooter->head, &shooter->head.position, 30.0f, 1);
    EXPECT_EQ(late->ai_target, -1);
    timestamp_advance_clocks(100, 100);
    // This comes 600 ms after the first alert, and the radius rises from 30 to 40.
    ai_alert_nearby(&shooter->head, &shooter->head.position, 40.0f, 1);
    EXPECT_EQ(late->ai_target, shooter->head.handle);
    EXPECT_EQ(late->ai_mode, AI_GOTO_NOISE);
}

TEST_F(Combat, BecomingAlertEntersCombatAndAlertsTheTeam)
{
    entity* player_side = make({0, 1, 10}, 2);
    entity* guard = make({0, 1, 0});
    entity* mate = make({3, 1, 0});
    entity* unarmed = make({-3, 1, 0});
    entity_give_weapon(guard, WT_GLOCK, 10, false);
    entity_select_weapon(guard, WT_GLOCK);
    // The target is set before the call, for the guard here and for the unarmed entity below, so
    // the missing gun is what tells the two cases apart.
    guard->ai_target = player_side->head.handle;
    ai_become_alert(guard);
    EXPECT_EQ(guard->ai_mode, AI_COMBAT);
    EXPECT_EQ(guard->ai_submode, 2);
    // The mate was never told directly; the flag reaches it through the guard's call.
    EXPECT_TRUE(mate->ai_flags & AIF_TEAM_ALERTED);
    unarmed->ai_target = player_side->head.handle;
    ai_become_alert(unarmed);
    EXPECT_EQ(unarmed->ai_mode, AI_WAIT) << "an unarmed entity never fights";
}

// The range is 10 to 30, yet 12 already backs off and 27 already closes in, so the entity reacts
// before it reaches either edge. Only 20 is left alone.
TEST_F(Combat, TheDistanceBandBacksOffClosesInAndHolds)
{
    entity* target = make({0, 1, 0}, 2);
    struct row {
        float distance;
        int32_t speed_mode;  // after the step: 0 walking, 1 running
        bool face_target;    // set only by backing off
    } rows[] = {{12, SPEED_SLOW, true}, {27, SPEED_SLOW, false}, {31, SPEED_NORMAL, false}, {20, -1, false}};
    for (const row& r : rows) {
        // A new entity for each row keeps the flags and speed of the last step out of this one.
        entity* e = make({0, 1, -r.distance});
        e->ai.attack_range_max = 30.0f;
        e->ai.attack_range_min = 10.0f;
        e->ai_mode = AI_COMBAT;
        e->ai_submode = 2;
        e->ai_target = target->head.handle;
        // No step sets -1, so finding it afterwards proves that the entity held its ground.
        e->speed_mode = -1;
        timestamp_set(e->ai.submode_timer, 0);
        ai_combat_move(e);
        EXPECT_EQ(e->speed_mode, r.speed_mode) << "at " << r.distance;
        EXPECT_EQ((e->ai_flags & AIF_FACE_TARGET) != 0, r.face_target) << "at " << r.distance;
    }
}

// First samples the delay drawn after each shot at two ranges, then starts from a state that may
// fire and breaks one condition at a time.
TEST_F(Combat, RefireDelaysGrowWithRangeAndFriendsBlockTheShot)
{
    entity* target = make({0, 1, 0}, 2);
    entity* e = make({0, 1, -3});
    trigger_gun g;
    e->guns[0] = e->current_gun = &g;
    // An idle gun, a ready weapon and a visible target are set up by hand so that ai_can_fire has
    // no other reason to refuse.
    g.state = GUN_IDLE;
    e->ai_target = target->head.handle;
    e->ai_flags |= AIF_WEAPON_READY;
    e->ai.target_eye_visible = 1;
    struct row {
        float distance;
        int lo, hi;
    } rows[] = {{3, 200, 299}, {20, 200, 1299}};
    for (const row& r : rows) {
        e->head.position = {0, 1, -r.distance};
        int lo = 100000, hi = 0;
        for (int i = 0; i < 400; ++i) {
            // The delay from the previous shot would otherwise still be running and block this
            // one.
            timestamp_invalidate(e->ai.refire_timer);
            ASSERT_TRUE(ai_can_fire(e));
            ai_fire(e, 0, 0);
            // No clock is advanced between the shot and this reading, so the time left is the
            // whole delay.
            const int left = timestamp_time_left(e->ai.refire_timer);
            lo = std::min(lo, left);
            hi = std::max(hi, left);
            if (r.distance == 3) {
                EXPECT_TRUE(e->entity_flags4 & EF4_RAPID_FIRE);
            }
        }
        EXPECT_GE(lo, r.lo);
        EXPECT_LE(hi, r.hi);
        // Guards against a constant delay: at 3 the samples must span more than 49 ms, at 20 more
        // than 549.
        EXPECT_GT(hi - lo, (r.hi - r.lo) / 2) << "the delay spreads over its range";
    }
    EXPECT_GT(g.presses, 0);
    EXPECT_GT(g.once, 0);
    // With the refire delay out of the way, the friend in the line of fire is the only thing left
    // to refuse the shot.
    timestamp_invalidate(e->ai.refire_timer);
    e->ai.friend_in_line_of_fire = 1;
    EXPECT_FALSE(ai_can_fire(e));
    e->ai.friend_in_line_of_fire = 0;
    // Facing away (outside 0.99) holds fire too.
    const vector3 side = {1, 0, 0};
    // The target lies along +z, so facing +x gives a cosine of 0.
    matrix_from_forward(&e->head.orientation, &side);
    EXPECT_FALSE(ai_can_fire(e));
}

TEST_F(Combat, ASplashGunTooCloseSwapsToTheDefaultGun)
{
    entity* target = make({0, 1, 0}, 2);
    entity* e = make({0, 1, -2});
    trigger_gun launcher;
    launcher.weapon_type = WT_GRENADE_LAUNCHER;
    launcher.mask = 1u << GUN_CLASS_SPLASH;
    launcher.splash = 6.0f;  // r/2 = 3 > 2
    launcher.state = GUN_IDLE;
    e->guns[0] = e->current_gun = &launcher;
    e->ai_target = target->head.handle;
    e->ai_flags |= AIF_WEAPON_READY;
    e->ai.target_eye_visible = 1;
    ai_try_fire(e);
    EXPECT_EQ(launcher.once, 0);
    ASSERT_NE(e->current_gun, nullptr);
    // The test never gave the entity a glock, so the swap has to supply the class default by
    // itself.
    EXPECT_EQ(e->current_gun->weapon_type, WT_GLOCK);
    // Changing guns also costs time before the next shot.
    EXPECT_GT(timestamp_time_left(e->ai.refire_timer), 400);
}

// The two heights bracket the limit, which lies between 4.5 and 5.5 below the thrower. A set
// grenade timer is the sign of a throw.
TEST_F(Combat, GrenadesGoOnlyAtTargetsWellBelow)
{
    entity* e = make({0, 6, 0});
    entity* below = make({0, 0.5f, 5}, 2);
    trigger_gun g;
    e->guns[0] = e->current_gun = &g;
    e->ai_flags |= AIF_GRENADIER;
    e->ai_target = below->head.handle;
    e->ai.alert_pos = below->head.position;
    ai_combat_grenade(e);
    EXPECT_TRUE(timestamp_valid(e->ai.grenade_timer)) << "5.5 below: a throw";
    // Clears the mark of the first throw, which would otherwise be read as a second one.
    timestamp_invalidate(e->ai.grenade_timer);
    // Only the target moves; alert_pos keeps the old height of 0.5, so the refusal shows that the
    // drop is measured to the target itself.
    below->head.position.y = 1.5f;
    ai_combat_grenade(e);
    EXPECT_FALSE(timestamp_valid(e->ai.grenade_timer)) << "4.5 below: none";
}

TEST_F(Combat, AKamikazeBlowsUpNextToAVisibleTarget)
{
    // Both entities share this class, but only k is made to think, so only k can blow up.
    cls.flags |= ECF_KAMIKAZE;
    entity* target = make({0, 1, 0}, 2);
    entity* k = make({0, 1, -1.5f});
    k->ai_mode = AI_COMBAT;
    k->ai_submode = 2;
    k->ai_target = target->head.handle;
    k->ai.target_eye_visible = 1;
    k->ai_flags |= AIF_TARGET_SEEN;
    ai_combat_think(k);
    EXPECT_LT(k->head.life, 0.0f);
    EXPECT_TRUE(k->entity_flags & EF_KAMIKAZE_BODY);
}

TEST_F(Combat, TheThinkSpeaksDelayedLinesAndAGuardRemarksOnAPlayerStandingByUnarmed)
{
    entity* guard = make({0, 1, 0});
    // A team-mate's death queued its line for now: the next think says it and clears the mark.
    guard->ai_flags |= 0x40000000u;
    // A delay of 0 makes the line due at once, so a single think is enough.
    timestamp_set(guard->voice_timer, 0);
    ai_think(guard);
    EXPECT_FALSE(guard->ai_flags & 0x40000000u);
    EXPECT_FALSE(timestamp_valid(guard->voice_timer));

    // The player walks up with the weapon put away: the remark is due 6 to 10 s later.
    entity* me = make({0, 1, 1.5f});
    me->entity_flags |= EF_HOLSTERED;
    Local_player_entity = me;
    timestamp_clear(guard->remark_timer);
    ai_think(guard);
    // Reset before the assertion below, which can leave the test early, because the global pointer
    // would otherwise outlive the entity when the scene is deleted.
    Local_player_entity = nullptr;
    ASSERT_TRUE(timestamp_valid(guard->remark_timer));
    EXPECT_GE(timestamp_time_left(guard->remark_timer), 6000);
    EXPECT_LE(timestamp_time_left(guard->remark_timer), 10000);
}
