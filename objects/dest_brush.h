// Destructible brushes and their debris (db_debris.tbl). A destructible brush is a detail room
// of the static level solid with life: its record comes from the level reader and is bound to
// the room after loading; damage wears the life down and at zero the room breaks, its linked
// rooms appear, an explosion plays (at most once per 500 ms), decals go and a trigger or event
// fires. The debris table lists meshes per debris id, loaded at level start for the ids the
// level uses. Main thread only; the table is read once, from the one-time initialisation.
#pragma once

#include <cstdint>

#include "core/vector.h"

struct g_room;
struct g_solid;
struct k3d_mesh;
struct level_dest_brush;

constexpr int32_t DB_DEBRIS_MAX = 8;
constexpr int32_t DB_DEBRIS_MAX_MESHES = 4;
constexpr int32_t DEST_BRUSH_MAX = 512;
constexpr int32_t DEST_BRUSH_MAX_LINKED = 4;
constexpr int32_t DEST_BRUSH_EFFECT_MS = 500;

// Room flags of destructible brushes.
enum : uint32_t {
    DEST_ROOM_DESTRUCTIBLE = 0x80000,
    DEST_ROOM_DISABLED = 0x20000000,
    DEST_ROOM_BROKEN = 0x10000,
};

struct db_debris_entry {
    int32_t id;
    uint8_t in_use;  // a record of the level names the id
    int32_t mesh_count;
    char mesh_names[DB_DEBRIS_MAX_MESHES][32];
    int32_t loaded_count;
    k3d_mesh* meshes[DB_DEBRIS_MAX_MESHES];
};

struct dest_brush_record {
    int32_t uid;              // also the uid of the room that is this brush
    g_room* room;             // null until bound
    int32_t parent_room_uid;  // the room whose linked list takes this room
    int32_t clutter_uid;      // 0 or below none
    int32_t debris_id;        // below 0 none
    int32_t trigger_uid;      // 0 or below none
    bool breaks_with_parent;
    uint8_t carve_effect;
    int32_t explosion_effect;
    float explosion_damage;
    float explosion_radius;   // also the carve size
    uint8_t destroyed;
};

// The rooms' side of the records: each bound room's record and its linked rooms.
struct dest_brush_room {
    g_room* room;
    dest_brush_record* record;
    int32_t linked_count;
    g_room* linked[DEST_BRUSH_MAX_LINKED];
};

extern db_debris_entry Db_debris[DB_DEBRIS_MAX];
extern int32_t Db_debris_count;
extern dest_brush_record Dest_brushes[DEST_BRUSH_MAX];
extern int32_t Dest_brush_count;

void db_debris_read_table();
// Loads the meshes of the entries in use; the effect timer elapses 500 ms later.
void db_debris_load_meshes();

// Takes the level reader's records and binds them to the rooms of the level solid.
void dest_brush_link_rooms(level_dest_brush* brushes, int32_t count);
// The binding itself, over records already stored.
void dest_brush_bind(g_solid* solid);
// Forgets every record (level unload).
void dest_brush_reset();

dest_brush_record* dest_brush_of_room(const g_room* room);
const dest_brush_room* dest_brush_room_info(const g_room* room);
// True when this damage destroyed the brush.
bool dest_brush_apply_damage(g_room* room, float damage, int32_t source);
// Destroys by uid (or the given record) whatever its life; false when not found or already done.
bool dest_brush_destroy(int32_t uid, dest_brush_record* record);

// The unbroken destructible brushes standing in a room (its child rooms with records), in record
// order; a brush that breaks leaves the list.
int32_t dest_brush_room_count(const g_room* room);
g_room* dest_brush_room_get(const g_room* room, int32_t i);

// What a breaking brush does to the rest of the game; tests give their own (null restores).
struct dest_brush_services {
    void (*explosion)(int32_t effect, g_room* room, const vector3* centre, float damage, float radius, int32_t source);
    bool (*carve)(float radius, g_room* room, const vector3* centre);
    // A trigger with the uid fires, else the event with the uid turns on.
    void (*fire)(int32_t uid);
    // The statistics of the source's player (or bot slot).
    void (*count)(int32_t source);
};
void dest_brush_set_services(const dest_brush_services* services);
