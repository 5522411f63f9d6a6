// Entity start-up and level start; creation, destruction and the per-frame steps follow.
#include "entities/entity.h"

#include "effects/effect.h"
#include "entities/entity_class.h"
#include "entities/persona.h"

namespace {
int32_t Effect_fire = -1;
int32_t Effect_smoke = -1;
int32_t Effect_big_boom = -1;
}  // namespace

void entity_system_init()
{
    Entity_class_count = 0;
    entity_classes_load();
    Effect_fire = effect_tbl_find("l_fire_hg");
    Effect_smoke = effect_tbl_find("l_smoke_blk_lg");
    Effect_big_boom = effect_tbl_find("big_boom");
    entity_ring_reset();
    bot_personas_load();
}

void entity_destroy(entity* e)
{
    if (e == Local_player_entity) Local_player_entity = nullptr;
    entity_ring_unlink(e);
}

// The per-frame steps.
#include "entities/movemode.h"
#include "multiplayer/multi.h"
#include "objects/physics.h"

void entity_frame_all()
{
    for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) {
        if (obj_is_hidden(&e->head) && !entity_arena_shown(e)) continue;
        const int32_t mode = entity_movemode(e);
        if (mode != MM_RUN && mode != MM_FALL) continue;
        game_object* ground = obj_from_handle(e->ground_object);
        if (ground == nullptr) continue;
        e->ground_velocity = ground->physics.velocity;
        physics_wake(&e->head);
    }
}

void entity_post_move(entity* e) { entity_liquid_update(e); }

void entity_frame(entity* e)
{
    if (obj_is_hidden(&e->head) && !entity_arena_shown(e)) {
        entity_fly_sound_silence(e);
        return;
    }
    entity_fade_step(e);
    if (entity_is_dead(e) && e->head.character != nullptr && !(e->entity_flags4 & EF4_KEEP_BODY))
        entity_corpse_offset_step(e);
    entity_liquid_damage(e);
    entity_vehicle_damage_effects(e);
    entity_sounds_frame(e);
    entity_update_eye(e);
    entity_footsteps(e);
    entity* host = entity_from_handle(e->head.host);
    if (host != nullptr && !(e->head.flags & OF_KEEP_ORIENTATION)) e->eye_orientation = host->eye_orientation;
    if (e->head.life <= 0.0f) entity_death_step(e);
    if (entity_is_dead(e)) entity_dying_step(e);
    if (e->head.character != nullptr && (!netgame_is_networked() || entity_sync_allows_spheres(e)))
        entity_update_stance_spheres(e);
    if (!entity_is_player(e)) e->entity_flags &= ~EF_JUMPED;
    if (Multiplayer_active) entity_powerups_tick(e);
}
