// AI accuracy: every hit-scan shot of a non-player shooter rolls whether it misses. The chance
// falls with distance and with a target running across the line of fire.
#include <cmath>

#include "core/random.h"
#include "core/vector.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/motion.h"

namespace {
float clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
}  // namespace

bool ai_shot_misses(const entity* shooter, const game_object* target)
{
    if (shooter == nullptr || target == nullptr) return false;
    if (entity_is_player(shooter) || (shooter->entity_flags & EF_NEVER_MISSES)) return false;
    const float d = vector_distance(&shooter->head.position, &target->position);
    float p;
    if (shooter->entity_flags4 & EF4_MARKSMAN) {
        p = 1.0f - clamp(0.0125f * d, 0.0f, 0.5f);
    } else {
        p = 1.0f - clamp(0.025f * d, 0.0f, 0.75f);
        vector3 v = target->physics.velocity;
        if (vector_length(&v) > 3.0f) {
            vector3 u;
            vector_sub(&u, &shooter->head.position, &target->position);
            vector_normalize_safe(&u);
            vector_normalize_safe(&v);
            const float c = std::fabs(vector_dot(&u, &v));
            if (c < 0.7f) p -= clamp(0.5f - c * 1.4285715f, 0.0f, 0.5f);
        }
    }
    return !(rand_unit() <= p);
}
