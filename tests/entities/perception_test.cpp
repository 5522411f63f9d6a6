// Perception on the small level: EMP on turrets, kamikazes and soldiers, being used, the
// sighting lines by angle and by the groups in view, and the animation group of the speak actions.
#include "tests/entities/combat_scene.h"

#include <cmath>

#include "models/animation.h"
#include "models/character.h"
#include "models/skeleton.h"
#include "player_weapons/projectile.h"
#include "player_weapons/weapon.h"
#include "player_weapons/weapon_projectile.h"

using namespace combat_scene;

namespace {

struct Perception : Combat {
    // A thrown EMP grenade of the player's side, landed at the point.
    game_object* grenade_at(const vector3& at, const entity* thrower)
    {
        // The projectile state is initialised on each call, so a second grenade in one test would
        // be made after another reset.
        proj_init();
        wproj_level_start();
        matrix3 facing;
        matrix_identity(&facing);
        // The thrower is passed as the projectile's parent handle, and the blast test finds its
        // way back to the thrower through it. A null thrower gives a grenade with no parent; a
        // failed creation gives a null result.
        projectile* p = proj_create(PROJ_WEAPON, room, thrower != nullptr ? thrower->head.handle : OBJ_HANDLE_NONE,
                                    &at, &facing);
        return p != nullptr ? &p->head : nullptr;
    }
};

}  // namespace

TEST_F(Perception, EmpSwitchesATurretOffForFiveSecondsThenItWaits)
{
    cls.flags |= ECF_TURRET;
    entity* turret = make({0, 1, 0});
    turret->ai_mode = AI_COMBAT;
    entity_apply_emp(turret);
    EXPECT_EQ(turret->ai_mode, AI_INACTIVE);
    EXPECT_TRUE(entity_is_flinching(turret));
    // 4900 ms falls just short of five seconds, and the 200 ms added below makes 5100. The two
    // checks therefore pin the end of the flinch between those times.
    timestamp_advance_clocks(4900, 4900);
    entity_flinch_end_check(turret);
    EXPECT_EQ(turret->ai_mode, AI_INACTIVE);
    timestamp_advance_clocks(200, 200);
    entity_flinch_end_check(turret);
    EXPECT_EQ(turret->ai_mode, AI_WAIT);
    EXPECT_FALSE(entity_is_flinching(turret));
}

TEST_F(Perception, AnEmpBlastSendsSoldiersFleeingAndKamikazesAtTheThrower)
{
    entity* thrower = make({0, 1, -6}, 2);
    entity* soldier = make({1, 1, 0});
    entity* far = make({20, 1, 0});
    // A copy, because cls is shared by the entities of the test: changing its flags would turn the
    // soldiers into kamikazes too.
    entity_class kamikaze_class = cls;
    kamikaze_class.flags = ECF_KAMIKAZE | ECF_SENTIENT | ECF_WALK;
    entity* kamikaze = make({-1, 1, 0});
    kamikaze->cls = &kamikaze_class;
    entity_give_weapon(soldier, WT_GLOCK, 10, false);
    // The blast is centred on the soldier at (1, 1, 0), not on the grenade. The kamikaze is 2 away
    // from that point and the far entity 19.
    entity_emp_blast(&soldier->head.position, grenade_at({0, 1, 0}, thrower));
    EXPECT_EQ(kamikaze->ai_target, thrower->head.handle);
    EXPECT_EQ(kamikaze->ai_mode, AI_COMBAT) << "a kamikaze attacks the thrower";
    EXPECT_TRUE(timestamp_valid(soldier->ai.panic_line_timer));
    // The grenade lies at z = 0 and its thrower at z = -6, so this tells the two positions apart:
    // the thrower's is the one stored.
    EXPECT_NEAR(soldier->ai.alert_pos.z, -6.0f, 1e-5f) << "it remembers where the grenade came from";
    EXPECT_TRUE(timestamp_valid(soldier->ai.grenade_react_timer));
    EXPECT_FALSE(timestamp_valid(far->ai.panic_line_timer)) << "outside the blast";
}

TEST_F(Perception, UsingAFollowerTwiceStartsThenStopsFollowing)
{
    entity* user = make({0, 1, -2}, 2);
    entity* e = make({0, 1, 0}, 1);
    e->entity_flags2 |= EF2_CAN_FOLLOW;
    ai_on_used(e, user);
    EXPECT_TRUE(entity_is_companion(e));
    EXPECT_EQ(e->ai_mode, AI_FOLLOW_PLAYER);
    // The same call undoes the first one, because the entity is a companion by now.
    ai_on_used(e, user);
    EXPECT_FALSE(entity_is_companion(e));
    EXPECT_EQ(e->ai_mode, AI_WAIT);
    // Team 0 and muted entities are not talked to.
    entity* enemy = make({2, 1, 0}, 0);
    // The enemy gets the same follow flag as the entity above, so the missing flag cannot be why
    // it refuses.
    enemy->entity_flags2 |= EF2_CAN_FOLLOW;
    ai_on_used(enemy, user);
    EXPECT_FALSE(entity_is_companion(enemy));
}

TEST_F(Perception, TheSightingLineNamesTheTargetsSideAboveTwentyDegrees)
{
    entity* e = make({0, 1, 0});  // faces +z, its right along +x
    entity* t = make({0, 1, 10}, 2);
    struct row {
        vector3 at;
        int32_t line;
    } rows[] = {
        {{0, 1, 10}, LINE_ALERT},         {{3, 1, 10}, LINE_ALERT},          // 16.7 degrees
        {{10, 1, 10}, LINE_ALERT_RIGHT},  {{-10, 1, 10}, LINE_ALERT_LEFT},   // 45 degrees to +x (right), -x
        {{0, 8, 10}, LINE_ALERT_ABOVE},   {{0, -6, 10}, LINE_ALERT_BELOW},
        {{-4, 1, 0.5f}, LINE_ALERT},       // beside it but closer than 5
    };
    // From e at height 1, the target at y = 8 is 7 up over 10 ahead, about 35 degrees, and y = -6
    // is as far down. The last row is some 83 degrees to the side but only 4.03 away, so it gets
    // the plain line.
    for (const row& r : rows) {
        t->head.position = r.at;
        EXPECT_EQ(ai_sighting_direction_line(e, t), r.line) << r.at.x << "," << r.at.y << "," << r.at.z;
    }
}

TEST_F(Perception, TheGroupLineCountsArmedCompanyOnEitherSide)
{
    entity* e = make({0, 1, 0});
    entity* t = make({0, 1, 10}, 2);
    EXPECT_EQ(ai_sighting_group_line(e, t), LINE_SOLO_VS_SOLO);
    entity* mate = make({2, 1, 0});
    EXPECT_EQ(ai_sighting_group_line(e, t), LINE_SOLO_VS_SOLO) << "an unarmed mate does not count";
    entity_give_weapon(mate, WT_GLOCK, 1, false);
    EXPECT_EQ(ai_sighting_group_line(e, t), LINE_GROUP_VS_SOLO);
    entity* friend_of_target = make({2, 1, 10}, 2);
    entity_give_weapon(friend_of_target, WT_GLOCK, 1, false);
    EXPECT_EQ(ai_sighting_group_line(e, t), LINE_GROUP_VS_GROUP);
    // Hiding the mate takes it out of the count although it keeps its gun, while the target's
    // armed friend still counts.
    mate->head.flags |= OF_HIDDEN;
    EXPECT_EQ(ai_sighting_group_line(e, t), LINE_SOLO_VS_GROUP);
}

TEST_F(Perception, SpeakIsLookedUpInTheClassGroupAndFireInTheGunGroup)
{
    // A skeleton whose "guard" group has the speak action and whose "glock" group the fire action.
    animation speak{}, fire{};
    // The four tables run in parallel by group index. Group 0 has a count of zero, which is why
    // its two array entries may be null.
    const char* names[3] = {"root", "glock", "guard"};
    int32_t counts[3] = {0, 1, 1};
    animation* glock_anims[1] = {&fire};
    animation* guard_anims[1] = {&speak};
    animation** anims[3] = {nullptr, glock_anims, guard_anims};
    const char* glock_names[1] = {"fire_stand"};
    const char* guard_names[1] = {"speak"};
    const char** anim_names[3] = {nullptr, glock_names, guard_names};
    skeleton skel{};
    skel.group_count = 3;
    skel.group_names = const_cast<char**>(names);
    skel.anim_counts = counts;
    skel.anims = anims;
    skel.anim_names = const_cast<char***>(anim_names);
    base_character base{};
    base.skel = &skel;
    character_instance ci{};
    ci.base = &base;
    entity* e = make({0, 1, 0});
    e->head.character = &ci;
    entity_give_weapon(e, WT_GLOCK, 1, false);
    entity_select_weapon(e, WT_GLOCK);
    EXPECT_TRUE(entity_has_action_anim(e, EA_SPEAK)) << "class group, though a gun is held";
    EXPECT_TRUE(entity_has_action_anim(e, EA_FIRE_STAND)) << "gun group";
    // The entity uses cls directly, so the new name applies at once. The skeleton has no group
    // called "medic", so the speak lookup now finds nothing.
    std::snprintf(cls.name, sizeof cls.name, "medic");
    EXPECT_FALSE(entity_has_action_anim(e, EA_SPEAK));
    e->current_gun = nullptr;
    EXPECT_FALSE(entity_has_action_anim(e, EA_FIRE_STAND)) << "no gun, no group";
    // The character is a local of this test and is gone before the fixture's TearDown runs, so the
    // entity must not keep pointing at it.
    e->head.character = nullptr;
}
