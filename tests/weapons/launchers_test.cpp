// The grenade launcher and the anti-personnel launcher on the gun harness: the launch rhythm of
// players and AI, where a launch starts and points, the kinds and speeds of what leaves, the
// volleys, and the family glow with its one maker over many guns.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "effects/effect_pool.h"
#include "effects/particles.h"
#include "entities/combat.h"
#include "gun_harness.h"
#include "objects/object_pool.h"
#include "player_weapons/projectile.h"
#include "player_weapons/weapon_projectile.h"
#include "weapons/grenade_launcher.h"
#include "weapons/hand_held.h"

namespace {

constexpr float DEG = 3.14159265f / 180.0f;

// What is in flight, oldest first.
struct flying {
    int32_t class_kind;
    int32_t kind;  // the weapon projectile's or satchel's kind
    vector3 position, velocity;
    matrix3 orientation;
};
std::vector<flying> in_flight()
{
    std::vector<flying> out;
    for (projectile* p = Proj_ring_head; p != nullptr; p = proj_ring_next(p))
        out.push_back({p->class_kind, proj_state(p), p->head.position, p->head.physics.velocity, p->head.orientation});
    return out;
}
// Through the object that carries each one: freeing the bare record would leave its object
// listed, and the pool's next taker would list the same record twice.
void clear_flight()
{
    while (Proj_ring_head != nullptr) obj_destroy(proj_head(Proj_ring_head));
}
float angle_between(const vector3& a, const vector3& b)
{
    const float c = vector_dot(&a, &b) / (vector_length(&a) * vector_length(&b));
    return std::acos(std::fmin(1.0f, std::fmax(-1.0f, c))) / DEG;
}

struct launcher_harness : gun_harness {
    void TearDown() override
    {
        clear_flight();
        gun_harness::TearDown();
    }
    // The frames (from 1) in which something was launched, over a script.
    std::vector<int32_t> launches(const char* script)
    {
        std::vector<int32_t> at;
        for (const char* c = script; *c; ++c) {
            const int32_t before = g->gun_get_clip();
            play(std::string(1, *c).c_str());
            if (g->gun_get_clip() < before) at.push_back(frame_count);
        }
        return at;
    }
};

using GrenadeLauncher = launcher_harness;
using AntiPersonnel = launcher_harness;

std::string repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

// A held primary launches every 1400 ms; a tap launches once and the gun stays firing through the
// delay; the secondary's firing is ended by the primary's release path and launches again after
// the delay while held.
TEST_F(GrenadeLauncher, LaunchRhythm)
{
    hold(WT_GRENADE_LAUNCHER, 30, true);
    const int32_t start = frame_count;
    EXPECT_EQ(launches(repeat('#', 300).c_str()), (std::vector<int32_t>{start + 1, start + 141, start + 281}));
    play(repeat('.', 150).c_str());
    ASSERT_EQ(g->state, GUN_IDLE);
    g->gun_add_rounds(6);
    const int32_t tap = frame_count;
    EXPECT_EQ(launches(("#" + repeat('.', 200)).c_str()), std::vector<int32_t>{tap + 1});
    clear_flight();
    // The state after the tap: firing through the delay, idle at its end.
    play("#");
    play(repeat('.', 138).c_str());
    EXPECT_EQ(g->state, GUN_FIRING) << "1390 ms after the tap";
    play("..");
    EXPECT_EQ(g->state, GUN_IDLE) << "the delay is over";
    const int32_t alt = frame_count;
    const auto alt_launches = launches(repeat('s', 290).c_str());
    ASSERT_GE(alt_launches.size(), 2u);
    EXPECT_EQ(alt_launches[0], alt + 1);
    EXPECT_NEAR(alt_launches[1] - alt_launches[0], 141, 2) << "again once the delay has run out";
}

// The primary launches kind 1 at 95 with the flight loop, the secondary kind 2 at 40.5; a player's
// grenade leaves the eye exactly along the view.
TEST_F(GrenadeLauncher, KindsSpeedsAndThePlayersLaunchPoint)
{
    listen({"Grenade Launch", "Grenade Alt Launch", "Projectile Loop"});
    hold(WT_GRENADE_LAUNCHER, 30, true);
    owner->eye_position = {0.5f, 1.6f, -0.25f};
    matrix_from_angles(&owner->eye_orientation, 0.2f, 0.0f, 0.6f);
    play("#");
    play(repeat('.', 150).c_str());
    play("s");
    const auto f = in_flight();
    ASSERT_EQ(f.size(), 2u);
    const struct {
        int32_t kind;
        float speed;
    } want[] = {{1, 95.0f}, {2, 40.5f}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(f[i].class_kind, PROJ_WEAPON);
        EXPECT_EQ(f[i].kind, want[i].kind);
        EXPECT_NEAR(vector_length(&f[i].velocity), want[i].speed, 0.5f) << i;
        EXPECT_LT(angle_between(f[i].velocity, owner->eye_orientation.forward), 0.5f) << "exactly along the view";
    }
    EXPECT_EQ(plays_of("Projectile Loop"), 1) << "only the fast grenade carries the loop";
    EXPECT_EQ(plays_of("Grenade Launch"), 2) << "a body's launch is heard at the muzzle";
    EXPECT_EQ(plays_of("Grenade Alt Launch"), 0) << "only a first-person secondary plays the alt row";
}

// AI owners launch at most every 4000 ms, from the muzzle (the owner itself without tags); a
// failed creation still takes its grenade; an empty clip refuses the firing state and idle
// reloads.
TEST_F(GrenadeLauncher, AiRateFailedCreationAndEmptyClip)
{
    hold(WT_GRENADE_LAUNCHER, 30);
    EXPECT_EQ(g->gun_fire_once(1, 0), -1) << "no secondary single shot";
    g->gun_fire_once(0, 0);
    frames(1);
    EXPECT_EQ(g->gun_get_clip(), 5);
    g->gun_fire_once(0, 0);
    frames(398);
    EXPECT_EQ(g->gun_get_clip(), 5) << "the delay runs 4000 ms";
    frames(3);
    g->gun_fire_once(0, 0);
    frames(1);
    EXPECT_EQ(g->gun_get_clip(), 4);
    const auto f = in_flight();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_NEAR(vector_distance(&f[0].position, &owner->head.position), 0.0f, 0.5f) << "from the muzzle";

    // Fill the weapon projectile pool: the launch still spends its round.
    clear_flight();
    // Filled as the game fills it, with live objects: a bare pool record is on no object list.
    std::vector<object_handle> fillers;
    for (;;) {
        obj_create_info info;
        obj_create_info_init(&info);
        info.position = {0.0f, 5.0f, 0.0f};
        game_object* o = obj_create(OBJ_WEAPON, PROJ_WEAPON, OBJ_HANDLE_NONE, &info, OF_HIDDEN, room);
        if (o == nullptr) break;
        fillers.push_back(o->handle);
    }
    ASSERT_FALSE(fillers.empty());
    frames(401);
    g->gun_fire_once(0, 0);
    frames(1);
    EXPECT_EQ(g->gun_get_clip(), 3);
    for (object_handle h : fillers) obj_destroy(obj_from_handle(h));

    g->gun_set_clip_fraction(0.0f);
    frames(401);
    EXPECT_EQ(g->state, GUN_RELOADING) << "an empty clip reloads from idle";
    g->gun_set_state(GUN_IDLE, 0);
    g->gun_set_clip_fraction(0.0f);
    owner->ammo[AT_GRENADES] = 0;
    g->gun_fire_once(0, 0);
    EXPECT_EQ(g->state, GUN_IDLE) << "no firing state with an empty clip";
}

// The volley: 15 rounds are three volleys of five and 3 left a volley of three; the primary fires
// weapon projectiles of kind 8, the secondary satchels of kind 1, all at 35; one orientation for
// the volley and a direction per round inside 10 degrees of the view; a player's volley starts 0.4
// behind the muzzle.
TEST_F(AntiPersonnel, Volleys)
{
    hold(WT_ANTI_PERSONNEL, 3, true);
    ASSERT_EQ(g->gun_get_clip(), 15);
    std::vector<int32_t> clips;
    for (int v = 0; v < 3; ++v) {
        play("#");
        clips.push_back(g->gun_get_clip());
        play(repeat('.', 150).c_str());
    }
    EXPECT_EQ(clips, (std::vector<int32_t>{10, 5, 0}));
    auto f = in_flight();
    ASSERT_EQ(f.size(), 15u);
    bool differ = false;
    for (const flying& p : f) {
        EXPECT_EQ(p.class_kind, PROJ_WEAPON);
        EXPECT_EQ(p.kind, 8);
        EXPECT_NEAR(vector_length(&p.velocity), 35.0f, 0.3f);
        EXPECT_LE(angle_between(p.velocity, owner->eye_orientation.forward), 10.1f);
    }
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(std::memcmp(&f[i].orientation, &f[0].orientation, sizeof(matrix3)), 0) << "one orientation";
        differ |= angle_between(f[i].velocity, f[0].velocity) > 0.01f;
    }
    EXPECT_TRUE(differ) << "each round draws its own direction";
    vector3 back = f[0].orientation.forward;
    vector_scale_in_place(&back, -0.4f);
    vector3 expect;
    vector_add(&owner->head.position, &expect, &back);  // a body without tags holds its muzzle at itself
    EXPECT_LT(vector_distance(&f[0].position, &expect), 0.05f) << "pulled back along the first direction";

    clear_flight();
    play(repeat('.', 150).c_str());
    ASSERT_EQ(g->gun_get_clip(), 3) << "the reload took the last three";
    play(("s" + repeat('.', 150)).c_str());
    f = in_flight();
    ASSERT_EQ(f.size(), 3u) << "three left, three rounds";
    for (const flying& p : f) {
        EXPECT_EQ(p.class_kind, PROJ_SATCHEL);
        EXPECT_EQ(p.kind, 1);
        EXPECT_NEAR(vector_length(&p.velocity), 35.0f, 0.3f);
    }
}

// An AI's volley: the single shot is a primary volley whatever mode is asked, and after the first
// round the directions are drawn about the eye, not the aim.
TEST_F(AntiPersonnel, AnAisVolleyFollowsItsEyeAfterTheFirstRound)
{
    hold(WT_ANTI_PERSONNEL, 0);
    owner->entity_flags |= EF_NEVER_MISSES;
    entity* target = body({0, 0, -20});
    entity_set_target(owner, target->head.handle);
    matrix_identity(&owner->eye_orientation);  // the eye looks along +z, the target lies along -z
    EXPECT_EQ(g->gun_fire_once(1, 0), 0);
    frames(1);
    const auto f = in_flight();
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[0].kind, 8) << "a primary volley";
    EXPECT_GT(angle_between(f[0].velocity, owner->eye_orientation.forward), 150.0f) << "the first at the target";
    for (int i = 1; i < 5; ++i) EXPECT_LE(angle_between(f[i].velocity, owner->eye_orientation.forward), 10.1f);
}

// The glow's emitters are made by one gun and given back once: many player and AI guns allocated
// and freed leave the emitter pool at its baseline, and the player's glow is still drawn while
// others come and go; it is hidden during a reload.
TEST_F(GrenadeLauncher, GlowLifecycleOverManyGuns)
{
    particle_pool_init();
    vfx_emitter records[3]{};
    for (vfx_emitter& r : records) r.capacity = 4;
    vfx_data data{};
    data.duration = 1.0f;
    data.emitter_count = 3;
    data.emitters = records;
    vfx_entry effect{};
    effect.data = &data;
    const int32_t baseline = particle_emitters_free_count();
    const struct {
        int32_t type;
        const auto_glow* (*glow)();
    } rows[] = {{WT_GRENADE_LAUNCHER, grenade_launcher_glow}, {WT_ANTI_PERSONNEL, anti_personnel_glow}};
    for (const auto& r : rows) {
        hold(r.type, 30, true);
        auto* fp = static_cast<fpgun*>(g);
        fp->effects[0] = &effect;
        fp->effect_count = 1;
        ASSERT_TRUE(launcher_setup_glow(g));
        EXPECT_EQ(particle_emitters_free_count(), baseline - 3);
        for (int i = 0; i < 20; ++i) {
            gun* other = gun_alloc(r.type, owner->head.handle, -1, false, -1);
            ASSERT_NE(other, nullptr);
            auto* ofp = static_cast<fpgun*>(other);
            ofp->effects[0] = &effect;
            ofp->effect_count = 1;
            if (i % 2 == 0) {
                ASSERT_TRUE(launcher_setup_glow(other)) << "a second player's gun takes the glow over";
                gun_free(other);
                EXPECT_EQ(particle_emitters_free_count(), baseline) << "its free gave back its own emitters once";
                ASSERT_TRUE(launcher_setup_glow(g));
            } else {
                gun_free(other);  // an AI's gun that never made the glow
            }
            EXPECT_EQ(particle_emitters_free_count(), baseline - 3) << r.type << " cycle " << i;
        }
        EXPECT_TRUE(launcher_glow_drawn(g));
        g->gun_set_clip_fraction(0.5f);
        ASSERT_TRUE(g->gun_reload(0));
        EXPECT_FALSE(launcher_glow_drawn(g)) << "not drawn during a reload";
        free_guns(owner);
        owner = nullptr;
        EXPECT_EQ(particle_emitters_free_count(), baseline) << "the maker's free gives them back";
        EXPECT_EQ(r.glow()->obj.emitter_count, 0);
        if (Main_player != nullptr) player_delete(Main_player);
        Main_player = nullptr;
    }
}

// Pools of 32 and the first-person files of both launchers.
TEST_F(GrenadeLauncher, PoolsAndFirstPersonFiles)
{
    const struct {
        bool (*list)(fp_file_list*);
        gun* (*alloc)(bool);
        void (*free)(gun*);
        const char* files[6];
        const char* absent;
    } rows[] = {
        {grenade_launcher_list_fp_files, grenade_launcher_alloc, grenade_launcher_free,
         {"fp_newgl.zqc", "fp_arm_2.zqc", "fp_newgl_kcm.peg", "muzzleflash01.tga", "fp_arm_2_kcm.peg",
          "grenade_glow.zqe"},
         nullptr},
        {anti_personnel_list_fp_files, anti_personnel_alloc, anti_personnel_free,
         {"fp_antipers.zqc", "fp_arm_2.zqc", "fp_antipers_kcm.peg", "fp_arm_2_kcm.peg", "antipers_glow.zqe", nullptr},
         "muzzleflash01.tga"},
    };
    for (const auto& r : rows) {
        fp_file_list list;
        ASSERT_TRUE(r.list(&list));
        for (const char* name : r.files) {
            if (name != nullptr) {
                EXPECT_NE(hash_table_get(&list.set, name), nullptr) << name;
            }
        }
        if (r.absent != nullptr) {
            EXPECT_EQ(hash_table_get(&list.set, r.absent), nullptr) << r.absent;
        }
        std::vector<gun*> taken;
        for (int32_t i = 0; i < 32; ++i) taken.push_back(r.alloc(false));
        EXPECT_NE(taken.back(), nullptr);
        EXPECT_EQ(r.alloc(false), nullptr) << "the 33rd";
        r.free(taken[3]);
        r.free(taken[3]);
        EXPECT_EQ(r.alloc(false), taken[3]);
        for (gun* t : taken) r.free(t);
    }
}

}  // namespace
