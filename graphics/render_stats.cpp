// The render statistics' triangle counters.
#include "graphics/render_stats.h"

int32_t Render_triangle_counts[6];
