// Level sections that place volumes and decals: climb regions (0x0D00) and level regions
// (0x1100) into the game flow's tables, and the decals placed in the editor (0x1000), projected
// onto the faces of detail rooms. Each reader is bounded by its chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct stream_reader;
struct g_solid;
struct g_room;
struct decal_info;

bool level_file_read_climb_regions(stream_reader* s);
bool level_file_read_regions(stream_reader* s);
bool level_file_read_decals(stream_reader* s);

// One decal record into the info (after decal_info_init), its bitmap name into bitmap for the
// caller to load; false for an editor-only record.
bool level_decal_read_record(stream_reader* s, decal_info* info, char (&bitmap)[32]);
// The bitmap names of a decal section's records, read and not loaded.
void level_decal_bitmap_names(stream_reader* s, std::vector<std::string>* names);
// Where a level decal lands: the room holding its box when a child room with room flag 0x40 or
// 0x4000 lies near it; the room and decal flags 0x1 and 0x2 are then set in the info. Null when
// no decal is to be made.
g_room* level_decal_place(g_solid* level, decal_info* info);
