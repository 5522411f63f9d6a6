// The state cache in front of the device: stream source, indices, vertex shader, cull mode,
// lighting and transforms are set only when they change; every cached value is forgotten at
// a device restore. The texture and mip filters follow the detail settings. Main thread only.
#pragma once

#include <cstdint>

int32_t gr_d3d_set_stream_source(uint32_t stream, int32_t vb_handle, uint32_t stride);
int32_t gr_d3d_set_indices(int32_t ib_handle, uint32_t base_vertex);
int32_t gr_d3d_set_vertex_shader(uint32_t fvf);
int32_t gr_d3d_set_cull_mode(uint32_t mode);
int32_t gr_d3d_set_lighting(uint32_t on);
// matrix: 16 floats, row by row.
int32_t gr_d3d_set_transform(int32_t state, const float* matrix);
void gr_d3d_forget_transform(int32_t state);
void gr_d3d_forget_transforms();
// Every cached value invalid (-1), the cull mode the largest int, the render-mode word -1.
void gr_d3d_state_cache_invalidate();
// 0 and 1 unchanged; 2 from the detail settings (POINT or LINEAR).
uint32_t gr_d3d_texture_filter(uint32_t filter);
uint32_t gr_d3d_mip_filter(uint32_t filter);
