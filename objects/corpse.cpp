// Corpses: creation from a dying entity, settling and the thud, the timers and the fade beyond
// three unprotected corpses, drawing with props, damage and destruction, and drop_corpse.
#include "objects/corpse.h"

#include <cmath>

#include "core/console.h"
#include "core/localize.h"
#include "core/timer.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "gameplay/foley.h"
#include "gameplay/gameplay.h"
#include "graphics/gr_d3d_view.h"
#include "models/animation.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "models/static_mesh.h"
#include "multiplayer/multi.h"
#include "objects/collide.h"
#include "objects/collision_pairs.h"
#include "objects/object_pool.h"
#include "objects/physics.h"

namespace {

// These flags are given to each new corpse. corpse_create tests PF_COLLIDE once more at its end,
// before the object enters the collision pairs.
constexpr uint32_t CORPSE_PHYSICS_FLAGS = PF_GRAVITY | PF_DRAG | PF_COLLIDE_WORLD | PF_COLLIDE;  // 0x33
// Tested against entity_flags, not entity_flags2: the corpse of such an entity gets CORPSE_KEPT.
constexpr uint32_t ENTITY_KEEP_CORPSE = 0x8000000;     // first flag word
constexpr uint32_t ENTITY_HOST_CARRIES = 0x40000000;   // second flag word
constexpr uint32_t CLASS_RENDER_OWN_MODE = 0x400;
// The one damage type corpse_damage accepts; with another type the corpse's life stays as it was.
constexpr int32_t DAMAGE_CORPSE = 3;
// Seconds until the fade starts, picked in corpse_create by whether physics is active on the new
// corpse. The asleep multiplayer time of 0 means the first corpse_do_frame already finds the timer
// expired.
constexpr float AWAKE_TIME = 20.0f, AWAKE_TIME_MP = 5.0f;
constexpr float ASLEEP_TIME = 5.0f, ASLEEP_TIME_MP = 0.0f;
// Length of the downward probe in corpse_contact: ground within this distance under the object's
// position ends the fall.
constexpr float THUD_DISTANCE = 2.0f;

// The head's prev is the newest corpse, so appending needs no walk. Null means an empty list, and
// a corpse whose own links are null is not in it.
corpse_object* List_head;  // circular, in creation order
// Counts each linked corpse, kept and fading ones too; the limit of three works on
// corpse_count_active instead.
int32_t Count;
int32_t Thud_sound = -1;

vector3 plus(const vector3& a, const vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vector3 minus(const vector3& a, const vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vector3 scaled(const vector3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }

// The corpse must not be linked already, or the ring and Count go wrong. With A and B in the ring,
// adding C gives C.next = A, C.prev = B, B.next = C and A.prev = C.
void list_append(corpse_object* c) {
    if (List_head == nullptr) {
        List_head = c->next = c->prev = c;
    } else {
        c->next = List_head;
        c->prev = List_head->prev;
        // The old last corpse is reached through List_head->prev, so this must come before the
        // next line overwrites that link.
        List_head->prev->next = c;
        List_head->prev = c;
    }
    ++Count;
}

void list_unlink(corpse_object* c) {
    // Null links mean never listed or already removed, so a second call changes nothing and Count
    // is not lowered twice.
    if (c->next == nullptr) return;
    if (c->next == c) {
        List_head = nullptr;
    } else {
        c->prev->next = c->next;
        c->next->prev = c->prev;
        // When the head leaves, the next corpse in creation order takes its place.
        if (List_head == c) List_head = c->next;
    }
    c->next = c->prev = nullptr;
    --Count;
}

// Either the setting or the German language is enough. The effect shows in corpse_is_kept, where
// humanoid corpses then lose their protection.
bool reduced_gore() { return Reduced_gore != 0 || lang_current() == LANG_GERMAN; }

// Gives null for an index outside the class table, so callers must test the result before using
// it.
const entity_class* class_of(const corpse_object* c) {
    return c->class_index >= 0 && c->class_index < Entity_class_count ? &Entity_classes[c->class_index] : nullptr;
}

float game_seconds() { return static_cast<float>(Game_time_ms) / 1000.0f; }

// Where the body's centre is now: its tag on the mesh placed at origin + offset.
vector3 tag_position(corpse_object* c) {
    const vector3 mesh_at = plus(c->head.position, c->offset);
    vector3 out = mesh_at;
    // With no tag, or with neither kind of mesh, the answer is the mesh origin itself.
    if (c->tag < 0) return out;
    if (c->head.character != nullptr) {
        obj_get_tag_position(c->head.character, c->tag, &mesh_at, &c->head.orientation, &out);
    } else if (c->static_mesh != nullptr) {
        // The static mesh is placed at the object's position without the offset, just as
        // corpse_draw places it, so the tag found here matches what is drawn.
        matrix3 unused;
        k3d_get_tag_world(c->static_mesh, c->tag, &c->head.orientation, &c->head.position, &unused, &out);
    }
    return out;
}

// Each round turns one active corpse into a fading one, which lowers the count, so the loop ends.
// With five active corpses the two oldest start fading.
void fade_beyond_limit() {
    while (corpse_count_active() > CORPSE_UNPROTECTED_LIMIT) {
        corpse_object* oldest = corpse_find_oldest();
        if (oldest == nullptr) break;
        corpse_start_fade(oldest);
    }
}

// Moves the entity's effects to the corpse, looking at no more than CORPSE_MAX_EFFECTS slots.
// Stale handles are skipped and the rest packed: slots A, stale, B become effects A, B with a
// count of 2.
void take_effects(corpse_object* c, entity* e) {
    const int32_t count = e->attached_effect_count < CORPSE_MAX_EFFECTS ? e->attached_effect_count : CORPSE_MAX_EFFECTS;
    c->effect_count = 0;
    for (int32_t i = 0; i < count; ++i) {
        game_object* effect = obj_from_handle(e->attached_effects[i]);
        if (effect == nullptr) continue;
        effect->host = c->head.handle;
        c->effects[c->effect_count++] = effect->handle;
        // The entity gives the handle up, so only the corpse refers to the effect now and
        // corpse_destroy deletes it.
        e->attached_effects[i] = OBJ_HANDLE_NONE;
    }
    e->attached_effect_count = 0;
}

// The mesh is loaded while the corpse's own group is current, so that releasing the group in
// corpse_destroy frees it. The previous group has to be put back, or later allocations would land
// in this corpse's group.
void load_corpse_mesh(corpse_object* c, const char* name) {
    mem_group* previous = mem_group_current();
    mem_group_set_current(&c->group);
    c->static_mesh = k3d_load(name, MEM_TYPE_GROUP, nullptr, 0, 0);
    mem_group_set_current(previous);
    c->head.mesh = c->static_mesh;
}

void cmd_drop_corpse() {}
CONSOLE_COMMAND(Cmd_drop_corpse, "drop_corpse", "Drop corpse of an entity", cmd_drop_corpse);

}  // namespace

// Empties the list without destroying what was in it, so it belongs before the first corpse is
// created.
void corpse_init() {
    List_head = nullptr;
    Count = 0;
    Thud_sound = foley_find("Corpse Thud");
}

void corpse_level_reset() {}

corpse_object* corpse_list_first() { return List_head; }
// Turns the ring into a walk that ends with null when it comes back to the head. Unlinking clears
// a corpse's links, so code that removes corpses during a walk must fetch the next one first.
corpse_object* corpse_list_next(const corpse_object* c) { return c->next == List_head ? nullptr : c->next; }
int32_t corpse_count() { return Count; }

// A stale handle and a handle of another object type both give null. The cast holds because the
// object head is the first member of the record.
corpse_object* corpse_from_handle(object_handle handle) {
    game_object* obj = obj_from_handle(handle);
    return obj != nullptr && obj->type == OBJ_CORPSE ? reinterpret_cast<corpse_object*>(obj) : nullptr;
}

bool corpse_is_fading(const corpse_object* c) { return (c->corpse_flags & CORPSE_FADING) != 0; }
bool corpse_is_burning(const corpse_object* c) { return (c->corpse_flags & CORPSE_BURNING) != 0; }

// Reduced gore is tested first and overrides the rest: a humanoid corpse is then not kept even
// with a kept flag or while hidden. Otherwise either kept flag protects, and so does being hidden
// for as long as that lasts.
bool corpse_is_kept(const corpse_object* c) {
    if (reduced_gore() && (c->corpse_flags & CORPSE_HUMANOID)) return false;
    return (c->corpse_flags & (CORPSE_KEPT | CORPSE_LEVEL_KEPT)) != 0 || (c->head.flags & OF_HIDDEN) != 0;
}

// Counted afresh on each call, because protection can change with the hidden flag or the gore
// setting without the corpse being told.
int32_t corpse_count_active() {
    int32_t n = 0;
    for (corpse_object* c = corpse_list_first(); c != nullptr; c = corpse_list_next(c))
        if (!corpse_is_kept(c) && !corpse_is_fading(c)) ++n;
    return n;
}

// Skips the same corpses as corpse_count_active, so a count above zero means there is a result. On
// equal times the one earlier in the list wins, which is the one created first.
corpse_object* corpse_find_oldest() {
    corpse_object* oldest = nullptr;
    for (corpse_object* c = corpse_list_first(); c != nullptr; c = corpse_list_next(c)) {
        if (corpse_is_kept(c) || corpse_is_fading(c)) continue;
        if (oldest == nullptr || c->creation_time < oldest->creation_time) oldest = c;
    }
    return oldest;
}

// The timer changes meaning here: from now on it holds the seconds of fade left, which
// corpse_render_params turns into alpha. The early return keeps a repeated call from starting the
// fade over.
void corpse_start_fade(corpse_object* c) {
    if (corpse_is_kept(c) || corpse_is_fading(c)) return;
    c->timer = CORPSE_FADE_TIME;
    c->corpse_flags |= CORPSE_FADING;
}

// Builds the corpse from the dying entity's body and returns null if no object could be made. The
// entity gives up its effects, fire and character instance, while the props are copied. Flags,
// timer and creation time must be set before the corpse is listed, because the limit check at the
// end reads them.
corpse_object* corpse_create(entity* e, const vector3* position, const matrix3* orientation, bool keep,
                             bool play_death_animation) {
    game_object& body = e->head;
    const entity_class* cls = e->cls;
    const bool own_mesh = cls != nullptr && cls->corpse_mesh_file[0] != '\0';
    // The entity's record is read and changed all the way down from here, so this call must leave
    // its contents in place until corpse_create is done.
    obj_delete(&body);
    // The corpse takes the entity's character instance over: the entity must not free it.
    const bool keeps_instance = !own_mesh && !(body.flags & OF_KEEP_MESH);
    // keeps_instance remembers that the flag was set here, so a failed creation clears it again
    // but leaves a flag the entity already had.
    if (keeps_instance) body.flags |= OF_KEEP_MESH;

    obj_create_info info;
    obj_create_info_init(&info);
    info.drag = body.physics.drag;
    info.mass = body.physics.mass;
    info.radius = body.physics.collision_radius;
    info.material = body.material;
    info.position = *position;
    info.orientation = *orientation;
    info.physics_flags = CORPSE_PHYSICS_FLAGS;
    // The count is clamped because it bounds the copy of the spheres that follows.
    info.sphere_count = body.physics.sphere_count < OBJ_MAX_SPHERES ? body.physics.sphere_count : OBJ_MAX_SPHERES;
    for (int32_t i = 0; i < info.sphere_count; ++i) info.spheres[i] = body.physics.spheres[i];
    game_object* obj = obj_create(OBJ_CORPSE, 0, body.handle, &info, 0, body.room);
    if (obj == nullptr) {
        // No corpse: the instance goes with the entity.
        if (keeps_instance) body.flags &= ~OF_KEEP_MESH;
        return nullptr;
    }
    auto* c = reinterpret_cast<corpse_object*>(obj);
    // Null links mark the corpse as not yet listed, which is what list_unlink tests.
    c->next = c->prev = nullptr;
    c->carried_item = OBJ_HANDLE_NONE;
    c->group = {};
    const bool humanoid = entity_is_humanoid(e);
    if (humanoid) c->corpse_flags |= CORPSE_HUMANOID;
    if (e->entity_flags & EF_CLOAKED) c->corpse_flags |= CORPSE_CLOAKED;
    obj->uid = body.uid;
    c->class_index = e->class_index;
    c->animation = entity_death_animation(e);
    c->tag = entity_body_centre_tag(e);
    c->offset = e->render_offset;
    // The slot order must be kept: corpse_draw uses the same index for the class's
    // body_prop_points.
    for (int32_t i = 0; i < CORPSE_MAX_PROPS; ++i) {
        c->props[i] = e->prop_meshes[i];
        c->prop_tags[i] = e->prop_tags[i];
    }
    take_effects(c, e);
    if (entity_is_burning(e)) {
        entity_burning_to_corpse(body.handle, obj->handle);
        c->corpse_flags |= CORPSE_BURNING;
    }
    if (own_mesh) {
        load_corpse_mesh(c, cls->corpse_mesh_file);
    } else {
        obj->character = body.character;
        // The instance changes owner here; clearing the entity's pointer leaves the corpse as the
        // one holder.
        body.character = nullptr;
    }
    // The animation is not played here but in the first corpse_do_frame, which also settles the
    // corpse afterwards.
    if (play_death_animation && c->animation >= 0) c->corpse_flags |= CORPSE_PLAY_DEATH;
    const bool awake = (obj->physics.flags & PF_ACTIVE) != 0;
    // Awake corpses get 20 seconds, or 5 in multiplayer; sleeping ones get 5, or 0 in multiplayer.
    c->timer = awake ? (Multiplayer_active ? AWAKE_TIME_MP : AWAKE_TIME) : (Multiplayer_active ? ASLEEP_TIME_MP : ASLEEP_TIME);
    // This must follow the timer's setting, since settling may start a fade that puts its own time
    // there. A corpse with a death animation still to play waits, because its centre tag will move
    // with the pose.
    if (humanoid && !(c->corpse_flags & CORPSE_PLAY_DEATH)) corpse_settle(c);
    obj->material = body.material;
    c->creation_time = game_seconds();
    obj->life = cls != nullptr ? cls->life.current : 1.0f;
    obj->physics.velocity = {0, 0, 0};
    obj->physics.rot_velocity = {0, 0, 0};
    // Corpses of non-humanoids are kept whatever the entity's flag says.
    if ((e->entity_flags & ENTITY_KEEP_CORPSE) || !humanoid) c->corpse_flags |= CORPSE_KEPT;
    if (keep) c->corpse_flags |= CORPSE_LEVEL_KEPT;
    if (e->entity_flags2 & ENTITY_HOST_CARRIES) {
        obj->host = body.host;
        obj->host_tag = body.host_tag;
        obj->host_offset_position = body.host_offset_position;
        obj->host_offset_orientation = body.host_offset_orientation;
    }
    // The new corpse counts towards the limit at once: if three were active before, this fourth
    // one makes the oldest fade.
    list_append(c);
    fade_beyond_limit();
    if ((obj->physics.flags & PF_COLLIDE) && !(obj->flags & OF_CREATED_HIDDEN)) obj_collide_pairs_add(obj);
    return c;
}

// Fits the collision radius to the pose, then probes from 1 above the body's centre to 1 below it.
// With nothing there, physics is woken and the corpse falls; on a live object it starts fading; on
// level geometry it stays where it is.
void corpse_settle(corpse_object* c) {
    game_object& obj = c->head;
    const vector3 centre = tag_position(c);
    // The sphere sits at the object's position but has to reach the body's centre with 1 to spare:
    // a centre 0.8 away gives a radius of 1.8.
    const float reach = vector_distance(&obj.position, &centre) + 1.0f;
    obj.radius = reach;
    obj.physics.collision_radius = reach;
    const vector3 start = {centre.x, centre.y + 1.0f, centre.z};
    const vector3 end = {centre.x, centre.y - 1.0f, centre.z};
    collide_hit hit = {};
    hit.fraction = 1.0f;
    hit.object = OBJ_HANDLE_NONE;
    if (!collide_line(&start, &end, 0, &hit)) {
        physics_wake(&obj);
    } else if (obj_from_handle(hit.object) != nullptr) {
        corpse_start_fade(c);
    }
}

// Ground within THUD_DISTANCE below ends the motion with the thud. Otherwise the contact was a
// wall or an edge, and the velocity is turned away from it so that the corpse goes on falling.
int32_t corpse_contact(corpse_object* c) {
    game_object& obj = c->head;
    physics_info& ph = obj.physics;
    const vector3 below = {obj.position.x, obj.position.y - THUD_DISTANCE, obj.position.z};
    collide_hit hit = {};
    hit.fraction = 1.0f;
    hit.object = OBJ_HANDLE_NONE;
    if (collide_line(&obj.position, &below, 0, &hit)) {
        // The ground found by the probe replaces the contact the physics step reported.
        ph.contact = hit;
        foley_play_on_object(Thud_sound, &obj);
        physics_stop(&obj);
        // Landed on a door leaf or a lift: it would be left hanging in the air.
        if (obj_from_handle(hit.object) != nullptr && hit.inverse_mass <= 0.0f) corpse_start_fade(c);
        return PHYSICS_CONTACT_STOP;
    }
    const vector3 n = ph.contact.normal;
    // Negative while the corpse moves into the surface; if it is already leaving, the velocity
    // stays untouched.
    const float into = vector_dot(&ph.velocity, &n);
    if (into < 0.0f) {
        // Removes the inward speed and adds a tenth of it outwards: with into at -10, the speed
        // along the normal goes from -10 to +1.
        ph.velocity = minus(ph.velocity, scaled(n, into * 1.1f));
        vector3 away = minus(obj.position, ph.contact.hit_point);
        vector_normalize_safe(&away);
        const float cosine = vector_dot(&n, &away);
        // Pushes the corpse off edges, where the way from the hit point to its position strays
        // from the normal. Straight on, the cosine is 1 and nothing is added; with a cosine of 0.5
        // and into at -10, 5.5 is added along away.
        ph.velocity = plus(ph.velocity, scaled(away, -into * 1.1f * (1.0f - cosine)));
    }
    return PHYSICS_CONTACT_USED;
}

void corpse_do_frame(corpse_object* c) {
    game_object& obj = c->head;
    if (obj.life < 0.0f) obj_delete(&obj);
    // The timer runs for kept corpses too, so one that loses its protection after the time is up
    // starts fading in that same frame.
    c->timer -= Frametime;
    if (!corpse_is_kept(c) && c->timer <= 0.0f) {
        // The timer expires twice: the first time starts the one-second fade, the second deletes
        // the corpse. A burning corpse does not start fading here until its burning flag is gone.
        if (corpse_is_fading(c)) obj_delete(&obj);
        else if (!corpse_is_burning(c)) corpse_start_fade(c);
    }
    if ((c->corpse_flags & CORPSE_PLAY_DEATH) && c->animation >= 0) {
        animation* anim = anim_by_index(c->animation);
        if (obj.character != nullptr && anim != nullptr) {
            character_instance_stop_states(obj.character, true);
            character_instance_play(obj.character, anim->file_name, 1.0f, true, nullptr);
            const float length = character_anim_length(obj.character, anim->file_name, nullptr);
            // Advancing by twice the length carries the animation past its end in a single step,
            // so the body shows its final pose: 1.5 seconds of animation are advanced by 3.
            character_instance_process_anims(obj.character, 2.0f * length);
        }
        // Cleared even when the character or the animation was missing, so this is tried only
        // once. Settling follows because the centre tag now stands where the final pose puts it.
        c->corpse_flags &= ~CORPSE_PLAY_DEATH;
        corpse_settle(c);
    }
    if ((c->corpse_flags & CORPSE_ANIMATING) && obj.character != nullptr)
        character_instance_process_anims(obj.character, Frametime);
}

void corpse_render_params(const corpse_object* c, mesh_render_params* params) {
    mesh_render_params_init(params);
    params->flags |= MESH_RENDER_LIGHT_RIG;
    // The rig lights the body in white: with no colour of its own it would be drawn black.
    params->rig_color[0] = params->rig_color[1] = params->rig_color[2] = 255;
    const entity_class* cls = class_of(c);
    if (cls != nullptr && cls->lod_count > 1) params->lod_index = entity_class_lod(&c->head.position, c->class_index);
    if (corpse_is_fading(c)) {
        // The fade's remaining second maps to 255 down to 0, rounded: 1.0 gives 255.5, clamped to
        // 255, and 0.5 gives 128. A timer just below zero is clamped to 0.
        const float alpha = c->timer * 255.0f + 0.5f;
        params->alpha = alpha < 0.0f ? 0 : alpha > 255.0f ? 255 : static_cast<int32_t>(alpha);
    }
}

// Queues the body and then each prop at its tag on the body. All share one set of parameters, so
// the props fade and are lit together with the body.
void corpse_draw(corpse_object* c) {
    game_object& obj = c->head;
    mesh_render_params params;
    corpse_render_params(c, &params);
    const entity_class* cls = class_of(c);
    // Remembers whether a mode was really pushed, so that the pop at the end stays balanced.
    bool pushed = false;
    if (cls != nullptr && (entity_class_render_flags(cls) & CLASS_RENDER_OWN_MODE)) {
        int32_t mode = -1;
        if (gameplay_choose_render_mode(static_cast<int32_t>(CLASS_RENDER_OWN_MODE), 0, &mode) && mode >= 0) {
            gr_vision_mode_push(mode);
            pushed = true;
        }
    }
    const vector3 mesh_at = plus(obj.position, c->offset);
    if (obj.character != nullptr) character_instance_queue_render(obj.character, &mesh_at, &obj.orientation, &params);
    else if (c->static_mesh != nullptr) k3d_queue_render(c->static_mesh, &obj.position, &obj.orientation, &params, -1);
    // The attachment points come from the class, so a corpse with no valid class is drawn without
    // props.
    for (int32_t i = 0; i < CORPSE_MAX_PROPS && cls != nullptr; ++i) {
        k3d_mesh* prop = c->props[i];
        const int32_t point = cls->body_prop_points[i];
        if (prop == nullptr || point < 0) continue;
        matrix3 at_orientation;
        vector3 at;
        if (obj.character != nullptr)
            character_instance_get_tag_world(obj.character, point, &obj.orientation, &mesh_at, &at_orientation, &at);
        else if (c->static_mesh != nullptr)
            k3d_get_tag_world(c->static_mesh, point, &obj.orientation, &obj.position, &at_orientation, &at);
        else
            continue;
        if (c->prop_tags[i] >= 0) {
            // The prop's own tag meets the body's: undo the tag's pose inside the prop.
            vector3 tag_at, turned;
            matrix3 tag_orientation, inverse, aligned;
            k3d_get_tag(prop, c->prop_tags[i], &tag_at, &tag_orientation);
            matrix_transpose(&tag_orientation, &inverse);
            matrix_multiply(&at_orientation, &aligned, &inverse);  // inverse · body tag
            vector_mul_matrix(&tag_at, &turned, &aligned);
            // Moves the prop's origin back so that its tag lands on the body's tag. Without
            // rotation, a prop tag at (0, 0, 1) and a body tag at (5, 2, 3) put the origin at (5,
            // 2, 2).
            at = minus(at, turned);
            at_orientation = aligned;
        }
        k3d_queue_render(prop, &at, &at_orientation, &params, -1);
    }
    if (pushed) gr_vision_mode_pop();
}

// The corpse goes only when life drops below zero: with a life of 1, a damage of 1 leaves it at 0
// and still there.
void corpse_damage(corpse_object* c, float damage, int32_t damage_type) {
    if (damage_type != DAMAGE_CORPSE) return;
    c->head.life -= damage;
    if (c->head.life < 0.0f) obj_delete(&c->head);
}

// Deletes the carried item and the effects, then drops the mesh together with its group. The props
// are not released here.
void corpse_destroy(corpse_object* c) {
    obj_delete(obj_from_handle(c->carried_item));
    for (int32_t i = 0; i < c->effect_count; ++i) obj_delete(obj_from_handle(c->effects[i]));
    c->effect_count = 0;
    // Both pointers lead into the group's memory, so they are cleared before it is released.
    c->head.mesh = nullptr;
    c->static_mesh = nullptr;
    mem_group_release(&c->group);
    c->group = {};
    list_unlink(c);
}

// Sets or clears the flag on each listed corpse, so no value from an earlier frame is left over.
void corpse_mark_before_render() {
    for (corpse_object* c = corpse_list_first(); c != nullptr; c = corpse_list_next(c)) {
        if (c->head.flags & OF_IN_VIEW) c->corpse_flags &= ~CORPSE_UNSEEN;
        else c->corpse_flags |= CORPSE_UNSEEN;
    }
}

void corpse_offset(const corpse_object* c, vector3* out) { *out = c->offset; }
