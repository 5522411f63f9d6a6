// The six triangle counters of the render statistics, zeroed at each frame by the static level
// renderer and counted by every floor that draws.
#pragma once

#include <cstdint>

enum : int32_t {
    RENDER_TRIANGLES_STATIC_LEVEL = 0,
    RENDER_TRIANGLES_DYNAMIC_LEVEL = 1,
    RENDER_TRIANGLES_CHARACTER = 2,
    RENDER_TRIANGLES_MESH = 3,
    RENDER_TRIANGLES_PARTICLE = 4,
    RENDER_TRIANGLES_VFX = 5,
};
extern int32_t Render_triangle_counts[6];

// An effect's line of the statistics overlay, "(LABEL: %dx/%d%%)\n": its count and its share of
// the frame's total cycles (taken as at least 1); both counters start again at 0.
void render_stats_share_line(const char* label, int32_t* count, int64_t* cycles, int64_t total_cycles, char* line,
                             int32_t size);
