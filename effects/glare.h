// Glares: the coronas and light shafts of lamps, characters' lights and muzzle flashes. Owns the
// glare types (glares_game.tbl, at most 16, then one per level glare up to 180, cut back at each
// level reset), the "Glare pool" (164), the world and sky lists, the per-view fades (four local
// views) and the player's screen flash that blinding feeds. Main thread only; the table is read
// once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/timer.h"
#include "core/vector.h"
#include "graphics/gr_screen.h"

constexpr int32_t GLARE_TYPE_MAX = 180;
constexpr int32_t GLARE_TABLE_MAX = 16;
constexpr int32_t GLARE_POOL_SIZE = 164;
constexpr int32_t GLARE_VIEWS = 4;
constexpr int32_t GLARE_NO_BITMAP = -1;

struct glare_type {
    char name[32];
    color light_color;
    int32_t corona_bitmap;        // GLARE_NO_BITMAP when the type has none
    float half_cone;              // degrees
    float intensity;
    float radius_scale;
    float radius_distance;
    float diminish;
    int32_t volumetric_bitmap;    // GLARE_NO_BITMAP when none
    float volumetric_height;      // the beam's width
    float volumetric_length;      // along the axis
    float volumetric_alpha_scale;
    int32_t level_uid;            // of the level glare that defined it; -1 for table types
};

extern glare_type Glare_types[GLARE_TYPE_MAX];
extern int32_t Glare_type_count;
extern int32_t Glare_table_count;
extern bool Disable_glares;
// Read and reset by the render statistics overlay.
extern int32_t Glare_stat_count;
extern int64_t Glare_stat_cycles;
// The overlay's glare line for a frame of total cycles (simulation and render, at least 1): the
// count and the share of the cycles, "(GLARES: %dx/%d%%)\n"; both counters start again at 0.
void glare_stats_take(int64_t total_cycles, char* line, int32_t size);

// Glare flags.
enum : int32_t {
    GLARE_ON = 0x1,
    GLARE_QUEUED = 0x2,        // queued for drawing with its host this frame
    GLARE_UNOCCLUDED = 0x4,    // no line-of-sight test, drawn with depth testing
    GLARE_LIT_FACES = 0x8,
    GLARE_NO_BLIND = 0x10,
    GLARE_VISIBLE = 0x20,      // the cached line-of-sight result
};
struct glare {
    glare* next;
    glare* prev;
    glare* host_next;          // next glare of the same room or character
    vector3 position;
    vector3 direction;
    float corona_alpha[GLARE_VIEWS];
    float corona_size[GLARE_VIEWS];
    glare_type* type;
    float draw_radius;
    int32_t host;              // object handle, -1 for level glares
    int32_t flags;             // GLARE_*
    timestamp_unpaused retest;
};

struct level_glare_type;
struct g_room;
struct g_solid;
struct game_object;

// Start-up: both lists emptied, the table read (fatal when it cannot be), the pool emptied;
// Coronas 0 starts with glares disabled. The text form parses a table held in memory.
void glare_lists_init();
void glare_tbl_load();
void glare_tbl_load_text(const char* text);
void glare_level_reset();

// The next free type filled from a level glare record, -1 when all 180 are taken.
int32_t glare_type_alloc(const level_glare_type* type);
// A level glare; null for a bad type index or a full pool.
glare* glare_create(const vector3* position, const vector3* direction, int32_t type, int32_t uid, bool sky,
                    bool unoccluded, bool lit_faces, bool no_blind);
// A glare of the type at the object's prop point; null when none could be made.
glare* glare_create_on_object(int32_t type, game_object* obj, int32_t prop_point);
void glare_free(glare* g);
void glare_turn_on(glare* g);
void glare_turn_off(glare* g);
// Glare type of the name (case-insensitive), -1 when none.
int32_t glare_type_find(const char* name);
// The first glare of the world list whose type the level glare of that uid defined.
glare* glare_type_get(int32_t uid);

// The corona pass of the current view; the beams of a drawn room; one type drawn once (weapon
// flashes) with a roll angle in radians.
void glare_render_all();
void glare_room_render(g_room* room);
void glare_render_one(int32_t type, const vector3* position, const matrix3* orientation, float rotation);
// The glares of a room's chain (level glares), in chain order.
glare* glare_room_first(const g_room* room);
int32_t glare_room_count(const g_room* room);

// Whether the glare's type draws depth-sorted (a beam), and the sorted draw callback of one glare,
// given the glare's pool index as its handle.
bool glare_type_is_sorted(const glare* g);
int32_t glare_pool_index(const glare* g);
void glare_draw_callback(int32_t glare_index, g_solid* level);

// The camera a corona is judged from: half the field of view in degrees and Corona_range (squared).
struct glare_view {
    vector3 camera;
    vector3 forward;
    float half_fov;
    float range_squared;
};
// One view's step of a glare's fade at the drawn position p: false when nothing is drawn; else the
// alpha (0-255, with the distance fade), the size, and the screen-flash alpha it blinds with (0 none).
struct glare_corona {
    int32_t alpha;
    float size;
    int32_t blind;
};
bool glare_corona_step(glare* g, int32_t view, const glare_view* v, const vector3* p, bool visible, bool sky,
                       glare_corona* out);
// A beam's alpha seen from the eye; drawn only from GLARE_BEAM_MIN_ALPHA up.
constexpr float GLARE_BEAM_MIN_ALPHA = 2.0f / 255.0f;
float glare_beam_alpha(const glare* g, const vector3* eye);
// What a weapon flash of the type looks like from the camera: no smoothing and no blinding.
struct glare_flash {
    float beam_alpha;
    int32_t alpha;
    float size;
};
void glare_flash_look(const glare_type* t, const glare_view* v, const vector3* position, const vector3* forward,
                      glare_flash* out);

// Read-only views of the lists (tests, statistics).
glare* glare_world_first();
glare* glare_sky_first();
glare* glare_list_next(const glare* g);
int32_t glare_pool_in_use();

// Weapon flashes (flash_lights.cpp): 10 slots that live until the next pass that draws them.
constexpr int32_t FLASH_SLOT_COUNT = 10;
enum : int32_t { FLASH_KIND_SPRITE = 0, FLASH_KIND_GLARE = 1 };
struct flash_slot {
    int32_t kind;
    timestamp life;
    uint8_t in_use;
    vector3 position;
    float roll;
    matrix3 orientation;
    int32_t glare_type;
    int64_t render_mode;       // -1 until a sprite flash sets it
    color colour;
    int32_t bitmap;
    float size;
};
extern flash_slot Flash_slots[FLASH_SLOT_COUNT];
int32_t flash_find_free();
void flash_clear_all();
// The alpha a sprite flash of the colour alpha draws with, ms_left of its life remaining.
int32_t flash_sprite_alpha(int32_t color_alpha, int32_t ms_left);
void flash_render_glares();

// The breakable-glass pieces attached to a room.
void glass_render_attached(g_room* room);
