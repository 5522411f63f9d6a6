// The needle gun on the gun harness: one shot a press, the zoom closing from 20 to 5 degrees
// with its look rates and sound, exact shots, the target search and the pointer, the read-out
// and the scope answers the entity renderer asks.
#include <cmath>
#include <string>

#include "graphics/gr_d3d_texture.h"
#include "graphics/gr_view.h"
#include "gun_harness.h"
#include "tests/models/models_fixture.h"
#include "multiplayer/multi.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/hitscan.h"
#include "scope_overlay.h"
#include "weapons/family.h"
#include "weapons/hand_held.h"
#include "weapons/needle_gun.h"
#include "weapons/scope.h"

namespace {

constexpr float PI = 3.14159265f;

struct NeedleGun : gun_harness {
    void TearDown() override
    {
        Show_bullet_rays = false;
        Multiplayer_active = 0;
        Local_player_entity = nullptr;
        gun_harness::TearDown();
    }
    needle_gun_view view() const { return needle_gun_inspect(g); }
    fpgun* fp() const { return g->gun_get_fp_part(); }
};

// Holding the trigger fires once; the next shot needs a release and a press 20 ms later.
TEST_F(NeedleGun, OneShotAPress)
{
    const struct {
        const char* script;
        const char* clips;
    } rows[] = {
        {"####", "31 31 31 31 "},
        {"#.#", "31 31 31 "},
        {"#..#", "31 31 31 30 "},
        {"#..#..#", "31 31 31 30 30 30 29 "},
    };
    for (const auto& r : rows) {
        hold(WT_NEEDLE_GUN, 50, true);
        EXPECT_EQ(play(r.script), r.clips) << r.script;
        free_guns(owner);
        player_delete(Main_player);
        Main_player = nullptr;
    }
}

// The scope opens at 20 degrees (look rates x 0.333), closes to 5 in a second of holding
// (x 0.083), and the zoom sound stops there or on release.
TEST_F(NeedleGun, TheZoomClosesFrom20To5InASecond)
{
    listen({"Sniper Scope"}, 2.0f);
    hold(WT_NEEDLE_GUN, 50, true);
    ASSERT_TRUE(g->gun_fire_pressed(1));
    float fov = 90.0f, a = 1.0f, b = 1.0f;
    fp()->gun_adjust_view_fov(&fov);
    fp()->gun_scale_look_rates(&a, &b);
    EXPECT_FLOAT_EQ(fov, 20.0f);
    EXPECT_NEAR(a, 0.333f, 1e-4f);
    EXPECT_TRUE(view().scope_sound);
    play(std::string(50, 's').c_str());
    EXPECT_NEAR(view().zoom_fov, 12.5f, 0.2f);
    EXPECT_TRUE(view().scope_sound) << "still closing";
    play(std::string(51, 's').c_str());
    EXPECT_FLOAT_EQ(view().zoom_fov, 5.0f);
    EXPECT_FALSE(view().scope_sound) << "stopped at 5 degrees";
    a = b = 1.0f;
    fp()->gun_scale_look_rates(&a, &b);
    EXPECT_NEAR(a, 0.083f, 1e-4f);
    play(".s");
    EXPECT_FALSE(view().gun_flags & GF_ZOOMED) << "a new press leaves";
    play(".s...");
    EXPECT_FLOAT_EQ(view().zoom_fov, 20.0f - 0.15f) << "the next opening starts at 20";
    EXPECT_FALSE(view().scope_sound) << "stopped on release";
    EXPECT_EQ(plays_of("Sniper Scope"), 2);
}

// A player's shots go exactly along the view, zoomed or not.
TEST_F(NeedleGun, APlayersShotsAreExact)
{
    Show_bullet_rays = true;
    hold(WT_NEEDLE_GUN, 50, true);
    for (const char* before : {"", "s."}) {
        play(before);
        play("#..");
        const shot_ray& r = Shot_rays[(Shot_ray_next + SHOT_RAY_SLOTS - 1) % SHOT_RAY_SLOTS];
        vector3 d;
        vector_sub(&d, &r.end, &r.start);
        vector_normalize_safe(&d);
        EXPECT_GT(vector_dot(&d, &owner->eye_orientation.forward), 0.999999f) << before;
    }
}

// The pointer turns 0.1 rad a frame the shorter way round and stays within 0.05 rad.
TEST_F(NeedleGun, ThePointerSteps)
{
    const struct {
        float from, towards, to;
    } rows[] = {
        {0.0f, 1.0f, 0.1f},        {1.0f, 0.0f, 0.9f},         {0.0f, 0.04f, 0.0f},
        {0.2f, 6.2f, 0.1f},        {0.05f, 6.2f, 0.05f - 0.1f + 2.0f * PI},
        {6.2f, 0.1f, 6.3f - 2.0f * PI}, {3.0f, -PI / 2.0f, 3.1f},
    };
    for (const auto& r : rows) EXPECT_NEAR(needle_pointer_step(r.from, r.towards), r.to, 1e-4f) << r.from << "->" << r.towards;
}

// A zoomed needle gun freed gives capture owner 1 back.
TEST_F(NeedleGun, FreedZoomedItGivesTheCaptureBack)
{
    hold(WT_NEEDLE_GUN, 50, true);
    Local_player_entity = owner;
    play("s.");
    int32_t owners[8];
    ASSERT_EQ(gr_screen_texture_owners(owners), 1);
    free_guns(owner);
    EXPECT_EQ(gr_screen_texture_owners(owners), 0);
}

// The target search projects through the device: these cases run on one, with the main player
// at the origin looking along +z and a zoomed needle gun in its hands.
struct NeedleGunView : player_fixture_on<mesh_fixture> {
    entity* owner = nullptr;
    gun* g = nullptr;

    void SetUp() override
    {
        player_fixture_on<mesh_fixture>::SetUp();
        entity_ring_reset();
        weapon_init();
        weapon_level_reset();
        owner = body({0, 0, 0});
        main_with(owner);
        owner->head.flags |= OF_PLAYER | OF_IN_VIEW;
        g = gun_alloc(WT_NEEDLE_GUN, owner->head.handle, -1, false, -1);
        ASSERT_NE(g, nullptr);
        owner->guns[0] = owner->current_gun = g;
        g->gun_set_state(GUN_IDLE, 0);
        g->display_flags |= FPF_SHOWN;
        gr_screen.width = 640;
        gr_screen.height = 480;
        gr_screen.aspect = 1.0f;
        gr_set_2d_area(640, 480);
        gr_reset_clip();
        matrix3 identity;
        matrix_identity(&identity);
        vector3 eye{0.0f, 0.0f, 0.0f};
        gr_setup_3d(&identity, &eye, 90.0f, true, 1, false, false);
    }
    void TearDown() override
    {
        Multiplayer_active = 0;
        free_guns(owner);
        player_fixture_on<mesh_fixture>::TearDown();
    }
    needle_gun_view view() const { return needle_gun_inspect(g); }
    fpgun* fp() const { return g->gun_get_fp_part(); }
    entity* seen(const vector3& at, int32_t team = 0)
    {
        entity* e = body(at);
        e->head.team = team;
        e->head.flags |= OF_IN_VIEW;
        return e;
    }
};

// The search picks the head drawn nearest the centre among living entities in view of team 0
// (any team in a match), never the holder or what is behind the view.
TEST_F(NeedleGunView, TheTargetSearchPicksTheHeadNearestTheCentre)
{
    entity* off = seen({3.0f, 0.0f, 10.0f});
    entity* near = seen({0.5f, 0.0f, 10.0f});
    entity* other_team = seen({0.1f, 0.0f, 10.0f}, 1);
    entity* dead = seen({0.0f, 0.1f, 10.0f});
    dead->head.life = 0.0f;
    entity* unseen = seen({0.0f, -0.1f, 10.0f});
    unseen->head.flags &= ~OF_IN_VIEW;
    seen({0.0f, 0.0f, -10.0f});  // behind
    float d2 = -1.0f;
    EXPECT_EQ(needle_gun_find_target(owner, &d2), near->head.handle);
    EXPECT_GT(d2, 0.0f);
    Multiplayer_active = 1;
    EXPECT_EQ(needle_gun_find_target(owner, &d2), other_team->head.handle) << "teams count in a match";
    Multiplayer_active = 0;
    near->head.life = 0.0f;
    EXPECT_EQ(needle_gun_find_target(owner, &d2), off->head.handle);
    off->head.life = 0.0f;
    d2 = 7.0f;
    EXPECT_EQ(needle_gun_find_target(owner, &d2), OBJ_HANDLE_NONE);
    EXPECT_FLOAT_EQ(d2, 7.0f);
}

// The read-out: the mask's margins in (143, 99, 43, 144), the range lines closing for a centred
// target, the text box only outside a match; the renderer's scope questions answered.
TEST_F(NeedleGunView, TheReadOut)
{
    EXPECT_FALSE(gun_fp_is_zoomed(g));
    ASSERT_TRUE(g->gun_fire_pressed(1));
    ASSERT_TRUE(gun_fp_is_zoomed(g));
    overlay_capture cap;
    entity* centred = seen({0.0f, 0.0f, 10.0f});
    Overlay() = overlay_record{};
    fp()->gun_render_targeting();
    EXPECT_EQ(gun_fp_scope_target(g), centred->head.handle);
    int32_t margins = 0, box = 0;
    for (const auto& p : Overlay().polys) {
        margins += p.c.r == 143 && p.c.g == 99 && p.c.b == 43 && p.c.a == 144;
        box += p.c.r == 0 && p.c.a == 74;
    }
    EXPECT_EQ(margins, 2);
    EXPECT_EQ(box, 1);
    for (int i = 0; i < 20; ++i) fp()->gun_render_targeting();
    EXPECT_LT(view().range_angle, 0.06f) << "a centred target closes the lines";
    centred->head.life = 0.0f;
    for (int i = 0; i < 20; ++i) fp()->gun_render_targeting();
    EXPECT_GT(view().range_angle, PI / 2.0f - 0.06f) << "no target opens them";
    EXPECT_EQ(gun_fp_scope_target(g), OBJ_HANDLE_NONE);
    Multiplayer_active = 1;
    Overlay() = overlay_record{};
    fp()->gun_render_targeting();
    box = 0;
    for (const auto& p : Overlay().polys) box += p.c.r == 0 && p.c.a == 74;
    EXPECT_EQ(box, 0) << "no text box in a match";
}

}  // namespace
