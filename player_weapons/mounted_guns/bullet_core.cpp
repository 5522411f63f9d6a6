// The bullet families' shot: fire sound, bullets every shot or every other, and tracers.
#include "audio_input/game_sound.h"
#include "entities/entity.h"
#include "gameplay/foley.h"
#include "player_weapons/mounted_guns/mounted_gun.h"
#include "player_weapons/projectile.h"

bool bullet_family_fire(mounted_gun* g, const bullet_shot& shot, vector3* muzzle_out, matrix3* eye_out)
{
    mounted_family* f = g->family;
    // 1, 3.
    entity* owner = mounted_owner(g);
    if (owner == nullptr || !mounted_faces_aim(owner, f->facing)) return false;
    // 4.
    vector3 muzzle;
    mounted_next_muzzle(owner, shot.tags, shot.tag_count, f->muzzle_format, &f->muzzle_counter, &muzzle);
    // 5. The fire sound runs through the burst.
    if (!snd_is_playing(g->fire_sound)) {
        g->fire_sound = entity_is_player(owner) && owner->owner != nullptr
                            ? foley_play(shot.sound_row)
                            : foley_play_on_object(shot.sound_row, &muzzle, true);
    }
    // 6-7.
    g->flags_word |= MOUNTED_FLASH;
    matrix3 aim;
    mounted_shot_orientation(f, owner, &aim);
    // 8.1 Other owners hit with every other shot.
    const bool players = obj_is_player(&owner->head) || obj_has_player(&owner->head);
    bool bullet = true;
    if (!players) {
        g->family_words[1] ^= 1;
        bullet = g->family_words[1] == 0;
    }
    if (bullet) {
        vector3 start = muzzle;
        gun_fire_bullet(g, &start, &aim, owner, shot.info, true);
    }
    // 8.2 A large tracer with every other shot, straight along the eye.
    if (shot.tracers) {
        f->tracer_counter ^= 1;
        if (f->tracer_counter == 0) {
            if (projectile* t = proj_create(PROJ_TRACER, owner->head.room, owner->head.handle, &muzzle,
                                            &owner->eye_orientation))
                tracer_set_kind(t, 2);
        }
    }
    if (muzzle_out != nullptr) *muzzle_out = muzzle;
    if (eye_out != nullptr) *eye_out = owner->eye_orientation;
    return true;
}
