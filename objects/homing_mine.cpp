// Homing mines: a 60 ms scan of the mine's room and its portal neighbours for player entities
// and submarines, the pick by attraction, steering at a capped turn rate and speed, detonation
// with the chain to nearby mines, and the life-out explosion of mines and depth charges.
#include <cmath>

#include "core/quat.h"
#include "core/random.h"
#include "entities/entity.h"
#include "gameplay/foley.h"
#include "gameplay/gameplay.h"
#include "audio_input/game_sound.h"
#include "objects/collide.h"
#include "objects/item.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "world/room.h"

namespace {

constexpr float PI = 3.14159265358979f;
constexpr int32_t SCAN_MS = 60;
constexpr float SCAN_RANGE = 30.0f;
constexpr float MAX_SPEED = 12.5f;
constexpr float ACCELERATION = 3.0f;
constexpr float CHAIN_RANGE = 25.0f;
constexpr uint32_t EYE_LINE_FLAGS = 0x3;
constexpr uint32_t ROOM_MOVER_CONTROLLED = 0x10000000;
constexpr uint32_t ROOM_MOVER_CLOSED = 0x1;
constexpr int32_t SCAN_ROOMS_MAX = 64;

// The lock sound last started by a detonation, or -1 before the first. It is kept so that a chain
// of mines going off together does not stack copies of the sound.
int32_t Lock_instance = -1;

vector3 minus(const vector3& a, const vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The direction the mine travels: its velocity, or from rest its forward axis.
vector3 travel_direction(const item_object* mine)
{
    vector3 v = mine->head.physics.velocity;
    const float length = vector_length(&v);
    // Near rest the velocity is too short to divide by, so the forward axis stands in for it.
    if (length <= 1e-6f) return mine->head.physics.orientation.forward;
    return {v.x / length, v.y / length, v.z / length};
}

// The score falls with distance and with the angle off the course. A target dead ahead at 15 units
// gives (1 - 0.5) * 2 * 0.5 = 0.5, the same distance abeam gives 0.25, and directly behind gives
// 0. Beyond 30 units it turns negative, so a target that has drifted out of range loses to a
// nearer candidate.
float attraction(const item_object* mine, const game_object* obj)
{
    vector3 to = minus(obj->position, mine->head.position);
    const float distance = vector_length(&to);
    const vector3 dir = travel_direction(mine);
    const float cos = distance > 1e-6f ? vector_dot(&dir, &to) / distance : 1.0f;
    return (1.0f - distance / SCAN_RANGE) * (cos + 1.0f) * 0.5f;
}

// Rooms are kept unique because two portals may lead to the same neighbour, and a room listed
// twice would give its entities two draws in one scan.
void add_room(g_room** rooms, int32_t* count, g_room* room)
{
    if (room == nullptr || *count >= SCAN_ROOMS_MAX) return;
    for (int32_t i = 0; i < *count; ++i)
        if (rooms[i] == room) return;
    rooms[(*count)++] = room;
}

g_room* other_side(const g_portal* portal, const g_room* room)
{
    return portal->room_a == room ? portal->room_b : portal->room_a;
}

void show(object_handle fx, bool on)
{
    game_object* obj = obj_from_handle(fx);
    if (obj == nullptr) return;
    if (on) obj_unhide(obj);
    else obj_hide(obj);
}

void play_lock(const item_object* mine) { foley_play_on_object(Item_assets.mine_lock_sound, &mine->head.position, true); }

}  // namespace

bool item_is_homing_mine(const item_object* item)
{
    return item != nullptr && item->type != nullptr && (item->type->flags & ITEM_TYPE_HOMING_MINE) != 0;
}

void homing_mine_frame(item_object* mine)
{
    game_object* obj = &mine->head;
    physics_wake(obj);
    // Cleared each frame so that a scan measures the present target afresh, and at most once
    // however many candidates it meets.
    mine->item_flags &= ~static_cast<uint32_t>(ITEM_MINE_MEASURED);
    // item_create clears this timer, so a new mine scans on its first frame.
    if (!timestamp_valid(mine->mine_scan_timer) || timestamp_elapsed(mine->mine_scan_timer)) {
        timestamp_set(mine->mine_scan_timer, SCAN_MS);
        g_room* rooms[SCAN_ROOMS_MAX];
        int32_t count = 0;
        add_room(rooms, &count, obj->room);
        if (g_room* own = obj->room) {
            for (int32_t i = 0; i < own->portal_count; ++i) {
                g_room* joined = other_side(own->portals[i], own);
                add_room(rooms, &count, joined);
                // Through a mover's open room to the rooms beyond it.
                if (joined != nullptr && (joined->flags & ROOM_MOVER_CONTROLLED) && !(joined->flags & ROOM_MOVER_CLOSED))
                    for (int32_t k = 0; k < joined->portal_count; ++k)
                        add_room(rooms, &count, other_side(joined->portals[k], joined));
            }
        }
        for (int32_t r = 0; r < count; ++r) {
            obj_room_rings* rings = obj_room_rings_of(rooms[r]);
            if (rings == nullptr) continue;
            game_object* o = rings->objects;
            // The object count bounds the walk as well as null, so it ends even if the list closes
            // on itself.
            for (int32_t n = 0; o != nullptr && n < rings->object_count; ++n, o = o->room_next) {
                if (o->type != OBJ_ENTITY) continue;
                auto* e = reinterpret_cast<entity*>(o);
                if (e->owner == nullptr && !entity_is_submarine(e)) continue;
                if (vector_distance(&o->position, &obj->position) >= SCAN_RANGE) continue;
                homing_mine_consider(mine, e);
            }
        }
    }
    // Steering runs every frame, not only on scans, and after the scan so that a new target takes
    // effect at once.
    homing_mine_steer(mine);
    // Read after steering, which drops a target that no longer exists. The steady light and the
    // flash are thus never both switched on.
    const bool locked = obj_from_handle(mine->mine_target) != nullptr;
    show(mine->mine_light, !locked);
    show(mine->mine_flash, locked);
}

// Without a live target the value stays at 1 against 0, so the first visible candidate is taken
// outright. With one, a candidate must beat the target's score and then survive a random draw
// against its own score, so weak candidates are often passed over even when they are better.
void homing_mine_consider(item_object* mine, entity* e)
{
    game_object* candidate = &e->head;
    if (candidate->handle == mine->mine_target || obj_is_hidden(candidate)) return;
    float kept = 0.0f;
    float value = 1.0f;
    if (game_object* target = obj_from_handle(mine->mine_target)) {
        if (!(mine->item_flags & ITEM_MINE_MEASURED)) {
            mine->mine_attraction = attraction(mine, target);
            mine->item_flags |= ITEM_MINE_MEASURED;
        }
        kept = mine->mine_attraction;
        value = attraction(mine, candidate);
    }
    if (value <= kept || rand_unit() > value) return;
    // Only player entities need a clear line to the eye; a submarine is taken without the test.
    if (e->owner != nullptr) {
        collide_hit hit{};
        hit.fraction = 1.0f;
        if (collide_line(&mine->head.position, &e->eye_position, EYE_LINE_FLAGS, &hit)) return;
    }
    mine->mine_target = candidate->handle;
    mine->mine_attraction = value;
    play_lock(mine);
}

void homing_mine_steer(item_object* mine)
{
    if (mine->mine_target == OBJ_HANDLE_NONE) return;
    game_object* target = obj_from_handle(mine->mine_target);
    if (target == nullptr) {
        // Forgetting the dead handle lets the mine coast on its present velocity until a scan
        // finds another target.
        mine->mine_target = OBJ_HANDLE_NONE;
        return;
    }
    physics_info& ph = mine->head.physics;
    const float former = vector_length(&ph.velocity);
    const vector3 dir = travel_direction(mine);
    // Speed grows by 3 per second up to the cap: 10 becomes 10.3 after a frame of 0.1 s, and
    // anything above 12.5 is cut to it.
    const float speed = former < MAX_SPEED ? std::fmin(former + ACCELERATION * Frametime, MAX_SPEED) : MAX_SPEED;
    vector3 to = minus(target->position, mine->head.position);
    const float distance = vector_length(&to);
    if (distance <= 1e-6f) return;
    to = {to.x / distance, to.y / distance, to.z / distance};
    float cos = vector_dot(&dir, &to);
    // Rounding can push the dot product just past 1, where acos would return NaN.
    cos = cos < -1.0f ? -1.0f : cos > 1.0f ? 1.0f : cos;
    const float angle = std::acos(cos);
    // Already on course: handled apart because the slerp fraction below divides by the angle.
    if (angle == 0.0f) {
        matrix_from_unit_forward(&ph.orientation, &dir);
        ph.velocity = {dir.x * speed, dir.y * speed, dir.z * speed};
        return;
    }
    // At most half a turn per second. With a frame of 0.05 s the limit is about 0.157 rad, so a
    // target 90 degrees off gets a slerp fraction of 0.1.
    const float turn = std::fmin(angle, PI * Frametime);
    matrix3 from, toward;
    matrix_from_unit_forward(&from, &dir);
    matrix_from_unit_forward(&toward, &to);
    quat a, b, out;
    quat_from_matrix_normalized(&a, &from);
    quat_from_matrix_normalized(&b, &toward);
    quat_slerp(&out, &a, &b, turn / angle);
    quat_to_matrix(&out, &ph.orientation);
    // Velocity follows the new forward axis, which keeps facing and motion aligned for the next
    // frame's travel_direction.
    const vector3& f = ph.orientation.forward;
    ph.velocity = {f.x * speed, f.y * speed, f.z * speed};
}

void homing_mine_detonate(item_object* mine, object_handle toward)
{
    // Nothing explodes here: item_do_type_frame sees the spent life and calls homing_mine_explode.
    mine->head.life = -100.0f;
    if (toward == OBJ_HANDLE_NONE) return;
    for (item_object* other = item_list_first(); other != nullptr; other = item_list_next(other)) {
        if (other == mine || !item_is_homing_mine(other) || other->mine_target == toward) continue;
        if (vector_distance(&other->head.position, &mine->head.position) > CHAIN_RANGE) continue;
        // Neighbours are only retargeted, not set off; they fly at the new target and detonate on
        // their own contact.
        other->mine_target = toward;
    }
    if (!(Lock_instance >= 0 && snd_is_playing(Lock_instance)))
        Lock_instance = foley_play(Item_assets.mine_lock_sound);
}

bool homing_mine_explode(item_object* item)
{
    // An object already marked deleted must not explode a second time.
    if (item->type == nullptr || (item->head.flags & OF_DELETED)) return false;
    const uint32_t flags = item->type->flags;
    float damage, radius, shake;
    if (flags & ITEM_TYPE_HOMING_MINE) {
        damage = 125.0f, radius = 15.0f, shake = 40.0f;
    } else if (flags & ITEM_TYPE_DEPTH_CHARGE) {
        damage = 150.0f, radius = 25.0f, shake = 60.0f;
    } else {
        return false;
    }
    game_object* obj = &item->head;
    if (Item_hooks.explosion != nullptr) Item_hooks.explosion(item, damage, radius, shake);
    gameplay_play_explosion_fx(Item_assets.big_boom_effect, obj->room, 0, &obj->position, damage, radius,
                               OBJ_HANDLE_NONE, &obj->orientation, shake);
    // Deleted last, since the hook and the effect still read the item's room, position and
    // orientation.
    obj_delete(obj);
    return true;
}
