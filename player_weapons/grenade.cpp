// Off-hand grenade throws: who may throw now, the three timers of a throw, the launch, and the
// grenade read-out and arms drawn during the throw.
#include "player_weapons/grenade.h"

#include <cmath>
#include <cstdio>

#include "entities/entity.h"
#include "gameplay/foley.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_mode.h"
#include "graphics/gr_screen.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "multiplayer/multi.h"
#include "objects/item.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/projectile.h"
#include "player_weapons/satchel.h"
#include "player_weapons/weapon_projectile.h"
#include "world/level_file.h"

// Runs off-hand throws for players and AI, and draws the chosen grenade and the throwing arm.
// grenade_pick_for_throw checks whether a throw may begin, records its item and kind and sets the
// start timer; grenade_throw, called once a frame, then swings the arm, launches the projectile
// and ends the throw as the timers run out. Progress is kept per entity in a static table reached
// through grenade_state. The row order here is the kind number that also indexes the item types
// and bitmaps, so rows must not be reordered alone. grenade_init has to run before items can be
// matched to kinds.
const grenade_kind Grenade_kinds[GRENADE_KIND_COUNT] = {
    {"inven_SatchelCharge", "gren_satchel.tga", "toss", PROJ_SATCHEL, -1, false},
    {"inven_FragGrenade", "gren_fragment.tga", "throw", PROJ_WEAPON, 3, true},
    {"inven_IncinGrenade", "gren_incendiary.tga", "throw", PROJ_WEAPON, 4, true},
    {"inven_EMP_Grenade", "gren_emp.tga", "throw", PROJ_WEAPON, 5, true},
};

namespace {

// The first-person arms (or second model) of a gun seen in first person; null for any other.
character_instance* fp_arms(gun* g)
{
    fpgun* fp = g != nullptr ? g->gun_get_fp_part() : nullptr;
    return fp != nullptr ? fp->gun_get_fp_arm_model() : nullptr;
}


int32_t Grenade_item_types[GRENADE_KIND_COUNT] = {-1, -1, -1, -1};
int32_t Bitmaps[GRENADE_KIND_COUNT] = {-1, -1, -1, -1};
int32_t Toss_sound = -1;
int32_t Arm_skins[3] = {-1, -1, -1};
// One entry per object slot, indexed by the low 16 bits of the handle; go through grenade_state,
// which discards what an earlier occupant left.
grenade_throw_state States[OBJ_MAX_OBJECTS];

constexpr int32_t ACTION_OFFHAND_THROW = 3;
constexpr float HALF_PI = 1.5707964f;

player* player_of(entity* e) { return e != nullptr ? obj_get_player(&e->head) : nullptr; }

// Also counts an entity that has a player attached without being a player entity itself.
bool player_thrower(entity* e) { return e != nullptr && (entity_is_player(e) || player_of(e) != nullptr); }

// Returns the failure value, so a check can refuse in one statement. AI throwers fail silently.
int32_t refuse(entity* e)
{
    if (player_thrower(e)) player_negative_beep();
    return -1;
}

}  // namespace

void grenade_init()
{
    for (int32_t k = 0; k < GRENADE_KIND_COUNT; ++k) {
        Grenade_item_types[k] = item_find_type(Grenade_kinds[k].item_class);
        Bitmaps[k] = bm_load(Grenade_kinds[k].bitmap);
    }
    Toss_sound = foley_find("Grenade Toss");
    const char* skins[3] = {"FPARM_SG02.tga", "FPARM_SG03.tga", "FPARM_SG01.tga"};
    for (int32_t i = 0; i < 3; ++i) Arm_skins[i] = bm_load(skins[i]);
}

int32_t grenade_kind_of_item(int32_t item_type)
{
    // Without this check an item type of -1 would match a kind whose item was not found, since
    // those entries hold -1 too.
    if (item_type < 0) return -1;
    for (int32_t k = 0; k < GRENADE_KIND_COUNT; ++k)
        if (Grenade_item_types[k] == item_type) return k;
    return -1;
}

grenade_throw_state* grenade_state(entity* e)
{
    if (e == nullptr) return nullptr;
    grenade_throw_state& s = States[e->head.handle & 0xFFFF];
    // Slots are reused, so the full handle is compared. A new occupant starts with fresh state
    // instead of inheriting timers from the last one.
    if (s.owner != e->head.handle) {
        s = grenade_throw_state{};
        s.owner = e->head.handle;
    }
    return &s;
}

// The kind is stored unchecked; grenade_pick_for_throw rejects one that is out of range.
void grenade_set_ai_choice(entity* e, int32_t kind)
{
    if (grenade_throw_state* s = grenade_state(e)) s->ai_kind = kind;
}

// The block is set just for AI throws, for 1200 ms from the swing, so a player's throw does not
// hold up firing through it.
bool grenade_fire_blocked(entity* e)
{
    grenade_throw_state* s = grenade_state(e);
    return s != nullptr && timestamp_valid(s->fire_block) && !timestamp_elapsed(s->fire_block);
}

float grenade_pitch_raise(float pitch)
{
    const float a = std::fabs(pitch);
    if (std::fabs(a - HALF_PI) <= 0.01f) return 0.0f;
    return 0.5235988f - a * 0.33333334f;
}

// Returns 0 when the throw is accepted and -1 when it is refused. A throw in progress still has a
// valid start or release timer and so blocks another.
int32_t grenade_pick_for_throw(entity* e)
{
    grenade_throw_state* s = grenade_state(e);
    if (s == nullptr) return -1;
    gun* g = e->current_gun;
    // 1.
    if ((e->entity_flags & EF_EYE_UNDER_LIQUID) || (g != nullptr && g->gun_class_has_flag(GUN_CLASS_DUAL)) ||
        timestamp_valid(s->start) || timestamp_valid(s->release) || (g != nullptr && g->state == GUN_OFFHAND_WAIT))
        return refuse(e);
    // 2. What leaves the hand.
    s->item = -1;
    // Cleared before the remaining checks, so a refused pick leaves no kind and grenade_throw has
    // nothing to do.
    s->kind = -1;
    int32_t item = -1, kind = -1;
    if (player* p = player_of(e)) {
        const int32_t at = p->inventory_selected;
        if (p->inventory_count == 0 || at < 0 || at >= p->inventory_count || p->inventory[at].count <= 0)
            return refuse(e);
        item = p->inventory[at].type;
        kind = grenade_kind_of_item(item);
        if (kind < 0) return refuse(e);
    } else {
        // The AI throws its chosen kind, whether or not items.tbl lists it.
        if (s->ai_kind < 0 || s->ai_kind >= GRENADE_KIND_COUNT) return -1;
        kind = s->ai_kind;
        // May be -1 when the item table lacks the kind; the throw works from the kind and still
        // goes ahead.
        item = Grenade_item_types[kind];
    }
    // 3-4. The gun lets go of the off hand first.
    if (g == nullptr) {
        // With no gun to put aside, the delay is zero.
        timestamp_set(s->start, 0);
    } else {
        // A reload is broken off to idle before the gun is asked to free the off hand. The gun can
        // still refuse, in which case no timer has been set.
        if (g->state == GUN_RELOADING) g->gun_set_state(GUN_IDLE, 0);
        if (!g->gun_begin_offhand_throw()) return refuse(e);
        timestamp_set(s->start, g->gun_get_offhand_delay());
    }
    s->item = item;
    s->kind = kind;
    return 0;
}

// Each timer is invalidated as it fires, so its step happens once per throw. Without a picked kind
// it returns at once; the result is 0 in every case.
int32_t grenade_throw(entity* e)
{
    grenade_throw_state* s = grenade_state(e);
    // 1. The kind of the thrown item, found when the throw was picked.
    if (s == nullptr || s->kind < 0 || s->kind >= GRENADE_KIND_COUNT) return 0;
    const int32_t kind = s->kind;
    const bool is_player = player_thrower(e);
    // 2. The arm swings.
    if (timestamp_valid(s->start) && timestamp_elapsed(s->start)) {
        timestamp_invalidate(s->start);
        if (is_player) {
            // Both timers count from the swing: a player's grenade leaves after 33 ms and the
            // throw ends at 167 ms. An AI's leaves after 167 ms and the throw ends at 1200 ms.
            timestamp_set(s->release, 167);
            timestamp_set(s->launch, 33);
            if (e->current_gun != nullptr)
                if (character_instance* arms = fp_arms(e->current_gun))
                    character_instance_play(arms, Grenade_kinds[kind].arm_anim, 1.0f, true, nullptr);
            foley_play(Toss_sound);
        } else {
            timestamp_set(s->release, 1200);
            timestamp_set(s->launch, 167);
            timestamp_set(s->fire_block, 1200);
            foley_play_on_object(Toss_sound, &e->head);
        }
        entity_start_action(e, ACTION_OFFHAND_THROW, 1.0f, 0, true);
    }
    // 4. The grenade leaves the hand (before the release can end the throw in the same frame).
    if (timestamp_valid(s->launch) && timestamp_elapsed(s->launch)) {
        timestamp_invalidate(s->launch);
        const grenade_kind& k = Grenade_kinds[kind];
        vector3 at = e->eye_position;
        matrix3 aim = e->eye_orientation;
        // Thrown grenades start 0.15 to the left of the eye and 0.1 ahead of it, while the satchel
        // starts at the eye itself.
        if (k.projectile_class != PROJ_SATCHEL) {
            for (int32_t i = 0; i < 3; ++i) {
                (&at.x)[i] += (&aim.right.x)[i] * -0.15f + (&aim.forward.x)[i] * 0.1f;
            }
        }
        if (k.raised) {
            float pitch, bank, heading;
            matrix_get_angles(&aim, &pitch, &bank, &heading);
            // The raise is subtracted from the pitch, so a level aim of 0 becomes about -0.524.
            // Bank and heading are kept.
            matrix_from_angles(&aim, pitch - grenade_pitch_raise(pitch), bank, heading);
        }
        // A full pool ends the throw all the same.
        if (projectile* p = proj_create(k.projectile_class, e->head.room, e->head.handle, &at, &aim)) {
            // The kind is set before proj_start_effects runs, so the effects start on a projectile
            // that already has it.
            if (k.projectile_class == PROJ_WEAPON) {
                wproj_set_kind(p, k.wproj_kind);
            } else {
                p->head.life = 10.0f;
                p->head.material = 8;
                satchel_set_kind(p, 0);
            }
            p->proj_start_effects();
            // Adds the thrower's own velocity, so a grenade thrown on the run carries that motion.
            vector_add_in_place(&p->head.physics.velocity, &e->head.physics.velocity);
        }
    }
    // 3. The arms play on until the release.
    if (timestamp_valid(s->release)) {
        // Advances the arms by the frame time, so calling this twice in a frame would play them at
        // double speed.
        if (is_player && e->current_gun != nullptr)
            if (character_instance* arms = fp_arms(e->current_gun))
                character_instance_process_anims(arms, Frametime);
        if (timestamp_elapsed(s->release)) {
            timestamp_invalidate(s->release);
            s->item = -1;
            s->kind = -1;
            // Returned to idle only if the gun is still waiting on the throw, so a state entered
            // meanwhile is not overwritten.
            if (e->current_gun != nullptr && e->current_gun->state == GUN_OFFHAND_WAIT)
                e->current_gun->gun_set_state(GUN_IDLE, 0);
        }
    }
    return 0;
}

// Both outputs are written before any check, so an early return leaves a count of 0 and a bitmap
// of -1. The two pointers must not be null. A selected grenade with none left still gives its
// bitmap.
void grenade_get_choice(player* p, int32_t* count, int32_t* bitmap)
{
    *count = 0;
    *bitmap = -1;
    if (p == nullptr) return;
    entity* e = player_get_entity(p);
    if (e != nullptr && entity_is_in_vehicle(e)) return;
    const int32_t at = p->inventory_selected;
    if (at < 0 || at >= p->inventory_count) return;
    const int32_t kind = grenade_kind_of_item(p->inventory[at].type);
    if (kind < 0) return;
    *count = p->inventory[at].count;
    *bitmap = Bitmaps[kind];
}

void grenade_draw_hud(player* p)
{
    if (!Multiplayer_active || p == nullptr) return;
    int32_t count, bitmap;
    grenade_get_choice(p, &count, &bitmap);
    if (bitmap < 0) return;
    entity* e = player_get_entity(p);
    gun* g = e != nullptr ? e->current_gun : nullptr;
    // Moves the icon down by its own height for dual guns and guns with an alternate ammo type.
    const bool lower = g != nullptr && (g->gun_class_has_flag(GUN_CLASS_DUAL) || g->gun_get_alt_ammo_type() >= 0);
    int32_t w = 32, h = 32;
    bm_get_info(bitmap, &w, &h, nullptr, nullptr);
    // Keeps 8 pixels from the right edge: in a view 640 wide starting at 0, an icon 32 wide sits
    // at x 600 and its count at 576.
    const int32_t x = p->view_x + p->view_w - w - 8;
    const int32_t y = p->view_y + 8 + (lower ? h : 0);
    gr_set_color(255, 255, 255, 255);
    gr_bitmap(bitmap, x, y, GR_MODE_2D_BITMAP, false);
    char text[16];
    std::snprintf(text, sizeof text, "%d", count);
    gr_string(x - 24, y + h / 3, text, -1, GR_MODE_2D_BITMAP, false);
}

// Returns -1 whether or not anything was drawn, so the result says nothing about success.
int32_t grenade_render_offhand_arm(player* p, entity* e)
{
    if (p == nullptr || e == nullptr || e->current_gun == nullptr) return -1;
    character_instance* arms = fp_arms(e->current_gun);
    if (arms == nullptr) return -1;
    // The grip sits at the off-hand place before the eye.
    const vector3 local = {-0.25f, 0.0f, 0.1f};
    vector3 hand;
    vector_mul_matrix(&local, &hand, &e->eye_orientation);
    vector_add_in_place(&hand, &e->eye_position);
    const int32_t grip = character_instance_find_tag(arms, "grip_01");
    vector3 at = hand;
    if (grip >= 0) {
        vector3 grip_at;
        matrix3 grip_orientation;
        const vector3 origin = {0, 0, 0};
        // Asked for with the model at the origin, the grip's position is its offset from the
        // model. Subtracting that from the hand position puts the grip, and not the model's
        // origin, at the hand. Without the tag the origin goes there.
        character_instance_get_tag_world(arms, grip, &e->eye_orientation, &origin, &grip_orientation, &grip_at);
        vector_sub(&at, &hand, &grip_at);
    }
    mesh_render_params params;
    mesh_render_params_init(&params);
    if (Level_state.level_flag) params.texture_overrides = Arm_skins;
    // Must follow mesh_render_params_init and come before the queueing, so the arms are drawn with
    // its flags and the owner's colours.
    fpgun_prepare_render(e, &at, 0.5f, 1, 1, &params);
    mesh_queue_begin();
    character_instance_queue_render(arms, &at, &e->eye_orientation, &params);
    mesh_queue_draw();
    fpgun_render_model(e, &params);
    return -1;
}
