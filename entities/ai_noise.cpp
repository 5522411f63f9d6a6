// Walking to a heard noise (mode 5): a route to the noise, the walk, and a look for the target
// on the way; arriving hands over to the search.
#include "entities/ai.h"
#include "entities/ai_seams.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/movemode.h"

void ai_goto_noise_think(entity* e)
{
    if (entity_class_flags(e) & ECF_WALK) e->speed_mode = SPEED_NORMAL;
    if (e->ai_submode != 1) {
        if (!timestamp_valid(e->ai.submode_timer) || timestamp_elapsed(e->ai.submode_timer)) {
            if (ai_move_to_point(e, &e->ai.goto_pos, -1.0f)) {
                ai_set_submode(e, 1, 0);
            } else {
                ai_reset(e, 0);
                return;
            }
        }
        if (e->ai_submode != 1) {
            entity_scan_for_target(e);
            return;
        }
    }
    // The movement step reports an empty vehicle in the way as -2: the noise counts as reached.
    if (ai_move_step(e) == -2) {
        ai_path_finished(e);
        return;
    }
    if (e->ai_mode == AI_GOTO_NOISE) entity_scan_for_target(e);
}
