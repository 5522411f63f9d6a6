// Sound sets and the body and vehicle sounds built on them. The table is sized from the file
// it is read from, and a record beyond that size is refused as a parse error.
#include "entities/entity_sounds.h"

#include <cmath>
#include <cstring>
#include <strings.h>
#include <vector>

#include "audio_input/game_sound.h"
#include "core/cfile.h"
#include "core/table_parser.h"
#include "core/timer.h"
#include "effects/effect.h"
#include "entities/ai_seams.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/movemode.h"
#include "gameplay/game_table.h"
#include "models/character.h"
#include "multiplayer/multi.h"
#include "objects/entity_move.h"
#include "player_weapons/camera.h"
#include "player_weapons/player.h"

// Loads the table of entity sound sets and plays steps, jumps, landings, deaths and vehicle sounds
// from it. A set holds row numbers of foley sounds, with -1 for none, and the load publishes the
// sets through a pointer and a count. Seen from outside, a step follows a trigger in the
// animation; in the first-person view it follows the distance moved, summed in state shared by the
// whole module. The foley rows must be known before the load, since names are turned into rows
// while reading.
entity_sound_set* Entity_sound_sets;
int32_t Entity_sound_set_count;
entity_fixed_rows Entity_fixed_rows = {-1, -1, -1, -1, -1, -1, -1};

namespace {

// The least time in milliseconds between two first-person ground steps, however fast the distance
// adds up.
constexpr int32_t FP_STEP_THROTTLE_MS = 250;
constexpr int32_t WADING_MATERIAL = FOLEY_MATERIAL_WATER;

// Owns the storage that Entity_sound_sets points into, so a resize makes the pointers handed out
// earlier stale.
std::vector<entity_sound_set> Sets;
float Fp_walked, Fp_climbed, Fp_pan;
timestamp Fp_step_throttle;
// One handle shared by the vehicles, so a second hit stays silent while the first still sounds.
int32_t Vehicle_hit_sound = -1;

// Counts the records of the open table without moving its position.
int32_t count_records(parse_state* p)
{
    parse_position start;
    parse_save_position(p, &start);
    int32_t n = 0;
    while (parse_skip_to_string(p, "$Name:", "#End")) {
        ++n;
        // Steps over the label just found; without it the next search would stop at the same
        // record and the loop would not end.
        parse_optional_string(p, "$Name:");
    }
    parse_restore_position(p, &start);
    return n;
}

int32_t row_of(parse_state* p)
{
    char name[FOLEY_NAME_SIZE];
    parse_string(p, name, sizeof name);
    return foley_find(name);
}

// The optional entries are looked for in one fixed order, so an entry placed out of that order in
// a record is not taken into the set.
void read_set(parse_state* p, entity_sound_set* s)
{
    // Filling bytes with 0xFF gives -1 because the members are chars and int32_t; a float or
    // pointer member added to the struct would need its own start value.
    std::memset(s, 0xFF, sizeof *s);  // every row -1
    parse_required_string(p, "$Name:");
    parse_string(p, s->name, sizeof s->name);
    while (parse_optional_string(p, "$Footstep Sound:")) {
        const int32_t row = row_of(p);
        const int32_t material = foley_get_material(row);
        // The slot comes from the material of the foley row, not from the table entry. A row
        // without a usable material is dropped, and a later row of the same material replaces the
        // earlier one.
        if (row >= 0 && material >= 0 && material < FOLEY_MATERIAL_COUNT) s->footsteps[material] = row;
    }
    while (parse_optional_string(p, "$Climb Footstep Sounds:")) s->climb_footstep = row_of(p);
    if (parse_optional_string(p, "$Crawl Footstep Sound:")) s->crawl_footstep = row_of(p);
    while (parse_optional_string(p, "$LandSnd:")) {
        const int32_t row = row_of(p);
        const int32_t material = foley_get_material(row);
        if (row >= 0 && material >= 0 && material < FOLEY_MATERIAL_COUNT) s->landings[material] = row;
    }
    if (parse_optional_string(p, "$Impact Death Sound:")) s->impact_death = row_of(p);
    if (parse_optional_string(p, "$JumpSnd:")) s->jump = row_of(p);
    if (parse_optional_string(p, "$Squash Sounds:")) s->squash = row_of(p);
}

// The row of the material, the first footstep when it has none.
int32_t by_material(const int32_t rows[FOLEY_MATERIAL_COUNT], int32_t material)
{
    // With rows[0] = 12 and rows[2] = -1, material 2 gives 12. The result is still -1 when slot 0
    // is empty too, so callers must test it.
    if (material >= 0 && material < FOLEY_MATERIAL_COUNT && rows[material] >= 0) return rows[material];
    return rows[0];
}

int32_t ground_material(const entity* e)
{
    const int32_t m = e->ground_material;
    return m >= 0 && m < FOLEY_MATERIAL_COUNT ? m : 0;
}

float speed_of(const entity* e) { return vector_length(&e->head.physics.velocity); }

void play_on(entity* e, int32_t row)
{
    if (row >= 0) foley_play_on_object(row, &e->head);
}

bool in_first_person(const entity* e)
{
    const player* p = e->owner;
    return e == Local_player_entity && p != nullptr && p->camera != nullptr &&
           camera_get_mode(p->camera) == CAMERA_FIRST_PERSON;
}

}  // namespace

void entity_sounds_load()
{
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, "entity_sounds.tbl", FILE_PATH_DEFAULT);
    parse_required_string(&p, "#Entity Sounds");
    // Counted first so that the vector gets its full size at once and the sets don't move while
    // they are filled.
    const int32_t capacity = count_records(&p);
    // Resizing frees the sets the table pointed at: until the read ends there are none.
    Entity_sound_sets = nullptr;
    Entity_sound_set_count = 0;
    Sets.assign(static_cast<size_t>(capacity), entity_sound_set{});
    int32_t n = 0;
    while (parse_skip_to_string(&p, "$Name:", "#End")) {
        if (n >= capacity) parse_error(&p, "entity_sounds.tbl holds more sound sets than it was sized for");
        read_set(&p, &Sets[static_cast<size_t>(n++)]);
    }
    parse_required_string(&p, "#End");
    parse_close(&p);
    parse_destroy(&p);
    // Published after the read has ended, so the pointer and the count describe finished sets.
    Entity_sound_sets = Sets.data();
    Entity_sound_set_count = n;
    Entity_fixed_rows = {foley_find("Sub Hit"),         foley_find("Tank Hit"),        foley_find("Grab Fence"),
                         foley_find("Swim Surface"),    foley_find("Swim Underwater"), foley_find("Electric Damage"),
                         foley_find("Broken Glass Footstep")};
}

// Compares without regard to case and returns the first match, so a later set of the same name
// can't be reached by name.
int32_t entity_sounds_find(const char* name)
{
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < Entity_sound_set_count; ++i)
        if (strcasecmp(Entity_sound_sets[i].name, name) == 0) return i;
    return -1;
}

entity_sound_set* entity_sound_set_of(int32_t index)
{
    return index >= 0 && index < Entity_sound_set_count ? &Entity_sound_sets[index] : nullptr;
}

void entity_footsteps_reset()
{
    Fp_walked = Fp_climbed = 0.0f;
    Fp_pan = Game_table.player_footstep_pan;
    timestamp_clear(Fp_step_throttle);
    Vehicle_hit_sound = -1;
}

void entity_footsteps(entity* e)
{
    // An entity with a live host makes no steps of its own.
    if (obj_from_handle(e->head.host) != nullptr) return;
    if (in_first_person(e)) {
        entity_first_person_footsteps(e);
        return;
    }
    character_instance* ci = e->head.character;
    if (ci == nullptr || e->sound_set == nullptr) return;
    // Either foot is enough, and both firing in one frame still give one sound.
    if (character_instance_trigger_fired(ci, "footstep_left") || character_instance_trigger_fired(ci, "footstep_right"))
        play_on(e, by_material(e->sound_set->footsteps, ground_material(e)));
}

void entity_first_person_footsteps(entity* e)
{
    const entity_sound_set* s = e->sound_set;
    if (s == nullptr || entity_is_in_vehicle(e) || entity_is_dead(e)) return;
    // Speed times frame time is the distance of this frame: 4 units a second over 0.05 seconds
    // adds 0.2.
    const float moved = speed_of(e) * Frametime;
    if (entity_movemode(e) == MM_CLIMB) {
        Fp_climbed += moved;
        if (Fp_climbed > Game_table.player_step_distance_climb) {
            if (s->climb_footstep >= 0) foley_play_at(s->climb_footstep, Fp_pan);
            // The pan changes sign at each step, even a silent one, so that steps alternate
            // between left and right.
            Fp_pan = -Fp_pan;
            Fp_climbed = 0.0f;
        }
        return;
    }
    const bool crouching = entity_is_crouching(e);
    const bool walking = entity_is_walking(e) && e->speed_mode != SPEED_FAST;
    if (!walking && !crouching) return;
    const float step = Multiplayer_active ? Game_table.multi_player_step_distance : Game_table.player_step_distance;
    // Tested before this frame's distance is added below, so a step sounds on the frame after the
    // total passed the limit.
    if (Fp_walked > step) {
        int32_t row;
        // Crouching wins over liquid, and liquid over the ground material. The first two take
        // their row as it is, without the fallback to slot 0.
        if (crouching) row = s->crawl_footstep;
        else if (e->entity_flags & EF_IN_LIQUID) row = s->footsteps[WADING_MATERIAL];
        else row = by_material(s->footsteps, ground_material(e));
        // A timer that was not set yet lets the step through. A step held back here still changes
        // the pan and restarts the distance.
        if (row >= 0 && (!timestamp_valid(Fp_step_throttle) || timestamp_elapsed(Fp_step_throttle))) {
            foley_play_at(row, Fp_pan);
            timestamp_set(Fp_step_throttle, FP_STEP_THROTTLE_MS);
            if (glass_shard_under_foot(e)) foley_play_at(Entity_fixed_rows.broken_glass_footstep, Fp_pan);
        }
        Fp_pan = -Fp_pan;
        Fp_walked = step - Fp_walked;
    }
    // Moving on the ground drops a half-finished climbing step, so the next climb starts from
    // zero.
    Fp_climbed = 0.0f;
    Fp_walked += moved;
}

void entity_update_fly_sound(entity* e)
{
    if (entity_is_dead(e)) {
        entity_fly_sound_silence(e);
        return;
    }
    const entity_class* c = e->cls;
    if (c == nullptr || c->fly_sound < 0) return;
    // A negative handle means no emitter yet, so the sound is started once and then just moved
    // along with the entity.
    if (e->fly_emitter < 0) e->fly_emitter = snd_emitter_start(c->fly_sound, &e->head.position, c->fly_sound_volume);
    snd_emitter_set_position(e->fly_emitter, &e->head.position);
}

void entity_fly_sound_silence(entity* e)
{
    if (e->fly_emitter >= 0) snd_emitter_set_volume(e->fly_emitter, 0.0f);
    // Forgetting the handle lets a later update start a new emitter.
    e->fly_emitter = -1;
}

// Sets the volume of an engine sound that is already playing and does not start one. The volume is
// the larger of the speed and turning shares: speed 3 of 10 gives 0.3, turning 1.2 of 2 gives 0.6,
// so 0.6 is used.
void entity_update_engine_sound(entity* e)
{
    const entity_class* c = e->cls;
    if (c == nullptr || c->move_sound < 0 || !snd_is_playing(e->move_sound)) return;
    // A class that cannot move (a turret) has no speed term rather than a division by zero.
    float volume = e->max_speed > 0.0f ? speed_of(e) / e->max_speed : 0.0f;
    const float max_rot = c->max_rot_vel.current;
    if (!entity_is_flying(e) && !(c->flags & ECF_WATER_ONLY) && max_rot > 0.0f) {
        const float turning = vector_length(&e->head.physics.rot_velocity) / max_rot;
        if (turning > volume) volume = turning;
    }
    // An empty vehicle keeps its sound running at zero volume, so it can be heard again once
    // someone gets in.
    if (!(e->entity_flags & EF_OCCUPIED)) volume = 0.0f;
    volume = volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume;
    snd_set_position(e->move_sound, &e->head.position, 0, volume);
}

void entity_update_engine_rev(entity* e)
{
    const entity_class* c = e->cls;
    if (c == nullptr || (c->engine_fwd_sound < 0 && c->engine_back_sound < 0) || !(e->entity_flags & EF_OCCUPIED))
        return;
    const float speed = speed_of(e);
    // Two limits keep the rev from repeating when the speed wavers: below about 0.22 the engine
    // counts as idle, and it must then pass 1.0 to rev. In between the flag stays as it is.
    if (speed < std::sqrt(0.05f)) {
        e->entity_flags |= EF_ENGINE_IDLE;
    } else if (speed > 1.0f && (e->entity_flags & EF_ENGINE_IDLE)) {
        if (!snd_is_playing(e->rev_sound)) {
            const bool forward = vector_dot(&e->head.physics.velocity, &e->head.orientation.forward) > 0.0f;
            e->rev_sound = foley_play_on_object(forward ? c->engine_fwd_sound : c->engine_back_sound, &e->head);
        }
        // Cleared even when an earlier rev was still playing, so the vehicle must slow down to
        // idle again before the next one.
        e->entity_flags &= ~EF_ENGINE_IDLE;
    }
}

void entity_vehicle_hit_sound(entity* e)
{
    // The square root of 0.1 is about 0.316, so a vehicle with a top speed of 10 is silent below
    // about 3.16.
    if (speed_of(e) < std::sqrt(0.1f) * e->max_speed || snd_is_playing(Vehicle_hit_sound)) return;
    if (entity_is_submarine(e)) Vehicle_hit_sound = foley_play(Entity_fixed_rows.sub_hit);
    else if (entity_is_mech(e)) Vehicle_hit_sound = foley_play(Entity_fixed_rows.tank_hit);
}

void entity_sounds_frame(entity* e)
{
    entity_update_fly_sound(e);
    entity_update_engine_sound(e);
    entity_update_engine_rev(e);
}

void entity_play_jump_sound(entity* e)
{
    if (e->sound_set != nullptr && e->sound_set->jump >= 0) foley_play(e->sound_set->jump);
}

void entity_play_landing_sound(entity* e)
{
    // A material without its own landing row falls back to slot 0, as footsteps do.
    if (e->sound_set != nullptr) play_on(e, by_material(e->sound_set->landings, ground_material(e)));
}

void entity_impact_death_sound(entity* e)
{
    if (e->sound_set != nullptr) play_on(e, e->sound_set->impact_death);
}

void entity_play_squash_sound(entity* e)
{
    if (e->sound_set != nullptr) play_on(e, e->sound_set->squash);
}
