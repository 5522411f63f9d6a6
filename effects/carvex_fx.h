// Carve effects: a request to blast a hole of a radius at a point becomes a carve of the level
// solid spread over several frames (one carve engine step per frame), with the scorched crater,
// the rock spray, the blast sound, the clean-up of what the hole caught, and the reclaiming of
// level geometry when its pools run low. Main thread only; the cutter is built once at start-up.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"

struct g_room;
struct g_solid;

constexpr int32_t CARVEX_QUEUE_MAX = 12;
constexpr int32_t CARVEX_QUEUE_KEEP = 5;      // the oldest requests that crowding never drops
constexpr int32_t CARVEX_MAX_CANDIDATES = 32;
constexpr int32_t CARVEX_MAX_ISLAND_BOXES = 32;
constexpr int32_t CARVEX_CRATER_MAX = 1024;

// Caller flags of carvex_fx_start.
enum : int32_t {
    CARVEX_NO_DEBRIS = 0x1,
    CARVEX_SOURCE_ORIENTATION = 0x2,
    CARVEX_MODEL_SIZE = 0x4,
    CARVEX_NO_DECAL = 0x8,
};
// Flags of a queued request.
enum : uint32_t {
    CARVEX_REQUEST_NO_DEBRIS = 0x1,
    CARVEX_REQUEST_NO_DECAL = 0x2,
};

struct carvex_request {
    int32_t cutter;
    g_room* room;
    int32_t source;
    vector3 position;
    matrix3 orientation;
    uint32_t flags;
    float scale;
    vector3 normal;
};

struct carvex_crater {
    int32_t room_number;
    vector3 position;
};

// Every request then carries no debris and no decal.
extern bool No_carvex_effects;

void carvex_hole_load();
int32_t carvex_hole_add(const char* name);
const g_solid* carvex_hole_get(int32_t index, float* inner_radius, float* outer_radius);

void carvex_fx_init();
// Queues a carve; false when refused (no room at the position, a bad cutter, a radius below 1).
bool carvex_fx_start(float radius, int32_t source, g_room* room, const vector3* position, const vector3* normal,
                     int32_t cutter, int32_t flags);
// One frame of work; false when there was nothing to do or no level is loaded.
bool carvex_fx_frame(float dt);
// Runs the queue dry, as the level start does for its pre-cut holes.
void carvex_fx_drain();

// Read-only views (statistics, tests).
int32_t carvex_fx_queue_count();
const carvex_request* carvex_fx_queued(int32_t i);
int32_t carvex_fx_machine_state();   // -1 idle, else frames the current carve has run
int32_t carvex_fx_step_state();      // -1 idle, 0..3
int32_t carvex_fx_crater_count();
int32_t carvex_fx_candidate_count();

// The carve engine and the calls around it, for tests to record; null restores the real ones.
struct carvex_engine {
    bool (*start)(g_solid* target, int32_t room_count, g_room* const* rooms, const g_solid* cutter,
                  const vector3* position, const matrix3* orientation, float scale, int16_t carve_texture,
                  float inner_radius, float outer_radius);
    bool (*step)();
    int32_t (*island_count)(g_solid* solid, g_room* room);
    bool (*island_remove)(g_solid* solid, g_room* room, int32_t piece, vector3* min, vector3* max);
};
void carvex_fx_set_engine(const carvex_engine* engine);

// The glass shards' removal around a carved hole (the glass module).
void glass_remove_shards_near(const vector3* position, float radius);

// The geometry reclaim that runs before the machine each frame: true when it emptied a room.
bool carvex_fx_reclaim_geometry();
// The room the reclaim would empty now (null when none qualifies), and its score.
g_room* carvex_fx_reclaim_pick(const g_solid* level);
