// The dual nano machine pistols: the dual machine pistols with the nano constants and a glow on
// each gun's first-person model; each glow hides while its own gun reloads.
#include "models/character.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/weapon_core.h"
#include "weapons/hand_held.h"
#include "weapons/mp_dual.h"

namespace {

// One effect a gun, in hand order, matching Glows, Tag_glow and GLOW_TAGS below. The base class
// drives everything else: it calls frame_start during the update and render_after_models while
// drawing, and the overrides add the glows at those points.
const char* const EFFECTS[2] = {"nanop_glow.zqe", "nanop_glow2.zqe"};

auto_family Nano_dual{
    .name = "mp dual",
    .weapon_type = WT_NANO_MP_DUAL,
    .twin_type = WT_NANO_MP,
    .ammo_type = AT_MEDIUM_ROUNDS,
    .class_mask = 24558,
    .min_burst_ms = 367,
    .offhand_delay_ms = 100,
    .take_cover_ms = 2000,
    .growth = 0.5f,
    .recovery = 1.0f,
    .bot_degrees = 2.0f,
    .sp_damage = 35.0f,
    .mp_damage = 15.0f,
    .world_mesh = "wep_nanopistol.zqm",
    .fp_model = "fp_nanop.zqc",
    .fp_package = "fp_nanop_kcm.peg",
    .fp_skeleton = "NanoP_Right",
    .second_model = "fp_nanop_2.zqc",
    .second_skeleton = "NanoP_Left",
    .eject_tag = "shell_eject",
    .fire_rows = {"NMP fire right", "NMP fire left"},
    .release_row = "NMP Release",
    .casing_mesh = "fp_pistol_shell.zqm",
    .bitmap_names = {"reticle_nano_mp.tga", "reticle_nano_mp_e.tga", "ws_nanopistol2.tga", "mws_nanopistol2.tga"},
    .effect_names = EFFECTS,
    .effect_count = 2,
};

// Shared by all guns of the pool, one glow a hand, so a gun must hold a glow before it advances
// it.
auto_glow Glows[2];
int32_t Tag_glow[2] = {-1, -1};
const char* const GLOW_TAGS[2] = {"GlowVFX", "GlowVFX2"};

struct nano_mp_dual_gun : mp_dual_gun {
    void frame_start() override
    {
        if (!fpgun_is_shown()) return;
        // Each hand is checked by itself, since one effect may be missing or one glow held
        // elsewhere.
        for (int32_t w = 0; w < 2; ++w)
            if (effects[w] != nullptr && auto_glow_held_by(&Glows[w], this)) auto_glow_frame(&Glows[w]);
    }
    void models_created() override
    {
        // The tag is looked up even when the gun is not shown, so it is ready for later; the glow
        // is set up only for a shown gun. A failed lookup stays negative and is repeated next
        // time.
        for (int32_t w = 0; w < 2; ++w) {
            character_instance* model = model_of(w);
            auto_set_chrome(model);
            if (Tag_glow[w] < 0 && model != nullptr) Tag_glow[w] = character_instance_find_tag(model, GLOW_TAGS[w]);
            if (fpgun_is_shown()) auto_glow_setup(&Glows[w], this, effects[w]);
        }
    }
    void models_released() override
    {
        for (auto_glow& g : Glows) auto_glow_release(&g, this);
    }
    // Each glow hides while its own gun reloads.
    bool glow_drawn(int32_t w) const { return fpgun_is_shown() && state_of(w) != GUN_RELOADING; }
    // drawn must be tested first: for a skipped model the base class leaves the transform at zero,
    // and a glow would appear at the wrong place.
    void render_after_models(const vector3 (&pos)[2], const matrix3 (&orient)[2], const bool (&drawn)[2]) override
    {
        for (int32_t w = 0; w < 2; ++w)
            if (drawn[w] && glow_drawn(w)) auto_glow_render(&Glows[w], model_of(w), Tag_glow[w], &pos[w], &orient[w]);
    }
    bool casing_allowed() const override { return fpgun_is_shown(); }
};

family_pool<nano_mp_dual_gun, 16> Pool;

}  // namespace

void nano_mp_dual_load()
{
    Pool.clear();
    auto_family_load(&Nano_dual);
}

void nano_mp_dual_level_start()
{
    auto_family_level_start(&Nano_dual, 64, {0.0f, 0.0f, 1.0f, 1.0f, 2.0f, 2.0f});
}

gun* nano_mp_dual_alloc(bool load_model) { return auto_alloc(Pool, &Nano_dual, load_model); }

void nano_mp_dual_free(gun* g) { auto_free(Pool, g); }

bool nano_mp_dual_list_fp_files(fp_file_list* list) { return auto_list_fp_files(&Nano_dual, list); }

// Any value but 1 gives the first glow, which keeps the index inside the array.
const auto_glow* nano_mp_dual_glow(int32_t which) { return &Glows[which == 1 ? 1 : 0]; }

// Answers for both nano forms. A gun outside this pool is passed on to the single form's test,
// which gives false if it does not know it either.
bool nano_glow_drawn(const gun* g, int32_t which)
{
    for (const nano_mp_dual_gun& r : Pool.pool.records)
        if (&r == g) return r.glow_drawn(which == 1 ? 1 : 0);
    return nano_mp_glow_drawn(g);
}
