// The heavy machine gun: the machine pistol's automatic fire with a 99-round belt and a 600 ms
// minimum burst. In first person the belt hangs on the model's bones and runs down, the new one
// showing 1750 ms into a reload; the flash alternates between two muzzles (one toggle for every
// heavy machine gun); a texture changes while the aim assist holds an enemy; the player's arm
// frame keeps "Casing Run" going while the player runs. A holder's body plays its fire
// animation only while it stands to attack.
#include <algorithm>
#include <cstdio>

#include "entities/ai_seams.h"
#include "entities/entity.h"
#include "gameplay/foley.h"
#include "graphics/bitmap.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "models/static_mesh.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon_core.h"
#include "weapons/hand_held.h"
#include "weapons/hmg.h"
#include "weapons/mp.h"

namespace {

constexpr int32_t BELT_SHOWN = 14;
constexpr int32_t NEW_BELT_MS = 1750;
constexpr int32_t ENEMY_TEXTURE = 12;  // the replacement entry the enemy reticle swaps
const char* const TEXTURES[13] = {
    "fp-heavymachg-06.tga", "fp-heavymachg-01.tga", "fp-heavymachg-02.tga", "fp-heavymachg-03.tga",
    "fp-heavymachg-04.tga", "fp-heavymachg-05.tga", "fp-heavymachg-07.tga", "fp-heavymachg-08.tga",
    "fp-heavymachg-09a.tga", "FPARM01.tga",         "FPARM02.tga",          "FPARM03.tga",
    "fp-heavymachg-09a.tga"};

auto_family Hmg{
    .name = "hmg",
    .weapon_type = WT_HMG,
    .twin_type = -1,
    .ammo_type = AT_LARGE_ROUNDS,
    .class_mask = 23022,
    .min_burst_ms = 600,
    .offhand_delay_ms = 400,
    .take_cover_ms = 4000,
    .growth = 2.0f / 3.0f,
    .recovery = 0.8f,
    .bot_degrees = 6.0f,
    .sp_damage = 30.0f,
    .mp_damage = 30.0f,
    .world_mesh = "wep_hmg.zqm",
    .fp_model = "fp_hmg.zqc",
    .fp_package = "fp_hmg_kcm.peg",
    .fp_skeleton = "Heavy_Machinegun",
    .second_model = "fp_arm_2.zqc",
    .second_skeleton = "Offhand Grenade Throw",
    .eject_tag = "shell_eject",
    .fire_rows = {"HMG2 Loop", nullptr},
    .release_row = "HMG2 Release",
    .casing_mesh = "fp_asslt_shell.zqm",
    .bitmap_names = {"reticle_hmg.tga", "reticle_hmg_e.tga", "ws_hmg.tga", "mws_hmg.tga"},
    .effect_names = nullptr,
    .effect_count = 0,
};

k3d_mesh* Belt_mesh = nullptr;
// The renderer reads a replacement list as long as its override table: the rest keep their own.
int32_t Textures[CHARACTER_TEXTURE_OVERRIDES] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int32_t Plain_texture = -1;   // "fp-heavymachg-09a.tga"
int32_t Enemy_texture = -1;   // "fp-heavymachg-09.tga"
int32_t Belt_bones[BELT_SHOWN] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int32_t Tag_muzzle_2 = -1;
int32_t Muzzle_toggle = 1;
int32_t Casing_run = -1;

struct hmg_gun : mp_gun {
    timestamp belt_timer;

    void family_init()
    {
        mp_gun::family_init();
        timestamp_invalidate(belt_timer);
    }
    void gun_stop_sounds() override
    {
        auto_stop_sound(&fire_sound);
        auto_stop_sound(&loop_sound);
    }
    int32_t gun_get_enemy_reticle_bitmap() override
    {
        Textures[ENEMY_TEXTURE] = Enemy_texture;
        return fam->bitmaps[1];
    }
    int32_t gun_get_loop_sound() override
    {
        return !family_multiplayer() || Local_player_count == 1 ? Casing_run : -1;
    }
    void reload_starting() override { timestamp_set(belt_timer, NEW_BELT_MS); }
    bool instant_third_person_moves() const override { return true; }
    bool stops_fire_sound_on_release() const override { return false; }
    const int32_t* fp_textures() const override { return Textures; }
    int32_t fp_muzzle_tag() const override { return Muzzle_toggle ? fam->tag_muzzle[0] : Tag_muzzle_2; }
    void before_round_direction() override { Muzzle_toggle ^= 1; }
    bool fire_action_allowed(entity* e) const override { return entity_in_motion_state(e, 1); }
    void models_created() override
    {
        if (view_model == nullptr || Tag_muzzle_2 >= 0) return;
        Tag_muzzle_2 = character_instance_find_tag(view_model, "muzzle_2");
        for (int32_t i = 0; i < BELT_SHOWN; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "bullet_%d", i);
            Belt_bones[i] = character_instance_find_tag(view_model, name);
        }
    }
    void render_after_model(const vector3* pos, const matrix3* orient) override
    {
        if (Belt_mesh == nullptr) return;
        int32_t bones[BELT_SHOWN];
        const int32_t n = hmg_belt_bones(this, bones);
        mesh_render_params params;
        mesh_render_params_init(&params);
        for (int32_t i = 0; i < n; ++i) {
            if (Belt_bones[bones[i]] < 0) continue;
            vector3 at;
            matrix3 o;
            character_instance_get_tag_world(view_model, Belt_bones[bones[i]], orient, pos, &o, &at);
            k3d_queue_render(Belt_mesh, &at, &o, &params, -1);
        }
    }
    void render_done() override { Textures[ENEMY_TEXTURE] = Plain_texture; }
};

family_pool<hmg_gun, 64> Pool;

hmg_gun* as_hmg(const gun* g)
{
    for (hmg_gun& r : Pool.pool.records)
        if (&r == g) return &r;
    return nullptr;
}

}  // namespace

int32_t hmg_belt_bones(const gun* g, int32_t* bones)
{
    const hmg_gun* h = as_hmg(g);
    if (h == nullptr) return 0;
    int32_t n = h->clip;
    if (h->state == GUN_RELOADING && timestamp_valid(h->belt_timer) && timestamp_elapsed(h->belt_timer))
        n = h->clip + h->gun_get_reserve();
    n = std::clamp(n, 0, BELT_SHOWN);
    // A full belt fills the last bone first; bone 0 is the first to go empty.
    for (int32_t i = 0; i < n; ++i) bones[i] = BELT_SHOWN - 1 - i;
    return n;
}

int32_t hmg_muzzle_toggle() { return Muzzle_toggle; }

void hmg_load_world_model() { auto_load_world_model(&Hmg); }

void hmg_load()
{
    Pool.clear();
    auto_family_load(&Hmg);
    Casing_run = foley_find("Casing Run");
    Belt_mesh = k3d_load("HMG_bullet.zqm", 1, nullptr, 0, 0);
    for (int i = 0; i < 13; ++i) Textures[i] = bm_load(TEXTURES[i]);
    Plain_texture = bm_load("fp-heavymachg-09a.tga");
    Enemy_texture = bm_load("fp-heavymachg-09.tga");
}

void hmg_level_start() { auto_family_level_start(&Hmg, 99, {1.5f, 1.8f, 2.0f, 3.0f, 2.0f, 6.0f}); }

gun* hmg_alloc(bool load_model) { return auto_alloc(Pool, &Hmg, load_model); }

void hmg_free(gun* g) { auto_free(Pool, g); }

bool hmg_list_fp_files(fp_file_list* list) { return auto_list_fp_files(&Hmg, list); }
