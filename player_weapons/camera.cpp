// The four player cameras and their modes.
#include "player_weapons/camera.h"

#include <cmath>

#include "audio_input/menu_buttons.h"
#include "core/random.h"
#include "entities/entity.h"
#include "gameplay/cutscene.h"
#include "interface/hud.h"
#include "multiplayer/multi.h"
#include "player_weapons/player.h"
#include "world/level_file.h"
#include "world/room.h"

player_camera Camera_slots[CAMERA_SLOTS];
vector3 Camera_fixed_position;
matrix3 Camera_fixed_orientation;
vector3 Camera_orbit_centre;

namespace {
constexpr float TWO_PI = 6.2831853f;
constexpr float ORBIT_RATE = 0.7853982f;  // a turn in 8 s
constexpr int32_t MENU_BUTTON_SLOW = 10;
constexpr int32_t MENU_BUTTON_FAST = 11;

// Null for a dead entity as well as a missing one, so on death the first- and third-person cameras
// stay where they last were.
entity* followed_entity(const player_camera* cam)
{
    entity* e = player_get_entity(cam->owner);
    return e != nullptr && !entity_is_dead(e) ? e : nullptr;
}

// Stores the room together with the position it was recorded for; the two are written as a pair.
void room_link(player_camera* cam, g_room* room)
{
    cam->head.room = room;
    cam->head.room_link_position = cam->head.position;
}

// Starts from the last known room and the position before this frame's move. When no room is
// found, the old room and its link position stay.
void room_search(player_camera* cam, const vector3* previous)
{
    g_solid* level = Level_state.static_solid;
    if (level == nullptr) return;
    if (g_room* room = g_solid_find_room(level, cam->head.room, previous, &cam->head.position)) room_link(cam, room);
}

// The caller must have set the orientation afresh this frame: both effects rotate it in place and
// would otherwise add up.
void shake_and_kick(player_camera* cam)
{
    matrix3& m = cam->head.orientation;
    if (timestamp_valid(cam->shake_end) && !timestamp_elapsed(cam->shake_end)) {
        // A larger amplitude opens the cone: 0.1 gives 0.9, and anything above 2 is held at -1.
        float e = 1.0f - cam->shake_amplitude;
        e = e < -1.0f ? -1.0f : (e > 1.0f ? 1.0f : e);
        vector3 axis = m.forward;
        vector3 forward;
        vector_random_in_cone(&forward, &axis, e);
        // A copy, because the call below writes the matrix that holds this vector.
        const vector3 up = m.up;
        matrix_from_forward_up(&m, &forward, &up);
        // During the last second the amplitude falls to about 60% on each call: 0.1, 0.06, 0.036.
        // A shake shorter than a second fades from its start.
        if (timestamp_time_left(cam->shake_end) < 1000) cam->shake_amplitude *= 0.6002401f;
    }
    if (timestamp_valid(cam->kick_end)) {
        if (timestamp_elapsed(cam->kick_end)) {
            timestamp_invalidate(cam->kick_end);
        } else if (cam->kick_duration_ms > 0.0f) {
            // The share of the kick still to run, 1 at the start and 0 at the end; the test above
            // keeps a zero duration out of the division.
            const float h = static_cast<float>(timestamp_time_left(cam->kick_end)) / cam->kick_duration_ms;
            matrix_rotate_pitch(&m, camera_kick_angle(cam->kick_angle, h));
        }
    }
}

// Each component approaches its target exponentially with time constant c; the displacement
// over the frame is returned.
float approach(float* current, float target, float c, float t)
{
    // With a time constant near zero the value jumps to the target, which also avoids dividing by
    // zero below.
    if (c < 0.0001f) {
        *current = target;
        return t * target;
    }
    const float decay = std::exp(-t / c);
    // The integral of the decaying value over the frame, so the path depends little on the frame
    // rate. It needs the old value and so comes before the update. From 0 toward 10 with c = 0.2
    // and t = 0.2, decay is 0.368, the displacement 0.736 and the new value 6.32.
    const float displacement = t * target + c * (*current - target) * (1.0f - decay);
    *current = target + (*current - target) * decay;
    return displacement;
}

// Takes off or adds a single turn, which is enough while one step changes a wrapped angle by less
// than a turn: 6.5 becomes about 0.217.
float wrap_angle(float a)
{
    if (a > TWO_PI) a -= TWO_PI;
    if (a < -TWO_PI) a += TWO_PI;
    return a;
}

// A slot without an owner reads the keyboard.
int32_t active_controller(const player_camera* cam)
{
    return cam->owner != nullptr ? cam->owner->settings.controls.controller : CTRL_KEYBOARD;
}

// Turns the controls into a target velocity and target turn rates, eases the current ones toward
// them, then moves the camera. The orientation is rebuilt from cam->angles on every step, so a
// change to the orientation alone is lost at the next one.
void freelook_step(player_camera* cam)
{
    const int32_t controller = active_controller(cam);
    // The press stops the camera dead only while there is no debug target; holding the button
    // selects the slow settings either way.
    if (Debug_target == OBJ_HANDLE_NONE && ctrl_button_pressed(controller, MENU_BUTTON_SLOW, false)) {
        cam->velocity = {0, 0, 0};
        cam->turn_rates = {0, 0, 0};
    }
    // Tested first, so slow wins when both buttons are held.
    if (ctrl_button_held(controller, MENU_BUTTON_SLOW, nullptr)) {
        cam->move_time_constant = 0.5f;
        cam->max_speed = {0.5f, 0.5f, 1.0f};
        cam->turn_speed = {0.5f, 0.5f, 0.0f};
    } else if (ctrl_button_held(controller, MENU_BUTTON_FAST, nullptr)) {
        cam->move_time_constant = 0.2f;
        cam->max_speed = {20.0f, 12.0f, 40.0f};
        cam->turn_speed = {2.0f, 2.0f, 0.0f};
    } else {
        cam->move_time_constant = 0.2f;
        cam->max_speed = {5.0f, 3.0f, 10.0f};
        cam->turn_speed = {2.0f, 2.0f, 0.0f};
    }
    cam->turn_time_constant = 0.1f;

    const matrix3& m = cam->head.orientation;
    const vector3& move = cam->controls.movement;
    vector3 target{0, 0, 0};
    for (int axis = 0; axis < 3; ++axis) {
        // Movement is along the camera's own axes: full forward input at the normal settings gives
        // 10 units per second along m.forward.
        const vector3& row = axis == 0 ? m.right : (axis == 1 ? m.up : m.forward);
        const float s = (axis == 0 ? cam->max_speed.x * move.x
                                   : (axis == 1 ? cam->max_speed.y * move.y : cam->max_speed.z * move.z));
        target.x += row.x * s;
        target.y += row.y * s;
        target.z += row.z * s;
    }
    // Full input on all three axes gives just this length, about 11.58 for (5, 3, 10), so the cap
    // acts only when an input goes beyond 1.
    const float limit = vector_length(&cam->max_speed);
    const float length = vector_length(&target);
    if (length > limit && length > 0.0f) vector_scale_in_place(&target, limit / length);
    cam->target_velocity = target;

    float rotation_x = cam->controls.rotation.x;
    if (Main_player != nullptr && Main_player->settings.controls.byte_c) rotation_x = -rotation_x;
    cam->target_turn_rates = {rotation_x * cam->turn_speed.x, cam->controls.rotation.y * cam->turn_speed.y, 0.0f};

    const float t = Frametime;
    vector3 displacement{approach(&cam->velocity.x, target.x, cam->move_time_constant, t),
                         approach(&cam->velocity.y, target.y, cam->move_time_constant, t),
                         approach(&cam->velocity.z, target.z, cam->move_time_constant, t)};
    vector_add_in_place(&cam->head.position, &displacement);

    // The returned displacements are not used here; the angles advance by the eased rates times
    // the frame time.
    approach(&cam->turn_rates.x, cam->target_turn_rates.x, cam->turn_time_constant, t);
    approach(&cam->turn_rates.y, cam->target_turn_rates.y, cam->turn_time_constant, t);
    cam->turn_rates.z = 0.0f;
    cam->angles.x = wrap_angle(cam->angles.x + cam->turn_rates.x * t);
    cam->angles.y = wrap_angle(cam->angles.y + cam->turn_rates.y * t);
    cam->angles.z = 0.0f;
    // The call takes pitch, bank, heading, whereas angles holds pitch, heading, bank; hence y is
    // passed last.
    matrix_from_angles(&cam->head.orientation, cam->angles.x, 0.0f, cam->angles.y);
}

// When the entity itself has a host entity, the camera follows that host instead. The position
// offset is turned by the eye orientation but the rotation offset by the body orientation, the
// same frames in which camera_set_third_person stores them.
void third_person_step(player_camera* cam)
{
    entity* e = followed_entity(cam);
    if (e == nullptr) return;
    if (entity* host = entity_from_handle(e->head.host)) e = host;
    vector3 offset;
    vector_mul_matrix(&cam->head.host_offset_position, &offset, &e->eye_orientation);
    vector_add(&e->eye_position, &cam->head.position, &offset);
    matrix3 world;
    matrix_multiply(&e->head.orientation, &world, &cam->head.host_offset_orientation);
    // Orthonormalized so that rounding in the product does not leave the view axes skewed.
    matrix_orthonormalize_copy(&world, &cam->head.orientation);
}
}  // namespace

// A damped swing whose phase, g * (2g + 1) turns, runs from 0 to 3 turns and speeds up on the way,
// while h cubed fades it out. At h = 1 the result is the full angle; at h = 0.5 the phase is one
// whole turn and the result an eighth of the angle.
float camera_kick_angle(float kick_angle, float h)
{
    const float g = 1.0f - h;
    return std::cos(g * (2.0f * g + 1.0f) * TWO_PI) * h * h * h * kick_angle;
}

void camera_init_all()
{
    for (player_camera& cam : Camera_slots) {
        cam = player_camera{};
        cam.head.type = OBJ_CAMERA;
        cam.head.flags = OF_FIXED_ROOM;
        cam.head.handle = OBJ_HANDLE_NONE;
        cam.head.host = OBJ_HANDLE_NONE;
        cam.head.parent = OBJ_HANDLE_NONE;
        matrix_identity(&cam.head.orientation);
        matrix_identity(&cam.head.host_offset_orientation);
    }
    Camera_fixed_position = {0, 0, 0};
    matrix_identity(&Camera_fixed_orientation);
    Camera_orbit_centre = {0, 0, 0};
    if (Main_player != nullptr) {
        // Cleared first, because camera_attach_player refuses a player who still has a camera.
        Main_player->camera = nullptr;
        camera_attach_player(Main_player);
    }
}

// Takes the lowest free slot. head.host is left alone, since first person finds its entity through
// the owner; a player without an entity still gets a slot, only without a room link.
int32_t camera_attach_player(player* p)
{
    if (p == nullptr || p->camera != nullptr) return -1;
    for (int32_t slot = 0; slot < CAMERA_SLOTS; ++slot) {
        player_camera* cam = &Camera_slots[slot];
        if (cam->owner != nullptr) continue;
        cam->owner = p;
        cam->mode = CAMERA_FIRST_PERSON;
        p->camera = cam;
        if (entity* e = player_get_entity(p)) room_link(cam, e->head.room);
        return slot;
    }
    return -1;
}

// Frees the slot by clearing its owner. The player's own camera pointer is not touched, and while
// it is set camera_attach_player gives that player no slot.
void camera_detach(player_camera* cam)
{
    if (cam != nullptr) cam->owner = nullptr;
}

bool camera_slot_in_use(int32_t slot)
{
    return slot >= 0 && slot < CAMERA_SLOTS && Camera_slots[slot].owner != nullptr;
}

void camera_do_frame()
{
    for (player_camera& cam : Camera_slots)
        if (cam.owner != nullptr) camera_update(&cam);
}

void camera_update(player_camera* cam)
{
    if (cam == nullptr) return;
    // Kept before the mode moves the camera, as the room search needs both ends of the move.
    const vector3 previous = cam->head.position;
    switch (cam->mode) {
    case CAMERA_FIRST_PERSON:
        if (entity* e = followed_entity(cam)) {
            cam->head.position = e->eye_position;
            cam->head.orientation = e->eye_orientation;
            // The entity's room is taken as it is, so this mode needs no search.
            room_link(cam, e->head.room);
            shake_and_kick(cam);
        }
        break;
    case CAMERA_THIRD_PERSON:
        if (followed_entity(cam) != nullptr) {
            third_person_step(cam);
            room_search(cam, &previous);
        }
        break;
    case CAMERA_FREELOOK:
    case CAMERA_FREE:
        freelook_step(cam);
        // Records the new position even when the search that follows finds no room.
        room_link(cam, cam->head.room);
        room_search(cam, &previous);
        break;
    case CAMERA_CUTSCENE:
        cutscene_get_camera_pos(&cam->head.position);
        cutscene_get_camera_orient(&cam->head.orientation);
        shake_and_kick(cam);
        room_search(cam, &previous);
        break;
    case CAMERA_FIXED:
        // While the debug target is live the fixed camera turns to face it. The result is stored
        // in the shared orientation, so the camera keeps its last direction once the target is
        // gone.
        if (game_object* target = obj_from_handle_live(Debug_target)) {
            vector3 forward;
            vector_sub(&forward, &target->position, &Camera_fixed_position);
            if (!vector_is_zero(&forward)) matrix_from_forward(&Camera_fixed_orientation, &forward);
        }
        cam->head.position = Camera_fixed_position;
        cam->head.orientation = Camera_fixed_orientation;
        room_link(cam, cam->head.room);
        break;
    case CAMERA_ORBIT: {
        // The step is a turn about the vertical axis through the centre: 0.75 degrees in a frame
        // of 1/60 s. Height and distance from the centre stay the same.
        const float angle = -Frametime * ORBIT_RATE;
        const float s = std::sin(angle), c = std::cos(angle);
        // Both differences are taken before x is overwritten, because the new z needs the old x.
        const float dx = cam->head.position.x - Camera_orbit_centre.x;
        const float dz = cam->head.position.z - Camera_orbit_centre.z;
        cam->head.position.x = Camera_orbit_centre.x + dx * c + dz * s;
        cam->head.position.z = Camera_orbit_centre.z - dx * s + dz * c;
        vector3 forward;
        vector_sub(&forward, &Camera_orbit_centre, &cam->head.position);
        // At the centre itself there is no direction to face, so the orientation stays as it was.
        if (!vector_is_zero(&forward)) matrix_from_forward(&cam->head.orientation, &forward);
        room_link(cam, cam->head.room);
        break;
    }
    // CAMERA_NONE ends here: the camera keeps its placement.
    default:
        break;
    }
}

void camera_reset_all_first_person()
{
    for (player_camera& cam : Camera_slots)
        if (cam.owner != nullptr) camera_set_first_person(&cam);
}

int32_t camera_get_mode(const player_camera* cam) { return cam != nullptr ? cam->mode : CAMERA_NONE; }
object_handle camera_get_target(const player_camera* cam) { return cam != nullptr ? cam->head.host : OBJ_HANDLE_NONE; }

// With a null camera, out is returned unwritten, so the caller must have filled it beforehand;
// camera_get_orient does the same.
vector3* camera_get_pos(const player_camera* cam, vector3* out)
{
    if (cam != nullptr) *out = cam->head.position;
    return out;
}

matrix3* camera_get_orient(const player_camera* cam, matrix3* out)
{
    if (cam != nullptr) *out = cam->head.orientation;
    return out;
}

// Neither the room nor its link position follows, and a mode that computes the position overwrites
// this at the next update.
void camera_set_pos(player_camera* cam, const vector3* position)
{
    if (cam != nullptr) cam->head.position = *position;
}

void camera_set_orient(player_camera* cam, const matrix3* orientation)
{
    if (cam != nullptr) cam->head.orientation = *orientation;
}

g_room* camera_get_room(const player_camera* cam) { return cam != nullptr ? cam->head.room : nullptr; }

// Marks the current room as matching the current position without searching, for use after the
// position was set directly.
void camera_relink(player_camera* cam)
{
    if (cam != nullptr) room_link(cam, cam->head.room);
}

// Outside multiplayer the camera is first put at the target's eye. The mode does not change, and a
// host that no longer resolves leaves the camera as it was.
void camera_release_target(player_camera* cam)
{
    if (cam == nullptr) return;
    entity* e = entity_from_handle(cam->head.host);
    if (e == nullptr) return;
    if (!Multiplayer_active) {
        cam->head.position = e->eye_position;
        cam->head.orientation = e->eye_orientation;
    }
    cam->head.host = OBJ_HANDLE_NONE;
}

// Without an entity it returns false and leaves the mode alone. The body orientation set here
// lasts until the next update, which copies the eye orientation for a living entity.
bool camera_set_first_person(player_camera* cam)
{
    entity* e = cam != nullptr ? player_get_entity(cam->owner) : nullptr;
    if (e == nullptr) return false;
    cam->head.host = e->head.handle;
    cam->head.position = e->eye_position;
    cam->head.orientation = e->head.orientation;
    room_link(cam, e->head.room);
    cam->mode = CAMERA_FIRST_PERSON;
    return true;
}

bool camera_set_third_person(player_camera* cam)
{
    entity* e = cam != nullptr ? player_get_entity(cam->owner) : nullptr;
    if (e == nullptr) return false;
    if (cam->mode == CAMERA_FREELOOK) {
        // The placement relative to the eye, so that the view does not jump.
        vector3 d;
        vector_sub(&d, &cam->head.position, &e->eye_position);
        vector_mul_matrix_transpose(&d, &cam->head.host_offset_position, &e->eye_orientation);
        const matrix3& o = cam->head.orientation;
        const matrix3& body = e->head.orientation;
        matrix3& rel = cam->head.host_offset_orientation;
        const vector3* rows[3] = {&o.right, &o.up, &o.forward};
        vector3* out[3] = {&rel.right, &rel.up, &rel.forward};
        // Expresses each camera axis in the body's axes, the inverse of the multiplication in
        // third_person_step. A camera aligned with the body gives the identity.
        for (int i = 0; i < 3; ++i)
            *out[i] = {vector_dot(rows[i], &body.right), vector_dot(rows[i], &body.up),
                       vector_dot(rows[i], &body.forward)};
    } else {
        // Coming from other modes the camera sits 4 units behind the eye and faces the way the
        // body does.
        cam->head.host_offset_position = {0.0f, 0.0f, -4.0f};
        matrix_identity(&cam->head.host_offset_orientation);
    }
    cam->head.host = e->head.handle;
    cam->mode = CAMERA_THIRD_PERSON;
    return true;
}

bool camera_set_freelook(player_camera* cam)
{
    if (cam == nullptr) return false;
    // Brings the placement up to date under the old mode, so that free flight starts from this
    // frame's view.
    camera_update(cam);
    if (entity* e = entity_from_handle(cam->head.host)) {
        cam->head.position = e->eye_position;
        cam->head.orientation = e->eye_orientation;
        cam->head.host = OBJ_HANDLE_NONE;
    }
    // Speeds left from an earlier flight would otherwise carry the camera off at once.
    cam->velocity = cam->target_velocity = {0, 0, 0};
    cam->turn_rates = cam->target_turn_rates = {0, 0, 0};
    float pitch, bank, heading;
    // freelook_step builds the view from these angles, so they must match the present orientation
    // or the view would snap. Bank is dropped, which levels a tilted view.
    matrix_get_angles(&cam->head.orientation, &pitch, &bank, &heading);
    cam->angles = {pitch, heading, 0.0f};
    cam->mode = CAMERA_FREELOOK;
    return true;
}

bool camera_set_cutscene(player_camera* cam)
{
    if (cam == nullptr) return false;
    cam->mode = CAMERA_CUTSCENE;
    return true;
}

bool camera_set_fixed(player_camera* cam)
{
    if (cam == nullptr) return false;
    cam->mode = CAMERA_FIXED;
    return true;
}

// The target is needed only to choose the centre; afterwards the orbit goes on around that point
// even if the target moves or disappears.
bool camera_set_orbit(player_camera* cam)
{
    game_object* target = obj_from_handle_live(Debug_target);
    if (target == nullptr) {
        hud_add_message("Orbit camera requries a target", Main_player, 0, 0, nullptr);
        return false;
    }
    if (cam == nullptr) return false;
    const player_camera* main = Main_player != nullptr ? Main_player->camera : nullptr;
    if (main != nullptr) {
        // The point of the main view's line of sight closest to the target.
        const vector3& from = main->head.position;
        const vector3& forward = main->head.orientation.forward;
        // Signed distance along the view. From the origin looking along z, a target at (3, 0, 10)
        // gives 10 and the centre (0, 0, 10). With the target ahead, the main camera already faces
        // the centre, so its view does not jump.
        const float along = vector_dot_difference(&target->position, &forward, &from);
        Camera_orbit_centre = from;
        vector3 step = forward;
        vector_scale_in_place(&step, along);
        vector_add_in_place(&Camera_orbit_centre, &step);
    } else {
        Camera_orbit_centre = target->position;
    }
    cam->mode = CAMERA_ORBIT;
    return true;
}

// A negligible amplitude is ignored and leaves a running shake alone; any other replaces the
// running one.
void camera_shake(player_camera* cam, float amplitude, float seconds)
{
    if (cam == nullptr || amplitude < 0.00001f) return;
    cam->shake_amplitude = amplitude;
    cam->shake_seconds = seconds;
    timestamp_set(cam->shake_end, static_cast<int>(seconds * 1000.0f));
}

// Replaces a running kick. 2 degrees over 0.5 s is stored as about 0.0349 radians and 500 ms.
void camera_kick(player_camera* cam, float degrees, float seconds)
{
    if (cam == nullptr) return;
    cam->kick_angle = degrees * 0.017453292f;
    cam->kick_duration_ms = seconds * 1000.0f;
    timestamp_set(cam->kick_end, static_cast<int>(cam->kick_duration_ms));
}

// Leaves out untouched when it returns false.
bool camera_main_position(vector3* out)
{
    if (Main_player == nullptr || Main_player->camera == nullptr) return false;
    *out = Main_player->camera->head.position;
    return true;
}
