// The level file (.zql): header, chunk framing, the two-phase walk with its section-dispatch
// table, level properties and options, resource lists, and the link fix-up that turns uids
// into run-time values after the walk. Every section is bounded by its chunk: readers check
// counts against level_file_chunk_left, and the walk resynchronises to each chunk's end.
// Called by the game flow's level load; main thread only.
#pragma once

#include <cstdint>

struct stream_reader;
struct g_solid;
struct g_room;
struct plane;
struct vector3;

constexpr uint32_t LEVEL_FILE_MAGIC = 0xD4BADA55u;
constexpr int32_t LEVEL_VERSION_MIN = 201;
constexpr int32_t LEVEL_VERSION_MAX = 295;
constexpr int32_t LEVEL_NAME_SIZE_MAX = 96;
constexpr int32_t LEVEL_LINK_SCRATCH_MAX = 16;

enum : uint32_t {
    LEVEL_SECTION_STATIC_SOLID = 0x0100,
    LEVEL_SECTION_PROPERTIES = 0x0900,
    LEVEL_SECTION_DECALS = 0x1000,
    LEVEL_SECTION_NOTHING = 0x5000,
    LEVEL_SECTION_ONE_INT = 0x6000,
    LEVEL_SECTION_RES_CHARACTERS = 0x7001,
    LEVEL_SECTION_RES_ANIMATIONS = 0x7002,
    LEVEL_SECTION_RES_MESHES = 0x7003,
    LEVEL_SECTION_RES_EFFECTS = 0x7004,
    LEVEL_SECTION_RES_PACKAGES = 0x7005,
    LEVEL_SECTION_FAST_GEOMETRY = 0x7900,
    LEVEL_SECTION_FAST_GEOMETRY_CHECK = 0x7901,
    LEVEL_SECTION_PLAYER_START = 0x70000,
    LEVEL_SECTION_EXTRA_INFO = 0x1000001,  // level options
};

struct level_state {
    int32_t version;
    char name[LEVEL_NAME_SIZE_MAX];
    int32_t header_values[5];
    int32_t carve_texture;         // bitmap handle
    uint8_t ambient_color[4];
    uint8_t fog_color[4];
    uint8_t tint_color[4];
    float fog_near;
    float fog_far;
    float fog_far_default;
    int32_t editor_arena_size;     // as the level editor recorded it (section 0x1000001)
    bool level_flag;
    g_solid* static_solid;
    uint8_t static_solid_pending;  // cleared when the static solid has been read
};
extern level_state Level_state;

// A section reader reads one chunk body; false ends the whole load.
using level_section_reader = bool (*)(stream_reader* s);

// 0 when the level was read, -1 when not. The stream is closed on every path, so a failed load
// never keeps one of the few file slots.
int32_t level_file_load(stream_reader* s);
// What a level file keeps for its level alone (its animation buffers and spline keys, on the
// top of the level arena) is given back: at every load and at the level's unload. The rest of
// the level arena holds data the run keeps across levels, so it is not reset here.
void level_file_release_memory();
bool level_file_read_header(stream_reader* s);
bool level_file_next_chunk(stream_reader* s, uint32_t* id, uint32_t* size);
void level_file_read_properties(stream_reader* s);
bool level_file_read_static_solid(stream_reader* s);
void level_file_reset();

// Installs the reader of a phase-2 section (the later section modules); returns the old one.
// Null skips the section.
level_section_reader level_file_set_section_reader(uint32_t id, level_section_reader reader);
// 1 for phase-1 sections, 2 for phase-2 sections, 0 for ids that are always skipped.
int32_t level_file_section_phase(uint32_t id);

// Bytes left in the chunk being read (negative once a reader has overrun it).
int64_t level_file_chunk_left(const stream_reader* s);
// Whether count records of at least min_bytes each can still be in the chunk.
bool level_file_count_fits(const stream_reader* s, int64_t count, int64_t min_bytes);
// Bounds the section readers to the given end (tests read a lone body this way).
void level_file_set_chunk_end(int64_t end);

// Link slots: {uid, LEVEL_LINK_PENDING} while the file is read, resolved after the walk.
enum : int32_t {
    LEVEL_LINK_PENDING = -1,
    LEVEL_LINK_EVENT = 0,
    LEVEL_LINK_CONVERSATION = 1,
    LEVEL_LINK_OBJECT = 2,
    LEVEL_LINK_UNRESOLVED = 3,
    LEVEL_LINK_NAV_POINT = 4,
};
struct level_link {
    int32_t value;
    int32_t kind;
};
void level_link_resolve(level_link* slot, bool nav_points);

// What a link resolves through: each answers the value for the uid, -1 when nothing has it.
// The owning modules install theirs as they land; until then nothing matches.
struct level_link_lookups {
    int32_t (*event_handle)(int32_t uid);
    int32_t (*conversation_id)(int32_t uid);
    int32_t (*object_handle)(int32_t uid);      // objects, then a mover holding a brush of that uid
    int32_t (*nav_point_index)(int32_t uid);
};
extern level_link_lookups Level_link_lookups;

// The steps of the load that belong to other modules, in the order they run; null does nothing.
struct level_file_hooks {
    void (*begin_load)();                    // clears the game flow's per-level flag
    void (*reset_level_values)(bool full);   // full unless the game is between levels (states 8-11)
    void (*fixup_triggers)();
    void (*fixup_events)();
    void (*fixup_nav_points)();
    void (*retarget_bolt_emitters)();
    void (*match_mirrors)(g_solid* static_solid);

    // What the load asks of the floors above: the resource list's characters, animation blocks,
    // meshes (false when one cannot be loaded: the load fails) and effects (unless loaded); the
    // way back to the main menu with a message; the level's name kept and forgotten; every local
    // player's night vision switched off on a full reset; the effect tuning records of the level
// the fast geometry was built for selected. The spine installs them.
    void (*character_load)(const char* file);
    void (*animation_attach)(const char* file, void* block, int32_t size);
    void (*animation_forget_level)();  // the blocks above go with the level's memory
    bool (*mesh_load)(const char* file);
    void (*effect_load)(const char* file);
    void (*go_to_main)(const char* message);
    void (*set_current_name)(const char* name);
    void (*clear_last_name)();
    void (*night_vision_off)();
    // The fixed bitmap names that the game's level start takes, for the bitmap count before a load.
    void (*start_bitmap_names)(void (*add)(const char* bitmap, void* context), void* context);
    void (*effect_tuning_select)(const char* level_name);
};
extern level_file_hooks Level_file_hooks;

// The fixed bitmap names that a level takes beyond those it names itself: its render geometry's
// (when it has one), the untextured face's and the game's level start's.
void level_fixed_bitmap_names(bool geometry, void (*add)(const char* bitmap, void* context), void* context);

// The link uids of one event or trigger record, gathered before they are copied into it.
struct level_link_scratch {
    int32_t count;
    int32_t uids[LEVEL_LINK_SCRATCH_MAX];
};
extern level_link_scratch Level_link_scratch;

// The mirror match: the first flagged detail room whose first face lies in the plane (either
// facing); rooms without faces are passed over. Null when none.
g_room* level_mirror_find_room(const g_solid* solid, const plane* mirror);
// The box a matched mirror keeps: the room's box grown by 1, then reaching the point at
// 1/scale along the normal from its centre.
void level_mirror_room_box(const g_room* room, const plane* mirror, float scale, vector3* min, vector3* max);
