// Motion states and actions: state and action names, the animation group rule, actions on the
// character instance, the per-frame state choice and blend with the stance spheres, and the
// behaviours built on actions (posture, flinch, idle fidgets, speaking, death pick, melee).
#include "player_weapons/hitscan.h"
#include "entities/motion.h"

#include <strings.h>

#include <cmath>

#include "audio_input/game_sound.h"
#include "core/random.h"
#include "core/timer.h"
#include "core/vector.h"
#include "entities/ai.h"
#include "entities/ai_seams.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/movemode.h"
#include "gameplay/cutscene.h"
#include "gameplay/foley.h"
#include "models/animation.h"
#include "models/character.h"
#include "models/skeleton.h"
#include "objects/corpse.h"
#include "multiplayer/multi.h"
#include "player_weapons/cheat.h"
#include "player_weapons/gun.h"
#include "player_weapons/weapon.h"
#include "world/room.h"

// Chooses which animation an entity's body shows and blends from one to the next. Each frame
// entity_update_motion keeps the speaking action going, lets choose_state pick a state from
// orders, behaviour mode and movement, advances the blend and hands the weights to the character
// instance. States are the lasting poses and gaits, with a current one and perhaps a next one;
// actions are played on top of them for flinches, deaths, fidgets and melee. Both are numbers that
// index the name tables, so the tables must keep the order of the enums.
const char* const Entity_state_names[ENTITY_STATE_COUNT] = {
    "stand",         "attack_stand",       "walk",           "attack_walk",       "run",
    "attack_run",    "swat_stand",         "swat_walk",      "swat_run",          "run_backwards",
    "swat_run_backwards", "run_left",      "swat_run_left",  "run_right",         "swat_run_right",
    "proc_stand",    "proc_attack_stand",  "proc_walk",      "proc_attack_walk",  "proc_walk_backwards",
    "proc_walk_left", "proc_walk_right",   "flee_run",       "flail_run",         "fire_pat_run",
    "run_for_cover", "walk_stairs",        "run_stairs",     "crouch",            "attack_crouch",
    "attack_crouch_walk", "cower",         "freefall",       "swim_stand",        "swim_walk",
    "lean_left",     "lean_right",         "custom",
};

// Code below counts through runs of neighbouring actions, such as the four flinches, four idles
// and seven numbered deaths, so these must stay together and in order.
const char* const Entity_action_names[ENTITY_ACTION_COUNT] = {
    "fire_stand",          "alt_fire_stand",     "melee_fire_stand",   "offhand_throw",
    "death_blast_forward", "death_blast_backward", "death_blast_right", "death_blast_left",
    "death_head_forward",  "death_head_backward", "death1",            "death2",
    "death3",              "death4",             "death5",             "death6",
    "death7",              "death_crouch",       "roll_left",          "roll_right",
    "flinch1",             "flinch2",            "flinch3",            "flinch4",
    "emp_flinch",          "explosion_flinch",   "idle_to_ready",      "ready_to_idle",
    "idle_1",              "idle_2",             "idle_3",             "idle_4",
    "death_still_1",       "death_still_2",      "death_still_3",      "reload",
    "unholster",           "speak",              "speak_short",        "heal_light",
    "hit_alarm",           "turn_l",             "turn_r",
};

namespace {

// Seconds a state chosen by choose_state takes to blend in.
constexpr float STATE_BLEND = 0.25f;

// One flinch per 10 ms across all entities; the flinch kinds cycle; the last death pick.
timestamp Flinch_throttle;
// Runs from 0 to 3 and is added to EA_FLINCH1.
int32_t Flinch_counter;
int32_t Last_death_pick;

// A timer that isn't set is not due, so invalidating a timer cancels what waits for it.
bool due(timestamp t) { return timestamp_valid(t) && timestamp_elapsed(t); }

character_instance* character_of(const entity* e) { return e != nullptr ? e->head.character : nullptr; }

// Gives null when the entity has no character, base or skeleton, so callers need to test just the
// result.
animation* find_anim(const entity* e, const char* name, const char* group)
{
    character_instance* ci = character_of(e);
    if (ci == nullptr || ci->base == nullptr || ci->base->skel == nullptr) return nullptr;
    return skeleton_find_anim(ci->base->skel, name, group);
}

// A custom stance animation comes first, then a valid custom state, then the name of the state
// asked for.
const char* state_anim_name(const entity* e, int32_t state)
{
    if (e->entity_flags4 & EF4_CUSTOM_STANCE && e->ai.custom_stance_anim != nullptr) return e->ai.custom_stance_anim;
    if ((e->entity_flags4 & EF4_CUSTOM_STATE) && e->ai.custom_state >= 0 && e->ai.custom_state < ENTITY_STATE_COUNT)
        return Entity_state_names[e->ai.custom_state];
    return Entity_state_names[state];
}

bool in_first_person_single_player(const entity* e) { return e == Local_player_entity && !multi_game_active(); }

void request(entity* e, int32_t state)
{
    // A state that is current or already being blended to is left alone; asking for it again each
    // frame would otherwise disturb the blend.
    if (!entity_in_motion_state(e, state)) entity_set_motion_state(e, state, STATE_BLEND);
}

// Fits the collision spheres to the pose by moving their centres; the radii are not touched.
void copy_stance_spheres(entity* e)
{
    const entity_class* c = e->cls;
    if (c == nullptr) return;
    const entity_class_sphere* set = c->spheres;
    int32_t count = c->sphere_count;
    const int32_t s = e->ai.motion_state;
    // The range test needs the crouching states to be neighbours, from ES_CROUCH to ES_COWER. A
    // class without spheres for the pose keeps its standing set.
    if (s >= ES_CROUCH && s <= ES_COWER && c->crouch_sphere_count > 0) {
        set = c->crouch_spheres;
        count = c->crouch_sphere_count;
    } else if (s == ES_LEAN_LEFT && c->lean_left_sphere_count > 0) {
        set = c->lean_left_spheres;
        count = c->lean_left_sphere_count;
    } else if (s == ES_LEAN_RIGHT && c->lean_right_sphere_count > 0) {
        set = c->lean_right_spheres;
        count = c->lean_right_sphere_count;
    }
    // Bounded by both counts, since the class may list more spheres than the physics object holds,
    // or fewer.
    for (int32_t i = 0; i < count && i < e->head.physics.sphere_count; ++i)
        e->head.physics.spheres[i].centre = set[i].centre;
}

bool moving(const entity* e)
{
    const vector3& v = e->head.physics.velocity;
    // The limit of 0.09 is a horizontal speed of 0.3 squared, which saves a root. Vertical speed
    // counts for flyers alone, so an entity carried straight up is not shown walking.
    return vector_length(&e->ai_move_request) > 0.1f || v.x * v.x + v.z * v.z > 0.09f ||
           (entity_is_flying(e) && vector_length(&v) > 0.3f);
}

bool running(const entity* e) { return e->speed_mode != SPEED_SLOW || entity_is_flying(e); }

constexpr int32_t ZOMBIE_WALK_CHEAT = 5;
bool zombie_walk() { return cheat_is_active(ZOMBIE_WALK_CHEAT); }

bool processed(const entity* e) { return (entity_class_flags(e) & ECF_PROCESSED) != 0; }

bool armed_gun(const entity* e) { return e->current_gun != nullptr; }

// W and R by the direction of the requested move.
void direction_rule(entity* e, int32_t* w, int32_t* r)
{
    // In multiplayer, or with next to no requested move, there is no direction to go by and the
    // forward gaits are used.
    if (multi_game_active() || vector_length(&e->ai_move_request) < 0.1f) {
        *w = ES_ATTACK_WALK;
        *r = ES_ATTACK_RUN;
    } else if (entity_action_playing(e, EA_ROLL_LEFT) || entity_action_playing(e, EA_ROLL_RIGHT)) {
        *w = *r = ES_ATTACK_CROUCH;
        // Leaves before the swat and limping rules, so a roll keeps its crouched state whatever
        // the class.
        return;
    } else {
        vector3 m = e->ai_move_request;
        vector_normalize_safe(&m);
        // With a unit vector the products are cosines. A request of 0.8 forward and 0.6 right
        // gives d = 0.8, which counts as forward; the limit of 0.5 lies 60 degrees off the facing
        // direction.
        const float d = vector_dot(&m, &e->head.orientation.forward);
        const float side = vector_dot(&m, &e->head.orientation.right);
        if (d > 0.5f || (e->ai_mode == AI_WAYPOINTS && !(e->ai.path_flags & 0x80))) {
            *w = ES_ATTACK_WALK;
            *r = ES_ATTACK_RUN;
            // The choice of gait also sets the speed here, so this function changes how the entity
            // moves and not just how it looks. A companion keeps its own speed.
            if (!entity_is_companion(e)) e->speed_mode = SPEED_NORMAL;
        } else {
            *w = *r = d < -0.5f ? ES_RUN_BACKWARDS : side > 0.0f ? ES_RUN_RIGHT : ES_RUN_LEFT;
            // Backward and sideways moves run at slow speed, with the same state for walking and
            // running.
            e->speed_mode = SPEED_SLOW;
        }
    }
    if (e->ai_flags & AIF_SWAT) {
        // Swaps the directional runs for their swat forms and passes other states through
        // unchanged.
        auto swat = [](int32_t s) {
            switch (s) {
            case ES_RUN_BACKWARDS: return int32_t(ES_SWAT_RUN_BACKWARDS);
            case ES_RUN_LEFT: return int32_t(ES_SWAT_RUN_LEFT);
            case ES_RUN_RIGHT: return int32_t(ES_SWAT_RUN_RIGHT);
            default: return s;
            }
        };
        if (*w == ES_ATTACK_WALK) *w = ES_SWAT_WALK;
        else *w = swat(*w);
        if (*r == ES_ATTACK_RUN) *r = ES_SWAT_RUN;
        else *r = swat(*r);
    }
    // Comes after the swat rule, so a swat state is not in the list below and ends up as
    // ES_PROC_WALK.
    const bool limping = processed(e) && (entity_class_flags(e) & ECF_LIMPING);
    if (limping || (zombie_walk() && entity_is_humanoid(e))) {
        // Read before w and r are both overwritten. Both get the same state, so a limping entity
        // looks the same at either speed.
        const int32_t from = *r;
        *w = *r = from == ES_ATTACK_RUN      ? ES_PROC_ATTACK_WALK
                  : from == ES_RUN_BACKWARDS ? ES_PROC_WALK_BACKWARDS
                  : from == ES_RUN_LEFT      ? ES_PROC_WALK_LEFT
                  : from == ES_RUN_RIGHT     ? ES_PROC_WALK_RIGHT
                                             : ES_PROC_WALK;
    }
}

// The first rule that applies wins: a forced state, a custom stance, falling, then the behaviour
// mode. Crouching and swimming are tested after the mode and replace what it chose.
void choose_state(entity* e)
{
    if (e->ai.forced_motion_state >= 0) {
        request(e, e->ai.forced_motion_state);
        return;
    }
    if (e->entity_flags4 & EF4_CUSTOM_STANCE) {
        request(e, ES_CUSTOM);
        return;
    }
    if (entity_is_falling(e)) {
        request(e, ES_FREEFALL);
        return;
    }
    // One candidate for each case, standing, crouching, walking and running; the end of the
    // function picks among them.
    int32_t s, k, w, r;
    const int32_t mode = e->ai_mode;
    const bool flee_armed = (mode == AI_FLEE && armed_gun(e)) || (mode == AI_COMBAT && e->ai_submode == 9) ||
                            (e->ai_submode == 11 && !(e->ai_flags & AIF_FACE_TARGET));
    // Standing uses the running state too, so a berserk entity keeps its run animation even on the
    // spot.
    if (mode == AI_BERSERK) {
        k = ES_CROUCH;
        const int32_t run = e->ai.berserk_value != 0 ? ES_FIRE_PAT_RUN : ES_FLAIL_RUN;
        // Falls back to the plain run when the skeleton lacks the special one.
        w = r = entity_has_state_anim(e, run) ? run : ES_RUN;
        s = w;
    } else if (flee_armed) {
        k = ES_ATTACK_CROUCH;
        s = ES_ATTACK_STAND;
        direction_rule(e, &w, &r);
    } else if (mode == AI_FLEE) {
        k = ES_CROUCH;
        s = ES_COWER;
        w = ES_FLEE_RUN;
        r = entity_has_state_anim(e, ES_FLEE_RUN) ? ES_FLEE_RUN : ES_RUN;
    } else if (mode == AI_SEARCH) {
        k = ES_ATTACK_CROUCH;
        s = ES_ATTACK_STAND;
        w = ES_ATTACK_WALK;
        r = entity_has_state_anim(e, ES_ATTACK_RUN) ? ES_ATTACK_RUN : ES_RUN;
    } else if (!(e->ai_flags & AIF_WEAPON_READY) || entity_is_dead(e) || entity_weapon_holstered(e)) {
        // Reached by entities in none of the modes above whose weapon is not ready, so they get
        // the relaxed states without a direction rule.
        k = ES_CROUCH;
        s = ES_STAND;
        w = ES_WALK;
        r = ES_RUN;
    } else {
        k = ES_ATTACK_CROUCH;
        s = ES_ATTACK_STAND;
        direction_rule(e, &w, &r);
    }
    // Comes before the processed rule, so a swat entity's stand is not turned into
    // ES_PROC_ATTACK_STAND.
    if ((e->ai_flags & AIF_SWAT) && s == ES_ATTACK_STAND) s = ES_SWAT_STAND;
    if (processed(e) || zombie_walk()) {
        if (s == ES_ATTACK_STAND) s = ES_PROC_ATTACK_STAND;
        else if (s == ES_STAND) s = ES_PROC_STAND;
        if (w == ES_WALK) w = ES_PROC_WALK;
    }
    const bool is_moving = moving(e);
    bool crouch = false;
    int32_t crouch_state = k;
    if (entity_is_player(e)) {
        // A player's crouch is read and not decided here; for other entities the route and the
        // cover rules decide.
        crouch = entity_is_crouching(e);
    } else if (entity_route_on_climb_link(e)) {
        crouch = true;
        if (is_moving) {
            // On a climb link the entity is kept crouched and slow while it moves.
            e->speed_mode = SPEED_SLOW;
            crouch_state = ES_ATTACK_CROUCH_WALK;
        }
    } else if ((e->ai_flags & AIF_HOLD_BEFORE_COVER) || ai_may_crouch_at_cover(e)) {
        crouch = true;
    }
    if (crouch) {
        // The pose goes first: the entity itself crouches once the blend into the crouched state
        // has ended, and then only if it can.
        if (!entity_in_motion_state(e, crouch_state)) {
            entity_set_motion_state(e, crouch_state, STATE_BLEND);
        } else if (e->ai.motion_state == crouch_state && e->ai.motion_next < 0 && !entity_is_crouching(e) &&
                   entity_can_crouch(e)) {
            entity_crouch(e);
        }
        return;
    }
    // Must come before the states below, or an entity that no longer has a reason to crouch would
    // stay crouched while shown standing.
    if (entity_is_crouching(e)) entity_stand_up(e);
    if (entity_is_swimming(e)) {
        request(e, is_moving ? ES_SWIM_WALK : ES_SWIM_STAND);
        return;
    }
    request(e, !is_moving ? s : running(e) ? r : w);
}

}  // namespace

// These values are shared across entities and outlive a level, so they need a reset of their own.
void entity_motion_statics_reset()
{
    timestamp_invalidate(Flinch_throttle);
    Flinch_counter = 0;
    Last_death_pick = 0;
}

// A null name skips the loop and gives -1, as an unknown name does.
int32_t entity_state_from_name(const char* name)
{
    for (int32_t i = 0; name != nullptr && i < ENTITY_STATE_COUNT; ++i)
        if (strcasecmp(name, Entity_state_names[i]) == 0) return i;
    return -1;
}

int32_t entity_action_from_name(const char* name)
{
    for (int32_t i = 0; name != nullptr && i < ENTITY_ACTION_COUNT; ++i)
        if (strcasecmp(name, Entity_action_names[i]) == 0) return i;
    return -1;
}

// Speaking animations are grouped by class name and the others by the name of the gun in hand, so
// changing guns can change which animation a state or action finds. Callers pass -1 as the action
// when they mean a state.
const char* entity_anim_group(const entity* e, int32_t action)
{
    if (action == EA_SPEAK || action == EA_SPEAK_SHORT) return e->cls != nullptr ? e->cls->name : nullptr;
    return e->current_gun != nullptr ? e->current_gun->gun_get_name() : nullptr;
}

bool entity_has_state_anim(const entity* e, int32_t state)
{
    if (state < 0 || state >= ENTITY_STATE_COUNT || character_of(e) == nullptr) return false;
    return find_anim(e, Entity_state_names[state], entity_anim_group(e, -1)) != nullptr;
}

bool entity_has_action_anim(const entity* e, int32_t action)
{
    if (action < 0 || action >= ENTITY_ACTION_COUNT || character_of(e) == nullptr) return false;
    return find_anim(e, Entity_action_names[action], entity_anim_group(e, action)) != nullptr;
}

// Returns false when nothing was started, and callers use that to leave their flags unset.
bool entity_start_action(entity* e, int32_t action, float weight, int32_t flags, bool with_sound)
{
    character_instance* ci = character_of(e);
    if (ci == nullptr || action < 0 || action >= ENTITY_ACTION_COUNT) return false;
    if (in_first_person_single_player(e)) return false;
    // A berserk entity takes no actions while alive, but its death may still play.
    if (e->ai_mode == AI_BERSERK && !entity_is_dead(e)) return false;
    // A custom animation holds off ordinary actions; a caller gets past it by passing nonzero
    // flags.
    if (e->ai.custom_anim != nullptr && flags == 0) return false;
    const char* group = entity_anim_group(e, action);
    animation* a = find_anim(e, Entity_action_names[action], group);
    if (a == nullptr) return false;
    character_instance_play(ci, Entity_action_names[action], weight, (flags & 1) != 0, group);
    // Players are left out of the sound that comes with the animation, even when the caller asks
    // for it.
    if (with_sound && !entity_is_player(e) && a->sound_set >= 0) foley_play_on_object(a->sound_set, &e->head);
    return true;
}

bool entity_action_playing(const entity* e, int32_t action)
{
    character_instance* ci = character_of(e);
    if (ci == nullptr || action < 0 || action >= ENTITY_ACTION_COUNT) return false;
    // Looks the action up under the present group, so after a change of gun an action begun with
    // the old one may no longer be found.
    return character_instance_anim_time(ci, Entity_action_names[action], entity_anim_group(e, action)) > 0.0f;
}

void entity_play_fire_action(entity* e, int32_t alt)
{
    int32_t action = alt == 1 ? EA_ALT_FIRE_STAND : EA_FIRE_STAND;
    // An alternate shot without its own animation uses the ordinary one.
    if (!entity_has_action_anim(e, action)) action = EA_FIRE_STAND;
    // An action still playing is left to finish, so rapid shots don't start it over each time.
    if (entity_has_action_anim(e, action) && !entity_action_playing(e, action))
        entity_start_action(e, action, 1.0f, 0, true);
}

int32_t entity_action_length_ms(const entity* e, int32_t action)
{
    character_instance* ci = character_of(e);
    if (ci == nullptr || action < 0 || action >= ENTITY_ACTION_COUNT) return 0;
    // Seconds become whole milliseconds, so 1.25 gives 1250.
    return int32_t(character_anim_length(ci, Entity_action_names[action], entity_anim_group(e, action)) * 1000.0f);
}

void entity_stop_action(entity* e)
{
    if (entity_is_dead(e)) return;
    if (e->ai.custom_anim != nullptr) {
        character_instance_clear_actions(character_of(e));
        e->ai.custom_anim = nullptr;
    }
    // Drops the overrides that choose_state tests first, so the next update goes back to the
    // ordinary rules.
    e->ai.forced_motion_state = -1;
    e->entity_flags4 &= ~EF4_CUSTOM_STANCE;
    entity_stop_idle_action(e);
}

void entity_stop_idle_action(entity* e)
{
    if (entity_is_dead(e) || e->ai.idle_action < 0) return;
    // Clears the actions only while the fidget is the one playing, so that an unrelated action
    // isn't cut short.
    if (entity_action_playing(e, e->ai.idle_action)) {
        character_instance_clear_actions(character_of(e));
        e->ai.idle_action = -1;
    }
}

bool entity_custom_animation_playing(const entity* e) { return e->ai.custom_anim != nullptr; }

// True for the cowering state itself, or for a cowering entity whose custom stance is one of the
// two low poses named below.
bool entity_in_crouch_stance(const entity* e)
{
    if (e->ai.motion_state == ES_COWER) return true;
    if (!(e->entity_flags & EF_COWERING) || !(e->entity_flags4 & EF4_CUSTOM_STANCE)) return false;
    const char* idle = e->ai.custom_stance_anim;
    return idle != nullptr && (strcasecmp(idle, "cower") == 0 || strcasecmp(idle, "bum_idle") == 0);
}

// A state that is out of range or has no animation becomes standing; if standing has none either,
// the call changes nothing.
void entity_set_motion_state(entity* e, int32_t state, float blend_seconds)
{
    if (state < 0 || state >= ENTITY_STATE_COUNT || !entity_has_state_anim(e, state)) {
        if (!entity_has_state_anim(e, ES_STAND)) return;
        state = ES_STAND;
    }
    entity_ai& a = e->ai;
    // With no blend under way a new one starts from the current state. A length of zero ends at
    // the next update.
    if (a.motion_next < 0 || a.motion_blend_time <= 0.0f) {
        a.motion_next = state;
        a.motion_blend_time = blend_seconds;
        a.motion_blend_elapsed = 0.0f;
        return;
    }
    // Up to halfway the current state stays and the new one takes over the share of the old
    // target. With 0.05 of 0.25 seconds gone, d = 0.2 and the new blend also starts at 0.2.
    const float d = a.motion_blend_elapsed / a.motion_blend_time;
    float progress = d;
    if (d > 0.5f) {
        // In a network game, going back to the current state past halfway restarts the blend from
        // that state instead of turning it round.
        if (netgame_is_networked() && state == a.motion_state) {
            progress = 0.0f;
        } else {
            // Past halfway the old target becomes the state to blend from. At d = 0.8 it had a
            // weight of 0.8, and with progress 0.2 it still has 0.8, so the stronger pose doesn't
            // jump.
            a.motion_state = a.motion_next;
            progress = 1.0f - d;
        }
    }
    a.motion_next = state;
    a.motion_blend_time = blend_seconds;
    // The share is scaled to the new length, which may differ from the old one.
    a.motion_blend_elapsed = progress * blend_seconds;
}

bool entity_in_motion_state(const entity* e, int32_t state)
{
    // The state being blended to counts as well as the current one, so a caller can't take true to
    // mean the blend has ended.
    return e != nullptr && (e->ai.motion_state == state || e->ai.motion_next == state);
}

// Here -1 stands for none in the state and action fields, and an invalid timer for nothing
// pending, which the tests elsewhere rely on.
void entity_motion_init(entity* e)
{
    entity_ai& a = e->ai;
    a.motion_state = ES_STAND;
    a.motion_next = -1;
    a.motion_blend_time = a.motion_blend_elapsed = 0.0f;
    a.forced_motion_state = -1;
    a.custom_state = -1;
    a.custom_stance_anim = a.custom_anim = nullptr;
    a.idle_action = -1;
    a.requested_flinch = -1;
    a.death_action = -1;
    a.berserk_value = 0;
    timestamp_invalidate(a.speak_timer);
    timestamp_invalidate(a.melee_timer);
    timestamp_invalidate(a.refire_timer);
    timestamp_invalidate(a.flinch_timer);
    a.flinch_action = -1;
}

void entity_update_stance_spheres(entity* e) { entity_update_motion(e); }

// The player's spheres are set before the early return, so they are right even without a character
// instance. After that the order matters: choose the state, advance the blend, then give out the
// weights.
void entity_update_motion(entity* e)
{
    character_instance* ci = character_of(e);
    // The player code chose a player's state; standing, its body takes the standing spheres.
    if (entity_is_player(e) && !entity_is_crouching(e) && e->cls != nullptr)
        for (int32_t i = 0; i < e->cls->sphere_count && i < e->head.physics.sphere_count; ++i)
            e->head.physics.spheres[i].centre = e->cls->spheres[i].centre;
    // A death action that has taken over must not be mixed with new states.
    if (ci == nullptr || (e->entity_flags & EF_DEATH_ACTION)) return;
    entity_speaking_loop(e);
    choose_state(e);
    entity_ai& a = e->ai;
    if (a.motion_next >= 0) {
        a.motion_blend_elapsed += Frametime;
        if (a.motion_blend_elapsed >= a.motion_blend_time) {
            a.motion_state = a.motion_next;
            a.motion_next = -1;
            a.motion_blend_time = a.motion_blend_elapsed = 0.0f;
            // The spheres change when the blend has ended, so collision keeps the old pose's shape
            // until then.
            copy_stance_spheres(e);
        }
    }
    const char* group = entity_anim_group(e, -1);
    // The weights are given anew each frame, so a state that has left the blend must be stopped
    // first.
    character_instance_stop_states(ci, false);
    if (a.motion_next >= 0 && a.motion_blend_time > 0.0f) {
        // The two weights add up to 1: at 0.1 of 0.25 seconds the next state has 0.4 and the
        // current one 0.6.
        const float p = a.motion_blend_elapsed / a.motion_blend_time;
        character_instance_set_weight(ci, state_anim_name(e, a.motion_state), 1.0f - p, group);
        character_instance_set_weight(ci, state_anim_name(e, a.motion_next), p, group);
    } else {
        character_instance_set_weight(ci, state_anim_name(e, a.motion_state), 1.0f, group);
    }
}

// Weapon posture.

bool entity_weapon_ready(const entity* e) { return (e->ai_flags & AIF_WEAPON_READY) != 0; }

void entity_raise_weapon(entity* e)
{
    if (entity_weapon_ready(e) || entity_gun_holstered(e)) return;
    // Without a raising animation the weapon is ready at once. Otherwise AIF_RAISING marks the
    // wait, and entity_update_posture sets the ready flag when the action ends.
    if (!entity_has_action_anim(e, EA_IDLE_TO_READY)) {
        e->ai_flags |= AIF_WEAPON_READY;
    } else if (!entity_is_humanoid(e) && !(e->ai_flags & AIF_RAISING) &&
               entity_start_action(e, EA_IDLE_TO_READY, 1.0f, 0, true)) {
        e->ai_flags |= AIF_RAISING;
    }
}

// Starts raising when a target appears and lowering when it is gone, and turns the end of either
// action into the flags that choose_state reads.
void entity_update_posture(entity* e)
{
    if ((e->entity_flags4 & EF4_WEAPON_ALWAYS_READY) || e->ai_mode == AI_INACTIVE) return;
    // A raise or lower in progress ends with its action.
    if ((e->ai_flags & AIF_RAISING) && !entity_action_playing(e, EA_IDLE_TO_READY)) {
        e->ai_flags &= ~AIF_RAISING;
        e->ai_flags |= AIF_WEAPON_READY;
        // From here on the first test returns early for as long as this flag stays set, so the
        // weapon is not lowered again by this function.
        e->entity_flags4 |= EF4_WEAPON_ALWAYS_READY;
        return;
    }
    if ((e->ai_flags & AIF_LOWERING) && !entity_action_playing(e, EA_READY_TO_IDLE)) {
        // Both flags go together, so the entity is neither lowering nor ready and can raise again
        // on a later frame.
        e->ai_flags &= ~(uint32_t(AIF_LOWERING) | AIF_WEAPON_READY);
        return;
    }
    game_object* target = obj_from_handle(e->ai_target);
    if (!entity_weapon_ready(e)) {
        if (target == nullptr || entity_gun_holstered(e) || (e->ai_flags & AIF_RAISING)) return;
        // A target that is itself an entity must also be visible; other objects need just to
        // exist.
        if (entity* t = entity_from_handle(e->ai_target); t != nullptr && !entity_check_target_visibility(e, t))
            return;
        entity_raise_weapon(e);
        return;
    }
    if (target == nullptr && !entity_is_dead(e) && !(e->ai_flags & AIF_LOWERING) &&
        entity_has_action_anim(e, EA_READY_TO_IDLE) && !entity_is_humanoid(e) &&
        !(entity_class_flags(e) & ECF_FIRE_OUTSIDE_RANGE) && entity_start_action(e, EA_READY_TO_IDLE, 1.0f, 0, true))
        e->ai_flags |= AIF_LOWERING;
}

bool entity_wants_weapon_ready(const entity* e)
{
    if (e->entity_flags4 & EF4_WEAPON_ALWAYS_READY) return true;
    if (!entity_is_armed(e)) return false;
    if (!entity_is_player(e) && (e->ai_mode == AI_FLEE || e->ai_mode == AI_ALARM)) return false;
    // Lowering is tested before the ready flag, because that flag stays set until the lowering
    // action ends.
    if (e->ai_flags & AIF_LOWERING) return false;
    return (e->ai_flags & (uint32_t(AIF_RAISING) | AIF_WEAPON_READY)) != 0;
}

// Flinches.

bool entity_is_flinching(const entity* e) { return e != nullptr && (e->entity_flags2 & EF2_FLINCHING) != 0; }

bool entity_is_stunned(const entity* e)
{
    return entity_is_flinching(e) &&
           (e->ai.flinch_action == EA_EMP_FLINCH || e->ai.flinch_action == EA_EXPLOSION_FLINCH);
}

// A flinch stops both triggers and delays the next shot and the next flinch. It is refused for the
// dead, the berserk and the local player's own body in single player, and while the gun is being
// put away or drawn.
void entity_flinch(entity* e)
{
    if (character_of(e) == nullptr || (e->entity_flags4 & EF4_NO_FLINCH) || in_first_person_single_player(e) ||
        e->ai_mode == AI_BERSERK || entity_is_dead(e))
        return;
    if (timestamp_valid(e->ai.flinch_timer) && !timestamp_elapsed(e->ai.flinch_timer)) return;
    const int32_t gun_state = e->current_gun != nullptr ? e->current_gun->gun_get_state(0) : -1;
    if (gun_state == GUN_PUT_AWAY || gun_state == GUN_DRAWING) return;
    // An entity that could raise its weapon but hasn't done so yet doesn't flinch.
    if (!entity_weapon_ready(e) && entity_has_action_anim(e, EA_IDLE_TO_READY)) return;
    const bool emp = e->ai.requested_flinch == EA_EMP_FLINCH;
    // Multiplayer lets through the EMP flinch alone, which also skips the shared throttle below.
    if (multi_game_active() && !emp) return;
    if (!emp) {
        if (timestamp_valid(Flinch_throttle) && !timestamp_elapsed(Flinch_throttle)) return;
        timestamp_set(Flinch_throttle, 10);
    }
    int32_t kind = e->ai.requested_flinch;
    if (kind < 0) {
        // Taking the four kinds in turn keeps entities hit one after another from moving alike.
        // The counter moves on even if this entity lacks the animation.
        kind = EA_FLINCH1 + Flinch_counter;
        Flinch_counter = (Flinch_counter + 1) % 4;
    }
    if (!entity_has_action_anim(e, kind)) return;
    character_instance_clear_actions(character_of(e));
    e->ai.flinch_action = kind;
    e->entity_flags2 |= EF2_FLINCHING;
    entity_start_action(e, kind, 1.0f, 0, true);
    if (e->current_gun != nullptr) {
        e->current_gun->gun_fire_released(0);
        e->current_gun->gun_fire_released(1);
    }
    const int32_t length = entity_action_length_ms(e, kind);
    // For an action of 600 ms the entity can fire again after 600 ms and flinch again after 850
    // ms.
    timestamp_set(e->ai.refire_timer, length);
    // Cancels a swing whose blow has not landed yet, as ai_melee_strike needs this timer to be
    // set.
    timestamp_invalidate(e->ai.melee_timer);
    timestamp_set(e->ai.flinch_timer, length + 250);
}

// Idle fidgets, speaking, death and melee.

void entity_idle_fidget(entity* e)
{
    if (multi_game_active() || (e->ai_mode != AI_INACTIVE && e->ai_mode != AI_WAIT) || entity_is_crouching(e) ||
        entity_is_player(e))
        return;
    const bool speaking = e->speech >= 0 && snd_is_playing(e->speech);
    // Each frame spent talking, moving, blending or in a cutscene sets the wait anew, so a fidget
    // follows 30 to 60 seconds of quiet standing.
    if (speaking || !entity_in_motion_state(e, ES_STAND) || e->ai.motion_next >= 0 || cutscene_is_playing()) {
        timestamp_set_random(e->ai.idle_timer, 30000, 60000);
        return;
    }
    if (!due(e->ai.idle_timer)) return;
    // Set again before the tests below, so an entity in an undrawn room waits a full interval and
    // doesn't fidget the moment the room is seen.
    timestamp_set_random(e->ai.idle_timer, 30000, 60000);
    if (e->head.room == nullptr || !(e->head.room->flags & G_ROOM_DRAWN)) return;
    int32_t have[4];
    int32_t n = 0;
    // Collects the idles the skeleton really has, so the random pick below can't choose a missing
    // one.
    for (int32_t a = EA_IDLE_1; a <= EA_IDLE_4; ++a)
        if (entity_has_action_anim(e, a)) have[n++] = a;
    if (n == 0) return;
    const int32_t pick = have[zq2::rand() % n];
    // Remembered so that entity_stop_idle_action can cut this fidget short.
    if (entity_start_action(e, pick, 1.0f, 0, true)) e->ai.idle_action = pick;
}

void entity_speaking_loop(entity* e)
{
    const bool voice = e->speech >= 0 && snd_is_playing(e->speech);
    if (voice || (e->entity_flags4 & EF4_MOUTH_FORCED)) {
        // The speaking action is started over each time its own length has passed, for as long as
        // the voice goes on.
        if (!timestamp_valid(e->ai.speak_timer) || timestamp_elapsed(e->ai.speak_timer)) {
            // Started without its sound, because the voice is already playing.
            entity_start_action(e, EA_SPEAK, 1.0f, 0, false);
            timestamp_set(e->ai.speak_timer, entity_action_length_ms(e, EA_SPEAK));
        }
        return;
    }
    // Runs once when the voice ends: clearing the timer and the handle makes the test fail on
    // later frames.
    if (e->speech >= 0 || timestamp_valid(e->ai.speak_timer)) {
        if (character_instance* ci = character_of(e))
            character_instance_stop(ci, Entity_action_names[EA_SPEAK], entity_anim_group(e, EA_SPEAK));
        timestamp_invalidate(e->ai.speak_timer);
        e->speech = -1;
    }
}

// A crouched or cowering body takes the crouched death, whatever was chosen before.
void entity_choose_death_action(entity* e)
{
    if (entity_is_crouching(e) || entity_in_motion_state(e, ES_COWER)) {
        e->ai.death_action = EA_DEATH_CROUCH;
        return;
    }
    // A blast or head death set beforehand is kept; the range needs those six actions to be
    // neighbours.
    if (e->ai.death_action >= EA_DEATH_BLAST_FORWARD && e->ai.death_action <= EA_DEATH_HEAD_BACKWARD) return;
    int32_t r = zq2::rand() % 6;
    // Picks one of seven deaths but not the last one: with the last pick at 3, a roll of 2 stays
    // 2, a roll of 3 becomes 4 and a roll of 5 becomes 6.
    if (r >= Last_death_pick) ++r;
    Last_death_pick = r;
    e->ai.death_action = EA_DEATH1 + r;
}

void entity_ride_animate(entity* e, float distance)
{
    // A carried rider's animation runs with the ground it covers, not with the clock.
    if (character_instance* ci = character_of(e); ci != nullptr && distance > 0.0f)
        character_instance_process_anims(ci, distance);
}

// Gives an animation index and not an action number, or -1 when none is found.
int32_t entity_death_animation(const entity* e)
{
    const animation* a = nullptr;
    if (e->entity_flags2 & EF2_SCRIPTED_DEATH) {
        // A scripted death without a name, or with one the skeleton lacks, gives -1 and doesn't
        // fall back to the action.
        if (e->death_anim[0] != '\0') a = find_anim(e, e->death_anim, nullptr);
    } else {
        // The action the death started, else the one the level set for a body placed dead.
        const int32_t action = e->death_action >= 0 ? e->death_action : e->death_action_preset;
        if (action >= 0 && action < ENTITY_ACTION_COUNT)
            a = find_anim(e, Entity_action_names[action], entity_anim_group(e, action));
    }
    return a != nullptr ? anim_index(a) : -1;
}

// Starts the swing and sets the time of the blow, 400 ms for a mech and 700 ms for others;
// ai_melee_strike deals the damage when that time has come. The refire timer holds the next attack
// back for 1.5 seconds.
void ai_melee_swing(entity* e)
{
    entity_start_action(e, EA_MELEE_FIRE_STAND, 1.0f, 0, true);
    timestamp_set(e->ai.melee_timer, entity_is_mech(e) ? 400 : 700);
    timestamp_set(e->ai.refire_timer, 1500);
}

void ai_melee_strike(entity* e)
{
    const bool mech = entity_is_mech(e);
    if (!processed(e) && !mech) return;
    // Without a gun in hand no blow is dealt, even when the timer is due, since the strike is made
    // through the gun.
    if (!due(e->ai.melee_timer) || e->current_gun == nullptr) return;
    float damage = mech ? 1000.0f : 100.0f;
    const int32_t ammo = AT_MELEE;
    // Takes the addresses of the two locals above, so the record is good just for the length of
    // the call below.
    shot_info info{&damage, &ammo, OBJ_HANDLE_NONE};
    vector3 start = e->eye_position;
    gun_melee_strike(e->current_gun, &start, &e->eye_orientation, e, &info, mech ? 3.75f : 1.5f);
    // One swing gives one blow: an invalid timer is not due until the next swing sets it.
    timestamp_invalidate(e->ai.melee_timer);
}
