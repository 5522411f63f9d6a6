// Death, blood, gibs and burning.
#include "entities/entity_death.h"
#include "entities/ai_seams.h"
#include "entities/combat.h"
#include "entities/motion.h"
#include "interface/menu_screens.h"
#include "objects/item.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio_input/game_sound.h"
#include "core/localize.h"
#include "core/random.h"
#include "core/timer.h"
#include "effects/debris.h"
#include "effects/effect.h"
#include "entities/ai.h"
#include "entities/ai_seams.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/movemode.h"
#include "entities/persona.h"
#include "gameplay/foley.h"
#include "gameplay/game_table.h"
#include "gameplay/gameplay.h"
#include "world/level_region.h"
#include "graphics/bitmap.h"
#include "graphics/gr_screen.h"
#include "models/character.h"
#include "models/static_mesh.h"
#include "multiplayer/multi.h"
#include "objects/collide.h"
#include "objects/collision_pairs.h"
#include "objects/corpse.h"
#include "objects/damage.h"
#include "objects/entity_move.h"
#include "objects/object_pool.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon_core.h"
#include "world/decal.h"

// Gates bullet decals, blood pools and the flesh splat effects. The metal splat in
// entity_spawn_blood_splat still plays with this at 0.
uint8_t Blood_on = 1;
int32_t Entity_blood_hit_decals;
// A slot is free exactly when its body is OBJ_HANDLE_NONE. entity_burning_level_init puts the
// slots in that state before a level uses them.
entity_burn_slot Entity_burn_slots[ENTITY_BURN_SLOTS];
// Where entity_ignite starts its search for a slot. -1 means none was free at the last look, and
// ignition is then refused until entity_update_burning finds one.
int32_t Entity_burn_free_index = 0;
// Both damages are rates per second, multiplied by Frametime where they are applied. The spread
// distance is held squared, to compare directly with vector_distance_squared.
entity_burn_constants Entity_burn = {10.0f, 50.0f, 0.49f};

namespace {

constexpr float PI = 3.14159265f;
constexpr uint32_t DECAL_BLOOD_FLAGS = 8196;
// Two physics bits tested together: either one is enough to suppress the ground splash in
// entity_gib.
constexpr uint32_t PF_NO_GROUND_SPLASH = 0x100000 | 0x400000;
constexpr int32_t DAMAGE_KIND_FIRE = 4;
constexpr int32_t REGION_NO_CORPSE = 0x2;
constexpr int32_t GIB_KINDS = 3;

// One row per result of entity_blood_hit_class, so the table must have a row for each value from 0
// to 3. Distances are squared: 64 means 8 units and 100 means 10.
struct blood_class {
    float max_distance_squared, size_min, size_max;
    const char* bitmaps[3];
};
constexpr blood_class BLOOD_CLASSES[4] = {
    {64.0f, 0.3f, 0.6f, {"shot_01_64.tga", "shot_02_64.tga", "shot_03_64.tga"}},
    {64.0f, 0.4f, 0.75f, {"shot_05_64.tga", "shot_06_64.tga", "shot_07_64.tga"}},
    {100.0f, 0.6f, 1.2f, {"shot_14_64.tga", "shot_15_64.tga", "shot_16_64.tga"}},
    {64.0f, 0.8f, 2.0f, {"shot_31_64.tga", "shot_35_64.tga", "shot_36_64.tga"}},
};

// The resources, looked up once; -1 (or null) where the game folder lacks them.
struct gore_resources {
    int32_t blood_bitmaps[4][3];
    int32_t squirt_bitmap, splat_bitmap;
    int32_t blood_hit_effects[3];
    int32_t metal_hit_effect, gib_effect;
    int32_t gib_sound, burn_sound;
    int32_t fire_leg_l, fire_leg_r, fire_torso;
    char gib_meshes[GIB_KINDS][24];
};
// Filling with 0xff bytes makes every int32_t field read as -1, so a use before entity_gore_init
// sees "not found" rather than row 0. The mesh names must then be emptied, since bytes of 0xff
// form no terminated string.
gore_resources Gore = [] {
    gore_resources g{};
    std::memset(&g, 0xff, sizeof g);
    for (auto& m : g.gib_meshes) m[0] = '\0';
    return g;
}();

// Shared by all entities, so one hit's decal holds back the decals of hits on others too.
timestamp Blood_hit_throttle;

// After blood_pools_reset each slot is on exactly one of two lists, free or active, both threaded
// through its next field. Before the first reset both lists are empty and no pool can be made.
blood_pool Pools[BLOOD_POOL_SLOTS];
blood_pool* Pool_free;
blood_pool* Pool_active;

bool ground_mode(const entity* e) { return entity_is_ground_mode(e); }

// A random unit vector, uniform on the sphere.
vector3 random_unit()
{
    // Equal slices of height on a sphere have equal area, so a uniform z and a uniform angle give
    // an even spread without clustering at the poles. For z = 0.6 the ring radius r is 0.8.
    const float z = rand_float(-1.0f, 1.0f);
    const float a = rand_float(0.0f, 2.0f * PI);
    // The clamp keeps rounding near z = 1 or -1 from giving the square root a negative argument.
    const float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
    return {r * std::cos(a), r * std::sin(a), z};
}

// False for an entity without a class, so callers need no null test of their own.
bool class_has(const entity* e, uint32_t flag) { return e->cls != nullptr && (e->cls->flags & flag) != 0; }

bool is_local_player_body(const entity* e) { return e != nullptr && e == Local_player_entity; }

void stop_class_effects(entity* e)
{
    for (int32_t i = 0; i < e->attached_effect_count; ++i) obj_delete(obj_from_handle(e->attached_effects[i]));
    // Zeroing the count stops a second call from deleting the same handles again.
    e->attached_effect_count = 0;
}

void restart_class_effects(entity* e)
{
    const entity_class* c = e->cls;
    if (c == nullptr) return;
    // The running effects go first so that starting them again can't leave two sets attached. An
    // entity without a class returns before this and keeps what it has.
    stop_class_effects(e);
    entity_start_class_effects(e);
}

// A fire effect on the body at the tag (the root when the tag is missing).
object_handle fire_effect(entity* e, int32_t row, const char* tag)
{
    // A null tag selects the root bone. For a named tag, the result of obj_find_tag is passed on
    // as it is.
    int32_t point = tag != nullptr ? obj_find_tag(&e->head, tag) : e->root_bone;
    return effect_tbl_play(row, e->head.room, &e->head.position, &e->head.orientation, true, e->head.handle, point,
                           e->head.handle);
}

// Must use the same tag names as entity_ignite, so that each leg's flame lands on the same leg of
// the corpse. Values other than 0 and 1 give -1, no particular point.
int32_t fire_point(const game_object* body, int32_t which)
{
    if (which == 0) return obj_find_tag(body, "lower_left_leg");
    if (which == 1) return obj_find_tag(body, "lower_right_leg");
    return -1;
}

}  // namespace

// Either the setting or the German language is enough. It turns off gibs, decals and pools, turns
// blood splats into the metal effect, and lets dead bodies fade out through entity_fade_step.
bool entity_gore_reduced() { return Reduced_gore != 0 || lang_current() == LANG_GERMAN; }

void entity_gore_init()
{
    char name[32];
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t i = 0; i < 3; ++i) Gore.blood_bitmaps[c][i] = bm_load(BLOOD_CLASSES[c].bitmaps[i]);
    Gore.squirt_bitmap = bm_load("bih_bloodsquirt02.tga");
    Gore.splat_bitmap = bm_load("bloodsplat01.tga");
    for (int32_t i = 0; i < 3; ++i) {
        // The resource names count from 1 while the array counts from 0: index 0 holds
        // "blood_hit_1".
        std::snprintf(name, sizeof name, "blood_hit_%d", i + 1);
        Gore.blood_hit_effects[i] = effect_tbl_find(name);
    }
    Gore.metal_hit_effect = effect_tbl_find("entity metal hit");
    Gore.gib_effect = effect_tbl_find("gib1");
    Gore.gib_sound = foley_find("Gib");
    Gore.burn_sound = foley_find("burnloop");
    Gore.fire_leg_l = effect_tbl_find("entity_onfire_leg_l");
    Gore.fire_leg_r = effect_tbl_find("entity_onfire_leg_r");
    Gore.fire_torso = effect_tbl_find("entity_onfire_torso");
    // Only the names are built here, "gib_chunk1.k3d" to "gib_chunk3.k3d". entity_gib loads the
    // meshes when it throws the chunks.
    for (int32_t i = 0; i < GIB_KINDS; ++i) std::snprintf(Gore.gib_meshes[i], sizeof Gore.gib_meshes[i], "gib_chunk%d.k3d", i + 1);
}

// The death step.

void entity_die(entity* e)
{
    // Makes death happen once: kill credit, the item drop and the reactions below would otherwise
    // repeat with each further fatal hit.
    if (entity_is_dead(e)) return;
    if (e->owner != nullptr) timestamp_clear(e->level_start_timer);
    // Set ahead of the rest so that whatever is called from here on already sees the entity as
    // dead.
    e->entity_flags |= EF_DEAD;
    obj_collide_pairs_remove(&e->head);
    // May be null when the last attacker no longer exists, and it is passed on to
    // multi_credit_kill in that state.
    entity* attacker = entity_from_handle(e->last_attacker);
    if (Multiplayer_active) {
        multi_credit_kill(e, attacker);
        if (e->owner != nullptr) e->level_start_words[1] = 0;
        if (e->owner != nullptr) e->owner->respawn_time = 0.0f;
    }
    // The death drop rests on the floor below; over a pit nothing drops.
    if (e->death_drop >= 0 && !entity_is_on_turret(Local_player_entity) &&
        (!Multiplayer_active || !(e->entity_flags4 & EF4_MP_NO_GUN_DROP))) {
        vector3 at, normal;
        if (entity_death_drop_point(e, &at, &normal)) {
            matrix3 orient;
            // Built from the body's facing and the floor's normal, so the item lies flat on a
            // slope instead of standing level.
            matrix_from_forward_up(&orient, &e->head.orientation.forward, &normal);
            item_create(e->death_drop, nullptr, 0, e->head.handle, &at, &orient, -1, false, false);
        }
    }
    entity_stop_firing(e);
    // A single-player player keeps the gun in hand. Firing is stopped just above, before the
    // weapon can leave the entity.
    if (e->current_gun != nullptr && (Multiplayer_active || !entity_is_player(e))) entity_drop_weapon(e, false);
    // One death in three makes the attacker's side react, one in three the victim's friends, and
    // one in three passes without any reaction.
    switch (zq2::rand() % 3) {
    case 0: entity_death_reactions(e, true); break;
    case 1: entity_death_reactions(e, false); break;
    default: break;
    }
    ai_release_nav_node(e);
    // Stays -1 unless an action really starts below, so a stale index from earlier is not taken
    // for a running death action.
    e->death_action = -1;
    const bool sp_player = entity_is_player(e) && !Multiplayer_active;
    // A single-player player gets no death animation here, nor does a body marked to gib, which
    // entity_dying_frame breaks up instead.
    if (!sp_player && !(e->entity_flags & EF_GIB_ON_DEATH) && e->head.character != nullptr) {
        character_instance_clear_actions(e->head.character);
        entity_release_bones(e);
        if (e->entity_flags2 & EF2_SCRIPTED_DEATH) {
            entity_play_death_anim(e);
        } else {
            // A preset action wins. A negative preset makes entity_choose_death_action pick one,
            // which it leaves in ai.death_action; if that is negative too, no action starts and
            // the death finishes on the next dying frame.
            int32_t action = e->death_action_preset;
            if (action < 0) {
                entity_choose_death_action(e);
                action = e->ai.death_action;
            }
            // Exclusive, so that the body holds the action's last pose, and its corpse with it.
            if (action >= 0 && entity_start_action(e, action, 1.0f, 1, true)) {
                // The index and the flag are set together, and only on a successful start.
                // entity_dying_frame waits for this action to end, and entity_finish_death takes
                // the flag as a wish for a corpse and as a reason not to explode.
                e->death_action = action;
                e->entity_flags |= EF_DEATH_ACTION;
                timestamp_set(e->death_timer, 1000);
            }
        }
    }
    // Only a death far past zero life gives the red flash and the gib sound: life at -99 shows
    // neither, -100 shows both.
    if (entity_is_player(e) && e->owner != nullptr && e->head.life <= -100.0f) {
        e->owner->screen_flash_color = color_construct(255, 0, 0, 192);
        e->owner->screen_flash_alpha = 192;
        foley_play(Gore.gib_sound);
    }
    ai_release_nav_node(e);
    if (e->ai_mode == AI_RIDE) ai_dismount(e);
    entity_stop_speech(e);
    if (e->entity_flags & EF_END_GAME) endgame_run_script(e->name);
    e->move_input = {0, 0, 0};
    // A body in the air keeps its velocity so that it goes on falling. Spin is stopped in either
    // case.
    if (!entity_is_falling(e)) e->head.physics.velocity = {0, 0, 0};
    e->head.physics.rot_velocity = {0, 0, 0};
}

bool entity_death_drop_point(const entity* e, vector3* out, vector3* normal)
{
    // Starting half a unit above the position keeps a floor level with the feet from being missed.
    // At height 10 with no nav_height the line runs from 10.5 down to 8.2.
    const vector3 start = {e->head.position.x, e->head.position.y + 0.5f, e->head.position.z};
    const float clearance = e->ai.nav_height > 0.0f ? e->ai.nav_height : 1.8f;
    const vector3 end = {start.x, e->head.position.y - clearance, start.z};
    collide_hit hit{};
    hit.fraction = 1.0f;
    hit.object = OBJ_HANDLE_NONE;
    // On a miss, out and normal are left unwritten, so callers must test the result before using
    // them.
    if (!collide_line(&start, &end, 0, &hit)) return false;
    *out = hit.hit_point;
    *normal = hit.normal;
    return true;
}

void entity_death_reactions(entity* dead, bool attackers_side)
{
    // The death of a team 1 entity draws no reaction from anyone.
    if (dead->head.team == 1) return;
    const entity* attacker = entity_from_handle(dead->last_attacker);
    const bool humanoid = entity_is_humanoid(dead);
    for (entity* o = entity_ring_first(); o != nullptr; o = entity_ring_next(o)) {
        if (o == dead || o->head.room != dead->head.room || entity_is_dead(o) || obj_is_hidden(&o->head) ||
            entity_is_player(o))
            continue;
        const bool same_team = o->head.team == dead->head.team;
        // Friends must be within 10 units of the dead entity, others within 10 units of the
        // attacker. Without a known attacker there is no distance test for the others, and anyone
        // in the room qualifies.
        const vector3* from = same_team ? &dead->head.position : attacker != nullptr ? &attacker->head.position : nullptr;
        if (from != nullptr && vector_distance(&o->head.position, from) > 10.0f) continue;
        if (attackers_side) {
            // The attacker itself is left out, so only its companions and other bystanders get the
            // flag.
            if (!same_team && o != attacker) {
                o->ai_flags |= AIF_CONGRATULATE;
                timestamp_set(o->voice_timer, 500);
            }
        } else if (humanoid && same_team) {
            // Friends wait 5000 ms on the voice timer against 500 ms for congratulations, and they
            // mourn only a humanoid.
            o->ai_flags |= AIF_FRIEND_DIED;
            timestamp_set(o->voice_timer, 5000);
        }
    }
}

// The dying frames.

void entity_fade_step(entity* e)
{
    if (!entity_gore_reduced()) return;
    // The fade is started by the block below and runs down here from the next call on. From 1.0,
    // less Frametime each call, it reaches zero after about one second.
    if (e->entity_flags2 & EF2_FADING) {
        e->fade_level -= Frametime;
        return;
    }
    // Only a dead body fades: a living entity ending an exclusive action stays.
    const character_instance* ci = e->head.character;
    if (entity_is_dead(e) && ci != nullptr && ci->finished) {
        e->entity_flags2 |= EF2_FADING;
        e->fade_level = 1.0f;
    }
}

void entity_corpse_offset_step(entity* e)
{
    // The drawn body keeps its place while the position follows the death tag: the offset puts
    // the tag over the position, so position plus offset stays where the body lies.
    const int32_t tag = entity_class_death_tag(e);
    character_instance* ci = e->head.character;
    if (ci == nullptr || tag < 0) return;
    vector3 local, turned;
    matrix3 tag_orientation;
    character_instance_get_tag(ci, tag, &local, &tag_orientation);
    // The tag is in the body's own space, so it must be turned by the body's orientation before it
    // can offset a world position.
    vector_mul_matrix(&local, &turned, &e->head.orientation);
    // Height is left alone; only the horizontal part is cancelled. A turned tag at (0.3, 0.1,
    // -0.2) gives an offset of (-0.3, 0, 0.2).
    e->render_offset = {-turned.x, 0.0f, -turned.z};
}

void entity_play_death_anim(entity* e)
{
    if (e->head.character != nullptr && e->death_anim[0] != '\0')
        character_instance_play(e->head.character, e->death_anim, 1.0f, true, nullptr);
}

bool entity_death_anim_done(entity* e)
{
    character_instance* ci = e->head.character;
    // A body that can't play the animation counts as done, otherwise its death would wait for an
    // end that never comes.
    if (ci == nullptr || e->death_anim[0] == '\0' || !character_instance_has_anim(ci, e->death_anim)) return true;
    return character_instance_anim_time(ci, e->death_anim, nullptr) >= character_anim_length(ci, e->death_anim, nullptr);
}

void entity_dying_frame(entity* e)
{
    if (e->head.flags & OF_DELETED) return;
    // The kinds of death are tested in order: gibbing wins over a death action, which wins over a
    // scripted animation. With none of them the death finishes in this same frame.
    bool finished;
    if (e->entity_flags & EF_GIB_ON_DEATH) {
        entity_gib(e, true);
        finished = true;
    } else if (e->entity_flags & EF_DEATH_ACTION) {
        finished = !entity_action_playing(e, e->death_action);
    } else if (e->entity_flags2 & EF2_SCRIPTED_DEATH) {
        finished = entity_death_anim_done(e);
    } else {
        finished = true;
    }
    if (e->current_gun != nullptr) entity_stop_firing(e);
    if (finished) entity_finish_death(e);
}

void entity_finish_death(entity* e)
{
    // Guards against a second run, which would repeat the karma, the explosion and the corpse.
    if (e->head.flags & OF_DELETED) return;
    // The entity is still read throughout the rest of this function, so deletion here must only
    // mark the object and leave its memory valid.
    obj_delete(&e->head);
    if (entity_is_vehicle(e)) {
        // Players hosted by a dying vehicle are deleted with it. Riders held in seats are handled
        // separately below, by being detached.
        for (entity* r = entity_ring_first(); r != nullptr; r = entity_ring_next(r))
            if (r->head.host == e->head.handle && entity_is_player(r)) {
                entity_stop_speech(r);
                obj_delete(&r->head);
            }
    }
    // The opposite case: the dying entity is itself inside a vehicle. A mech or submarine is
    // hidden along with its occupant.
    if (entity* host = entity_from_handle(e->head.host)) {
        if (entity_is_mech(host) || entity_is_submarine(host)) host->head.flags |= OF_HIDDEN;
        entity_exit_vehicle(e);
    }
    // Bounded by the array size as well as the count, so a class with a larger seat_count can't
    // read past the seats.
    for (int32_t i = 0; i < e->seat_count && i < ENTITY_MAX_SEATS; ++i)
        if (entity* rider = entity_from_handle(e->seats[i].rider)) entity_detach_rider(e, rider, true);
    // Karma: killing the side the value names.
    const int32_t k = e->karma;
    // Only a kill by a player counts. A negative value applies to teams 1 and 2, a positive one to
    // teams 0 and 3: with karma -5, killing a member of team 0 changes nothing.
    if (k != 0 && obj_handle_is_player(e->last_attacker)) {
        const int32_t team = e->head.team;
        if ((k < 0 && (team == 1 || team == 2)) || (k > 0 && (team == 0 || team == 3))) player_change_karma(k);
    }
    const entity_class* c = e->cls;
    if (c != nullptr && c->explode_effect >= 0 && !(e->entity_flags & EF_DEATH_ACTION)) entity_explode(e);
    const bool corpse_wanted = (e->entity_flags & EF_DEATH_ACTION) || (c != nullptr && c->corpse_mesh_file[0] != '\0') ||
                               (e->entity_flags2 & EF2_SCRIPTED_DEATH);
    if (!(e->entity_flags & EF_GIB_ON_DEATH) && corpse_wanted) {
        // A position in no region permits a corpse; only a region with the flag forbids it, and
        // then the blood pool and the alert are skipped as well.
        const level_region* region = level_find_region(&e->head.position);
        if (region == nullptr || !(region->flags & REGION_NO_CORPSE)) {
            // Made while the entity's pose and render offset still show where the body lies, since
            // the pool is placed from its spine bone.
            entity_spawn_blood_pool(e);
            const bool fades = (e->entity_flags & EF_CORPSE_FADES) != 0;
            // Creation can fail, in which case there is nothing to alert others to or to fade.
            if (corpse_object* corpse = corpse_create(e, &e->head.position, &e->head.orientation, false, false)) {
                ai_alert_nearby(&corpse->head, &corpse->head.position, Game_table.alert_entity_collapse, 0);
                if (fades) corpse_start_fade(corpse);
            }
        }
    }
    if (Multiplayer_active && !entity_is_player(e)) multi_respawn_bot(e);
}

void entity_explode(entity* e)
{
    // Read without a null test: the caller must make sure the entity has a class, as
    // entity_finish_death does.
    const entity_class* c = e->cls;
    vector3 offset;
    // The class gives the offset in the body's own axes, so the blast point turns with the body.
    vector_mul_matrix(&c->explode_offset, &offset, &e->head.orientation);
    vector3 at = {e->head.position.x + offset.x, e->head.position.y + offset.y, e->head.position.z + offset.z};
    matrix3 orient = e->head.orientation;
    if (c->flags & ECF_IDENTITY_EXPLOSION) matrix_identity(&orient);
    // A class with no positive damage of its own gets 500, not a harmless blast.
    float damage = c->explosion_damage > 0.0f ? c->explosion_damage : 500.0f;
    int32_t effect = c->explode_effect;
    // A kamikaze does damage only while EF_KAMIKAZE_BODY is set, and then with its own effect.
    // Without that flag the class effect still plays, but with zero damage.
    if (c->flags & ECF_KAMIKAZE) {
        if (e->entity_flags & EF_KAMIKAZE_BODY)
            effect = effect_tbl_find("big_boom");
        else
            damage = 0.0f;
    }
    gameplay_play_explosion_fx(effect, e->head.room, 0, &at, damage, c->explode_radius, e->head.handle, &orient,
                               c->explode_radius);
}

void entity_gib(entity* e, bool with_splash)
{
    if (entity_gore_reduced()) return;
    // One gibbing in ten, and only on the ground, adds the effect. The rest of the function runs
    // regardless.
    if (with_splash && ground_mode(e) && !(e->head.physics.flags & PF_NO_GROUND_SPLASH) && zq2::rand() % 10 == 0)
        effect_tbl_play(Gore.gib_effect, e->head.room, &e->head.position, &e->head.orientation, false, -1, -1, -1);
    entity_stop_speech(e);
    foley_play_on_object(Gore.gib_sound, &e->head);
    // Gives 5 to 8 chunks.
    const int32_t n = 5 + zq2::rand() % 4;
    for (int32_t i = 0; i < n; ++i) {
        const vector3 u = random_unit();
        const float s = rand_float(0.3f, 1.0f);
        // Chunks start 0.3 to 1.0 units from the body's position, so they don't all overlap at one
        // point.
        const vector3 at = {e->head.position.x + u.x * s, e->head.position.y + u.y * s, e->head.position.z + u.z * s};
        // A second, independent direction: a chunk may fly back across the body instead of
        // straight outward. Its speed is 9 units per second in every case.
        const vector3 v = random_unit();
        const vector3 velocity = {9.0f * v.x, 9.0f * v.y, 9.0f * v.z};
        const int32_t kind = zq2::rand() % GIB_KINDS;
        debris_info info;
        debris_info_init(&info);
        info.elasticity = 0.25f;
        info.friction = 0.3f;
        // The level's mesh cache finds the chunk again after its first load.
        info.mesh = k3d_load(Gore.gib_meshes[kind], 2, nullptr, 0, 0);
        info.impact_sound = static_cast<float>(foley_find("Gib Impact"));
        info.flags = DEBRIS_INFO_SPIN | DEBRIS_INFO_SCATTER | DEBRIS_INFO_BREAKS_GLASS | DEBRIS_INFO_GIB;
        debris_create(&at, &e->head.orientation, e->head.room, velocity.x, velocity.y, velocity.z, &info);
    }
}

// Blood.

int32_t entity_blood_hit_class(int32_t kind)
{
    // Row 0 also takes every kind above 10. What falls through to the last line is 2, 4, 5, 6, 9
    // and 10, plus any negative kind, so the result is a valid row for any input.
    if (kind == 0 || kind == 8 || kind > 10) return 0;
    if (kind == 1) return 1;
    if (kind == 3 || kind == 7) return 3;
    return 2;
}

void entity_spawn_blood_hit(int32_t kind, const vector3* origin, const vector3* hit_point, entity* e,
                            const vector3* direction)
{
    if (entity_gore_reduced() || !Blood_on) return;
    // A timer that was never set lets the first hit through.
    if (timestamp_valid(Blood_hit_throttle) && !timestamp_elapsed(Blood_hit_throttle)) return;
    const blood_class& c = BLOOD_CLASSES[entity_blood_hit_class(kind)];
    // Tested before the throttle is set, so a hit too far away doesn't use up the turn of a nearer
    // one.
    if (vector_distance_squared(origin, hit_point) >= c.max_distance_squared) return;
    timestamp_set(Blood_hit_throttle, ENTITY_BLOOD_HIT_THROTTLE_MS);
    const int32_t pick = zq2::rand() % 3;
    const float s = rand_float(c.size_min, c.size_max);
    decal_info info{};
    info.pos = *hit_point;
    // The decal faces back along the shot, toward where it came from.
    const vector3 back = {-direction->x, -direction->y, -direction->z};
    matrix_from_forward(&info.orient, &back);
    info.extents = {s, s, s};
    info.bitmap = Gore.blood_bitmaps[entity_blood_hit_class(kind)][pick];
    info.room = e != nullptr ? e->head.room : nullptr;
    info.alpha = 255;
    info.flags = DECAL_BLOOD_FLAGS;
    ++Entity_blood_hit_decals;
    decal_create(&info);
}

void entity_spawn_blood_splat(entity* e, const vector3* point, const matrix3* orientation)
{
    int32_t row;
    // This test comes before Blood_on, so reduced gore and material 2 bodies show the metal effect
    // even with blood turned off.
    if (entity_gore_reduced() || e->head.material == 2)
        row = Gore.metal_hit_effect;
    else if (!Blood_on)
        return;
    else
        row = Gore.blood_hit_effects[zq2::rand() % 3];
    effect_tbl_play(row, e->head.room, point, orientation, false, -1, -1, -1);
}

void blood_pools_reset()
{
    Pool_free = nullptr;
    Pool_active = nullptr;
    // Pushing from the last slot to the first leaves Pools[0] at the head of the free list.
    for (int32_t i = BLOOD_POOL_SLOTS - 1; i >= 0; --i) {
        Pools[i] = {};
        Pools[i].next = Pool_free;
        Pool_free = &Pools[i];
    }
}

const blood_pool* blood_pools_active() { return Pool_active; }

int32_t blood_pools_active_count()
{
    int32_t n = 0;
    for (const blood_pool* p = Pool_active; p != nullptr; p = p->next) ++n;
    return n;
}

float blood_pool_extent(const blood_pool* p)
{
    // Past the duration the age is held there, otherwise the sine would turn over and the pool
    // would shrink again.
    const float age = p->age < p->duration ? p->age : p->duration;
    // With a duration of 5 and a size of 0.5, the extent is about 0.35 at age 2.5 and the full 0.5
    // from age 5 on. Growth is fast at first and levels off.
    return std::sin(age * p->growth) * p->size;
}

void entity_spawn_blood_pool(entity* e)
{
    if (entity_gore_reduced() || !Blood_on || Multiplayer_active || e->head.character == nullptr) return;
    if (e->head.room == nullptr || e->head.character->base == nullptr) return;
    int32_t bone = obj_find_tag(&e->head, "spine");
    // Without an exact tag, a bone whose name contains "spine" will do. If there is none either,
    // no pool is made.
    if (bone < 0) bone = character_find_bone_containing(e->head.character->base, "spine");
    if (bone < 0) return;
    matrix43 bone_pose;
    character_instance_compute_bone(e->head.character, &bone_pose, bone);
    vector3 from;
    vector_mul_matrix(&bone_pose.origin, &from, &e->head.orientation);
    from.x += e->head.position.x;
    from.y += e->head.position.y;
    from.z += e->head.position.z;
    // The body is drawn at position plus render offset, so the pool must take the offset too or it
    // would appear beside the corpse.
    from.x += e->render_offset.x;
    from.y += e->render_offset.y;
    from.z += e->render_offset.z;
    const vector3 below = {from.x, from.y - 4.0f, from.z};
    collide_hit hit{};
    hit.fraction = 1.0f;
    hit.object = OBJ_HANDLE_NONE;
    // The pool needs level geometry within 4 units below. A hit on an object is refused, because a
    // pool stays where it is put while the object could move away.
    if (!collide_line(&from, &below, 0, &hit) || hit.object != OBJ_HANDLE_NONE) return;
    blood_pool* p = Pool_free;
    if (p != nullptr) {
        Pool_free = p->next;
    } else {
        if (Pool_active == nullptr) return;  // no pools before the level's start made them
        // All in use: the oldest active pool moves to the front again.
        blood_pool** oldest = &Pool_active;
        for (blood_pool** it = &Pool_active; *it != nullptr; it = &(*it)->next)
            if ((*it)->age >= (*oldest)->age) oldest = it;
        p = *oldest;
        *oldest = p->next;
    }
    p->age = 0.0f;
    p->duration = 5.0f;
    p->size = 0.5f;
    // A quarter of a sine wave spread over the duration, so blood_pool_extent peaks exactly when
    // growth ends.
    p->growth = (PI / 2.0f) / p->duration;
    // Lifted 0.01 along the normal, so the pool doesn't lie in the same plane as the floor.
    p->position = {hit.hit_point.x + hit.normal.x * 0.01f, hit.hit_point.y + hit.normal.y * 0.01f,
                   hit.hit_point.z + hit.normal.z * 0.01f};
    matrix_from_forward(&p->orientation, &hit.normal);
    p->room = e->head.room;
    p->colour[0] = 96;
    p->colour[1] = p->colour[2] = 0;
    p->next = Pool_active;
    Pool_active = p;
}

void blood_decals_age()
{
    // Age runs on past the duration: blood_pool_extent clamps it, and the unclamped value is what
    // finds the oldest pool for reuse.
    for (blood_pool* p = Pool_active; p != nullptr; p = p->next) p->age += Frametime;
}

void blood_pools_draw_room(g_room* room)
{
    // The platform's sprite routine draws nothing here: pools are aged and kept, not drawn.
    (void)room;
}

// Burning.

void entity_burning_level_init()
{
    const bool mp = Multiplayer_active || multi_game_active();
    // Set anew for each level, so the multiplayer values don't carry over into a single-player
    // game or the other way round.
    Entity_burn = mp ? entity_burn_constants{5.0f, 25.0f, 1.0f} : entity_burn_constants{10.0f, 50.0f, 0.49f};
    for (entity_burn_slot& s : Entity_burn_slots) s = {OBJ_HANDLE_NONE, OBJ_HANDLE_NONE, -1, -1, -1, -1};
    Entity_burn_free_index = 0;
}

int32_t entity_burn_slot_of(object_handle body)
{
    // The test for OBJ_HANDLE_NONE keeps a search for no body from matching a free slot.
    for (int32_t i = 0; i < ENTITY_BURN_SLOTS; ++i)
        if (Entity_burn_slots[i].body == body && body != OBJ_HANDLE_NONE) return i;
    return -1;
}

bool entity_ignite(entity* e, entity* attacker)
{
    // The first free slot from the free index on: a slot that burns is never taken over.
    int32_t slot = -1;
    // Wraps round the end of the table. A negative index skips the search, so a full table costs
    // nothing until entity_update_burning frees a place.
    for (int32_t i = 0; Entity_burn_free_index >= 0 && i < ENTITY_BURN_SLOTS; ++i) {
        const int32_t s = (Entity_burn_free_index + i) % ENTITY_BURN_SLOTS;
        if (Entity_burn_slots[s].body == OBJ_HANDLE_NONE) {
            slot = s;
            break;
        }
    }
    if (slot < 0) {
        Entity_burn_free_index = -1;
        return false;
    }
    if (!entity_is_humanoid(e)) return false;
    if ((!Multiplayer_active && e->head.material == 2) || (e->head.flags & OF_INVULNERABLE) || entity_is_burning(e) ||
        entity_is_in_vehicle(e) || class_has(e, ECF_NO_CATCH_FIRE))
        return false;
    // The single-player player never takes a slot: each call costs a frame's worth of ignite
    // damage instead. The false result tells callers that no lasting fire began.
    if (is_local_player_body(e) && !Multiplayer_active) {
        obj_apply_damage(e->head.handle, Entity_burn.ignite_damage * Frametime,
                         attacker != nullptr ? attacker->head.handle : OBJ_HANDLE_NONE, DAMAGE_KIND_FIRE, nullptr, 0);
        return false;
    }
    entity_burn_slot& s = Entity_burn_slots[slot];
    s.left_leg = fire_effect(e, Gore.fire_leg_l, "lower_left_leg");
    s.right_leg = fire_effect(e, Gore.fire_leg_r, "lower_right_leg");
    s.torso = fire_effect(e, Gore.fire_torso, nullptr);
    s.loop_sound = foley_play_on_object(Gore.burn_sound, &e->head);
    s.body = e->head.handle;
    // Kept so that later burn damage is still credited to whoever started the fire.
    s.attacker = attacker != nullptr ? attacker->head.handle : OBJ_HANDLE_NONE;
    e->entity_flags2 |= EF2_BURNING;
    timestamp_set(e->burn_timer, 0);
    if (!entity_is_player(e) && !entity_is_dead(e) && !Multiplayer_active && !class_has(e, ECF_PROCESSED) &&
        !(e->entity_flags2 & EF2_NO_PAIN))
        ai_go_berserk(e, 10.0f, 0, rand_unit() >= (e->cls != nullptr ? e->cls->berserk_fire_factor : 0.0f));
    // The class's own effects stay off while the body burns. end_burning starts them again if the
    // entity survives.
    stop_class_effects(e);
    // Only a hint, as the next slot may be in use. The search above steps over taken slots, and
    // entity_update_burning corrects the index.
    Entity_burn_free_index = (slot + 1) % ENTITY_BURN_SLOTS;
    return true;
}

namespace {

// The torso flame stands for the whole fire: when it ends or the body is gone or hidden, the slot
// is over, whatever the leg flames are doing.
bool slot_burns(const entity_burn_slot& s)
{
    const game_object* body = obj_from_handle(s.body);
    const game_object* torso = obj_from_handle(s.torso);
    return body != nullptr && !(body->flags & OF_DELETED) && !obj_is_hidden(body) && torso != nullptr &&
           !(torso->flags & OF_DELETED);
}

void end_burning(entity_burn_slot& s)
{
    if (s.loop_sound >= 0) snd_stop(s.loop_sound);
    game_object* body = obj_from_handle(s.body);
    if (entity* e = entity_from_handle(s.body)) {
        e->entity_flags2 &= ~EF2_BURNING;
        // A dead entity gets neither a weapon nor its class effects back; only its burning flag is
        // cleared.
        if (!entity_is_dead(e)) {
            // An unarmed team 0 survivor in single player is handed a weapon, and its AI is reset
            // after the weapon is selected.
            if (e->head.team == 0 && !entity_is_player(e) && !Multiplayer_active && e->current_gun == nullptr) {
                entity_give_weapon(e, weapon_type_from_name("glock"), 0, true);
                entity_select_weapon(e, weapon_type_from_name("glock"));
                ai_reset(e, 0);
            }
            restart_class_effects(e);
        }
    } else if (corpse_object* c = corpse_from_handle(s.body)) {
        c->corpse_flags &= ~CORPSE_BURNING;
    }
    (void)body;
    // Must come last, as the code above still reads the body and sound handles. Clearing the body
    // frees the slot.
    s = {OBJ_HANDLE_NONE, OBJ_HANDLE_NONE, -1, -1, -1, -1};
}

}  // namespace

void entity_update_burning()
{
    for (entity_burn_slot& s : Entity_burn_slots) {
        if (s.body == OBJ_HANDLE_NONE) continue;
        if (!slot_burns(s)) {
            end_burning(s);
            continue;
        }
        // The sound is started again when it has ended or could not be started before, so it lasts
        // as long as the fire.
        if (s.loop_sound < 0 || !snd_is_playing(s.loop_sound))
            s.loop_sound = foley_play_on_object(Gore.burn_sound, obj_from_handle(s.body));
        entity* e = entity_from_handle(s.body);
        // Corpses and dead entities keep their flames and sound but take no damage and spread
        // nothing.
        if (e == nullptr || entity_is_dead(e)) continue;
        obj_apply_damage(e->head.handle, Entity_burn.burn_damage * Frametime, s.attacker, DAMAGE_KIND_FIRE, nullptr, 0);
        // The damage just applied may have killed the entity, and a fire doesn't spread from it in
        // that frame.
        if (entity_is_dead(e) || e->head.life <= 0.0f) continue;
        for (entity* o = entity_ring_first(); o != nullptr; o = entity_ring_next(o)) {
            if (o == e || entity_is_burning(o) || obj_is_hidden(&o->head) || entity_is_in_vehicle(o)) continue;
            if (vector_distance_squared(&o->head.position, &e->head.position) > Entity_burn.spread_distance_squared)
                continue;
            // The burning entity becomes the new fire's attacker, not the one who lit the first
            // fire. A new fire in a later slot of the table is already updated in this same pass.
            if (entity_ignite(o, e)) {
                o->entity_flags2 |= EF2_CAUGHT_FIRE;
                obj_apply_damage(o->head.handle, Entity_burn.ignite_damage * Frametime, e->head.handle,
                                 DAMAGE_KIND_FIRE, nullptr, 0);
            }
        }
    }
    // The hint points at a taken slot, so it is dropped and the search below picks the lowest free
    // one. If there is none it stays -1, which entity_ignite reads as a full table.
    if (Entity_burn_free_index >= 0 && Entity_burn_slots[Entity_burn_free_index].body != OBJ_HANDLE_NONE)
        Entity_burn_free_index = -1;
    if (Entity_burn_free_index < 0)
        for (int32_t i = 0; i < ENTITY_BURN_SLOTS; ++i)
            if (Entity_burn_slots[i].body == OBJ_HANDLE_NONE) {
                Entity_burn_free_index = i;
                break;
            }
}

void entity_burning_to_corpse(object_handle entity_handle, object_handle corpse_handle)
{
    const int32_t i = entity_burn_slot_of(entity_handle);
    // A body that wasn't burning has nothing to hand over.
    if (i < 0) return;
    entity_burn_slot& s = Entity_burn_slots[i];
    // From here on the slot belongs to the corpse: entity_update_burning keeps the fire going on
    // it, and a lookup by the entity's handle no longer finds it.
    s.body = corpse_handle;
    const game_object* corpse = obj_from_handle(corpse_handle);
    // The flames move over instead of being restarted, so they go on without a break. Bone numbers
    // are looked up again on the corpse, and -1 is used when it can't be found.
    effect_reattach(s.left_leg, entity_handle, corpse_handle, corpse != nullptr ? fire_point(corpse, 0) : -1);
    effect_reattach(s.right_leg, entity_handle, corpse_handle, corpse != nullptr ? fire_point(corpse, 1) : -1);
    effect_reattach(s.torso, entity_handle, corpse_handle, -1);
}
