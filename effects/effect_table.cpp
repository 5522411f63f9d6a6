// The effects table: its reader, look-ups, effect_tbl_play, and the level file's effect section,
// whose records become effect objects through the rows found here.

#include "effects/effect_table.h"
#include "effects/weather.h"

#include "audio_input/game_sound.h"
#include "core/fatal_error.h"
#include "core/memory.h"
#include "core/table_parser.h"
#include "effects/effect_object.h"
#include "effects/effect_pool.h"
#include "effects/fx_tune.h"
#include "gameplay/foley.h"
#include "graphics/gr_detail.h"
#include "world/level_scripting.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

// Reads the effects table into a fixed array of rows and turns rows into effect objects. A load
// replaces the earlier rows, tuning records and level lists together; look-ups by name then give
// row indices, which the other calls check against the row count. effect_tbl_play makes an effect
// from a row on demand, while two functions hooked into Level_scripting_calls do so for the
// records of a level file. Effects keep pointers into the array, so a row's contents are shared by
// those made from it.
int32_t Effect_tbl_small_splash = -1;
int32_t Effect_tbl_big_splash = -1;

namespace {

named_effect Rows[EFFECT_TBL_MAX_ROWS];
int32_t Row_count = 0;
// The "$PartLevels:" lists, one block per tuned row, kept for the whole run.
void* Level_lists[EFFECT_TBL_MAX_ROWS];
int32_t Level_list_count = 0;

constexpr const char* FLAG_NAMES[] = {"is_body_impact"};

void free_level_lists()
{
    for (int32_t i = 0; i < Level_list_count; ++i) mem_free(Level_lists[i]);
    Level_list_count = 0;
}

// Drops what follows the last dot and adds the extension, so boom.tga becomes boom.zqe. The stem
// is cut to 59 characters: with the 4 of the extension and the terminator that fills the 64 bytes
// exactly.
void set_vfx_name(named_effect* row, const char* name)
{
    char stem[EFFECT_TBL_NAME_SIZE];
    std::snprintf(stem, sizeof stem, "%s", name);
    if (char* dot = std::strrchr(stem, '.')) *dot = '\0';
    // The stem gives way so that the extension always fits.
    stem[EFFECT_TBL_NAME_SIZE - 5] = '\0';
    std::snprintf(row->vfx_name, sizeof row->vfx_name, "%s.zqe", stem);
}

// The level names of a tuned row: an array of pointers followed by the names themselves.
const char* const* copy_level_names(char (*names)[FXTUNE_LEVEL_NAME_SIZE], int32_t count)
{
    if (count == 0) return nullptr;
    // One block holds both parts, so one mem_free releases them. The pointers come first, which
    // keeps them aligned: with 8-byte pointers and 3 names the text starts at byte 24.
    const int32_t bytes = count * static_cast<int32_t>(sizeof(char*) + FXTUNE_LEVEL_NAME_SIZE);
    auto* block = static_cast<char*>(mem_alloc(bytes, MEM_TYPE_GENERAL));
    if (block == nullptr) return nullptr;
    // This stays inside Level_lists because read_row comes here at most once per row and refuses a
    // row beyond EFFECT_TBL_MAX_ROWS, the size of the array.
    Level_lists[Level_list_count++] = block;
    auto** pointers = reinterpret_cast<const char**>(block);
    char* text = block + count * static_cast<int32_t>(sizeof(char*));
    for (int32_t i = 0; i < count; ++i) {
        char* name = text + i * FXTUNE_LEVEL_NAME_SIZE;
        std::memcpy(name, names[i], FXTUNE_LEVEL_NAME_SIZE);
        pointers[i] = name;
    }
    return pointers;
}

// A table number stored as an int: cut to the int's range (beyond it the conversion is undefined).
int32_t whole_number(float value)
{
    // NaN would pass both range tests below, so it is caught first. The upper bound is 2^31
    // because a float cannot hold INT32_MAX exactly. Within range the fraction is dropped: 2.9
    // gives 2.
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// One row; false at the end of the table.
bool read_row(parse_state* p, const char* table)
{
    if (!parse_skip_to_string(p, "$Effect Name:", "#End")) {
        parse_skip_to_string(p, "#End");
        parse_required_string(p, "#End");
        return false;
    }
    if (Row_count >= EFFECT_TBL_MAX_ROWS)
        fatal_error("%s holds more than %d effects", table, EFFECT_TBL_MAX_ROWS);
    named_effect& row = Rows[Row_count];
    // Clears what an earlier table left in the slot. The sound and tuning fields are then set to
    // -1 by hand, because 0 is a valid index there.
    row = named_effect{};
    parse_required_string(p, "$Effect Name:");
    parse_string(p, row.name, sizeof row.name);
    if (parse_optional_string(p, "$VFX:")) {
        char vfx[EFFECT_TBL_NAME_SIZE];
        parse_string(p, vfx, sizeof vfx);
        if (vfx[0] != '\0') set_vfx_name(&row, vfx);
    }
    row.radius = parse_optional_string(p, "$Radius:") ? parse_float(p) : 1.0f;
    row.sound_set = -1;
    if (parse_optional_string(p, "+Sound:")) {
        char sound[32];
        parse_string(p, sound, sizeof sound);
        row.sound_set = foley_find(sound);
    }
    row.ambient_sound = -1;
    if (parse_optional_string(p, "+Ambient:")) {
        parse_string(p, row.ambient_name, sizeof row.ambient_name);
        if (row.ambient_name[0] != '\0') {
            row.ambient_min_distance = whole_number(parse_float(p));
            row.ambient_rolloff = whole_number(parse_float(p));
        }
    }
    if (parse_optional_string(p, "+Flags:")) row.flags = static_cast<int32_t>(parse_flags(p, FLAG_NAMES, 1));

    fxtune_record tuning;
    fxtune_record_init(&tuning);
    bool tuned = false;
    if (parse_optional_string(p, "$PartAlphaScale:")) tuning.alpha_scale = parse_float(p), tuned = true;
    if (parse_optional_string(p, "$MaxPartsPerEmitter:")) tuning.max_parts = parse_int(p), tuned = true;
    if (parse_optional_string(p, "$PartSkip:")) tuning.part_skip = parse_int(p), tuned = true;
    row.tuning = -1;
    // Level names are looked for only when one of the three tuning fields was given. The static
    // buffer is reused by the next tuned row, so the names must be copied out of it.
    if (tuned) {
        static char names[EFFECT_TBL_MAX_LEVEL_NAMES][FXTUNE_LEVEL_NAME_SIZE];
        int32_t count = 0;
        while (parse_optional_string(p, "$PartLevels:")) {
            if (count >= EFFECT_TBL_MAX_LEVEL_NAMES)
                fatal_error("%s: effect \"%s\" names more than %d levels", table, row.name,
                            EFFECT_TBL_MAX_LEVEL_NAMES);
            parse_string(p, names[count++], FXTUNE_LEVEL_NAME_SIZE);
        }
        tuning.level_names = copy_level_names(names, count);
        tuning.level_name_count = static_cast<int16_t>(tuning.level_names != nullptr ? count : 0);
        row.tuning = fxtune_add(&tuning);
    }
    // Counted last, so look-ups see a row only once it is complete.
    ++Row_count;
    return true;
}

void read_table(parse_state* p, const char* table)
{
    free_level_lists();
    // The tuning records are the table's: kept across a second read they would point into the
    // level lists freed above.
    fxtune_init();
    Row_count = 0;
    parse_required_string(p, "#Start");
    while (read_row(p, table)) {
    }
}

bool in_table(int32_t row) { return row >= 0 && row < Row_count; }

// The level file's effect section asks for a row's file and radius by name.
int32_t level_find(const char* name, char* file, int32_t file_size, float* radius)
{
    const int32_t row = effect_tbl_find(name);
    // A row without an effect file counts as not found; file and radius are then left untouched.
    if (row < 0 || Rows[row].vfx_name[0] == '\0') return -1;
    std::snprintf(file, static_cast<size_t>(file_size), "%s", Rows[row].vfx_name);
    *radius = Rows[row].radius;
    return row;
}

// A level effect: its file loaded for the level, its object made with the record's uid and mode.
void level_create(const level_effect_record* r)
{
    // Must come before effect_create, which loads nothing itself and looks for owner -1 after the
    // shared one.
    if (vfx_load(r->file, 0, -1) == nullptr) return;
    effect_object* e = effect_create(r->file, OBJ_HANDLE_NONE, nullptr, &r->position, &r->orientation, r->radius, false);
    if (e == nullptr) return;
    e->head.uid = r->uid;
    e->mode = r->play_mode;
    if (r->with_sound && in_table(r->named_row)) {
        // effect_frame reads the sound handle through this pointer, so resolving the row once
        // serves each effect that points at it. The flag is what lets the sound start.
        e->row = &Rows[r->named_row];
        effect_tbl_resolve_ambient(r->named_row);
        e->flags |= EFFECT_AMBIENT;
    }
    // Rain splashes wait for the player to come near; past the list's room they stay still.
    if (rain_is_floor_effect(r->file)) {
        rain_register_effect(e->head.handle);
        return;
    }
    if (r->start_playing) effect_play(e, r->play_mode);
}

}  // namespace

// The rows must be loaded before files and splashes can be matched to them. Only a negative
// named_row is filled in, so a file named by rows 4 and 9 gets 4.
void effect_tbl_init()
{
    effect_tbl_load();
    // Files kept for the whole run are read before the table: they learn their rows now.
    for (int32_t row = 0; row < Row_count; ++row)
        for (int32_t owner : {VFX_SHARED_OWNER, -1})
            if (vfx_entry* e = vfx_find(Rows[row].vfx_name, owner); e != nullptr && e->named_row < 0) e->named_row = row;
    Effect_tbl_small_splash = effect_tbl_find("Small Splash");
    Effect_tbl_big_splash = effect_tbl_find("Big Splash");
    effect_tbl_install_level_calls();
}

void effect_tbl_install_level_calls()
{
    Level_scripting_calls.effect_tbl_find = level_find;
    Level_scripting_calls.effect_create = level_create;
}

// An empty name from the detail options falls back to effects.tbl.
void effect_tbl_load()
{
    char table[GR_DETAIL_VFX_TABLE_SIZE];
    gr_detail_get_vfx_table(table, sizeof table);
    if (table[0] == '\0') std::snprintf(table, sizeof table, "effects.tbl");
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, table);
    read_table(&p, table);
    parse_destroy(&p);
}

void effect_tbl_load_text(const char* text, const char* name)
{
    parse_state p;
    parse_init(&p);
    parse_open_memory(&p, text);
    read_table(&p, name);
    parse_destroy(&p);
}

int32_t effect_tbl_count() { return Row_count; }
const named_effect* effect_tbl_row(int32_t row) { return in_table(row) ? &Rows[row] : nullptr; }

// A linear search that ignores case; of rows with the same name the first wins.
int32_t effect_tbl_find(const char* name)
{
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < Row_count; ++i)
        if (strcasecmp(Rows[i].name, name) == 0) return i;
    return -1;
}

float effect_tbl_radius(int32_t row) { return in_table(row) ? Rows[row].radius : -1.0f; }

const char* effect_tbl_vfx_name(int32_t row) { return in_table(row) ? Rows[row].vfx_name : nullptr; }

int32_t effect_tbl_tuning(int32_t row) { return in_table(row) ? Rows[row].tuning : -1; }

// Forgets the handles but keeps names and distances, so effect_tbl_resolve_ambient registers a
// sound again when next asked.
void effect_tbl_clear_sounds()
{
    for (int32_t i = 0; i < Row_count; ++i) Rows[i].ambient_sound = -1;
}

// Registers at the first call and returns the stored handle afterwards. A negative result is not
// remembered as a failure, so the next call tries again.
int32_t effect_tbl_resolve_ambient(int32_t row)
{
    if (!in_table(row)) return -1;
    named_effect& r = Rows[row];
    if (r.ambient_sound < 0 && r.ambient_name[0] != '\0')
        r.ambient_sound = snd_register_stream(r.ambient_name, static_cast<float>(r.ambient_min_distance),
                                              static_cast<float>(r.ambient_rolloff));
    return r.ambient_sound;
}

// The effect file must already be loaded, as effect_create only looks it up. The sound set plays
// even when no effect was made, so OBJ_HANDLE_NONE does not mean that nothing happened.
// EFFECT_AMBIENT is not set here, so the row's ambient sound stays off. Without loop the effect is
// destroyed after its pass, and a caller must expect the handle to stop resolving.
object_handle effect_tbl_play(int32_t row, g_room* room, const vector3* position, const matrix3* orientation,
                              bool loop, object_handle host, int32_t host_point, object_handle owner)
{
    if (!in_table(row)) return OBJ_HANDLE_NONE;
    const named_effect& r = Rows[row];
    object_handle handle = OBJ_HANDLE_NONE;
    if (r.vfx_name[0] != '\0') {
        if (effect_object* e = effect_create(r.vfx_name, OBJ_HANDLE_NONE, room, position, orientation, r.radius, true)) {
            e->row = &r;
            if (host != OBJ_HANDLE_NONE) {
                // The zero offset and identity orientation place the effect exactly on the host
                // point.
                e->head.host = host;
                e->head.host_tag = host_point;
                e->head.host_offset_position = {0, 0, 0};
                matrix_identity(&e->head.host_offset_orientation);
            }
            if (owner != OBJ_HANDLE_NONE) e->head.parent = owner;
            effect_play(e, loop ? EFFECT_MODE_LOOP : EFFECT_MODE_ONE_SHOT);
            handle = e->head.handle;
        }
    }
    if (r.sound_set >= 0) foley_play_on_object(r.sound_set, position, true);
    return handle;
}
