// The weapon core: names, allocation by type and the pools, the type-indexed tables.
#include <gtest/gtest.h>

#include <vector>

#include "player_weapons/gun.h"
#include "player_weapons/weapon_core.h"

namespace {

// Lookup ignores case but otherwise needs the whole name or a listed alias. A doubled space is not
// collapsed, and an empty or null name gives -1.
TEST(WeaponCore, NamesIgnoreCaseAndTakeTheAliases)
{
    const struct {
        const char* name;
        int32_t type;
    } rows[] = {
        {"HMG", WT_HMG},          {"hmg", WT_HMG},           {"Hmg", WT_HMG},
        {"nano_gl", WT_GRENADE_LAUNCHER}, {"grenade launcher", WT_GRENADE_LAUNCHER},
        {"antipersonnel", WT_ANTI_PERSONNEL}, {"anti personnel", WT_ANTI_PERSONNEL},
        {"FP Turret", WT_FP_TURRET}, {"mp", WT_MP},          {"mp dual", WT_MP_DUAL},
        {"mp  dual", -1},         {"", -1},                  {nullptr, -1},
    };
    // The null name is replaced before it reaches the message, because streaming a null character
    // pointer is not allowed.
    for (const auto& r : rows) EXPECT_EQ(weapon_type_from_name(r.name), r.type) << (r.name ? r.name : "null");
    EXPECT_EQ(ammo_type_from_name("Huge Rounds"), AT_HUGE_ROUNDS);
    EXPECT_EQ(ammo_type_from_name("slugs"), AT_SLUGS);
    // The singular form is refused, so a partial name does not match.
    EXPECT_EQ(ammo_type_from_name("slug"), -1);
}

TEST(WeaponCore, AllocationSetsTheOwnerAndAnOutOfRangeTypeIsAGlock)
{
    weapon_init();
    // The odd type is kept in the record as 99 and only the behaviour falls back to the glock.
    // Code that indexes tables by weapon_type must therefore cope with a value outside the range.
    gun* g = gun_alloc(99, 42, 3, false, 7);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->weapon_type, 99);
    EXPECT_STREQ(g->gun_get_name(), "glock");
    EXPECT_EQ(g->owner, 42);
    EXPECT_EQ(g->prop_point, 3);
    EXPECT_EQ(g->second_prop_point, 7);
    EXPECT_EQ(g->state, GUN_PUT_AWAY);
    EXPECT_EQ(gun_weapon_type(g), 99);
    gun_free(g);
    // A real type gets its own class, with flags that belong to that class.
    gun* h = gun_alloc(WT_HMG, 1, 0, true, -1);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->gun_get_name(), "hmg");
    EXPECT_TRUE(h->gun_class_has_flag(GUN_CLASS_AUTOAIM));
    EXPECT_TRUE(h->gun_class_has_flag(GUN_CLASS_LOOP_FIRE));
    EXPECT_FALSE(h->gun_class_has_flag(GUN_CLASS_DUAL));
    gun_free(h);
    // Freeing null does nothing, and asking null for its type gives -1, so callers need no check
    // of their own.
    gun_free(nullptr);
    EXPECT_EQ(gun_weapon_type(nullptr), -1);
}

// Each family has its own fixed pool: the 65th glock is refused, a freed one is taken again,
// and a type-99 gun counts against the glocks.
TEST(WeaponCore, PoolsAreFixedPerFamily)
{
    weapon_init();
    // Each row fills a pool to its last record, so every pool must be empty when its row starts.
    // weapon_init() and the freeing at the end of each row see to that.
    const struct {
        int32_t type;
        int capacity;
    } rows[] = {{WT_GLOCK, 64}, {WT_INSTAGIB, 12}, {WT_NEEDLE_GUN, 12}, {WT_RAILGUN, 16},
                {WT_HELICOPTER_TURRET, 1}, {WT_GUNSHIP_GUN, 48}, {WT_MECH, 8}};
    for (const auto& r : rows) {
        std::vector<gun*> taken;
        for (int i = 0; i < r.capacity; ++i) {
            gun* g = gun_alloc(r.type, i, 0, false, -1);
            ASSERT_NE(g, nullptr) << "type " << r.type << " record " << i;
            taken.push_back(g);
        }
        EXPECT_EQ(gun_alloc(r.type, 0, 0, false, -1), nullptr) << "type " << r.type;
        // The modulo picks the sixth record where there is one, and the only record when the
        // capacity is 1. With the pool full, that freed record is the only one the next allocation
        // can return.
        gun_free(taken[5 % r.capacity]);
        gun* again = gun_alloc(r.type, 0, 0, false, -1);
        EXPECT_EQ(again, taken[5 % r.capacity]);
        // The retaken gun has the same address as the one freed, so taken still lists each live
        // record exactly once.
        for (gun* g : taken) gun_free(g);
    }
    std::vector<gun*> glocks;
    // Sixty-three glocks and one gun of type 99 add up to the 64 of the pool, so the next glock is
    // refused. Once the odd gun is freed, a glock fits in its place.
    for (int i = 0; i < 63; ++i) glocks.push_back(gun_alloc(WT_GLOCK, 0, 0, false, -1));
    gun* odd = gun_alloc(99, 0, 0, false, -1);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(gun_alloc(WT_GLOCK, 0, 0, false, -1), nullptr);
    gun_free(odd);
    EXPECT_NE(odd = gun_alloc(WT_GLOCK, 0, 0, false, -1), nullptr);
    gun_free(odd);
    for (gun* g : glocks) gun_free(g);
}

TEST(WeaponCore, TypeTablesAnswerNoneOutsideTheirRange)
{
    weapon_init();
    // Types 9 and 19 to 27 have no selection icon, and they answer -1 just as the types outside
    // the table do.
    for (int32_t type : {9, 19, 20, 21, 22, 23, 24, 25, 26, 27, -1, 28, 99})
        EXPECT_EQ(weapon_get_select_icon(type), -1) << type;
    EXPECT_EQ(weapon_names(WT_GLOCK), 148);
    EXPECT_EQ(weapon_names(WT_MP_DUAL), 560);
    EXPECT_EQ(weapon_names(WT_GRENADE_LAUNCHER), 416);
    // Types without a name of their own share one fallback string index, 149, so the result is
    // never negative here.
    for (int32_t type : {19, 25, 26, 27, -1, 28, 99}) EXPECT_EQ(weapon_names(type), 149) << type;
    // The vehicle types are 9 and 24 to 27. Their neighbours 23 and 28 are included to pin both
    // ends of that run.
    const struct {
        int32_t type;
        bool vehicle;
    } vehicles[] = {{9, true}, {24, true}, {25, true}, {26, true}, {27, true}, {0, false},
                    {19, false}, {23, false}, {-1, false}, {28, false}, {99, false}};
    for (const auto& v : vehicles) EXPECT_EQ(weapon_is_vehicle_type(v.type), v.vehicle) << v.type;
    // The flag raises the slug limit from 12 to 36. Ammo types 11 and -1 give 0, so no reserve can
    // be held for them.
    EXPECT_EQ(weapon_max_reserve(AT_SLUGS, false), 12);
    EXPECT_EQ(weapon_max_reserve(AT_SLUGS, true), 36);
    EXPECT_EQ(weapon_max_reserve(AT_HUGE_ROUNDS, false), 999);
    EXPECT_EQ(weapon_max_reserve(11, true), 0);
    EXPECT_EQ(weapon_max_reserve(-1, false), 0);
}

TEST(WeaponCore, LevelResetMakesTheThrottlesReadyAndForgetsTheClick)
{
    timestamp_reset_clocks();
    // Three throttles run on the unscaled clock and the decal one on the scaled clock. Two
    // unscaled ones and the decal one are set 5 seconds ahead and the third unscaled one is
    // invalid, so the reset must make both kinds count as elapsed.
    timestamp_unscaled_set(Impact_surface_throttle, 5000);
    timestamp_unscaled_set(Impact_flesh_throttle, 5000);
    timestamp_unscaled_invalidate(Impact_object_throttle);
    timestamp_set(Impact_decal_throttle, 5000);
    // Any value other than -1 will do here, to show that the reset forgets it.
    empty_gun_sound = 7;
    weapon_level_reset();
    EXPECT_TRUE(timestamp_unscaled_elapsed(Impact_surface_throttle));
    EXPECT_TRUE(timestamp_unscaled_elapsed(Impact_flesh_throttle));
    EXPECT_TRUE(timestamp_unscaled_elapsed(Impact_object_throttle));
    EXPECT_TRUE(timestamp_elapsed(Impact_decal_throttle));
    EXPECT_EQ(empty_gun_sound, -1);
}

}  // namespace
