// The render statistics' triangle counters and the effects' share lines.
#include "graphics/render_stats.h"

#include <cstdio>

// Keeps the triangle counters and formats an effect's count and cycle share, clearing both
// afterwards so that each line covers the time since the last.
int32_t Render_triangle_counts[6];

void render_stats_share_line(const char* label, int32_t* count, int64_t* cycles, int64_t total_cycles, char* line,
                             int32_t size)
{
    const int64_t total = total_cycles > 0 ? total_cycles : 1;
    // A count of 12 with 50 of 200 cycles gives 12x/25%.
    std::snprintf(line, static_cast<size_t>(size), "(%s: %dx/%d%%)\n", label, *count,
                  static_cast<int32_t>(*cycles * 100 / total));
    *count = 0;
    *cycles = 0;
}
