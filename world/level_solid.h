// The level solid reader: one solid body of a level file (the static solid or a mover brush) in
// any version form from 201 to 295, read into the geometry pools and finished (planes, bounds,
// bbox trees, the mirror face list); and the carve engine's built-in hole solid. A body whose
// counts or indexes do not fit its chunk is rejected whole. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct stream_reader;
struct g_solid;
struct g_face;

constexpr int32_t LEVEL_SOLID_MAX_TEXTURES = 512;
// What a face without a texture of the list draws.
inline constexpr const char* LEVEL_SOLID_NO_TEXTURE_BITMAP = "misc-static.tga";
constexpr int32_t LEVEL_MIRROR_FACE_MAX = 64;

enum : int32_t { LEVEL_SOLID_STATIC = 0, LEVEL_SOLID_MOVER_BRUSH = 1 };

// Reads one solid body; null when the body is not sound (nothing of it is left in the pools).
// Counts are checked against level_file_chunk_left, so call it inside a chunk walk or after
// level_file_set_chunk_end.
g_solid* level_solid_read(stream_reader* s, int32_t kind);

// "Holey01.k3d" (any case) gives the hole solid; any other name null.
g_solid* g_solid_create_builtin_hole(const char* name);

// The texture table of the solid read last: bitmap handles in file order, at most 512.
// For a name the bitmap pools do not hold yet: true, with the pools' key (lower case; an empty
// key never matches another). name is cut where the pools compare; *known is its handle or -1.
bool level_bitmap_new_key(char* name, std::string* key, int32_t* known);
// The texture names at the start of a solid chunk's body, for counting before the load.
bool level_solid_texture_names(stream_reader* s, std::vector<std::string>* names);
int32_t level_solid_texture_count();
int32_t level_solid_texture(int32_t i);

// Faces of the solid read last that were left out for a ring with too many corners, a vertex
// met twice or no plane (what a level tool reports as damage).
int32_t level_solid_faces_dropped();

// The level's mirror face list, filled as solids are read; rooms keep their range of it.
extern g_face* Level_mirror_faces[LEVEL_MIRROR_FACE_MAX];
extern int32_t Level_mirror_face_count;
void level_solid_reset_mirror_faces();
