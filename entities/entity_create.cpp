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
