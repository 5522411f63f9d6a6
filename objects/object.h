// The common object head (game_object) that every pooled thing of a level begins with, its
// physical body, and the 1024-slot handle table that resolves object_handle values. Objects
// refer to each other only by handle and resolve it each time: a destroyed object stops
// resolving at once, and a reused slot carries a new sequence number. Also the object list, the
// room rings, the uid look-up, flag tests, player relations and accessors. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/matrix.h"
#include "core/vector.h"
#include "world/collide.h"  // collide_hit

struct g_face;
struct g_room;
struct k3d_mesh;
struct character_instance;
struct player;
struct mover_brush_object;

// The shared object reference: slot in the low 16 bits, sequence in the high 16 bits.
using object_handle = int32_t;
constexpr object_handle OBJ_HANDLE_NONE = -1;
constexpr object_handle OBJ_HANDLE_LOCAL_PLAYER = -999;
constexpr int32_t OBJ_MAX_OBJECTS = 1024;
constexpr int32_t OBJ_SEQUENCE_WRAP = 29999;  // sequences run 1..29998
constexpr int32_t OBJ_UID_LOCAL_PLAYER = -999;
constexpr int32_t OBJ_UID_FIRST_RUNTIME = 2147483647;
constexpr int32_t OBJ_MAX_SPHERES = 5;

enum object_type : int32_t {
    OBJ_ENTITY = 0,
    OBJ_ITEM = 1,
    OBJ_WEAPON = 2,
    OBJ_CLUTTER = 3,
    OBJ_TRIGGER = 4,
    OBJ_CORPSE = 5,
    OBJ_MOVER = 6,
    OBJ_MOVER_BRUSH = 7,
    OBJ_CAMERA = 8,  // never pooled, never linked into a room
    OBJ_EFFECT = 9,
};

// Object flags (game_object::flags).
enum : uint32_t {
    OF_DELETED = 0x2,
    OF_INVULNERABLE = 0x4,
    OF_PLAYER = 0x8,
    OF_IN_VIEW = 0x10,
    OF_KEEP_ORIENTATION = 0x100,
    OF_KEEP_MESH = 0x400,
    OF_PERSISTENT = 0x800,
    OF_HIDDEN = 0x1000,
    OF_CREATED_HIDDEN = 0x2000,
    OF_NO_PAIR_COLLIDE = 0x4000,  // creation only: PF_COLLIDE is taken off the caller's record
    OF_PLAYER_PASSES = 0x8000,
    OF_NO_COLLIDE = 0x10000,
    OF_IN_LIQUID = 0x20000,
    OF_TRANSLUCENT = 0x40000,
    OF_DAMAGED = 0x80000,
    // Set on every pooled object. It is not an entity mark: test the type before reading a class.
    OF_LIVE = 0x100000,
    OF_COLLIDABLE = 0x200000,
    OF_ATTACH_DONE = 0x400000,
    OF_FORCE_MOVED = 0x800000,
    OF_MOVED = 0x1000000,
    OF_FIXED_ROOM = 0x4000000,
    OF_MOVING_BRUSH = 0x8000000,
    OF_LOCAL_SIM = 0x10000000,
};

// Frame-state bits (game_object::frame_state).
enum : uint32_t {
    OBJ_FRAME_QUEUED = 0x1,  // queued for drawing this frame
    OBJ_FRAME_PHYSICS_MOVED = 0x2,
};

// Physics flags (physics_info::flags).
enum : uint32_t {
    PF_GRAVITY = 0x1,
    PF_DRAG = 0x2,
    PF_PUSHABLE = 0x8,
    PF_COLLIDE_WORLD = 0x10,
    PF_COLLIDE = 0x20,
    PF_CROWD = 0x40,
    PF_SHAPE = 0x70,  // any of the three: the body has a collision shape
    PF_TURN_IN_PLACE = 0x80,
    PF_NO_WALK = 0x1000,
    PF_SUSPENSION = 0x2000,
    PF_RIGID = 0x4000,
    PF_NO_DAMAGE = 0x8000,
    PF_LAUNCHED = 0x200000,
    PF_ON_OBJECT = 0x400000,
    PF_SKIP_FRAME = 0x800000,
    PF_INTEGRATED = 0x1000000,
    PF_WAS_IN_CONTACT = 0x8000000,
    PF_IN_CONTACT = 0x10000000,
    PF_IGNORE_CONTACT = 0x20000000,
    PF_MOVING = 0x40000000,
    PF_ACTIVE = 0x80000000,
};

struct physics_sphere {
    vector3 centre;          // object space
    float radius;
    float spring;            // -1 none; spheres from a mesh carry 0
    int32_t extra;
};

struct physics_info {
    vector3 position;        // where the current step moves to
    matrix3 orientation;
    vector3 velocity;
    vector3 rot_velocity;
    float elasticity;
    float collision_radius;
    float drag;
    float friction;
    float mass;
    int32_t sphere_count;
    physics_sphere spheres[OBJ_MAX_SPHERES];
    vector3 box_min;
    vector3 box_max;
    uint32_t flags;
    uint32_t collision_flags;  // query flags handed to the level sweeps
    float time_left;
    collide_hit contact;
    vector3 acceleration;      // this frame's first-step acceleration, reused by later sub-steps
};

struct game_object {
    game_object* next;
    game_object* prev;
    int32_t uid;
    int32_t type;            // object_type
    object_handle handle;
    object_handle parent;
    vector3 position;
    matrix3 orientation;
    object_handle host;
    int32_t host_tag;
    vector3 host_offset_position;
    matrix3 host_offset_orientation;
    uint32_t flags;
    uint32_t frame_state;
    game_object* room_next;
    game_object* room_prev;
    k3d_mesh* mesh;
    character_instance* character;
    g_room* room;
    vector3 room_link_position;
    vector3 previous_position;
    float life;
    int32_t material;
    int32_t team;
    float radius;
    physics_info physics;
};

// Every kind's record starts with the head, so head and record convert both ways.
#define OBJ_KIND_RECORD(T)                                                              \
    static_assert(std::is_standard_layout_v<T> && offsetof(T, head) == 0, #T " begins with its head")

// What a level room keeps of the objects in it (reached through g_room::objects; given back
// when the room holds nothing).
struct obj_room_rings {
    game_object* objects;
    int32_t object_count;
    mover_brush_object* moving_brushes;
    int32_t moving_brush_count;
    mover_brush_object* static_brushes;
    int32_t static_brush_count;
};

// Program start (once) and end.
void obj_init();
void obj_shutdown();
bool obj_is_started();

// Look-ups.
game_object* obj_from_handle(object_handle handle);
game_object* obj_from_handle_live(object_handle handle);
game_object* obj_find_by_uid(int32_t uid);
int32_t obj_take_uid();

// Flag tests; null gives false.
bool obj_is_player(const game_object* obj);
bool obj_is_entity(const game_object* obj);
bool obj_is_live(const game_object* obj);
bool obj_is_hidden(const game_object* obj);
bool obj_is_collidable(const game_object* obj);
bool obj_handle_is_player(object_handle handle);
bool obj_has_player(const game_object* obj);

// Player relations.
bool obj_is_player_controlled(const game_object* obj);
player* obj_get_player(const game_object* obj);
bool obj_get_player_entity(const game_object* obj, object_handle* out);

// Accessors.
g_room* obj_get_room(const game_object* obj);
bool obj_get_view_position(const game_object* obj, vector3* out);
bool obj_get_tag_position(character_instance* character, int32_t tag, const vector3* position,
                          const matrix3* orientation, vector3* out);
void obj_set_team(game_object* obj, int32_t team);
void obj_add_life(game_object* obj, float amount);
void obj_set_position(game_object* obj, const vector3* position);

// Room rings.
void obj_set_room(game_object* obj, g_room* room);
void obj_room_link(game_object* obj, g_room* room);
void obj_room_unlink(game_object* obj);
void obj_move_brush_to_moving(mover_brush_object* brush);
// The room's rings, null while it holds nothing.
obj_room_rings* obj_room_rings_of(const g_room* room);

// The object list (circular behind a sentinel): the first object and the one after obj, null at
// the end. Counts of objects in existence.
game_object* obj_list_first();
game_object* obj_list_next(const game_object* obj);
int32_t obj_count();
int32_t obj_count_peak();

// Member constructors of the kinds' records.
template <typename T>
T* trivial_construct(T* p) { return p; }
template <typename T>
T** pointer_construct(T** p) { *p = nullptr; return p; }
template <typename T>
void pointer_destruct(T**) {}

// The object core's own steps, for the pools and creation (object_pool.cpp).
int32_t obj_slot_take();                                     // -1 when all 1024 are in use
object_handle obj_slot_bind(int32_t slot, game_object* obj);  // stores it, builds the handle
void obj_slot_release(int32_t slot);                         // empties the slot, back to the ring
void obj_list_append(game_object* obj);
void obj_list_remove(game_object* obj);
void obj_uid_reset();
void obj_count_peak_reset();
game_object* obj_slot_object(int32_t slot);
void obj_set_started(bool started);
// The level reader's object link: the handle of the object with the uid, else of the mover
// holding a brush of that uid; -1 when none.
int32_t obj_level_link_handle(int32_t uid);
