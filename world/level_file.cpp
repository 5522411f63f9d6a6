// Level file reader: header, two-phase chunk walk, built-in sections and the link fix-up.
#include "world/level_file.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/bbox.h"
#include "core/cfile.h"
#include "core/console.h"
#include "core/game_state.h"
#include "core/localize.h"
#include "core/memory.h"
#include "core/stream_reader.h"
#include "core/timer.h"
#include "graphics/bitmap.h"
#include "world/face.h"
#include "world/fast_renderer.h"
#include "world/level_objects.h"
#include "world/level_scripting.h"
#include "world/level_sections.h"
#include "world/level_solid.h"
#include "world/light.h"
#include "world/mirror.h"
#include "world/path_node.h"
#include "world/room.h"
#include "world/solid.h"

// Loads a level stream into Level_state and the game's modules. After the header, a counting walk
// goes over the chunks and rewinds; phase one then reads properties, resource lists and the static
// solid, and phase two carries on from that point through the Sections table. The walks share
// Chunk_end, which bounds the current body, and seek to it after each chunk, so a section reader
// may leave bytes unread. The fix-up hooks run only once the stream is closed. A failure closes
// the stream and returns -1 without undoing what was already loaded.
level_state Level_state;
level_link_lookups Level_link_lookups = {nullptr, nullptr, nullptr, path_node_level_link_index};
// The reader's own steps; the game's are installed by the spine before main runs, so the table
// must be in place before any dynamic initialiser.
static constexpr level_file_hooks default_file_hooks() {
    // Value initialisation leaves the other hooks null, which is why callers test a hook before
    // using it.
    level_file_hooks h{};
    h.fixup_triggers = level_objects_fixup_triggers;
    h.fixup_events = level_scripting_fixup_events;
    h.fixup_nav_points = path_node_level_fixup;
    h.retarget_bolt_emitters = level_scripting_retarget_bolts;
    h.match_mirrors = mirror_match_rooms;
    return h;
}
constinit level_file_hooks Level_file_hooks = default_file_hooks();
level_link_scratch Level_link_scratch;

namespace {

// End of the chunk being read; unbounded outside a walk.
int64_t Chunk_end = INT64_MAX;

// Consumes nothing; the walk's seek to Chunk_end passes over the body.
bool read_nothing(stream_reader*) { return true; }

bool read_one_int(stream_reader* s) {
    stream_read_int_v(s, 0, 0);
    return true;
}

bool read_options(stream_reader* s) {
    stream_read_int_v(s, 0, 0);
    Level_state.editor_arena_size = stream_read_int_v(s, 0, 0);
    Level_state.level_flag = stream_read_bool(s, 285, false);
    return true;
}

bool read_fast_geometry_check(stream_reader* s) {
    // An empty body keeps the default rather than taking a byte of the next chunk.
    bool resave = level_file_chunk_left(s) >= 1 ? stream_read_bool(s, 0, true) : true;
    // Despite the variable's name, true lets the load go on. False leads to the message, and the
    // false result then makes level_file_load fail.
    if (!resave) return true;
    static const char message[] = "Level needs to be resaved with Calculate Fast Geometry checked";
    console_printf("%s", message);
    if (Level_file_hooks.go_to_main) Level_file_hooks.go_to_main(message);
    return false;
}

struct section_entry {
    uint32_t id;
    // Phase 1 entries are not called through the table: phase_one_chunk switches on their ids, and
    // the phase-two loop passes over them. Their rows serve level_file_section_phase and stop a
    // reader being installed for them.
    int32_t phase;
    level_section_reader reader;  // phase 2 only; null skips the body
};

// Phase-2 sections whose readers are not here are installed by their modules.
section_entry Sections[] = {
    {LEVEL_SECTION_STATIC_SOLID, 1, nullptr},
    {LEVEL_SECTION_PROPERTIES, 1, nullptr},
    {LEVEL_SECTION_RES_CHARACTERS, 1, nullptr},
    {LEVEL_SECTION_RES_ANIMATIONS, 1, nullptr},
    {LEVEL_SECTION_RES_MESHES, 1, nullptr},
    {LEVEL_SECTION_RES_EFFECTS, 1, nullptr},
    {LEVEL_SECTION_RES_PACKAGES, 1, nullptr},
    {0x0400, 2, level_file_read_cutscene_cameras},
    {0x0500, 2, level_file_read_ambient_sounds},
    {0x0600, 2, level_file_read_events},
    {0x0700, 2, level_file_read_respawn_points},
    {0x0D00, 2, level_file_read_climb_regions},
    {0x0E00, 2, level_file_read_bolt_emitters},
    {0x0F00, 2, level_file_read_event_objects},
    {LEVEL_SECTION_DECALS, 2, level_file_read_decals},
    {0x1100, 2, level_file_read_regions},
    {0x2000, 2, level_file_read_mover_brushes},
    {0x3000, 2, level_file_read_movers},
    {0x4000, 2, level_file_read_cutscenes},
    {LEVEL_SECTION_NOTHING, 2, read_nothing},
    {LEVEL_SECTION_ONE_INT, 2, read_one_int},
    {0x7677, 2, level_file_read_mirrors},
    {0x7678, 2, level_file_read_glares},
    {0x7679, 2, level_file_read_item_spawns},
    {0x7680, 2, level_file_read_dest_brushes},
    {0x7681, 2, level_file_read_effects},
    {0x7777, 2, level_file_read_conversations},
    {0x7779, 2, level_file_read_spline_paths},
    {LEVEL_SECTION_FAST_GEOMETRY, 2, fast_geometry_read_section},
    {LEVEL_SECTION_FAST_GEOMETRY_CHECK, 2, read_fast_geometry_check},
    {0x10000, 2, level_read_paths},
    {0x20000, 2, level_file_read_nav_points},
    {0x30000, 2, level_file_read_entities},
    {0x40000, 2, level_file_read_items},
    {0x50000, 2, level_file_read_clutter},
    {0x60000, 2, level_file_read_triggers},
    {LEVEL_SECTION_PLAYER_START, 2, level_file_read_player_start},
    {LEVEL_SECTION_EXTRA_INFO, 2, read_options},
};

section_entry* find_section(uint32_t id) {
    for (section_entry& e : Sections) {
        if (e.id == id) return &e;
    }
    return nullptr;
}

int64_t stream_total(stream_reader* s) {
    if (s->mode == STREAM_MODE_MEMORY) return s->size;
    // A stream with no file counts as empty, so next_chunk reports an end at once.
    return s->file != nullptr ? file_size(s->file) : 0;
}

// Absolute seek. A memory stream only skips forward, and not to its very end, so the walk
// moves its position itself.
bool seek_to(stream_reader* s, int64_t position) {
    // The very end is a valid target, since the last chunk's body may finish exactly there.
    if (position < 0 || position > stream_total(s)) return false;
    if (s->mode == STREAM_MODE_MEMORY) {
        s->position = static_cast<int32_t>(position);
        return true;
    }
    return stream_seek(s, static_cast<int32_t>(position), 0) == 0;
}

enum chunk_result { CHUNK_READ, CHUNK_END, CHUNK_DAMAGED };

// A chunk header and the bounds of its body; a size beyond the file is damage, not an end.
chunk_result next_chunk(stream_reader* s, uint32_t* id, uint32_t* size) {
    if (stream_error(s) != 0) return CHUNK_END;
    int64_t left = stream_total(s) - stream_tell(s);
    if (left <= 0) return CHUNK_END;
    // The id is checked before the size because an end marker may stand alone. Four remaining
    // bytes holding 0 end the walk cleanly, while four holding any other id are damage.
    if (left < 4) return CHUNK_DAMAGED;
    *id = stream_read_uint_v(s, 0, 0);
    if (*id == 0) return CHUNK_END;
    if (left < 8) return CHUNK_DAMAGED;
    *size = stream_read_uint_v(s, 0, 0);
    // Compared in 64 bits so that a size above INT_MAX can't turn negative and pass. With 100
    // bytes left, a body may take up to 92.
    if (static_cast<int64_t>(*size) > left - 8) return CHUNK_DAMAGED;
    // Taken after both header fields are read, so the position is the first byte of the body.
    Chunk_end = stream_tell(s) + static_cast<int64_t>(*size);
    return CHUNK_READ;
}

void report_damaged_chunk(stream_reader* s, uint32_t id) {
    console_printf("Level %s: chunk 0x%x runs past the end of the file\n", stream_get_name(s), id);
}

// Resource lists. Each: count, the entries, then count ints that nothing reads.
bool read_resources(stream_reader* s, uint32_t id) {
    int32_t count = stream_read_int_v(s, 0, 0);
    // The least an entry can take: two bytes a string, with two strings for a character and one
    // otherwise, plus its trailing int. Ten characters thus need at least 80 bytes, which stops a
    // corrupt count from driving the loop.
    int64_t entry_bytes = (id == LEVEL_SECTION_RES_CHARACTERS ? 4 : 2) + 4;
    if (count < 0 || !level_file_count_fits(s, count, entry_bytes)) {
        console_printf("Level %s: resource list 0x%x has a bad count %d\n", stream_get_name(s), id, count);
        // A bad list is dropped, not fatal: the caller seeks past the chunk and goes on.
        return true;
    }
    for (int32_t i = 0; i < count; ++i) {
        char name[64];
        char file[80];
        if (id == LEVEL_SECTION_RES_CHARACTERS) {
            stream_read_string(s, name, 64, 0, "");
            char ignored[128];
            stream_read_string(s, ignored, sizeof ignored, 0, "");
            // Cuts at the first dot, so that a stored name with an extension doesn't end up with
            // two once the new one is appended.
            if (char* dot = std::strchr(name, '.')) *dot = '\0';
        } else {
            stream_read_string(s, name, 32, 0, "");
        }
        // Checked before the name is used, so an entry read past the chunk's end loads nothing.
        // The caller's seek puts the stream back in step.
        if (stream_error(s) != 0 || level_file_chunk_left(s) < 0) return true;
        switch (id) {
        case LEVEL_SECTION_RES_CHARACTERS:
            std::snprintf(file, sizeof file, "%s.zqc", name);
            if (Level_file_hooks.character_load) Level_file_hooks.character_load(file);
            break;
        case LEVEL_SECTION_RES_ANIMATIONS: {
            std::snprintf(file, sizeof file, "%s.zqa", name);
            cfile f;
            file_init(&f);
            if (file_open(&f, file, FILE_READ) == 0) {
                int32_t size = file_size(&f);
                if (size > 0) {
                    // The block belongs to the level arena and is not freed here, even after a
                    // short read. It goes when level_file_release_memory resets the arena's top.
                    void* block = mem_arena_alloc_top_aligned64(&Mem_arena_2, size);
                    if (file_read(&f, block, size) == size && Level_file_hooks.animation_attach)
                        Level_file_hooks.animation_attach(file, block, size);
                }
                file_close(&f);
            }
            file_destroy(&f);
            break;
        }
        case LEVEL_SECTION_RES_MESHES: {
            std::snprintf(file, sizeof file, "%s.zqm", name);
            // Only a failed mesh stops the load; the other kinds carry on whatever happens.
            if (Level_file_hooks.mesh_load && !Level_file_hooks.mesh_load(file)) {
                char message[160];
                std::snprintf(message, sizeof message, "Failed to load a K3D specified in the level resource! (%s)",
                              file);
                console_printf("%s", message);
                if (Level_file_hooks.go_to_main) Level_file_hooks.go_to_main(message);
                return false;
            }
            break;
        }
        case LEVEL_SECTION_RES_EFFECTS:
            std::snprintf(file, sizeof file, "%s.zqe", name);
            if (Level_file_hooks.effect_load) Level_file_hooks.effect_load(file);
            break;
        default:
            peg_load(name, nullptr, 0, -1, 0, 0);
            break;
        }
    }
    for (int32_t i = 0; i < count; ++i) stream_read_int_v(s, 0, 0);
    return true;
}

// "XSTR(" then optional blanks and sign, then digits; saturated so no digit run overflows.
int64_t parse_xstr_id(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    // Either sign is consumed, but only a minus is remembered.
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    int64_t id = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Digits stop counting once the value reaches INT_MAX, so it can't exceed roughly ten
        // times that, well within 64 bits. The remaining digits are still stepped over.
        if (id < INT_MAX) id = id * 10 + (*p - '0');
    }
    return negative ? -id : id;
}

void set_level_name(const char* stored) {
    const char* text = stored;
    if (const char* x = std::strstr(stored, "XSTR(")) {
        int64_t id = parse_xstr_id(x + 5);
        // The range is tested on the 64-bit value, before the cast could wrap a huge id into a
        // valid one. A stored "XSTR(12" looks up string 12, and an id outside the table shows "?".
        text = id < 0 || id >= LANG_MAX_STRINGS ? "?" : *lang_xstr(nullptr, static_cast<int32_t>(id));
    }
    // Longer names are cut to what the record holds.
    size_t n = strnlen(text, sizeof Level_state.name - 1);
    std::memcpy(Level_state.name, text, n);
    Level_state.name[n] = '\0';
}

bool in_level_transition(int state) { return state >= 8 && state <= 11; }

// One chunk of phase 1; *solid_read reports that the static solid chunk ended the phase.
bool phase_one_chunk(stream_reader* s, uint32_t id, bool* solid_read) {
    // Ids not listed here are passed over, including phase-two sections. One placed before the
    // static solid is therefore never read, because phase two starts after the solid and doesn't
    // go back.
    switch (id) {
    case LEVEL_SECTION_PROPERTIES:
        level_file_read_properties(s);
        return true;
    case LEVEL_SECTION_RES_CHARACTERS:
    case LEVEL_SECTION_RES_ANIMATIONS:
    case LEVEL_SECTION_RES_MESHES:
    case LEVEL_SECTION_RES_EFFECTS:
    case LEVEL_SECTION_RES_PACKAGES:
        return read_resources(s, id);
    case LEVEL_SECTION_STATIC_SOLID:
        *solid_read = true;
        return level_file_read_static_solid(s);
    default:
        return true;
    }
}

// The level's own texture package: its file name with ".peg" in place of the extension.
void level_package_name(const char* file_name, char* out, size_t size) {
    // Only the last dot counts: "a.b.lev" gives "a.b.peg". A name without a dot is kept whole.
    const char* dot = std::strrchr(file_name, '.');
    int length = dot != nullptr ? static_cast<int>(dot - file_name) : static_cast<int>(std::strlen(file_name));
    std::snprintf(out, size, "%.*s.peg", length, file_name);
}

void add_name(const char* bitmap, void* names) { static_cast<std::vector<std::string>*>(names)->emplace_back(bitmap); }

// Every bitmap name the level will take, counted before the first is loaded: its carve texture,
// solid, decals, render geometry and own package, and the fixed names its geometry and start
// take. A level naming more than the bitmap pools can still take is refused whole, rather than
// ending the game with the pools' fatal error partway through its load or start.
bool bitmap_room_for_level(stream_reader* s) {
    // The counting walk moves both the stream and the shared Chunk_end, so both are saved here and
    // put back before the real read.
    const int64_t start = stream_tell(s), end = Chunk_end;
    std::vector<std::string> names;
    bool geometry = false;
    uint32_t id = 0, size = 0;
    // A damaged chunk just ends the count; the loading walk meets the same chunk and reports it.
    while (next_chunk(s, &id, &size) == CHUNK_READ) {
        if (id == LEVEL_SECTION_PROPERTIES) {
            // The same size as in level_file_read_properties, so an overlong name is cut the same
            // way in both.
            char carve[40];
            stream_read_string(s, carve, sizeof carve, 0, "");
            names.emplace_back(carve);
        } else if (id == LEVEL_SECTION_STATIC_SOLID) {
            level_solid_texture_names(s, &names);
        } else if (id == LEVEL_SECTION_DECALS) {
            level_decal_bitmap_names(s, &names);
        } else if (id == LEVEL_SECTION_FAST_GEOMETRY) {
            geometry = true;
            fast_geometry_texture_names(s, &names);
        }
        seek_to(s, Chunk_end);
    }
    seek_to(s, start);
    Chunk_end = end;
    char package[80];
    level_package_name(stream_get_name(s), package, sizeof package);
    peg_bitmap_names(package, -1, add_name, &names);
    // Taken before the fixed names join the list, so the message counts only the names that come
    // from the level and its package.
    const int32_t named = static_cast<int32_t>(names.size());
    level_fixed_bitmap_names(geometry, add_name, &names);
    std::unordered_set<std::string> keys;
    int64_t slots = 0, bytes = 0;
    for (std::string& name : names) {
        std::string key;
        int32_t known = -1;
        // Names for which no new key is made need no room and are left out.
        if (!level_bitmap_new_key(name.data(), &key, &known)) continue;
        if (!key.empty() && !keys.insert(key).second) continue;   // an empty name never matches
        ++slots;
        // Each name costs its key and a terminator. "wall", "floor" and a second "wall" come to 2
        // slots and 5 + 6 = 11 bytes.
        bytes += static_cast<int64_t>(key.size()) + 1;
    }
    int32_t free_slots = 0, free_bytes = 0;
    bm_named_room(&free_slots, &free_bytes);
    if (slots <= free_slots && bytes <= free_bytes) return true;
    console_printf("Level %s names %d textures, more new ones than the bitmap pools can still take (%d slots, %d "
                   "name bytes); not loaded\n",
                   stream_get_name(s), named, free_slots, free_bytes);
    return false;
}

}  // namespace

void level_fixed_bitmap_names(bool geometry, void (*add)(const char* bitmap, void* context), void* context) {
    if (geometry) fast_geometry_fixed_bitmap_names(add, context);
    add(LEVEL_SOLID_NO_TEXTURE_BITMAP, context);
    if (Level_file_hooks.start_bitmap_names) Level_file_hooks.start_bitmap_names(add, context);
}

namespace {

// Shared exit for a failed load. Chunk_end becomes unbounded again, so that a later read outside a
// walk isn't measured against this level's last chunk.
int32_t fail(stream_reader* s) {
    stream_close(s);
    Chunk_end = INT64_MAX;
    return -1;
}

}  // namespace

bool level_file_read_header(stream_reader* s) {
    if (stream_read_uint_v(s, 0, 0) != LEVEL_FILE_MAGIC) return false;
    int32_t version = stream_read_int_v(s, 0, 0);
    if (version < LEVEL_VERSION_MIN) {
        console_printf("Level version number '%d' is too old.\n", version);
        return false;
    }
    if (version > LEVEL_VERSION_MAX) {
        console_printf("Level version number '%d' is too new.\n", version);
        return false;
    }
    // Must come before the remaining reads, since the version-dependent fields in the sections are
    // chosen by the stream's version.
    stream_set_version(s, version);
    Level_state.version = version;
    for (int32_t& value : Level_state.header_values) value = stream_read_int_v(s, 0, 0);
    char name[256];
    stream_read_string(s, name, sizeof name, 0, "");
    if (stream_error(s) != 0) return false;
    set_level_name(name);
    // Goes back to 0 only when level_file_read_static_solid succeeds.
    Level_state.static_solid_pending = 1;
    return true;
}

// Gives false for both a clean end and a damaged chunk, so a caller can't tell them apart. A true
// result also moves Chunk_end to the new body.
bool level_file_next_chunk(stream_reader* s, uint32_t* id, uint32_t* size) {
    return next_chunk(s, id, size) == CHUNK_READ;
}

// The reads follow the file's layout, so values nobody keeps must still be read in place, or every
// later field would shift.
void level_file_read_properties(stream_reader* s) {
    char carve[40];
    stream_read_string(s, carve, sizeof carve, 0, "");
    Level_state.carve_texture = bm_load(carve);
    stream_read_int_v(s, 0, 0);
    stream_read_color(s, Level_state.ambient_color, 0);
    // When this flag is true the colour stays in Level_state but is not passed to the lights.
    if (!stream_read_bool(s, 0, false)) {
        const uint8_t* c = Level_state.ambient_color;
        light_set_ambient(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 0);
    }
    stream_read_color(s, Level_state.fog_color, 0);
    Level_state.fog_near = stream_read_float(s, 0, 0.0f);
    Level_state.fog_far = stream_read_float(s, 0, 100.0f);
    // Keeps the level's own distance, so it is still known if fog_far is changed later.
    Level_state.fog_far_default = Level_state.fog_far;
    if (stream_version_at_least(s, 247)) {
        uint8_t ignored[4];
        stream_read_color(s, ignored, 0);
        stream_read_float(s, 0, 0.0f);
        stream_read_float(s, 0, 0.0f);
        stream_read_float(s, 272, 0.0f);
    }
    stream_read_float(s, 258, 0.0f);
    if (stream_version_at_least(s, 270)) {
        stream_read_color(s, Level_state.tint_color, 0);
        // Only the low byte is kept: 300 would be stored as 44.
        Level_state.tint_color[3] = static_cast<uint8_t>(stream_read_int_v(s, 0, 0) & 0xFF);
    }
    stream_read_float(s, 287, 0.0f);
}

bool level_file_read_static_solid(stream_reader* s) {
    g_solid* solid = level_solid_read(s, LEVEL_SOLID_STATIC);
    if (solid == nullptr) return false;
    Level_state.static_solid = solid;
    Level_state.static_solid_pending = 0;
    return true;
}

void level_file_release_memory() {
    // Must run before the arena reset, because attached animation blocks live in that arena and
    // would otherwise be left pointing at reused memory.
    if (Level_file_hooks.animation_forget_level) Level_file_hooks.animation_forget_level();
    mem_arena_reset_top(&Mem_arena_2);
}

// Returns 0 on success and -1 on failure. The stream is closed either way, so the caller must not
// read from it afterwards.
int32_t level_file_load(stream_reader* s) {
    if (Level_file_hooks.begin_load) Level_file_hooks.begin_load();
    level_file_release_memory();
    if (Level_file_hooks.set_current_name) Level_file_hooks.set_current_name(stream_get_name(s));
    level_objects_reset();
    level_scripting_reset();
    if (!level_file_read_header(s)) {
        if (Level_file_hooks.clear_last_name) Level_file_hooks.clear_last_name();
        return fail(s);
    }
    level_solid_reset_mirror_faces();
    // Runs after the header, which sets the stream version, and before phase one, so a refused
    // level has not yet loaded any of its bitmaps.
    if (!bitmap_room_for_level(s)) return fail(s);

    uint32_t id = 0, size = 0;
    chunk_result r = CHUNK_END;
    bool solid_read = false;
    // solid_read is tested first, so the walk stops right after the static solid without taking
    // the next header, which belongs to phase two.
    while (!solid_read && (r = next_chunk(s, &id, &size)) == CHUNK_READ) {
        if (!phase_one_chunk(s, id, &solid_read)) return fail(s);
        seek_to(s, Chunk_end);
    }
    if (!solid_read && r == CHUNK_DAMAGED) {
        report_damaged_chunk(s, id);
        return fail(s);
    }
    // Chunks that ran out (or an end marker) before the static solid end the file: phase 2
    // must not read on past the marker.
    bool more = solid_read;

    char package[80];
    level_package_name(stream_get_name(s), package, sizeof package);
    // Loaded between the phases, after the level's resource lists and before the phase-two
    // sections are read.
    peg_load(package, nullptr, 0, -1, 0, 0);

    while (more && (r = next_chunk(s, &id, &size)) == CHUNK_READ) {
        const section_entry* entry = find_section(id);
        // Unknown ids, phase-one ids and entries without a reader fall through to the seek and are
        // skipped. Only a reader that returns false ends the load.
        if (entry != nullptr && entry->phase == 2 && entry->reader != nullptr && !entry->reader(s)) return fail(s);
        seek_to(s, Chunk_end);
    }
    if (more && r == CHUNK_DAMAGED) {
        report_damaged_chunk(s, id);
        return fail(s);
    }
    stream_close(s);
    Chunk_end = INT64_MAX;

    // In game states 8 to 11 the reset hook is told the reset is not a full one, and night vision
    // is left as it is.
    bool full = !in_level_transition(gamestate_current());
    if (Level_file_hooks.reset_level_values) Level_file_hooks.reset_level_values(full);
    if (full && Level_file_hooks.night_vision_off) Level_file_hooks.night_vision_off();
    frametime_set_scale(1.0f);

    // Fix-ups wait until every section is in, because a trigger or event may refer to something
    // stored in a later chunk.
    if (Level_file_hooks.fixup_triggers) Level_file_hooks.fixup_triggers();
    if (Level_file_hooks.fixup_events) Level_file_hooks.fixup_events();
    if (Level_file_hooks.fixup_nav_points) Level_file_hooks.fixup_nav_points();
    if (Level_file_hooks.retarget_bolt_emitters) Level_file_hooks.retarget_bolt_emitters();
    if (Level_file_hooks.match_mirrors) Level_file_hooks.match_mirrors(Level_state.static_solid);
    return 0;
}

void level_file_reset() { Level_link_scratch = level_link_scratch{}; }

// Returns the reader that was replaced, so a caller can put it back. Null means that there was
// none, or that the id is unknown or belongs to phase one and nothing changed. Installing null
// makes the walk skip the section.
level_section_reader level_file_set_section_reader(uint32_t id, level_section_reader reader) {
    section_entry* e = find_section(id);
    if (e == nullptr || e->phase != 2) return nullptr;
    level_section_reader old = e->reader;
    e->reader = reader;
    return old;
}

int32_t level_file_section_phase(uint32_t id) {
    const section_entry* e = find_section(id);
    return e != nullptr ? e->phase : 0;
}

// Negative once a reader has gone past its chunk, which is how read_resources notices an overrun.
// Outside a walk the result is huge, so it limits nothing.
int64_t level_file_chunk_left(const stream_reader* s) { return Chunk_end - stream_tell(s); }

bool level_file_count_fits(const stream_reader* s, int64_t count, int64_t min_bytes) {
    if (count < 0) return false;
    int64_t left = level_file_chunk_left(s);
    // Divides instead of multiplying, so a huge count can't overflow. With 100 bytes left and 8 an
    // entry, 12 fit and 13 do not. A min_bytes of 0 or less accepts any count that isn't negative.
    return left >= 0 && (min_bytes <= 0 || count <= left / min_bytes);
}

// Holds only until the next chunk header is read, which sets the bound anew.
void level_file_set_chunk_end(int64_t end) { Chunk_end = end; }

void level_link_resolve(level_link* slot, bool nav_points) {
    // The slot holds the file's uid on entry and the resolved value afterwards. Resolving it a
    // second time would look up that value as if it were a uid.
    const int32_t uid = slot->value;
    struct step {
        int32_t (*lookup)(int32_t);
        int32_t kind;
    };
    // The order decides the result when a uid is known to more than one lookup: events win over
    // conversations, then objects, then nav points. Nav points are tried only when the caller asks
    // for them.
    const step steps[] = {
        {Level_link_lookups.event_handle, LEVEL_LINK_EVENT},
        {Level_link_lookups.conversation_id, LEVEL_LINK_CONVERSATION},
        {Level_link_lookups.object_handle, LEVEL_LINK_OBJECT},
        {nav_points ? Level_link_lookups.nav_point_index : nullptr, LEVEL_LINK_NAV_POINT},
    };
    for (const step& st : steps) {
        if (st.lookup == nullptr) continue;
        int32_t value = st.lookup(uid);
        if (value != -1) {
            slot->value = value;
            slot->kind = st.kind;
            return;
        }
    }
    // The value is left alone, so the uid that matched nothing can still be read.
    slot->kind = LEVEL_LINK_UNRESOLVED;
}

g_room* level_mirror_find_room(const g_solid* solid, const plane* mirror) {
    for (g_room* room = solid->detail_rooms; room != nullptr; room = room->next_detail) {
        // Only the room's first face is compared, so a mirror room without faces can't match.
        if (!(room->flags & G_ROOM_MIRROR) || room->faces == nullptr) continue;
        const plane& p = room->faces->plane;
        bool same = std::fabs(p.d - mirror->d) <= 0.001f;
        // The same plane can be stored facing either way, with normal and d both negated, so both
        // signs are accepted. The 0.999 limit on the dot product allows about 2.6 degrees between
        // the normals.
        bool opposite = std::fabs(p.d + mirror->d) <= 0.001f;
        float dot = vector_dot(&p.normal, &mirror->normal);
        if ((same || opposite) && (dot > 0.999f || dot < -0.999f)) return room;
    }
    return nullptr;
}

void level_mirror_room_box(const g_room* room, const plane* mirror, float scale, vector3* min, vector3* max) {
    *min = {room->bbox_min.x - 1.0f, room->bbox_min.y - 1.0f, room->bbox_min.z - 1.0f};
    *max = {room->bbox_max.x + 1.0f, room->bbox_max.y + 1.0f, room->bbox_max.z + 1.0f};
    if (scale == 0.0f || !std::isfinite(scale)) return;  // a scale of 0 would stretch the box without end
    // The box is stretched along the mirror's normal by the inverse of the scale: 0.01 reaches 100
    // units out from the room's centre.
    float reach = 1.0f / scale;
    // A scale close enough to 0 passes the first test yet overflows here; the padded room box is
    // then the result.
    if (!std::isfinite(reach)) return;
    vector3 centre = {(room->bbox_min.x + room->bbox_max.x) * 0.5f, (room->bbox_min.y + room->bbox_max.y) * 0.5f,
                      (room->bbox_min.z + room->bbox_max.z) * 0.5f};
    vector3 point = {centre.x + mirror->normal.x * reach, centre.y + mirror->normal.y * reach,
                     centre.z + mirror->normal.z * reach};
    // Only grows the box, so the room and its margin of 1 unit stay inside whichever way the
    // normal points.
    box_add_point(min, max, &point);
}
