// Entities in liquid: the body and eye bits, the switch to swimming and back, lava and acid.
#include "core/timer.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/movemode.h"
#include "gameplay/gameplay.h"
#include "objects/damage.h"
#include "world/room.h"

namespace {
// Each update turns the object's in-liquid flag into entity flags, tests the eye's path against
// the liquid surface, and switches the entity between swimming and falling. Damage is a separate
// step that reads those entity flags, so it acts on what the last update left. Player entities
// also have eye crossings and the swim sound passed on to their player-side functions.
constexpr int32_t LIQUID_LAVA = 2;
constexpr int32_t LIQUID_ACID = 3;
constexpr int32_t DAMAGE_FIRE = 4;
constexpr int32_t DAMAGE_ACID = 7;
}  // namespace

void entity_liquid_update(entity* e)
{
    game_object* obj = &e->head;
    if (obj->room == nullptr) {
        obj->flags &= ~OF_IN_LIQUID;
        e->entity_flags &= ~(EF_IN_LIQUID | EF_EYE_UNDER_LIQUID);
        return;
    }
    if (obj->flags & OF_IN_LIQUID) {
        // Such classes take 100000 damage from any liquid, and the update ends before their flags,
        // movement or sound change.
        if (entity_class_flags(e) & ECF_EMP_KILLS) {
            obj_apply_damage(obj->handle, 100000.0f, OBJ_HANDLE_NONE, -1, nullptr, 0);
            return;
        }
        e->entity_flags |= EF_IN_LIQUID;
        if (entity_is_falling(e)) entity_enter_swim(e);
        // 1 means the eye went under and 2 that it came out. Any other result leaves the eye flag
        // as it was, so the flag lasts between crossings.
        int32_t crossing = g_room_liquid_crossing(obj->room, &e->previous_eye_position, &e->eye_position, nullptr);
        if (crossing == 1) {
            e->entity_flags |= EF_EYE_UNDER_LIQUID;
            entity_enter_swim(e);
            entity_stop_firing(e);
            if (entity_is_player(e)) entity_player_eye_entered_liquid(e);
        } else if (crossing == 2) {
            e->entity_flags &= ~EF_EYE_UNDER_LIQUID;
            if (entity_is_player(e)) entity_player_eye_left_liquid(e);
        }
    } else {
        e->entity_flags &= ~(EF_IN_LIQUID | EF_EYE_UNDER_LIQUID);
        if (entity_is_swimming(e)) entity_start_falling(e, false);
    }
    if (entity_is_player(e)) entity_player_swim_sound(e);
}

void entity_liquid_damage(entity* e)
{
    if (entity_is_in_vehicle(e) || !(e->entity_flags & (EF_IN_LIQUID | EF_EYE_UNDER_LIQUID))) return;
    const g_room* room = e->head.room;
    if (room == nullptr) return;
    if (room->liquid_room != nullptr) room = room->liquid_room;
    // Lava hurts humanoids only. Both rates are per second and scaled by Frametime: 50 per second
    // over a 0.02 frame gives 1 point.
    if (room->liquid_type == LIQUID_LAVA && entity_is_humanoid(e))
        obj_apply_damage(e->head.handle, game_tbl_lava_damage_per_second() * Frametime, OBJ_HANDLE_NONE,
                         DAMAGE_FIRE, nullptr, 0);
    else if (room->liquid_type == LIQUID_ACID)
        obj_apply_damage(e->head.handle, game_tbl_acid_damage_per_second() * Frametime, OBJ_HANDLE_NONE,
                         DAMAGE_ACID, nullptr, 0);
}
