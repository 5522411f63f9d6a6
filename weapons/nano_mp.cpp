// The nano machine pistol: the machine pistol with its own constants (a 64-round clip of medium
// rounds, 35 damage a traced bullet) and a looping glow on its first-person model, which hides
// while the gun reloads, while first-person guns are hidden and in split screen.
#include "models/character.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/weapon_core.h"
#include "weapons/hand_held.h"
#include "weapons/mp.h"

namespace {

// The effect name reaches the gun as effects[0]. models_created hands it to the one Glow when a
// shown gun gets its model, frame_start advances that glow, render_after_model draws it at the
// model's place, and models_released gives it up.
const char* const EFFECTS[1] = {"nanop_glow.zqe"};

auto_family Nano{
    .name = "mp",
    .weapon_type = WT_NANO_MP,
    .twin_type = WT_NANO_MP_DUAL,
    .ammo_type = AT_MEDIUM_ROUNDS,
    .class_mask = 23022,
    .min_burst_ms = 333,
    .offhand_delay_ms = 100,
    .take_cover_ms = 2000,
    .growth = 0.4f,
    .recovery = 2.0f,
    .bot_degrees = 2.0f,
    .sp_damage = 35.0f,
    .mp_damage = 15.0f,
    .world_mesh = "wep_nanopistol.zqm",
    .fp_model = "fp_nanop.zqc",
    .fp_package = "fp_nanop_kcm.peg",
    .fp_skeleton = "NanoP_Right",
    .second_model = "fp_arm_2.zqc",
    .second_skeleton = "Offhand Grenade Throw",
    .eject_tag = "shell_eject",
    .fire_rows = {"NMP fire right", nullptr},
    .release_row = "NMP Release",
    .casing_mesh = "fp_pistol_shell.zqm",
    .bitmap_names = {"reticle_nano_mp.tga", "reticle_nano_mp_e.tga", "ws_nanopistol.tga", "mws_nanopistol.tga"},
    .effect_names = EFFECTS,
    .effect_count = 1,
};

// One glow serves the whole pool, so each use first settles which gun holds it.
auto_glow Glow;
// Found once and kept for later guns; a negative value means not found yet, so the lookup is tried
// again with the next model.
int32_t Tag_glow = -1;

struct nano_mp_gun : mp_gun {
    void frame_start() override
    {
        // Only the holder advances the glow; otherwise several guns in one frame would run it too
        // fast.
        if (fpgun_is_shown() && effect_count > 0 && auto_glow_held_by(&Glow, this)) auto_glow_frame(&Glow);
    }
    void models_created() override
    {
        auto_set_chrome(view_model);
        if (Tag_glow < 0 && view_model != nullptr) Tag_glow = character_instance_find_tag(view_model, "GlowVFX");
        if (fpgun_is_shown()) auto_glow_setup(&Glow, this, effects[0]);
    }
    // Passes this gun along, so the glow knows who is letting go.
    void models_released() override { auto_glow_release(&Glow, this); }
    bool glow_drawn() const { return fpgun_is_shown() && state != GUN_RELOADING; }
    void render_after_model(const vector3* pos, const matrix3* orient) override
    {
        if (glow_drawn()) auto_glow_render(&Glow, view_model, Tag_glow, pos, orient);
    }
    bool casing_allowed() const override { return fpgun_is_shown(); }
};

family_pool<nano_mp_gun, 16> Pool;

}  // namespace

void nano_mp_load()
{
    Pool.clear();
    auto_family_load(&Nano);
}

void nano_mp_level_start() { auto_family_level_start(&Nano, 64, {0.0f, 0.0f, 1.0f, 1.0f, 2.0f, 2.0f}); }

gun* nano_mp_alloc(bool load_model) { return auto_alloc(Pool, &Nano, load_model); }

void nano_mp_free(gun* g) { auto_free(Pool, g); }

bool nano_mp_list_fp_files(fp_file_list* list) { return auto_list_fp_files(&Nano, list); }

const auto_glow* nano_mp_glow() { return &Glow; }

// Compares addresses with the pool's records instead of casting, so a gun of another kind, or
// null, simply gives false.
bool nano_mp_glow_drawn(const gun* g)
{
    for (const nano_mp_gun& r : Pool.pool.records)
        if (&r == g) return r.glow_drawn();
    return false;
}
