// The use control: leaving a ride, boarding a vehicle or turret, monitors, switches, talking,
// and the triggers as the last resort.
#include "core/vector.h"
#include "entities/ai.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "gameplay/foley.h"
#include "gameplay/trigger.h"
#include "interface/hud.h"
#include "objects/clutter.h"
#include "objects/damage.h"
#include "objects/entity_move.h"
#include "objects/object_pool.h"
#include "player_weapons/cheat.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon_core.h"

namespace {

// The damage kind passed with the killing blow that the talk cheat deals in player_try_use.
constexpr int32_t DAMAGE_TALK_GIBS = 9;

// A hand counts as free only when idle or put away, so firing, drawing or any other state makes
// board refuse.
bool hand_busy(const gun* g, int32_t hand)
{
    const int32_t s = g->gun_get_state(hand);
    return s != GUN_IDLE && s != GUN_PUT_AWAY;
}

void restore_eye_limits(entity* e)
{
    // An entity without a class has no limits to copy and keeps the ones it has.
    if (e->cls == nullptr) return;
    e->min_eye_angles = e->cls->min_eye_angles;
    e->max_eye_angles = e->cls->max_eye_angles;
}

// Step 2: the ride is left unless it is a mech or submarine, or floats free.
bool leave_host(player* p, entity* e, game_object* host, bool dismissed)
{
    // The cast is made only after the type check and relies on the object head lying at the start
    // of an entity. A ride of another type leaves vehicle null, which the tests below allow for.
    entity* vehicle = host->type == OBJ_ENTITY ? reinterpret_cast<entity*>(host) : nullptr;
    if (vehicle != nullptr && (vehicle->entity_flags & EF_MECH_OR_SUB)) {
        // A press that has just closed a help message is already spent, so it makes no beep and
        // still counts as handled.
        if (!dismissed) player_negative_beep();
        return dismissed;
    }
    // A ride without rigid physics always counts as resting. A rigid one rests only if it is an
    // entity whose ground material is known, so a rigid clutter ride never passes.
    const bool rests = !(host->physics.flags & PF_RIGID) || (vehicle != nullptr && vehicle->ground_material != -1);
    if (!rests) {
        if (p == Main_player) p->flags |= PF_PLAYER_TRIED_EXIT;
        if (!dismissed) player_negative_beep();
        return dismissed;
    }
    // The exit itself may fail. The limits and the vehicle are then left alone, yet the press
    // still counts as handled and no trigger is tried.
    if (entity_exit_vehicle(e)) {
        restore_eye_limits(e);
        if (vehicle != nullptr && vehicle->cls != nullptr && vehicle->cls->use_kind == OBJ_USE_VEHICLE) {
            // The rider looks where the vehicle looked.
            e->view_angles.x = vehicle->view_angles.x;
            e->view_angles.y = vehicle->view_angles.y;
            // Motion is stopped for vehicles only, so that an emptied one does not carry on with
            // the speed it had; a turret keeps its state.
            host->physics.velocity = {0, 0, 0};
            host->physics.rot_velocity = {0, 0, 0};
        }
    }
    return true;
}

// Kinds 1 and 4: boarding, unless something refuses it.
bool board(player* p, entity* e, game_object* target, int32_t use_point, int32_t kind)
{
    if (target->type != OBJ_ENTITY) return false;
    auto* vehicle = reinterpret_cast<entity*>(target);
    // Every refusal comes before the first write, so a false return leaves player and vehicle
    // unchanged and lets player_try_use go on to the triggers.
    if (entity_seat_occupied(vehicle, use_point) || entity_is_unboardable(vehicle)) return false;
    if (vehicle->cls != nullptr && (vehicle->cls->flags & ECF_WATER_ONLY) && !(target->flags & OF_IN_LIQUID))
        return false;
    if (gun* g = e->current_gun; g != nullptr && (hand_busy(g, 0) || hand_busy(g, 1))) return false;
    if (e->current_gun != nullptr && e->current_gun->gun_get_state(0) == GUN_RELOADING) return false;
    if (kind == OBJ_USE_VEHICLE) p->flags |= PF_PLAYER_ENTERED_VEHICLE;
    // The head position is taken before the rider is attached and turned into the vehicle's space,
    // so it stays valid when the vehicle moves. With an unrotated vehicle at x 10 and the head at
    // x 12, x 2 is stored.
    p->vehicle_use.position = e->head.position;
    vector_world_to_local_point(&p->vehicle_use.position, &target->position, &target->orientation);
    // Only a weapon of the personal class is remembered; -1 stands for none.
    p->vehicle_use.gun_type = e->current_gun != nullptr && e->current_gun->gun_class_has_flag(GUN_CLASS_PERSONAL)
                                  ? e->current_gun->weapon_type
                                  : -1;
    entity_attach_rider(vehicle, e, use_point, true);
    ai_set_mode(vehicle, 1);
    ai_set_submode(vehicle, 0, 0);
    vehicle->entity_flags = (vehicle->entity_flags | EF_OCCUPIED) & ~EF_LEVELLING;
    obj_set_team(target, 1);
    restore_eye_limits(vehicle);
    return true;
}

bool monitor_in_use()
{
    // One monitor user among the local players blocks all the others, whichever monitor it is.
    for (player* q : Local_players)
        if (q != nullptr && obj_get_use_kind(obj_from_handle(q->used_object)) == OBJ_USE_MONITOR) return true;
    return false;
}

}  // namespace

// Returns true when the press was used up. A rider only ever tries to leave; on foot, the usable
// object found comes first and the triggers follow only if nothing has handled the press.
bool player_try_use(player* p)
{
    entity* e = p != nullptr ? entity_from_handle(p->entity_handle) : nullptr;
    if (e == nullptr) return false;
    const bool dismissed = hud_help_dismiss(p);
    if (game_object* host = obj_from_handle(e->head.host); host != nullptr) return leave_host(p, e, host, dismissed);
    bool done = dismissed;
    int32_t use_point = -1;
    game_object* target = obj_find_usable(e, &use_point);
    if (target != nullptr) {
        const int32_t kind = obj_get_use_kind(target);
        switch (kind) {
        case OBJ_USE_VEHICLE:
        // The call stands left of the ||, so boarding is still tried when a help message was
        // dismissed by the same press.
        case OBJ_USE_TURRET: done = board(p, e, target, use_point, kind) || done; break;
        case OBJ_USE_MONITOR:
            if (!monitor_in_use()) {
                p->used_object = target->handle;
                foley_play(Player_sounds[PLAYER_SOUND_BUTTON_PRESSED], 0);
                done = true;
            }
            break;
        case OBJ_USE_TRIGGER: done = trigger_try_all(&e->head) || done; break;
        case OBJ_USE_AI_RESPONSE:
            if (target->type == OBJ_ENTITY) {
                auto* talker = reinterpret_cast<entity*>(target);
                // Talking does not set done, so the triggers are tried as well unless the press
                // dismissed a help message.
                ai_on_used(talker, e);
                // The gib flag is set only if the blow really took life, so an entity that takes
                // no damage is not marked.
                if (cheat_is_active(CHEAT_TALK_GIBS) &&
                    obj_apply_damage(target->handle, 100000.0f, -1, DAMAGE_TALK_GIBS, nullptr, -1) > 0.0f)
                    talker->entity_flags |= EF_GIB_ON_DEATH;
            }
            break;
        case OBJ_USE_PLAY_SOUND:
            if (target->type == OBJ_CLUTTER) {
                clutter_play_use_sound(reinterpret_cast<clutter_object*>(target));
                done = true;
            }
            break;
        case OBJ_USE_SWITCH:
        // Nothing happens here and no beep sounds; the press falls through to the triggers below.
        case OBJ_USE_COMMAND: break;
        default:
            if (!dismissed) player_negative_beep();
        }
    }
    if (!done) done = trigger_try_all(&e->head);
    return done;
}

void player_set_view_object(player* p, game_object* obj)
{
    // A null object stores -1, after which monitor_in_use no longer counts this player.
    if (p != nullptr) p->used_object = obj != nullptr ? obj->handle : -1;
}
