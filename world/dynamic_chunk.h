// Dynamic render chunks: the chunk vertex-buffer cache is bracketed around each state frame.
#pragma once

void dynamic_chunk_vb_cache_frame();
void dynamic_chunk_vb_cache_end_frame();
// Rebuilds the chunk vertex-buffer cache after a device reset, when it holds chunks.
void dynamic_chunk_vb_cache_on_reset();

struct g_room;
// Marks the room's geometry chunks out of date and frees them unless they are locked.
void dynamic_chunk_invalidate_room(g_room* room);
