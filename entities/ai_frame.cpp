// The entity's per-type frame: accumulators, flinch end, thinking, bending, the gun and the
// character's animation (only for entities whose room was drawn, so far-off characters stay cheap).
#include "core/timer.h"
#include "entities/ai.h"
#include "entities/ai_seams.h"
#include "entities/entity.h"
#include "models/character.h"
#include "multiplayer/multi.h"
#include "world/room.h"

// Runs one entity's frame in a fixed order: per-frame state is cleared, then come the flinch
// check, thinking, bending, the gun and last the animation, so the pose follows what thinking
// decided. Hidden entities leave at once unless the arena shows them, and non-collidable ones only
// have their animation channels pruned. In a network game, bending and animation also depend on
// the object's sync flags.
void entity_type_frame(entity* e)
{
    const bool synced = !netgame_is_networked() || (netgame_object_sync_flags(&e->head) & 0x2);
    if (e->head.handle == 0 || ((e->head.flags & OF_HIDDEN) && !entity_arena_shown(e))) return;
    if (!(e->head.flags & OF_COLLIDABLE)) {
        if (e->head.character != nullptr) character_instance_prune_channels(e->head.character);
        return;
    }
    e->entity_flags2 &= ~EF2_TURNED;
    e->frame_forces[0] = e->frame_forces[1] = {0, 0, 0};
    if (!(entity_is_falling(e) && (e->head.physics.flags & PF_ON_OBJECT))) e->ground_velocity = {0, 0, 0};
    entity_flinch_end_check(e);
    if (ai_entity_thinks(e)) ai_think(e);
    if (synced && !entity_is_dead(e)) entity_update_bending(e);
    entity_gun_process(e);
    if (character_instance* c = e->head.character) {
        bool animate = (e->entity_flags2 & EF2_ANIMATE_OUT_OF_VIEW) || entity_is_dead(e) ||
                       (e->head.room != nullptr && (e->head.room->flags & G_ROOM_DRAWN));
        // The request lasts one frame and must be set again to keep an unseen character moving.
        e->entity_flags2 &= ~EF2_ANIMATE_OUT_OF_VIEW;
        if (entity_custom_animation_playing(e)) animate = true;
        if (e->entity_flags2 & EF2_RIDING_ANIMATION) animate = false;
        // Comes after the riding test on purpose: with several local players it overrides that
        // test too.
        if (multi_game_active() && multi_local_player_count() > 1) animate = true;
        if (synced && animate) {
            const float dt = multi_game_active() && entity_powerup_active(e, 3) ? Frametime_unscaled : Frametime;
            character_instance_process_anims(c, dt + e->extra_anim_time);
            // Cleared only when used, so extra time gathered while not animating is added at the
            // next animated frame.
            e->extra_anim_time = 0.0f;
        } else {
            character_instance_prune_channels(c);
        }
    }
    if (e->entity_flags & EF_LEVELLING) {
        vector3 f = e->head.orientation.forward;
        f.y = 0.0f;
        // Turning toward a far point at the entity's own height takes out the pitch; the flag
        // drops once the remaining turn is under 0.01.
        const vector3 ahead = {e->head.position.x + f.x * 1000.0f, e->head.position.y, e->head.position.z + f.z * 1000.0f};
        if (entity_turn_body_toward(e, &ahead) < 0.01f) e->entity_flags &= ~EF_LEVELLING;
    }
}
