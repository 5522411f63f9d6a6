// Effect objects: the effect list, creation from loaded effect files, playback by mode, hosts,
// the ambient loop, the per-frame step and the draw, and the console's drop_effect and
// effects_off.

#include "effects/effect_object.h"

#include "audio_input/game_sound.h"
#include "core/console.h"
#include "core/timer.h"
#include "effects/effect_mesh.h"
#include "effects/effect_pool.h"
#include "effects/effect_table.h"
#include "effects/particles.h"
#include "gameplay/gameplay.h"
#include "graphics/gr_d3d_view.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_view.h"
#include "objects/mover.h"
#include "objects/object_frame.h"
#include "objects/object_pool.h"

#include <cmath>
#include <cstdio>

// Plays loaded effect files as objects in the world. Creation ties a file's data to an object,
// makes its particle emitters and links it into a ring behind a sentinel. Playing only sets flags,
// mode and time; the frame step then moves the time, feeds the emitters, samples the texture
// curves and carries out the end of the pass by mode. The draw changes none of this and shows the
// time and pose the frame step left. Destruction must unlink an effect before its record is used
// again.
bool Effects_disabled = false;
CONSOLE_BOOL(Cmd_effects_off, "effects_off", Effects_disabled);

namespace {

// Zeroed at start, so a null next means the ring is not set up yet. Once set up, an empty ring
// points at itself, and linking or unlinking needs no null tests.
effect_object List_head;  // sentinel of the effect list
int32_t List_count = 0;
object_handle Camera_follower = OBJ_HANDLE_NONE;

void list_clear() { List_head.next = List_head.prev = &List_head; }
bool list_ready() { return List_head.next != nullptr; }

const vfx_data* data_of(const effect_object* e) { return e->effect != nullptr ? e->effect->data : nullptr; }

bool host_gone_from_view(const game_object* host)
{
    return obj_is_hidden(host) || (host->type == OBJ_ENTITY && !obj_is_collidable(host));
}

// Unknown modes end their pass as mode 0 does.
int32_t end_mode(int32_t mode) { return mode >= EFFECT_MODE_STOP && mode <= EFFECT_MODE_LOOP ? mode : EFFECT_MODE_STOP; }

// The fraction of the pass; a file of no length is always at its end.
float fraction_of(float time, float duration) { return duration > 0.0f ? time / duration : 1.0f; }

// Loads the file and starts it looping at the viewer's position and orientation. The owner -1
// given to vfx_load is the one effect_create looks for second. A help request makes nothing.
void drop_effect_handler()
{
    if (!Console_run && !Console_help) return;
    const uint32_t kind = console_get_arg(CONSOLE_ARG_WORD | CONSOLE_ARG_QUOTED | CONSOLE_ARG_NONE);
    if (Console_help || !(kind & (CONSOLE_ARG_WORD | CONSOLE_ARG_QUOTED)) || Console_arg_typed[0] == '\0') return;
    char name[sizeof Console_arg_typed];
    std::snprintf(name, sizeof name, "%s", Console_arg_typed);
    if (vfx_load(name, 0, -1) == nullptr) {
        console_printf("Could not load effect file.\n");
        return;
    }
    vector3 camera;
    matrix3 orientation;
    gr_get_view(&camera, &orientation);
    effect_object* e = effect_create(name, OBJ_HANDLE_NONE, nullptr, &camera, &orientation, 5.0f, true);
    if (e == nullptr) {
        console_printf("Could not create effect object.\n");
        return;
    }
    effect_play(e, EFFECT_MODE_LOOP);
}

CONSOLE_COMMAND(Cmd_drop_effect, "drop_effect", "Drop an animated effect", drop_effect_handler);

}  // namespace

// Relinks only the sentinel. Effects still on the ring are not destroyed and keep their old links,
// so none may be left: destroying one later would take the count below zero.
void effect_system_reset()
{
    list_clear();
    List_count = 0;
}

effect_object* effect_list_first() { return list_ready() && List_head.next != &List_head ? List_head.next : nullptr; }
effect_object* effect_list_next(const effect_object* e)
{
    return e != nullptr && e->next != &List_head ? e->next : nullptr;
}
int32_t effect_list_count() { return List_count; }

// The new effect is stopped and invisible until effect_play sets its flags. It points at the file
// entry and copies none of its data, so the entry must outlive the effect.
effect_object* effect_create_from_vfx(vfx_entry* file, object_handle owner, g_room* room, const vector3* position,
                                      const matrix3* orientation, float radius, bool static_particles)
{
    // Before the object system starts (a start-up script) there is nowhere to put it.
    if (file == nullptr || file->data == nullptr || !obj_is_started()) return nullptr;
    if (!list_ready()) effect_system_reset();
    obj_create_info info;
    obj_create_info_init(&info);
    info.create_flags = OBJ_CREATE_NO_MESH;
    info.position = *position;
    info.orientation = *orientation;
    info.radius = radius;
    game_object* obj = obj_create(OBJ_EFFECT, 0, owner, &info, OF_TRANSLUCENT, room);
    if (obj == nullptr) return nullptr;
    auto* e = reinterpret_cast<effect_object*>(obj);
    e->flags = 0;
    e->time = 0.0f;
    e->row = nullptr;
    e->ambient_emitter = -1;
    e->fade = 1.0f;
    e->mode = EFFECT_MODE_STOP;
    e->effect = file;
    const vfx_data* d = file->data;
    // Cut to the size of the fixed arrays. With 3 emitters, slots 0 to 2 are made and 3 to 63 are
    // null; later loops stop at emitter_count.
    e->emitter_count = d->emitter_count < EFFECT_MAX_VALUES ? d->emitter_count : EFFECT_MAX_VALUES;
    for (int32_t i = 0; i < EFFECT_MAX_VALUES; ++i) {
        e->intensity[i] = e->alpha[i] = 0.0f;
        e->emitters[i] = i < e->emitter_count ? particle_emitter_create(d, i, static_particles) : nullptr;
    }
    e->prev = List_head.prev;
    e->next = &List_head;
    List_head.prev->next = e;
    List_head.prev = e;
    ++List_count;
    obj_update_room(obj);
    return e;
}

// Loads nothing: the file must already be in the pool. A shared entry wins over a level entry of
// the same name, and a file found under neither owner gives null.
effect_object* effect_create(const char* file_name, object_handle owner, g_room* room, const vector3* position,
                             const matrix3* orientation, float radius, bool static_particles)
{
    vfx_entry* file = vfx_find(file_name, VFX_SHARED_OWNER);
    if (file == nullptr) file = vfx_find(file_name, -1);
    return effect_create_from_vfx(file, owner, room, position, orientation, radius, static_particles);
}

// The sound must be muted before its handle is forgotten. Null links and a zero emitter count mean
// that a second call leaves the list, its count and the emitters alone.
void effect_destroy(effect_object* e)
{
    if (e == nullptr) return;
    if (e->next != nullptr && e->prev != nullptr) {
        e->prev->next = e->next;
        e->next->prev = e->prev;
        --List_count;
    }
    e->next = e->prev = nullptr;
    // A looping emitter would otherwise go on sounding where the effect was.
    effect_silence(e);
    e->ambient_emitter = -1;
    for (int32_t i = 0; i < e->emitter_count; ++i) {
        particle_emitter_free(e->emitters[i]);
        e->emitters[i] = nullptr;
    }
    e->emitter_count = 0;
    if (Camera_follower == e->head.handle) Camera_follower = OBJ_HANDLE_NONE;
}

effect_object* effect_from_handle(object_handle handle)
{
    game_object* obj = obj_from_handle(handle);
    return obj != nullptr && obj->type == OBJ_EFFECT ? reinterpret_cast<effect_object*>(obj) : nullptr;
}

// Restarts the pass from 0 even when already playing, but leaves the emitters as they are. The
// mode is stored unchecked; end_mode settles unknown values later.
void effect_play(effect_object* e, int32_t mode)
{
    if (e == nullptr) return;
    e->time = 0.0f;
    e->flags |= EFFECT_PLAYING | EFFECT_VISIBLE;
    e->mode = mode;
}

// A soft stop of a loop with emitters only changes the mode, and effect_frame does the rest: at
// 1.5 s of a 2 s pass it plays another 0.5 s, then waits for the last particle before clearing the
// flags. Otherwise the flags go now and drawing ends.
void effect_stop(effect_object* e, bool at_once)
{
    if (e == nullptr) return;
    if (e->mode == EFFECT_MODE_LOOP && e->emitter_count > 0 && !at_once) e->mode = EFFECT_MODE_STOP;
    else e->flags &= ~(EFFECT_PLAYING | EFFECT_VISIBLE);
}

bool effect_is_idle(const effect_object* e) { return e == nullptr || !(e->flags & (EFFECT_PLAYING | EFFECT_VISIBLE)); }

// Nothing changes unless the effect still rides old_host, so one that has since moved to another
// host is left there. A host_point of -1 keeps the present tag.
void effect_reattach(object_handle handle, object_handle old_host, object_handle new_host, int32_t host_point)
{
    effect_object* e = effect_from_handle(handle);
    if (e == nullptr || e->head.host != old_host) return;
    e->head.host = new_host;
    if (host_point != -1) e->head.host_tag = host_point;
}

void effect_silence(effect_object* e)
{
    if (e != nullptr && e->ambient_emitter >= 0) snd_emitter_set_volume(e->ambient_emitter, 0.0f);
}

void effect_update_emitters(effect_object* e)
{
    const vfx_data* d = e != nullptr ? data_of(e) : nullptr;
    if (d == nullptr) return;
    const float fraction = fraction_of(e->time, d->duration);
    for (int32_t i = 0; i < e->emitter_count; ++i)
        particle_emitter_update(e, e->emitters[i], &e->head.position, &e->head.orientation, fraction);
}

// Each early return except the first mutes the ambient sound, because its emitter lasts beyond the
// frame and would go on at its last volume.
void effect_frame(effect_object* e)
{
    if (Effects_disabled || e == nullptr) return;
    game_object& head = e->head;
    if (obj_is_hidden(&head)) {
        effect_silence(e);
        return;
    }
    if (head.host != OBJ_HANDLE_NONE) {
        game_object* host = obj_from_handle_live(head.host);
        if (host == nullptr) {
            obj_delete(&head);
            effect_silence(e);
            return;
        }
        if (host_gone_from_view(host)) {
            // While the host is out of view, stop and one-shot effects are deleted; held and
            // looping ones stay with their time frozen and go on when it shows again.
            if (end_mode(e->mode) <= EFFECT_MODE_ONE_SHOT) obj_delete(&head);
            effect_silence(e);
            return;
        }
        if (host->room != nullptr && host->type != OBJ_MOVER && host->room != head.room) {
            obj_room_unlink(&head);
            obj_room_link(&head, host->room);
        }
    }
    const vfx_data* d = data_of(e);
    if (!(e->flags & EFFECT_PLAYING) || gameplay_is_paused() || d == nullptr) {
        effect_silence(e);
        return;
    }
    if ((e->flags & EFFECT_AMBIENT) && e->row != nullptr && e->row->ambient_sound >= 0) {
        // Started once and kept. Later frames only raise the volume, which undoes the muting of a
        // pause or a hidden spell.
        if (e->ambient_emitter < 0) e->ambient_emitter = snd_emitter_start(e->row->ambient_sound, &head.position, 1.0f);
        else snd_emitter_set_volume(e->ambient_emitter, 1.0f);
    }

    const float duration = d->duration;
    e->time += Frametime;
    // With a 2 s file at 1.9 s and a 0.2 s frame, a loop wraps to 0.1 s and keeps the excess,
    // while the other modes stay at exactly 2 s. A file of no length stays at 0 and gets the
    // fraction 1.
    if (duration <= 0.0f) e->time = 0.0f;
    else if (e->time > duration) e->time = e->mode == EFFECT_MODE_LOOP ? std::fmod(e->time, duration) : duration;
    const float fraction = fraction_of(e->time, duration);
    int32_t live = 0;
    for (int32_t i = 0; i < e->emitter_count; ++i)
        live += particle_emitter_update(e, e->emitters[i], &head.position, &head.orientation, fraction);

    // Curves are sampled only inside the pass. At its end the arrays keep the last values, so a
    // held effect retains them.
    if (duration > 0.0f && e->time < duration) {
        for (int32_t i = 0; i < d->texture_count && i < EFFECT_MAX_VALUES; ++i) {
            const vfx_texture& t = d->textures[i];
            e->intensity[i] = vfx_curve_eval(e->time, t.intensity.count, t.intensity.points);
            e->alpha[i] = vfx_curve_eval(e->time, t.alpha.count, t.alpha.points);
        }
        return;
    }
    // The end waits for living particles. Outside a loop the time stays at the duration, so this
    // test is met again each frame until none are left.
    if (live > 0) return;
    switch (end_mode(e->mode)) {
    case EFFECT_MODE_STOP: e->flags &= ~(EFFECT_PLAYING | EFFECT_VISIBLE); break;
    case EFFECT_MODE_ONE_SHOT:
        e->flags &= ~(EFFECT_PLAYING | EFFECT_VISIBLE);
        // The record may no longer be this effect's after the call, so nothing below may touch e.
        obj_destroy(&head);
        break;
    case EFFECT_MODE_HOLD:
        e->flags &= ~EFFECT_PLAYING;
        e->flags |= EFFECT_VISIBLE;
        break;
    default: break;
    }
}

// Draws the mesh first, then the particles. The vision mode and the local view are pushed and
// popped in pairs, so a return added between them would leave one on its stack.
void effect_render(effect_object* e)
{
    if (Effects_disabled || e == nullptr || gr_detail_get(GR_DETAIL_VFX_SETTING) == 0 || !(e->flags & EFFECT_VISIBLE) ||
        obj_is_hidden(&e->head))
        return;
    const vfx_data* d = data_of(e);
    if (d == nullptr) return;
    game_object& head = e->head;
    bool on_mover = false;
    if (head.host != OBJ_HANDLE_NONE) {
        game_object* host = obj_from_handle_live(head.host);
        if (host == nullptr) {
            if (head.handle != Camera_follower) obj_delete(&head);
            return;
        }
        if (host_gone_from_view(host)) return;
        on_mover = mover_from_handle(head.host) != nullptr;
    }
    int32_t mode = -1;
    const bool push = gameplay_choose_render_mode(0, (e->flags & EFFECT_SECOND_VISION) ? 2 : 0, &mode);
    if (push) gr_vision_mode_push(mode);
    float fraction = fraction_of(e->time, d->duration);
    fraction = fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
    // Riders of a mover are drawn where the mover's last drawn frame left them.
    const vector3 position = on_mover ? head.previous_position : head.position;
    const matrix3 orientation = head.orientation;
    if (d->mesh_count > 0) {
        gr_view_push_local(&position, &orientation);
        vfx_render_mesh(e, &position, &orientation, fraction);
        gr_view_pop();
    }
    effect_render_particles(e);
    if (push) gr_vision_mode_pop();
}

// Emitters step by the global Frametime, so it is replaced for the run and must be restored at the
// end. The 60 steps make 2 s: a 1.5 s file ends near 0.5 s, since the time wraps here whatever the
// mode. Effects that are not playing are stepped too.
void effect_prewarm_all()
{
    const float saved = Frametime;
    Frametime = 1.0f / 30.0f;
    for (effect_object* e = effect_list_first(); e != nullptr; e = effect_list_next(e)) {
        const vfx_data* d = data_of(e);
        if (d == nullptr || e->emitter_count == 0) continue;
        for (int32_t step = 0; step < 60; ++step) {
            e->time += Frametime;
            if (d->duration > 0.0f && e->time > d->duration) e->time = std::fmod(e->time, d->duration);
            effect_update_emitters(e);
        }
    }
    Frametime = saved;
}

void effect_set_camera_follower(object_handle effect) { Camera_follower = effect; }
object_handle effect_camera_follower() { return Camera_follower; }
