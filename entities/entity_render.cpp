// Entity drawing, in the order the drawing pass needs it: nothing is worked out for a body
// outside the view, the body is flushed with its own vision mode before the props get theirs.
#include "entities/entity_render.h"

#include <cmath>
#include <initializer_list>
#include <strings.h>

#include "core/console.h"
#include "core/localize.h"
#include "core/timer.h"
#include "entities/ai_seams.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "gameplay/cutscene.h"
#include "gameplay/gameplay.h"
#include "graphics/gr_3d.h"
#include "graphics/gr_d3d_view.h"
#include "graphics/gr_mode.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_vertex.h"
#include "graphics/gr_view.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "models/static_mesh.h"
#include "multiplayer/multi.h"
#include "objects/corpse.h"
#include "objects/mover.h"
#include "objects/object_pool.h"
#include "player_weapons/autoaim.h"
#include "player_weapons/camera.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon.h"
#include "weapons/hand_held.h"
#include "world/portal.h"

// Draws an entity in two queue passes, first the body and then its props, each flushed under its
// own vision mode. One parameter block gathers scope tint, hit flash, rig colour and opacity
// before the body is queued, and its tints are then handed on to the props. The hit flash keeps
// its timeline in two timestamps on the entity, and drawing steps it, so it stands still while the
// entity is culled. Visibility is decided before the first vision mode is pushed, so the early
// returns have nothing to undo.
bool Entity_render_as_spheres = false;
CONSOLE_BOOL(Cmd_entity_spheres, "entity_spheres", Entity_render_as_spheres);

const uint8_t ENTITY_NIGHT_VISION_RIG[3] = {0, 255, 0};
void (*Entity_render_flush)() = mesh_queue_draw;

namespace {

// A full flash lasts about 500 ms: 100 rising, 300 held, 100 falling.
constexpr int32_t FLASH_RAMP_MS = 100;
constexpr int32_t FLASH_HOLD_MS = 300;
constexpr float SPHERE_RADIUS = 0.1f;
// A squared distance, so the radius is about 0.354.
constexpr float INSIDE_BODY_SQ = 0.125f;
constexpr float MP_CROWDED_LOD_SCALE = 0.75f;

bool has(const entity* e, uint32_t flag) { return e->cls != nullptr && (e->cls->flags & flag) != 0; }

void set_tints(mesh_render_params* p, float r, float g, float b)
{
    // This flag doubles as the sign that tints are set: entity_render reads it back to decide
    // whether the props are tinted too.
    p->flags |= MESH_RENDER_RIG_ORIENTED;
    p->rig_tint[0] = r;
    p->rig_tint[1] = g;
    p->rig_tint[2] = b;
}

// The view player's zoomed rail weapons mark what is under their scope.
void scope_tints(const entity* e, mesh_render_params* p)
{
    player* viewer = Render_view_player;
    if (viewer == nullptr) return;
    entity* holder = entity_from_handle(player_entity_handle(viewer));
    if (holder == nullptr || holder->current_gun == nullptr) return;
    const int32_t type = holder->current_gun->weapon_type;
    if (type != WT_NEEDLE_GUN && type != WT_RAILGUN) return;
    gun* part = gun_get_fp_part(holder->current_gun);
    if (part == nullptr || !gun_fp_is_zoomed(part)) return;
    const bool locked = Main_player != nullptr && autoaim_has_enemy_lock(Main_player);
    const bool targeted = gun_fp_scope_target(part) == e->head.handle;
    // The needle gun tints only the body that is both under the scope and locked. The railgun
    // tints each body drawn while zoomed, and more strongly in blue for the locked target.
    if (type == WT_NEEDLE_GUN) {
        if (targeted && locked) set_tints(p, 0.5f, -0.75f, -0.75f);
    } else if (targeted && locked) {
        set_tints(p, -1.0f, -1.0f, -3.0f);
    } else {
        set_tints(p, -0.5f, -2.0f, -2.0f);
    }
}

// The flash strength now (0..1), stepping its timeline; false when no flash runs.
bool hit_flash_strength(entity* e, float* x)
{
    // The pair of timestamps encodes the phase. Ramp alone is the rise, hold alone is the plateau,
    // and both together are the fall. With 40 ms left on the ramp, the strength is 1 - 0.4 = 0.6
    // when rising and 0.4 when falling. The factor 0.01 is one over FLASH_RAMP_MS, so the two must
    // change together.
    timestamp& ramp = e->hit_flash_ramp;
    timestamp& hold = e->hit_flash_hold;
    if (timestamp_valid(ramp)) {
        if (!timestamp_elapsed(ramp)) {
            const float left = static_cast<float>(timestamp_time_left(ramp)) * 0.01f;
            *x = timestamp_valid(hold) ? left : 1.0f - left;
            return true;
        }
        timestamp_clear(ramp);
        // A ramp that ends with the hold still set was the fall, so both are cleared and the next
        // call reports no flash. Otherwise the rise has ended and the plateau begins.
        if (timestamp_valid(hold)) {
            timestamp_clear(hold);
            *x = 0.0f;
        } else {
            timestamp_set(hold, FLASH_HOLD_MS);
            *x = 1.0f;
        }
        return true;
    }
    if (!timestamp_valid(hold)) return false;
    // The elapsed hold is left set on purpose, because its presence is what marks the new ramp as
    // the fall.
    if (timestamp_elapsed(hold)) timestamp_set(ramp, FLASH_RAMP_MS);
    *x = 1.0f;
    return true;
}

void hit_flash(entity* e, mesh_render_params* p)
{
    float x;
    if (!hit_flash_strength(e, &x)) return;
    // At full strength a is 0.5 and b is -0.75, so kind 0 gives (0.5, 0.5, -0.75). Both shrink
    // towards zero with the strength.
    const float a = 0.5f * x, b = -0.75f * x;
    switch (e->hit_flash_kind) {
    case 0: set_tints(p, a, a, b); break;
    case 1: set_tints(p, a, b, b); break;
    case 2: set_tints(p, b, a, b); break;
    default: set_tints(p, b, b, b); break;
    }
}

bool third_person_override()
{
    // True only in a mirror pass that does not exclude the viewer; there the viewer's own body
    // stays visible even in first person.
    return (Portal_render_flags & PORTAL_RENDER_MIRROR) && !(Portal_render_flags & PORTAL_RENDER_MIRROR_EXCLUDING);
}

bool first_person(const player* p) { return p->camera != nullptr && camera_get_mode(p->camera) == CAMERA_FIRST_PERSON; }

// Steps 9 to 12: bodies the view must not show.
bool hidden_from_view(entity* e, const vector3& view)
{
    player* viewer = Render_view_player;
    // The viewer's own body is hidden in first person, except in such a mirror pass or while the
    // player is using a live object.
    if (viewer != nullptr && !third_person_override() && player_entity_handle(viewer) == e->head.handle &&
        first_person(viewer) && obj_from_handle(viewer->used_object) == nullptr)
        return true;
    // Hides a living humanoid when the view lies inside an upright cylinder around it, nav_height
    // tall. Offsets of 0.3 and 0.1 give 0.10 and hide the body; 0.3 and 0.2 give 0.13 and do not.
    if (entity_is_humanoid(e) && !entity_is_dead(e) && e->ai_mode != 1) {
        const vector3& at = e->head.position;
        const float half = e->ai.nav_height * 0.5f;
        const float dx = view.x - at.x, dz = view.z - at.z;
        if (view.y > at.y - half && view.y < at.y + half && dx * dx + dz * dz < INSIDE_BODY_SQ) return true;
    }
    if (entity_is_in_vehicle(e)) return true;
    // Covers a body the viewer controls that is not the player's own entity; turrets stay visible.
    if (viewer != nullptr && obj_is_player_controlled(&e->head) && obj_get_player(&e->head) == viewer &&
        player_entity_handle(viewer) != e->head.handle && first_person(viewer) && !entity_is_turret(e))
        return true;
    return false;
}

bool push_vision_mode(int32_t kind)
{
    int32_t mode = -1;
    // A false result means nothing was pushed. Callers pass it to flush_and_reopen, which keeps
    // pushes and pops in balance.
    if (!gameplay_choose_render_mode(1, kind, &mode) || mode < 0) return false;
    gr_vision_mode_push(mode);
    return true;
}

void flush_and_reopen(bool pushed)
{
    // The flush must come before the pop, or the queued meshes would be drawn without their vision
    // mode. The queue is then reopened for the next pass.
    Entity_render_flush();
    if (pushed) gr_vision_mode_pop();
    mesh_queue_begin();
}

bool gore_reduced() { return Reduced_gore != 0 || lang_current() == LANG_GERMAN; }

void queue_body(entity* e, mesh_render_params* params)
{
    game_object& obj = e->head;
    character_instance* ci = obj.character;
    // In a cutscene the level of detail keeps the default from the parameter set-up.
    if (ci != nullptr && e->cls->lod_count > 0 && !cutscene_is_playing())
        params->lod_index = entity_class_lod(&obj.position, e->class_index);
    matrix3 orientation = obj.orientation;
    // A player-controlled turret is drawn along its eye orientation, so the model points where the
    // player looks.
    if (entity_is_turret(e) && obj_is_player_controlled(&obj)) orientation = e->eye_orientation;
    if (gore_reduced() && (e->entity_flags2 & EF2_FADING)) {
        // Rounds to the nearest step: a fade of 0.5 gives 128, and anything below about 0.002
        // gives 0. The result replaces the opacity set by entity_render.
        const int32_t alpha = static_cast<int32_t>(e->fade_level * 255.0f + 0.5f);
        if (alpha <= 0) {
            obj_delete(&obj);
            params->alpha = 0;
        } else {
            params->alpha = alpha > 255 ? 255 : alpha;
        }
    }
    vector3 position = obj.position;
    vector_add_in_place(&position, &e->render_offset);
    // The attachment step has already placed a carried body where its mover holds it.
    if (mover_from_handle(obj.host) != nullptr) {
        position = obj.position;
        orientation = obj.orientation;
    }
    if (ci != nullptr) {
        // The setting stays on the instance between draws, so returning to level 0 has to switch
        // the environment map back on, except for classes that forbid chrome.
        if (params->lod_index != 0) ci->no_envmap = 1;
        else if (!has(e, ECF_NO_CHROME)) ci->no_envmap = 0;
        // For this one model, a rider at a complete standstill gets a new pose stamp on each draw.
        // The unsigned cast lets the counter wrap instead of overflowing.
        if ((e->entity_flags2 & EF2_RIDING_ANIMATION) && obj.physics.velocity.x == 0.0f &&
            obj.physics.velocity.y == 0.0f && obj.physics.velocity.z == 0.0f && ci->base != nullptr &&
            strcasecmp(ci->base->name, "vovuv_jeep") == 0)
            ci->pose_stamp = static_cast<int16_t>(static_cast<uint16_t>(ci->pose_stamp) + 1u);
        character_instance_queue_render(ci, &position, &orientation, params);
    } else if (obj.mesh != nullptr) {
        k3d_queue_render(obj.mesh, &position, &orientation, params, -1);
    }
}

// Only NaN is replaced; infinities pass through.
float finite_or_zero(float v) { return std::isnan(v) ? 0.0f : v; }

}  // namespace

int32_t entity_class_lod(const vector3* position, int32_t class_index)
{
    if (class_index < 0 || class_index >= Entity_class_count) return -1;
    const entity_class& c = Entity_classes[class_index];
    const float d = gr_lod_distance(position) * Mesh_lod_scale;
    const float scale = Multiplayer_active && multi_configured_bot_count() > 2 ? MP_CROWDED_LOD_SCALE : 1.0f;
    // Starts at the level past the last distance and takes the first level whose scaled distance
    // exceeds d. With distances 10 and 20, d = 15 gives level 1 and d = 25 gives level 2. Under
    // the crowded scale they become 7.5 and 15, so d = 15 already gives level 2.
    int32_t lod = c.lod_count;
    for (int32_t i = 0; i < c.lod_count; ++i)
        if (c.lod_distances[i] * scale > d) {
            lod = i;
            break;
        }
    // Multiplayer never uses the finest level.
    if (Multiplayer_active && lod == 0) lod = 1;
    return lod;
}

void entity_hit_flash(entity* e, int32_t kind)
{
    // Only starts the ramp and stores the kind; the strength is worked out when the entity is next
    // drawn.
    timestamp_set(e->hit_flash_ramp, FLASH_RAMP_MS);
    e->hit_flash_kind = static_cast<uint8_t>(kind);
}

void entity_render(entity* e)
{
    game_object& obj = e->head;
    if (e->entity_flags4 & EF4_NEVER_DRAWN) return;
    if (!cutscene_is_playing() && gr_cull_sphere(&obj.position, obj.radius)) return;
    mesh_render_params params;
    mesh_render_params_init(&params);
    scope_tints(e, &params);
    params.flags |= MESH_RENDER_LIGHT_RIG;
    // Runs after the scope tints, so a running flash overwrites them.
    hit_flash(e, &params);
    const bool night_vision = Render_view_player != nullptr && (Render_view_player->flags & PF_PLAYER_NIGHT_VISION);
    const uint8_t* rig = night_vision ? ENTITY_NIGHT_VISION_RIG : e->body_colour;
    for (int i = 0; i < 3; ++i) params.rig_color[i] = rig[i];
    params.alpha = e->opacity;
    params.rig_orientation = obj.orientation;
    vector3 view;
    matrix3 view_orientation;
    gr_get_view(&view, &view_orientation);
    if (hidden_from_view(e, view)) return;
    // Humanoids and classes killed by EMP choose their mode with kind 2, other bodies with kind 1;
    // the props pass uses kind 2 throughout.
    const bool pushed = push_vision_mode(entity_is_humanoid(e) || has(e, ECF_EMP_KILLS) ? 2 : 1);
    if (Entity_render_as_spheres) {
        gr_set_color(0, 255, 0, 255);
        // Unfogged and over everything: a debug view must show at any distance.
        gr_3d_sphere(&obj.position, SPHERE_RADIUS, GR_MODE_2D_FLAT);
    } else {
        queue_body(e, &params);
    }
    flush_and_reopen(pushed);
    const bool props_pushed = push_vision_mode(2);
    entity_render_props(e, (params.flags & MESH_RENDER_RIG_ORIENTED) != 0, params.rig_tint);
    flush_and_reopen(props_pushed);
}

void entity_render_props(entity* e, bool tinted, const float tints[3])
{
    character_instance* ci = e->head.character;
    if (ci == nullptr || e->cls == nullptr) return;
    vector3 body = e->head.position;
    vector_add_in_place(&body, &e->render_offset);
    for (int32_t i = 0; i < ENTITY_BODY_PROP_POINTS; ++i) {
        k3d_mesh* prop = e->prop_meshes[i];
        if (prop == nullptr) continue;
        vector3 at;
        matrix3 orientation;
        character_instance_get_tag_world(ci, e->cls->body_prop_points[i], &e->head.orientation, &body, &orientation,
                                         &at);
        float* parts[] = {&at.x, &at.y, &at.z};
        // Cleans the position, and the loop below the nine matrix values, so that a NaN from the
        // pose never reaches the queue.
        for (float* v : parts) *v = finite_or_zero(*v);
        for (vector3* row : {&orientation.right, &orientation.up, &orientation.forward})
            for (float* v : {&row->x, &row->y, &row->z}) *v = finite_or_zero(*v);
        if (e->prop_tags[i] != -1) {
            // The prop's own tag sits on the prop point.
            vector3 tag_at, turned;
            matrix3 tag_orientation;
            k3d_get_tag(prop, e->prop_tags[i], &tag_at, &tag_orientation);
            // Shifts the prop back by its own tag offset, turned into the world. With an unrotated
            // point and a tag at (0, 0, 0.2), the prop moves by (0, 0, -0.2) and the tag lands on
            // the point.
            vector_negate(&tag_at);
            vector_mul_matrix(&tag_at, &turned, &orientation);
            vector_add_in_place(&at, &turned);
        }
        mesh_render_params params;
        mesh_render_params_init(&params);
        params.flags |= MESH_RENDER_LIGHT_RIG;
        if (tinted) set_tints(&params, tints[0], tints[1], tints[2]);
        // Props keep the body's own colour under night vision and are queued at full alpha,
        // whatever the body's opacity.
        for (int c = 0; c < 3; ++c) params.rig_color[c] = e->body_colour[c];
        params.rig_orientation = e->head.orientation;
        params.alpha = 255;
        k3d_queue_render(prop, &at, &orientation, &params, -1);
    }
}

uint32_t entity_class_render_flags(const entity_class* cls) { return cls->flags; }
