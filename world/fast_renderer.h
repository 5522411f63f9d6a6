// The fast static-geometry renderer: level section 0x7900 (the level's faces pre-cut into one
// mesh per room or mover brush and one chunk per texture and kind), validated whole before
// anything is built; the per-level render settings with level_far_clip.tbl; texture scrolling;
// the per-frame chunk selection, culling, ordering and drawing; the liquid surfaces.
// Called by the level reader, the level loader, the portal renderer and the simulation step.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/vector.h"
#include "graphics/gr_view.h"
#include "graphics/render_stats.h"
#include "world/level_vb.h"

struct stream_reader;
struct g_room;

constexpr int32_t FAST_GEOMETRY_VERSION = 5;
constexpr int32_t FAST_TEXTURE_NAME_MAX = 64;
constexpr int32_t FAST_SCROLL_FILE_MAX = 32;
constexpr int32_t FAST_SCROLL_BUILT_IN = 4;
constexpr int32_t FAST_DRAW_LIST_MAX = 10000;
constexpr int32_t FAST_LIQUID_SURFACES_MAX = 12;
constexpr int32_t FAST_LIQUID_FACES_MAX = 512;
constexpr int32_t LEVEL_FAR_CLIP_RECORDS_MAX = 100;

extern bool Sky_chunks_off;
// The level-name switches.
extern bool Level_switch_target_info;
extern bool Level_switch_character;
extern bool Level_switch_sky_split;
extern bool Level_switch_fog_clear;  // the screen is cleared in the level's fog colour
extern bool Level_switch_small_sky;
extern bool Level_switch_remove_guards;
extern bool Level_switch_sky_vision;
extern bool Level_switch_grate;
extern bool Level_switch_fog_alpha;
extern bool Level_switch_particle_offset;
extern int32_t Level_particle_offset;
extern bool Level_switch_grey_sky;
extern int32_t Level_grate_bitmap;
extern bool No_fast_renderer;
extern bool Fast_geometry_loaded;
// Why the last section 0x7900 loaded nothing (the debug trace).
extern char Fast_geometry_trace[256];

struct texture_scroll_record {
    float u_period, v_period;  // seconds a cycle, 0 still
    float u_offset, v_offset;  // kept in 0..1
};
// The built-in records (faces with flag 0x8000) come first, then the file's.
extern texture_scroll_record Texture_scrolls[FAST_SCROLL_BUILT_IN + FAST_SCROLL_FILE_MAX];
extern int32_t Texture_scroll_file_count;
// File record i, null when i is outside the records read.
const texture_scroll_record* texture_scroll_file_record(int32_t i);

struct level_far_clip_record {
    char level[FAST_TEXTURE_NAME_MAX + 1];
    float far_clip;
    bool sky;
    float fog_start;
};
extern level_far_clip_record Level_far_clip_records[LEVEL_FAR_CLIP_RECORDS_MAX];
extern int32_t Level_far_clip_record_count;

struct liquid_surface {
    g_room* liquid_room;
    ::plane plane;
};
extern liquid_surface Liquid_surfaces[FAST_LIQUID_SURFACES_MAX];
extern int32_t Liquid_surface_count;

// The meshes read last (their rooms and brushes point into this table).
int32_t fast_geometry_mesh_count();
fast_mesh* fast_geometry_mesh(int32_t i);

// Section 0x7900 (the level reader's dispatch; the result only says the load goes on).
bool fast_geometry_read_section(stream_reader* s);
// The body after the version; false (and nothing loaded) when the section is not sound.
bool fast_geometry_read(stream_reader* s);
// The texture names of a render geometry section (as fast_geometry_read_section reads them) and
// the fixed bitmap names that the level's geometry takes, for the bitmap count before a load.
bool fast_geometry_texture_names(stream_reader* s, std::vector<std::string>* names);
void fast_geometry_fixed_bitmap_names(void (*add)(const char* bitmap, void* context), void* context);
// Frees the meshes and the buffers (level unload and the level arena's release).
void fast_geometry_free();

bool fast_renderer_draw(uint32_t render_flags);
void fast_renderer_draw_bsp_pass();
void level_far_clip_read_table();
void fast_renderer_level_settings(const char* level_file_name);
void texture_scroll_update(float frame_time);
void liquid_surfaces_build();
void fast_renderer_level_reset();
void liquid_surface_set_height(g_room* liquid_room, float height);
// The liquid room's surface height at level start; false when it has none.
bool liquid_surface_start_height(const g_room* liquid_room, float* height);
