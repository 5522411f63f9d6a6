// The eye and the prop points. Coronas keep the prop point they were created on, so two or more
// coronas each stay on their own point whatever order the glare list runs in.
#include "entities/entity_eye.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <strings.h>

#include "core/console.h"
#include "core/scalar.h"
#include "core/timer.h"
#include "effects/glare.h"
#include "entities/entity.h"
#include "entities/ai_seams.h"
#include "entities/entity_class.h"
#include "entities/entity_death.h"
#include "gameplay/cutscene.h"
#include "gameplay/level.h"
#include "models/character.h"
#include "models/static_mesh.h"
#include "objects/corpse.h"
#include "objects/entity_move.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon_core.h"

// Works out each frame where an entity sees from, and turns its head or spine bones to follow the
// view. entity_update_eye builds the eye position from the body position plus a stance offset or a
// model tag; entity_update_bending asks entity_bend_choice which bones may bend, runs the blend
// timers and hands a weight to bend_head or bend_spine. Both read eye_orientation and write bone
// overrides on the character instance, raising pose_stamp so that the next pose is taken afresh.
// The tag look-ups serve the eye, the weapon points and the glares alike.
bool Spine_bending_enabled = true;
CONSOLE_BOOL(Cmd_spine_bending, "spine_bending", Spine_bending_enabled);

namespace {

constexpr int32_t STANCE_MS = 200;
constexpr float DEG_TO_RAD = MATH_PI / 180.0f;
constexpr int32_t BEND_MS = 200;
// One over BEND_MS, so that 200 ms gives a weight of 1; change the two together.
constexpr float BEND_RATE = 0.005f;  // weight per millisecond
// Spine limits in radians with up positive, the sign bend_spine gives the pitch before it clamps.
constexpr float SPINE_PITCH_MIN = -0.657f;
constexpr float SPINE_PITCH_MAX = 0.989f;
constexpr float HEAD_PITCH_MIN = -50.0f * DEG_TO_RAD, HEAD_PITCH_MAX = 25.0f * DEG_TO_RAD;
constexpr float HEAD_HEADING_MAX = 60.0f * DEG_TO_RAD;
constexpr int32_t MOTION_COWER = 31;
constexpr int32_t FIRST_CROUCH_ACTION = 28, LAST_CROUCH_ACTION = 30;
constexpr uint32_t EF2_BENDING = EF2_SPINE_BENDING | EF2_HEAD_BENDING;

vector3 turned_offset(const entity* e, const vector3& offset)
{
    vector3 out;
    vector_mul_matrix(&offset, &out, &e->head.orientation);
    return out;
}

// Crouching is tested first, so an entity that crouches and leans at once takes the crouch offset.
const vector3& stance_offset(const entity* e)
{
    const entity_class& c = *e->cls;
    if (e->entity_flags & EF_CROUCHING) return c.eye_offsets[1];
    if (e->entity_flags2 & EF2_LEAN_LEFT) return c.eye_offsets[2];
    if (e->entity_flags2 & EF2_LEAN_RIGHT) return c.eye_offsets[3];
    return c.eye_offsets[0];
}

// A class may lack a bone, given as -1, and the overrides are indexed by bone, so release and
// set_override test here first.
bool valid_bone(const character_instance* ci, int32_t bone)
{
    return bone >= 0 && ci->base != nullptr && bone < ci->base->bone_count;
}

// Letting go of or setting an override makes the pose stale, also on a model that no animation
// poses again (a turret at rest): the next look-up poses afresh.
void release(character_instance* ci, int32_t bone)
{
    // An override that is already off leaves the stamp alone, so repeated releases do not force
    // new poses.
    if (!valid_bone(ci, bone) || !ci->overrides[bone].active) return;
    ci->overrides[bone].active = 0;
    ++ci->pose_stamp;
}

// Needs both a character and a class; the callers test for them. Bones the model lacks are skipped
// by release.
void release_all(entity* e)
{
    character_instance* ci = e->head.character;
    release(ci, e->cls->head_bone);
    release(ci, e->cls->upper_spine_bone);
    release(ci, e->cls->lower_spine_bone);
}

// The rotation is the bone's whole rotation in model space, not a turn added to the animation;
// both bend methods multiply the animated pose in before they call.
void set_override(character_instance* ci, int32_t bone, const matrix3& rotation, float weight)
{
    if (!valid_bone(ci, bone)) return;
    bone_override& o = ci->overrides[bone];
    o.rotation = rotation;
    o.weight = weight;
    o.active = 1;
    ++ci->pose_stamp;
}

// The bones' model-space rotations as the animation alone poses them: the overrides are let go
// and the pose taken afresh (the new overrides apply at the next pose).
void unbent_poses(character_instance* ci, const int32_t* bones, int32_t count, matrix3* out)
{
    // All the overrides go off before any bone is computed, so no pose is read while another bone
    // of the set is still bent. The indices are not tested here; the caller must have done so.
    for (int32_t i = 0; i < count; ++i) ci->overrides[bones[i]].active = 0;
    ++ci->pose_stamp;
    for (int32_t i = 0; i < count; ++i) {
        matrix43 m;
        character_instance_compute_bone(ci, &m, bones[i]);
        out[i] = m.rot;
    }
    ++ci->pose_stamp;
}

bool ai_mode_bends(int32_t mode)
{
    return mode == 3 || mode == 9 || mode == 10 || mode == 20 || mode == 21 || mode == 22;
}

float clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// False when the target lies beyond the horizontal limit: no head bend this frame.
bool bend_head(entity* e, float w)
{
    character_instance* ci = e->head.character;
    const int32_t bone = e->cls->head_bone;
    if (!valid_bone(ci, bone)) return false;
    release(ci, e->cls->upper_spine_bone);
    release(ci, e->cls->lower_spine_bone);
    release(ci, bone);  // the angles are the animation's pose to the look
    vector3 look;
    // The transpose takes the world look direction into the body frame, the frame
    // entity_head_angles expects.
    vector_mul_matrix_transpose(&e->eye_orientation.forward, &look, &e->head.orientation);
    matrix3 parent, local;
    float pitch, heading, bank;
    entity_head_angles(ci, bone, &look, &parent, &local, &pitch, &heading, &bank);
    float pitch_lo = HEAD_PITCH_MIN, pitch_hi = HEAD_PITCH_MAX, heading_max = HEAD_HEADING_MAX;
    if (entity_is_turret(e) || entity_is_mech(e)) {
        // The limits are in degrees and symmetric: a turret_limits[1] of 30 allows a pitch from
        // -30 to 30 degrees.
        pitch_hi = static_cast<float>(e->turret_limits[1]) * DEG_TO_RAD;
        pitch_lo = -pitch_hi;
        heading_max = static_cast<float>(e->turret_limits[0]) * DEG_TO_RAD;
    }
    // Looking almost straight up or down, heading and bank are no longer well defined and could
    // jump; zeroing them also keeps a stray heading from failing the limit test below.
    if (std::fabs(std::fabs(pitch) - MATH_PI * 0.5f) < 0.01f) heading = bank = 0.0f;
    if (heading > heading_max || heading < -heading_max) {
        release(ci, bone);
        return false;
    }
    matrix3 turn, bent;
    matrix_from_angles(&turn, clamp(pitch, pitch_lo, pitch_hi), bank, heading);
    // Reverses the split made in entity_head_angles: local is look · inverse parent, so an
    // unclamped turn times parent gives the look rotation back.
    matrix_multiply(&parent, &bent, &turn);  // turn · parent
    set_override(ci, bone, bent, w);
    return true;
}

void bend_spine(entity* e, float w)
{
    character_instance* ci = e->head.character;
    float pitch, bank, heading;
    matrix_get_angles(&e->eye_orientation, &pitch, &bank, &heading);
    pitch = -pitch;  // looking up is positive here
    if (std::fabs(pitch) < 0.01f) return;
    // Each of the two spine bones is turned by half the clamped pitch: a pitch of 1.2 is held to
    // 0.989, which gives 0.4945 for each bone.
    const float half = clamp(pitch, SPINE_PITCH_MIN, SPINE_PITCH_MAX) * 0.5f;
    const vector3 x_axis = {1, 0, 0};
    matrix3 turn;
    matrix_from_axis_angle(&turn, &x_axis, -half);
    const int32_t bones[2] = {e->cls->lower_spine_bone, e->cls->upper_spine_bone};
    // Both bones are tested before unbent_poses, which indexes the overrides without a test of its
    // own.
    if (!valid_bone(ci, bones[0]) || !valid_bone(ci, bones[1])) return;
    matrix3 poses[2];
    unbent_poses(ci, bones, 2, poses);
    for (int32_t i = 0; i < 2; ++i) {
        matrix3 bent;
        matrix_multiply(&turn, &bent, &poses[i]);  // pose · turn: each row turned about the model's x axis
        set_override(ci, bones[i], bent, w);
    }
}

}  // namespace

void entity_release_bones(entity* e)
{
    if (e->head.character != nullptr && e->cls != nullptr) release_all(e);
}

// The character goes before the mesh. The tag is passed on without a range test, unlike in
// obj_get_tag_world, and the outputs stay untouched when the result is false.
bool obj_get_tag_local(game_object* obj, int32_t tag, matrix3* orientation, vector3* position)
{
    if (obj->character != nullptr) {
        character_instance_get_tag(obj->character, tag, position, orientation);
        return true;
    }
    if (obj->mesh == nullptr) return false;
    k3d_get_tag(obj->mesh, tag, position, orientation);
    return true;
}

bool obj_get_tag_world(game_object* obj, int32_t tag, const matrix3* orientation, const vector3* position,
                       matrix3* orientation_out, vector3* position_out)
{
    // An index the model does not have (-1, or past its bones and attachments) answers the
    // owner's own pose, so a bad tag of a table never reads outside the model.
    if (obj->character != nullptr && obj->character->base != nullptr) {
        const base_character* b = obj->character->base;
        // Bones and attachments share one index range: with 20 bones and 3 attachments, tags 0 to
        // 22 are accepted.
        if (tag >= 0 && tag < b->bone_count + b->attachment_count) {
            character_instance_get_tag_world(obj->character, tag, orientation, position, orientation_out, position_out);
            return true;
        }
    } else if (obj->mesh != nullptr && tag >= 0 && tag < obj->mesh->tag_count) {
        k3d_get_tag_world(obj->mesh, tag, orientation, position, orientation_out, position_out);
        return true;
    }
    if (orientation_out != nullptr) *orientation_out = *orientation;
    if (position_out != nullptr) *position_out = *position;
    return false;
}

// The outputs hold the body's own pose before any test, so a caller that gets false still has a
// usable position and orientation.
bool entity_get_prop_point(entity* e, int32_t index, vector3* position, matrix3* orientation)
{
    *position = e->head.position;
    *orientation = e->head.orientation;
    if (e->cls == nullptr || e->head.character == nullptr || index < 0 || index >= e->cls->weapon_point_count)
        return false;
    // The render offset goes onto a copy, leaving the entity's position as it is; the fallback
    // pose above does not include it.
    vector3 at = e->head.position;
    vector_add_in_place(&at, &e->render_offset);
    character_instance_get_tag_world(e->head.character, e->cls->weapon_points[index], &e->head.orientation, &at,
                                     orientation, position);
    return true;
}

void entity_move_attachments(entity* e)
{
    for (int32_t i = 0; i < e->glare_count && i < ENTITY_MAX_GLARES; ++i) {
        glare* g = e->glares[i];
        // A negative point leaves the glare where it is. A point past the model's tags is not
        // skipped: obj_get_tag_world then answers the body's pose and the glare sits there.
        if (g == nullptr || e->glare_points[i] < 0) continue;
        matrix3 orientation;
        obj_get_tag_world(&e->head, e->glare_points[i], &e->head.orientation, &e->head.position, &orientation,
                          &g->position);
        g->direction = orientation.forward;
    }
}

// A model takes its eye from the stance offsets if humanoid, else from the class's eye tag;
// without a tag the eye stays put. A player without a model uses the offsets directly. The old
// position is saved before the new one is written, so a second call in a frame would lose it;
// entity_update_positions guards against that.
void entity_update_eye(entity* e, bool force)
{
    if (entity_is_dead(e) || e->cls == nullptr) return;
    game_object& obj = e->head;
    if (obj.character != nullptr) {
        e->previous_eye_position = e->eye_position;
        if (entity_is_humanoid(e)) {
            vector3 local = stance_offset(e);
            entity_crouch_blend_state blend;
            // While a crouch blend runs it replaces the stance offset altogether, leans included.
            // The duration test keeps the division below from dividing by zero.
            if (entity_crouch_blend(e, &blend) && blend.duration > 0.0f) {
                const float t = blend.elapsed / blend.duration;
                const vector3& stand = e->cls->eye_offsets[0];
                const vector3& crouch = e->cls->eye_offsets[1];
                const vector3& from = blend.toward_crouch ? stand : crouch;
                const vector3& to = blend.toward_crouch ? crouch : stand;
                // With a standing height of 1.7, a crouching one of 1.0 and 0.1 s of 0.4 s
                // elapsed, t is 0.25 and the height 1.525.
                local = {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t};
            }
            const vector3 offset = turned_offset(e, local);
            vector_add(&obj.position, &e->eye_position, &offset);
        } else if (e->cls->eye_prop_point >= 0) {
            matrix3 orientation;
            character_instance_get_tag_world(obj.character, e->cls->eye_prop_point, &obj.orientation, &obj.position,
                                             &orientation, &e->eye_position);
        }
        return;
    }
    // A player's body without a model.
    if (e->owner == nullptr) return;
    // Added along the world axes on the paths below, not turned with the body as the humanoid
    // offset is.
    const vector3& offset = (e->entity_flags & EF_CROUCHING) ? e->cls->eye_offsets[1] : e->cls->eye_offsets[0];
    e->previous_eye_position = e->eye_position;
    if (e->owner->flags & PF_PLAYER_ON_TURRET) {
        vector_add(&obj.position, &e->eye_position, &offset);
        // A fixed gun: the view turns within the gun's frame.
        const game_object* host = obj_from_handle(obj.host);
        if (host != nullptr && host->type == OBJ_CLUTTER) {
            const bool heli = e->current_gun != nullptr && e->current_gun->weapon_type == WT_HELICOPTER_TURRET;
            // The helicopter gun's frame is the orientation stored on the rider; any other gun
            // uses the host's own.
            const matrix3& frame = heli ? obj.host_offset_orientation : host->orientation;
            matrix3 turn;
            matrix_from_angles(&turn, e->view_angles.x, 0.0f, e->view_angles.y);
            matrix_multiply(&frame, &e->eye_orientation, &turn);  // turn · frame
        }
        return;
    }
    // With no stance change under way the eye snaps to its offset. Forced updates, cutscenes and
    // the first second of a level snap too, so none of them shows an ease.
    if (force || cutscene_is_playing() || Level_time < 1.0f ||
        !timestamp_valid(e->stance_timer) || timestamp_elapsed(e->stance_timer)) {
        vector_add(&obj.position, &e->eye_position, &offset);
        // Remembers the settled offset, which is where the next stance change starts from.
        e->stance_from_offset = offset;
        return;
    }
    // The 200 ms stance change eases from the old stance's offset to the new one.
    const float left = static_cast<float>(timestamp_time_left(e->stance_timer)) / static_cast<float>(STANCE_MS);
    // The square root moves the eye fast at first and slowly at the end: with 150 of 200 ms left,
    // t is the root of 0.25, so a quarter of the time covers half the way.
    const float t = std::sqrt(left < 0.0f ? 1.0f : left > 1.0f ? 0.0f : 1.0f - left);
    const vector3& from = e->stance_from_offset;
    const vector3 blended = {from.x + (offset.x - from.x) * t, from.y + (offset.y - from.y) * t,
                             from.z + (offset.z - from.z) * t};
    vector_add(&obj.position, &e->eye_position, &blended);
}

// Sets at most one of the two results. Turrets and mechs are settled before Spine_bending_enabled
// is read, so the switch does not affect them.
void entity_bend_choice(entity* e, bool* head_bend, bool* spine_bend)
{
    *head_bend = *spine_bend = false;
    if (obj_is_hidden(&e->head) || entity_is_dead(e) || (e->entity_flags2 & EF2_FLINCHING) ||
        e->head.character == nullptr || e->cls == nullptr)
        return;
    if (entity_is_turret(e) || entity_is_mech(e)) {
        *head_bend = true;
        return;
    }
    if (!entity_is_humanoid(e) || !Spine_bending_enabled) return;
    if (entity_is_player(e)) {
        *spine_bend = true;
        return;
    }
    // Other humanoids bend only with a live target or one of these flags, and then only in the
    // listed AI modes, while not cowering and with none of the crouch actions playing.
    const bool looking = obj_from_handle(e->ai_target) != nullptr ||
                         (e->entity_flags2 & (EF2_COMPANION | EF2_LOOKING_AROUND)) != 0;
    if (!looking || entity_in_motion_state(e, MOTION_COWER) || !ai_mode_bends(e->ai_mode)) return;
    for (int32_t action = FIRST_CROUCH_ACTION; action <= LAST_CROUCH_ACTION; ++action)
        if (entity_action_playing(e, action)) return;
    *spine_bend = true;
}

// The head or spine flag stays set for as long as a bend shows, blend-out included; EF2_BEND_IN
// and EF2_BEND_OUT tell which timer is running. With neither of those set, the bend is at full
// weight.
void entity_update_bending(entity* e)
{
    if (e->head.character == nullptr || e->cls == nullptr) return;
    bool head, spine;
    entity_bend_choice(e, &head, &spine);
    if (head) spine = false;
    uint32_t& f = e->entity_flags2;
    float w;
    bool apply_head;
    if (!head && !spine) {
        if (!(f & EF2_BENDING)) return;
        if (!(f & EF2_BEND_OUT)) {
            // Out from the weight reached: a blend-in that ran t ms leaves t ms to blend out.
            const int32_t start =
                (f & EF2_BEND_IN) ? BEND_MS - std::max(0, timestamp_time_left(e->bend_in_timer)) : BEND_MS;
            timestamp_set(e->bend_out_timer, start);
            f = (f & ~EF2_BEND_IN) | EF2_BEND_OUT;
        }
        if (timestamp_elapsed(e->bend_out_timer)) {
            f &= ~(EF2_BENDING | EF2_BEND_IN | EF2_BEND_OUT);
            timestamp_clear(e->bend_out_timer);
            release_all(e);
            return;
        }
        w = static_cast<float>(timestamp_time_left(e->bend_out_timer)) * BEND_RATE;
        apply_head = (f & EF2_HEAD_BENDING) != 0;
    } else {
        if (f & EF2_BEND_OUT) {
            // The same in reverse: 50 ms left of the blend-out starts the way in with 150 ms left,
            // again a weight of 0.25, so a quick change of mind does not jump.
            timestamp_set(e->bend_in_timer, BEND_MS - std::max(0, timestamp_time_left(e->bend_out_timer)));
            f = (f & ~EF2_BEND_OUT) | EF2_BEND_IN;
        } else if (!(f & EF2_BENDING)) {
            timestamp_set(e->bend_in_timer, BEND_MS);
            f |= EF2_BEND_IN;
        }
        if ((f & EF2_BEND_IN) && !timestamp_elapsed(e->bend_in_timer)) {
            w = static_cast<float>(BEND_MS - timestamp_time_left(e->bend_in_timer)) * BEND_RATE;
        } else {
            w = 1.0f;
            f &= ~EF2_BEND_IN;
        }
        apply_head = head;
        // Changing between head and spine lets go of the old bones, which the other bend method
        // might leave overridden.
        if (f & EF2_BENDING && ((f & EF2_HEAD_BENDING) != 0) != head) release_all(e);
    }
    // Eased only here, after the timers are read. The timers stay linear, which is what lets the
    // two reversals above match weights by plain subtraction.
    w = math_ease_in_out(clamp(w, 0.0f, 1.0f), 1.0f);
    f = (f & ~EF2_BENDING) | (apply_head ? EF2_HEAD_BENDING : EF2_SPINE_BENDING);
    if (apply_head) bend_head(e, w);
    else bend_spine(e, w);
}

// Reads the bone as currently posed, active overrides included, so a caller wanting angles from
// the animation must release the bones first, as bend_head does.
void entity_head_angles(character_instance* ci, int32_t bone, const vector3* direction, matrix3* parent,
                        matrix3* local, float* pitch, float* heading, float* bank)
{
    matrix43 m;
    character_instance_compute_bone(ci, &m, bone);
    *parent = m.rot;
    vector3 unit = *direction;
    vector_normalize_safe(&unit);
    matrix3 look, inverse;
    matrix_from_unit_forward(&look, &unit);
    matrix_transpose(parent, &inverse);
    matrix_multiply(&inverse, local, &look);  // look · inverse bone
    matrix_get_angles(local, pitch, bank, heading);
    // Brings the heading into a signed range, so 350 degrees becomes -10 and a plus or minus limit
    // test works.
    if (*heading > MATH_PI) *heading -= 2.0f * MATH_PI;
}

void entity_get_eye_position(const entity* e, vector3* out) { *out = e->eye_position; }

// Gives the render offset that entity_get_prop_point adds, not the distance from body to eye.
void entity_eye_offset(const entity* e, vector3* out) { *out = e->render_offset; }

// Where entity_update_eye rebuilds the position it drops this lowering, so it must be applied
// again after each update.
void entity_lower_eye(entity* e, float amount)
{
    // A dead body keeps its eye where it was: lowering it every frame would sink the view.
    if (entity_is_dead(e)) return;
    e->eye_position.y -= amount;
}

void entity_update_positions(entity* e)
{
    // Runs for dead entities too, so their glares still follow the body while the eye stays still.
    entity_move_attachments(e);
    // The eye goes with the body; the eye of the last entity frame stays the previous one, so the
    // liquid test still sees the whole crossing of this frame's move.
    const vector3 previous = e->previous_eye_position;
    entity_update_eye(e, false);
    e->previous_eye_position = previous;
}

// Ignores case; a null or unknown name gives -1.
int32_t entity_prop_point_by_name(const char* name)
{
    for (int32_t i = 0; name != nullptr && i < ENTITY_CLASS_BODY_PROP_POINTS; ++i)
        if (strcasecmp(name, Body_prop_point_names[i]) == 0) return i;
    return -1;
}

bool entity_crouch_blend(const entity* e, entity_crouch_blend_state* out)
{
    *out = {};
    const entity_ai& a = e->ai;
    if (a.motion_next < 0 || a.motion_blend_time <= 0.0f) return false;
    // Relies on the crouch states being numbered without a break from ES_CROUCH to
    // ES_ATTACK_CROUCH_WALK; a crouch state added outside that range would not count.
    const auto crouch = [](int32_t state) { return state >= ES_CROUCH && state <= ES_ATTACK_CROUCH_WALK; };
    // Only a blend that goes into or out of a crouch moves the eye between the two heights.
    if (crouch(a.motion_state) == crouch(a.motion_next)) return false;
    out->running = true;
    out->elapsed = a.motion_blend_elapsed;
    out->duration = a.motion_blend_time;
    // Exactly one end of the blend is a crouch by now, so the next state alone settles the
    // direction.
    out->toward_crouch = crouch(a.motion_next);
    return true;
}

int32_t entity_class_death_tag(const entity* e) { return e->cls != nullptr ? e->cls->head_bone : -1; }

// Falls back to the head when the class has no lower spine bone. The result can still be -1, which
// obj_get_tag_world answers with the body's pose.
int32_t entity_body_centre_tag(const entity* e)
{
    if (e->cls == nullptr) return -1;
    return e->cls->lower_spine_bone >= 0 ? e->cls->lower_spine_bone : e->cls->head_bone;
}
