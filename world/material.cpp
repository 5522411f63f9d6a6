// Materials: materials.tbl, the prefix look-up and the cache on the bitmap.
#include "world/material.h"

#include <cstring>

#include "core/fatal_error.h"
#include "core/strings.h"
#include "core/table_parser.h"
#include "graphics/bitmap.h"
#include "world/world_game_calls.h"

// Holds the surface properties read from materials.tbl and finds the row that belongs to a name or
// a texture. A read clears both arrays and fills them row by row; the look-ups then give a row
// index, which the getters turn into a value. Row 0 is also the answer when nothing matches, so
// the first material in the table serves as the default. Texture look-ups go by the file name's
// prefix and leave their result on the bitmap.
material_record Material_table[MATERIAL_MAX];
int32_t Material_count;
material_prefix Material_prefixes[MATERIAL_PREFIX_MAX];
int32_t Material_prefix_count;

namespace {

constexpr const char* TABLE_NAME = "materials.tbl";

// Text that is too long is cut, and the result is ended with a zero. size must be at least 1,
// because size - 1 is unsigned.
void copy_cut(char* out, size_t size, const char* text) {
    size_t n = strnlen(text, size - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// An index out of range falls back to row 0, so the getters can pass theirs on unchecked.
const material_record& record(int32_t index) {
    return Material_table[index >= 0 && index < MATERIAL_MAX ? index : 0];
}

bool ammo_valid(int32_t ammo_type) { return ammo_type >= 0 && ammo_type < MATERIAL_AMMO_TYPES; }

void read_ammo_entry(parse_state* p, material_record* m) {
    char ammo[128], effect[128], decal[128];
    parse_string(p, ammo, sizeof ammo);
    parse_required_string(p, "+Hit Effect:");
    parse_string(p, effect, sizeof effect);
    parse_required_string(p, "+Hit Decal:");
    parse_string(p, decal, sizeof decal);
    float size = parse_float(p);
    const world_game_calls& calls = World_game_calls;
    int32_t type = calls.ammo_type_from_name ? calls.ammo_type_from_name(ammo) : -1;
    // The whole entry is parsed before this test, since leaving sooner would strand the parser in
    // the middle of it. An unknown ammo name, or no look-up callback, gives -1 and the entry is
    // dropped.
    if (!ammo_valid(type)) return;
    m->hit_effect[type] = calls.effect_row_find ? calls.effect_row_find(effect) : -1;
    m->hit_decal[type] = decal[0] != '\0' ? bm_load(decal) : -1;
    m->hit_decal_size[type] = size;
}

void read_material(parse_state* p) {
    parse_required_string(p, "$name:");
    if (Material_count >= MATERIAL_MAX) fatal_error("%s: more than %d materials", TABLE_NAME, MATERIAL_MAX);
    material_record* m = &Material_table[Material_count];
    *m = material_record{};
    char text[128];
    parse_string(p, text, sizeof text);
    copy_cut(m->name, sizeof m->name, text);
    while (parse_optional_string(p, "$bitmap prefix:")) {
        parse_string(p, text, sizeof text);
        if (Material_prefix_count >= MATERIAL_PREFIX_MAX)
            fatal_error("%s: more than %d bitmap prefixes", TABLE_NAME, MATERIAL_PREFIX_MAX);
        material_prefix* entry = &Material_prefixes[Material_prefix_count++];
        copy_cut(entry->prefix, sizeof entry->prefix, text);
        // Material_count goes up only once the row is finished, so here it is still this row's own
        // index. It is stored in a byte and must stay below 256.
        entry->material = static_cast<uint8_t>(Material_count);
    }
    parse_required_string(p, "$elasticity:");
    m->elasticity = parse_float(p);
    parse_required_string(p, "$friction:");
    m->friction = parse_float(p);
    parse_required_string(p, "$density:");
    m->density = parse_float(p);
    parse_required_string(p, "$traction:");
    m->traction = parse_float(p);
    parse_required_string(p, "$reflectance:");
    m->reflectance = parse_float(p);
    // -1 stands for no effect. It has to be set before the ammo entries are read, or it would wipe
    // out theirs.
    for (int32_t& effect : m->hit_effect) effect = -1;
    while (parse_optional_string(p, "$Ammo type:")) read_ammo_entry(p, m);
    Material_count += 1;
}

void read_table(parse_state* p) {
    // A second read replaces the first, prefixes too: kept, they would name the old rows.
    Material_count = 0;
    Material_prefix_count = 0;
    // Rows beyond the new count are cleared as well, because material_find and record reach the
    // whole table.
    for (material_record& m : Material_table) m = material_record{};
    parse_required_string(p, "#Materials");
    while (!parse_optional_string(p, "#End")) read_material(p);
}

}  // namespace

void material_read_table() {
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, TABLE_NAME);
    read_table(&p);
    parse_close(&p);
    parse_destroy(&p);
}

void material_read_table_text(const char* text) {
    parse_state p;
    parse_init(&p);
    parse_open_memory(&p, text);
    read_table(&p);
    parse_close(&p);
    parse_destroy(&p);
}

// The first match wins. A result of 0 means either that row 0 matched or that nothing did.
int32_t material_find(const char* name) {
    for (int32_t i = 0; i < MATERIAL_MAX; ++i) {
        if (string_icompare(Material_table[i].name, name) == 0) return i;
    }
    return 0;
}

int32_t material_from_texture_name(const char* file_name) {
    if (file_name == nullptr) return 0;
    const char* underscore = std::strchr(file_name, '_');
    if (underscore == nullptr) return 0;
    size_t length = static_cast<size_t>(underscore - file_name);
    for (int32_t i = 0; i < Material_prefix_count; ++i) {
        const char* prefix = Material_prefixes[i].prefix;
        // The prefix must fill the whole part before the first underscore: metal_floor has length
        // 5, so metal can match and met cannot. Of equal prefixes the earliest in the table wins.
        if (std::strlen(prefix) == length &&
            string_icompare_n(prefix, file_name, static_cast<int32_t>(length)) == 0)
            return Material_prefixes[i].material;
    }
    return 0;
}

int32_t material_from_bitmap(int32_t bitmap) {
    if (bitmap == -1) return 0;
    int32_t cached = bm_get_material(bitmap);
    // 0 on the bitmap counts as not looked up yet, so a bitmap that resolves to row 0 repeats the
    // prefix search on each call.
    if (cached != 0) return cached;
    int32_t material = material_from_texture_name(bm_get_name(bitmap));
    bm_set_material(bitmap, material);
    return material;
}

float material_get_elasticity(int32_t index) { return record(index).elasticity; }
float material_get_friction(int32_t index) { return record(index).friction; }
float material_get_density(int32_t index) { return record(index).density; }
float material_get_traction(int32_t index) { return record(index).traction; }
float material_get_reflectance(int32_t index) { return record(index).reflectance; }

int32_t material_get_hit_effect(int32_t index, int32_t ammo_type) {
    return ammo_valid(ammo_type) ? record(index).hit_effect[ammo_type] : -1;
}

int32_t material_get_hit_decal(int32_t index, int32_t ammo_type) {
    return ammo_valid(ammo_type) ? record(index).hit_decal[ammo_type] : -1;
}

float material_get_hit_decal_size(int32_t index, int32_t ammo_type) {
    return ammo_valid(ammo_type) ? record(index).hit_decal_size[ammo_type] : 0.0f;
}
