// The vertex and index buffer manager: its tables are set up in the platform start and
// freed at program end.
#pragma once

void gr_d3d_buffers_init();
void gr_d3d_buffers_shutdown();
