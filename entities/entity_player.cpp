// The player's side of its entity: the eye crossing a liquid surface, the surface swim sound,
// and the view kick forgotten after a saved level state is restored.
#include <algorithm>

#include "audio_input/game_sound.h"
#include "core/timer.h"
#include "core/vector.h"
#include "entities/entity.h"
#include "entities/entity_sounds.h"
#include "gameplay/foley.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"

namespace {
constexpr int SWIM_SOUND_LINGER_MS = 500;

void stop_swim_sound(player* p)
{
    if (p->swim_sound >= 0) snd_stop(p->swim_sound);
    p->swim_sound = -1;
}
}  // namespace

void entity_player_eye_entered_liquid(entity* e)
{
    player* p = e->owner;
    if (p == nullptr) return;
    player_night_vision_off(p);
    stop_swim_sound(p);
    // The entity side has released both triggers already; a scope cannot stay up under water.
    if (gun* g = e->current_gun)
        if (fpgun* fp = g->gun_get_fp_part()) fp->gun_leave_zoom();
}

void entity_player_eye_left_liquid(entity* e)
{
    player* p = e->owner;
    if (p == nullptr || !snd_is_playing(p->swim_sound)) return;
    const float most = entity_max_speed(e);
    const float speed = vector_length(&e->head.physics.velocity);
    const float volume = most > 0.0f ? 0.6f + 0.4f * speed / most : 0.6f;
    snd_set_pan_volume(p->swim_sound, std::clamp(volume, 0.0f, 1.0f), 0.0f);
}

void entity_player_swim_sound(entity* e)
{
    player* p = e->owner;
    if (p == nullptr) return;
    if (e->head.flags & OF_IN_LIQUID) {
        timestamp_invalidate(p->swim_stop);
        if (!(e->entity_flags & EF_EYE_UNDER_LIQUID) && !snd_is_playing(p->swim_sound))
            p->swim_sound = foley_play(Entity_fixed_rows.swim_surface);
        return;
    }
    if (!timestamp_valid(p->swim_stop)) {
        if (p->swim_sound >= 0) timestamp_set(p->swim_stop, SWIM_SOUND_LINGER_MS);
    } else if (timestamp_elapsed(p->swim_stop)) {
        stop_swim_sound(p);
        timestamp_invalidate(p->swim_stop);
    }
}

void entity_player_clear_view_kick(entity* e)
{
    if (e->owner == nullptr) return;
    for (player_view_kick& kick : e->owner->view_kicks) kick = player_view_kick{};
}
