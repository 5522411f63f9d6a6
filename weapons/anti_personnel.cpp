// The anti-personnel launcher: the grenade launcher's machine with a volley of up to five rounds a
// trigger spread over a 10-degree cone, grenades on the primary control and satchels on the
// secondary, every round at 35 units a second.
#include <cmath>

#include "entities/entity.h"
#include "objects/item.h"
#include "player_weapons/hitscan.h"
#include "player_weapons/player_rumble.h"
#include "player_weapons/projectile.h"
#include "weapons/grenade_launcher.h"
#include "weapons/hand_held.h"

namespace {

constexpr float DEG = 3.14159265f / 180.0f;
// Upper limit per trigger pull; the clip can end a volley sooner. A default clip of 15 holds three
// full volleys.
constexpr int32_t VOLLEY = 5;
constexpr float SPEED = 35.0f;
constexpr float PULL_BACK = 0.4f;

launcher_family Anti{
    .name = "anti personnel",
    .weapon_type = WT_ANTI_PERSONNEL,
    .ammo_type = AT_GRENADES,
    .class_mask = 26090,
    .splash_radius = 4.0f,
    .splash_radius_mp = 4.0f,
    .offhand_delay_ms = 400,
    .match_item = nullptr,
    .player_delay_ms = LAUNCHER_PLAYER_DELAY_MS,
    .player_slow_delay_ms = LAUNCHER_PLAYER_SLOW_DELAY_MS,
    .other_delay_ms = LAUNCHER_OTHER_DELAY_MS,
    .ai_degrees = 10.0f,
    .ai_degrees_mp = 10.0f,
    .bot_degrees = 10.0f,
    .world_meshes = {"wep_antperson.zqm", nullptr},
    .fp_model = "fp_antipers.zqc",
    .fp_package = "fp_antipers_kcm.peg",
    .fp_skeleton = "Anti_Personnel",
    .eject_tag = "shell_eject",
    .glow_tag = "GlowVFX",
    .glow_effect = "antipers_glow.zqe",
    .flash_bitmap = "muzzleflash01.tga",
    .flash_sprite = true,
    .third_person_unholster = true,
    .fp_offset = {0.0f, 0.0f, 0.0f},  // the kit's models sit at the view (see the grenade launcher)
    .bitmap_names = {"reticle_anti.tga", "reticle_anti_e.tga", "ws_antipers.tga", "mws_antipers.tga"},
    .fire_row = "Grenade Launch",
    .alt_row = nullptr,
    .glare_name = "GLauncher Muzzle Flash",
    .primary_bit = GLF_ALT_LAUNCH,
    .default_clip_size = 15,
};

// The launcher core supplies everything but the launch itself: fire() turns one accepted trigger
// into a whole volley, and gun_fire_once() gives the AI the same path through the primary press.
struct anti_personnel_gun : launcher_gun {
    // The AI's single shot is always a primary volley.
    int32_t gun_fire_once(int32_t, int32_t) override
    {
        // The automatic release is flagged only when the press was accepted, so a refused press
        // leaves the flags as they were.
        if (gun_fire_pressed(0)) gun_flags |= GF_AUTO_RELEASE;
        return 0;
    }
    bool fire() override
    {
        entity* e = owner_entity();
        vector3 muzzle;
        matrix3 aim;
        // Nothing has been spent yet at this point, so a refusal here costs no ammunition. On
        // success muzzle and aim are filled for the code below.
        if (!launch_begin(e, &muzzle, &aim, false)) return false;
        // Cosine of the cone's half-angle, about 0.985. The cone calls take the cosine, so a
        // larger value means a tighter spread.
        const float cone = std::cos(10.0f * DEG);
        const bool player = obj_is_player(&e->head);
        vector3 dir;
        // This first direction does double duty: it is the first round's flight path and the
        // source of the orientation all the rounds share.
        launch_direction(e, player ? &e->eye_orientation.forward : &aim.forward, cone, 14, &dir);
        // One orientation for the whole volley; each round flies its own direction.
        matrix3 orient;
        matrix_from_forward(&orient, &dir);
        vector3 start = muzzle;
        // A player's rounds start 0.4 units behind the muzzle along the volley's direction. The
        // shift comes before gun_fix_muzzle_pos, so that call works on the point really used.
        if (player) {
            vector3 back = orient.forward;
            vector_scale_in_place(&back, -PULL_BACK);
            vector_add_in_place(&start, &back);
        }
        gun_fix_muzzle_pos(e, &start);
        // GLF_ALT_LAUNCH is this family's primary_bit, so despite its name a set bit means the
        // primary control and grenades.
        const bool grenades = (gun_flags & GLF_ALT_LAUNCH) != 0;
        // The clip is tested again before each round, so a clip of 3 launches three rounds and
        // stops.
        for (int32_t n = 0; n < VOLLEY && clip > 0; ++n) {
            // The round is taken before the projectile is made; when proj_create returns null the
            // round is still spent and the volley goes on.
            take_round(e, 333.33f);
            projectile* p = proj_create(grenades ? PROJ_WEAPON : PROJ_SATCHEL, e->head.room, e->head.handle, &start,
                                        &orient);
            if (p != nullptr) {
                if (grenades) wproj_set_kind(p, 8);
                else satchel_set_kind(p, 1);
                launcher_send(p, &dir, SPEED);
            }
            // Prepares the next pass. In a full volley the first direction comes from
            // launch_direction and the other four from here; the one drawn after the last round
            // goes unused.
            vector_random_in_cone(&dir, &e->eye_orientation.forward, cone);
        }
        arm_refire(e);
        return true;
    }
};

family_pool<anti_personnel_gun, 32> Pool;

}  // namespace

void anti_personnel_load()
{
    Pool.clear();
    launcher_family_load(&Anti);
}

void anti_personnel_level_start() { launcher_family_level_start(&Anti); }

gun* anti_personnel_alloc(bool load_model) { return launcher_alloc(Pool.take(), &Anti, load_model); }

void anti_personnel_free(gun* g) { launcher_free(Pool, g); }

bool anti_personnel_list_fp_files(fp_file_list* list)
{
    // These names repeat the strings in Anti, so a renamed model, package or glow has to be
    // changed in both places.
    fp_file_list_add(list, "fp_antipers.zqc", FP_FILE_CHARACTER);
    fp_file_list_add(list, "fp_arm_2.zqc", FP_FILE_CHARACTER);
    fp_file_list_add(list, "fp_antipers_kcm.peg", FP_FILE_PEG);
    fp_file_list_add(list, "fp_arm_2_kcm.peg", FP_FILE_PEG);
    fp_file_list_add(list, "antipers_glow.zqe", FP_FILE_EFFECT);
    return true;
}

// One glow serves the whole family, so the pointer is the same whichever gun is held.
const auto_glow* anti_personnel_glow() { return &Anti.glow; }
