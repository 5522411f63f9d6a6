// The bitmap slot table, the name pool and hash, texture packages and the small tables that
// adjust bitmaps (kbm.tbl, high_res_hud.tbl, ccrunch.arr).

#include "graphics/bitmap.h"

#include "core/timer.h"

#include "core/cfile.h"
#include "core/fatal_error.h"
#include "core/localize.h"
#include "core/memory.h"
#include "core/table_parser.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_d3d_texture.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// One animation of kbm.tbl. bm_init gives each name not yet taken a head slot and then one slot
// for each frame, so a package can later bind its entry to a run of handles that already exists.
struct kbm_record {
    char name[64];
    uint8_t frames;
    uint8_t rate;
};
// A size that bm_get_size reports in place of the stored one. high_res_lookup copies it into an
// entry while the entry's package loads, so a row read later does not reach packages already in
// memory.
struct high_res_record {
    char name[64];
    int16_t w, h;
};
// Maps up to four alias names to the package that peg_load_model loads for them.
struct ccrunch_record {
    char package[BM_NAME_SIZE];
    char aliases[4][BM_NAME_SIZE];
    int32_t alias_count;
};

// A bitmap handle is an index into this table. Slots below BM_USER_SLOTS are for bitmaps made from
// a caller's pixels and are reused once detached; those above are handed out in rising order. A
// handle stays the same while the entry behind it changes as packages come and go.
bm_slot Bm_slots[BM_MAX_SLOTS];
// Open addressing with linear probing, where -1 marks an empty cell. Names are not removed one at
// a time, so a search may stop at the first empty cell.
int32_t Bm_hash_table[BM_HASH_SIZE];
// One past the highest named slot in use, and so the upper bound for a handle everywhere below.
int32_t Bm_next_named = BM_USER_SLOTS;
// Names lie end to end and slots point straight into the pool, so its contents must not move while
// slots are in use.
char Bm_name_pool[BM_NAME_POOL_SIZE];
int32_t Bm_name_pool_used;
bool Bm_tables_ready;
// One buffer shared by every entry that build_textures reads. While it is null, packages still
// register their names but no textures are built.
uint8_t* Bm_scratch;
// Entry i belongs to user slot i, so taking a slot also takes its entry.
bm_entry Bm_user_entries[BM_USER_SLOTS];

// Stands in for "misc-static.tga" until (or unless) misc.peg supplies it, so that no slot
// ever points at nothing.
uint8_t Bm_builtin_pixels[4] = {255, 0, 255, 128};
bm_entry Bm_builtin_entry;
int32_t Bm_defaults[4] = {-1, -1, -1, -1};
// What a slot shows while no loaded package supplies its name. It must not be null, because
// bitmaps with a null entry count as invalid.
bm_entry* Bm_default_entry = &Bm_builtin_entry;

peg_package Peg_packages[PEG_MAX_PACKAGES];
int32_t Peg_count;

kbm_record Kbm_records[BM_KBM_MAX];
int32_t Kbm_count;
high_res_record High_res_records[BM_HIGH_RES_MAX];
int32_t High_res_count;
ccrunch_record Ccrunch_records[BM_CCRUNCH_MAX];
int32_t Ccrunch_count;
int32_t Ccrunch_max_aliases;

const char* const DEFAULT_NAMES[4] = {"misc-static.tga", "misc-user.tga", "misc-anim.tga", "misc-seq.tga"};

// A single 32-bit pixel: one level of 1 x 1 at four bytes matches the four bytes of data exactly,
// so bm_get_pixels can hand it out. Its pixels stay set, unlike those of package entries.
void builtin_entry_init()
{
    Bm_builtin_entry = {};
    Bm_builtin_entry.width = Bm_builtin_entry.height = 1;
    Bm_builtin_entry.type = 7;
    Bm_builtin_entry.frames = 1;
    Bm_builtin_entry.mip_levels = 1;
    std::snprintf(Bm_builtin_entry.name, sizeof Bm_builtin_entry.name, "%s", DEFAULT_NAMES[0]);
    Bm_builtin_entry.pixels = Bm_builtin_pixels;
    Bm_builtin_entry.data_size = sizeof Bm_builtin_pixels;
    Bm_builtin_entry.slot = -1;
    Bm_builtin_entry.override_w = Bm_builtin_entry.override_h = -1;
}

// The entry test turns away user slots that are free or were detached, whose indices are still in
// range.
bool valid(int32_t bm) { return bm >= 0 && bm < Bm_next_named && Bm_slots[bm].entry; }

// v & (v - 1) clears the lowest set bit: 64 & 63 is 0, while 12 & 11 leaves 8. Zero is refused by
// the first test.
bool is_pow2(uint32_t v) { return v && !(v & (v - 1)); }

// Sum of w x h over the levels; levels stop before a side would reach 0.
int64_t level_pixels(int32_t w, int32_t h, int32_t levels)
{
    // With 8 x 2 and four levels the sum is 16 + 4 = 20: the third level would have a height of 0,
    // so the loop ends early. A level count below 1 is taken as one level.
    int64_t total = 0;
    for (int32_t i = 0; i < (levels < 1 ? 1 : levels) && w > 0 && h > 0; i++) {
        total += static_cast<int64_t>(w) * h;
        w /= 2;
        h /= 2;
    }
    return total;
}

// Bytes of palette stored before a frame's pixels: 0 for a type without one, -1 for a paletted
// type whose palette kind is unknown. Callers must test for -1 before adding it to a size.
int32_t palette_size(const bm_entry* e)
{
    if (e->type == 5)
        return e->palette_kind == 1 ? 32 : e->palette_kind == 2 ? 64 : -1;
    if (e->type == 4 || e->type == 11)
        return e->palette_kind == 1 ? 512 : e->palette_kind == 2 ? 1024 : -1;
    return 0;
}

// Types without a case of their own count as 32-bit. frame_needs then asks four bytes a pixel of
// them, so bm_get_pixels refuses data known to be shorter.
int32_t kind_of_type(int32_t type)
{
    switch (type) {
    case 3: case 12: return BM_KIND_16;
    case 4: case 11: return BM_KIND_PALETTED;
    default: return BM_KIND_32;
    }
}

// Bytes of one frame as the layout stores it, -1 when the layout gives no fixed size.
int64_t frame_size(const bm_entry* e)
{
    // A 4 x 4 bitmap of type 11 with palette kind 2 and one level takes 1024 + 16 = 1040 bytes.
    int64_t p = level_pixels(e->width, e->height, e->mip_levels);
    int32_t pal = palette_size(e);
    switch (e->type) {
    case 3: case 12: return 2 * p;
    case 4: case 11: return pal < 0 ? -1 : pal + p;
    case 5: return pal < 0 ? -1 : pal + p / 2;
    case 7: return 4 * p;
    default: return -1;
    }
}

// Bytes the texture layer reads from the frame's start for the kind it is told.
int64_t frame_needs(const bm_entry* e)
{
    // Unlike frame_size, this gives an answer for types without a fixed layout too, because it
    // follows the kind handed to the texture layer and not the stored type.
    int64_t p = level_pixels(e->width, e->height, e->mip_levels);
    switch (kind_of_type(e->type)) {
    case BM_KIND_16: return 2 * p;
    case BM_KIND_PALETTED: return palette_size(e) < 0 ? -1 : palette_size(e) + p;
    default: return 4 * p;
    }
}

// The frame of the entry that slot bm stands for (frames past the entry's own show frame 0).
int32_t frame_of(int32_t bm)
{
    const bm_slot& s = Bm_slots[bm];
    // Only the unnamed slots behind an animation head pick a frame by index. With four frames the
    // head shows frame 0, head + 1 to head + 3 show frames 1 to 3, and head + 4 falls back to
    // frame 0.
    int32_t frame = (bm >= BM_USER_SLOTS && !s.name) ? s.frame_index : 0;
    return frame < s.entry->frames ? frame : 0;
}

// Offset of frame k within the entry's data, -1 when it lies outside.
int64_t frame_offset(const bm_entry* e, int32_t k)
{
    int64_t size = frame_size(e);
    int64_t offset = 0;
    if (size >= 0)
        offset = size * k;
    else if (e->type == 1 || e->type == 2 || e->type == 13 || e->type == 14) {
        // These types put a four-byte length before each frame, so frame k is reached by stepping
        // over the ones before it. With lengths 100 and 60, frame 2 starts at 104 + 64 = 168. The
        // test in the loop keeps the length itself inside the data.
        for (int32_t i = 0; i < k; i++) {
            if (offset + 4 > e->data_size)
                return -1;
            const uint8_t* q = e->pixels + offset;
            uint32_t n = q[0] | q[1] << 8 | q[2] << 16 | static_cast<uint32_t>(q[3]) << 24;
            offset += 4 + static_cast<int64_t>(n);
        }
    } else if (k > 0)
        offset = e->frames ? static_cast<int64_t>(e->data_size) / e->frames * k : 0;
    // An offset equal to the data size passes, so callers must still check that enough bytes
    // follow it.
    return offset <= e->data_size ? offset : -1;
}

// Copies at most size - 1 characters and always ends the result. The cast to unsigned char is
// needed because tolower is undefined for negative values other than EOF.
void lower_copy(char* out, const char* name, int32_t size)
{
    int32_t i = 0;
    for (; name[i] && i < size - 1; i++)
        out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    out[i] = 0;
}

// The device set-up names its bitmaps before bm_init runs, so the tables start on first use.
void tables_ready()
{
    if (Bm_tables_ready)
        return;
    // Static storage starts at zero, which would read as slot 0 in every cell, so the table has to
    // be filled with -1 before the first search or insert.
    for (int32_t& h : Bm_hash_table)
        h = -1;
    builtin_entry_init();
    Bm_tables_ready = true;
}

// The count includes the ending zero, so names stay separate strings. The returned pointer is good
// until bm_shutdown resets the pool.
const char* pool_store(const char* name)
{
    size_t n = std::strlen(name) + 1;
    if (Bm_name_pool_used + static_cast<int32_t>(n) > BM_NAME_POOL_SIZE)
        fatal_error("Pool exceeded: %s", "bitmap name pool");
    char* out = Bm_name_pool + Bm_name_pool_used;
    std::memcpy(out, name, n);
    Bm_name_pool_used += static_cast<int32_t>(n);
    return out;
}

// Calls made in a row give consecutive handles. Animations depend on this, since their frames are
// reached as head + k.
int32_t take_named_slot()
{
    if (Bm_next_named >= BM_MAX_SLOTS)
        fatal_error("Pool exceeded: %s", "bitmap slots");
    return Bm_next_named++;
}

void hash_insert(int32_t bm)
{
    uint32_t pos = Bm_slots[bm].hash % BM_HASH_SIZE;
    // Takes the first empty cell from the hash position on, wrapping at the end. bm_find walks in
    // the same order, so a change to the step here must be made there too.
    for (int32_t n = 0; n < BM_HASH_SIZE; n++, pos = (pos + 1) % BM_HASH_SIZE) {
        if (Bm_hash_table[pos] < 0) {
            Bm_hash_table[pos] = bm;
            return;
        }
    }
    fatal_error("Pool exceeded: %s", "bitmap slots");
}

int32_t new_named_slot(const char* name, bm_entry* entry, uint8_t frame_index, uint8_t count, uint8_t rate)
{
    // Names are cut to 63 characters before they are stored, which is also the length that
    // bm_hash_name and the comparison in bm_find use. A longer name therefore still finds its own
    // slot.
    char clipped[64];
    std::snprintf(clipped, sizeof clipped, "%s", name);
    tables_ready();
    int32_t bm = take_named_slot();
    bm_slot& s = Bm_slots[bm];
    s = {};
    s.name = pool_store(clipped);
    s.hash = bm_hash_name(clipped);
    s.entry = entry;
    s.frame_index = frame_index;
    s.frame_count = count;
    s.frame_rate = rate;
    hash_insert(bm);
    return bm;
}

// -1 in both fields means no override. The first matching row wins. An animation is looked up
// under its .kbm name, because peg_register_bitmaps has renamed it by then.
void high_res_lookup(bm_entry* e)
{
    e->override_w = e->override_h = -1;
    for (int32_t i = 0; i < High_res_count; i++) {
        if (strcasecmp(High_res_records[i].name, e->name) == 0) {
            e->override_w = High_res_records[i].w;
            e->override_h = High_res_records[i].h;
            return;
        }
    }
}

// Reads the bytes lowest first, so the position needs no alignment. The top byte is made unsigned
// before the shift because a value such as 0x80 moved up by 24 bits does not fit a signed int.
uint32_t get_u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// A name too long for the new extension loses the end of its base, never the extension.
void replace_extension(char* name, int32_t size, const char* ext)
{
    char* dot = std::strrchr(name, '.');
    if (dot)
        *dot = 0;
    // With a size of 12 and ".kbm", 7 characters of base fit: "explosion.a" becomes "explosi.kbm",
    // which with its ending zero fills the 12 bytes.
    size_t room = static_cast<size_t>(size) - 1 - std::strlen(ext);
    if (std::strlen(name) > room)
        name[room] = 0;
    std::strcat(name, ext);
}

// Ties an entry to the slot of its name. A normal load rebinds the slot whatever it showed, so the
// latest package wins; with only_placeholders set, a slot is changed only if it shows the default
// entry, and no slot is created.
void register_entry(bm_entry* e, bool only_placeholders)
{
    int32_t bm = bm_find(e->name);
    if (bm < 0) {
        if (only_placeholders)
            return;
        // Frame slots must directly follow their head, so they cannot be added once other handles
        // have been given out. An animation needs its run reserved from kbm.tbl beforehand.
        if (e->frames > 1)
            fatal_error("Add %s to kbm.tbl\n", e->name);
        bm = new_named_slot(e->name, e, 1, e->frames ? e->frames : 1, e->frame_rate);
    } else {
        // The placeholder's slot keeps its entry once bm_init has found it. While misc.peg itself
        // loads, the default is still -1 and this test lets the entry through.
        if (bm == Bm_defaults[0])
            return;
        bm_slot& s = Bm_slots[bm];
        if (only_placeholders && s.entry != Bm_default_entry)
            return;
        s.entry = e;
        // An animation head takes its frame slots along, so all handles of the run show the same
        // entry.
        if (s.frame_index == 0)
            for (int32_t k = 1; k <= s.frame_count && bm + k < Bm_next_named; k++)
                Bm_slots[bm + k].entry = e;
    }
    // Set only when the entry got its slot. An entry refused above during a load keeps -1, and
    // build_textures then makes no texture for it.
    e->slot = bm;
}

void peg_register_bitmaps(peg_package* pkg)
{
    for (int32_t i = 0; i < pkg->entry_count; i++) {
        bm_entry* e = &pkg->entries[i];
        if (!is_pow2(e->width) || !is_pow2(e->height))
            e->flags |= BM_FLAG_NOT_POW2;
        // Slots for animations are named from kbm.tbl, so a multi-frame entry takes that extension
        // before its name is looked up.
        if (e->frames > 1)
            replace_extension(e->name, BM_NAME_SIZE, ".kbm");
        register_entry(e, false);
    }
}

// Language variant of a package name ("%s_gr.peg", "%s_fr.peg") when that file exists.
void package_file_name(const char* name, char* out, int32_t size)
{
    std::snprintf(out, static_cast<size_t>(size), "%s", name);
    int32_t lang = lang_current();
    if (lang != LANG_GERMAN && lang != LANG_FRENCH)
        return;
    // In German "misc.peg" becomes "misc_gr.peg" when that file is found, otherwise "misc.peg"
    // again. On this path the extension ends up as .peg whatever the name came with; other
    // languages use the name as given.
    char base[256];
    std::snprintf(base, sizeof base, "%s", name);
    char* dot = std::strrchr(base, '.');
    if (dot)
        *dot = 0;
    char variant[300];
    int n = std::snprintf(variant, sizeof variant, lang == LANG_GERMAN ? "%s_gr.peg" : "%s_fr.peg", base);
    cfile probe;
    file_init(&probe);
    if (n <= 64 && file_locate(&probe, variant))
        std::snprintf(out, static_cast<size_t>(size), "%s", variant);
    else
        std::snprintf(out, static_cast<size_t>(size), "%s.peg", base);
    file_destroy(&probe);
}

// Reads and checks the header and entry table; false (nothing kept) when the package is
// malformed: the table must fit the file, offsets must not go backwards or leave the file,
// and no entry's data may exceed the scratch buffer.
bool read_entries(cfile* f, int32_t size, peg_package* pkg)
{
    uint8_t header[PEG_HEADER_SIZE];
    if (size < PEG_HEADER_SIZE || file_read(f, header, PEG_HEADER_SIZE) != PEG_HEADER_SIZE)
        return false;
    if (get_u32(header) != PEG_MAGIC || get_u32(header + 4) <= 5)
        return false;
    uint32_t count = get_u32(header + 16);
    if (count > static_cast<uint32_t>(BM_MAX_SLOTS - BM_USER_SLOTS))
        return false;
    // Computed in 64 bits and compared with the file size before anything is allocated, so a false
    // count cannot ask for a table that the file does not hold.
    int64_t table_end = PEG_HEADER_SIZE + static_cast<int64_t>(count) * PEG_ENTRY_SIZE;
    if (table_end > size)
        return false;
    bm_entry* entries = count ? static_cast<bm_entry*>(mem_alloc(static_cast<int32_t>(count * sizeof(bm_entry)), MEM_TYPE_GENERAL)) : nullptr;
    if (count && !entries)
        return false;
    // Starting from the end of the table means that the first entry's data cannot overlap the
    // header or the table.
    int64_t previous = table_end;
    for (uint32_t i = 0; i < count; i++) {
        uint8_t raw[PEG_ENTRY_SIZE];
        if (file_read(f, raw, PEG_ENTRY_SIZE) != PEG_ENTRY_SIZE) {
            mem_free(entries);
            return false;
        }
        bm_entry& e = entries[i];
        e = {};
        e.width = get_u16(raw);
        e.height = get_u16(raw + 2);
        e.type = raw[4];
        e.palette_kind = raw[5];
        e.flags = raw[6];
        e.frames = raw[7];
        e.frame_rate = raw[8];
        e.mip_levels = raw[9];
        e.spare = get_u16(raw + 10);
        std::memcpy(e.name, raw + 12, BM_NAME_SIZE);
        // The name field in the file may use all its bytes, so the end is forced here before any
        // string function sees it.
        e.name[BM_NAME_SIZE - 1] = 0;
        uint32_t offset = get_u32(raw + 60);
        if (offset < previous || offset > static_cast<uint32_t>(size)) {
            mem_free(entries);
            return false;
        }
        previous = offset;
        // Hold the offset until the next entry gives the end.
        e.data_size = offset;
        e.slot = -1;
    }
    // Lengths need the next entry's offset, hence a second pass. Offsets 1000 and 1500 in a file
    // of 1800 bytes give lengths of 500 and 300. The subtraction cannot wrap, because the first
    // pass refused offsets that go backwards or leave the file.
    for (uint32_t i = 0; i < count; i++) {
        uint32_t start = entries[i].data_size;
        uint32_t end = i + 1 < count ? entries[i + 1].data_size : static_cast<uint32_t>(size);
        if (end - start > static_cast<uint32_t>(BM_SCRATCH_SIZE)) {
            mem_free(entries);
            return false;
        }
    }
    // The table passes to the caller only on success, and the caller must release it with
    // mem_free. Until build_textures runs, data_size in each entry still holds a file offset.
    pkg->entries = entries;
    pkg->entry_count = static_cast<int32_t>(count);
    return true;
}

void build_textures(cfile* f, int32_t size, peg_package* pkg)
{
    uint32_t* starts = nullptr;
    int32_t count = pkg->entry_count;
    if (count)
        starts = static_cast<uint32_t*>(mem_alloc(count * static_cast<int32_t>(sizeof(uint32_t)), MEM_TYPE_GENERAL));
    // The offsets are copied out first because the loop below reuses data_size for the number of
    // bytes read.
    for (int32_t i = 0; i < count; i++)
        starts[i] = pkg->entries[i].data_size;
    for (int32_t i = 0; i < count; i++) {
        bm_entry* e = &pkg->entries[i];
        high_res_lookup(e);
        uint32_t end = i + 1 < count ? starts[i + 1] : static_cast<uint32_t>(size);
        int32_t length = static_cast<int32_t>(end - starts[i]);
        e->pixels = nullptr;
        e->data_size = 0;
        // Data that follows directly on the last read needs no seek.
        if (Bm_scratch && file_tell(f) != static_cast<int32_t>(starts[i]))
            file_seek(f, static_cast<int32_t>(starts[i]), SEEK_SET);
        if (Bm_scratch && length > 0) {
            // A size of 0 would read as "unknown, sized by the maker": a failed read gives no
            // pixels at all.
            int32_t got = file_read(f, Bm_scratch, length);
            // A short read records only the bytes that arrived, so bm_get_pixels can refuse a
            // frame that is not fully there.
            if (got > 0) {
                e->pixels = Bm_scratch;
                e->data_size = static_cast<uint32_t>(got);
            }
        }
        if (e->slot >= 0 && e->pixels) {
            const bm_slot& s = Bm_slots[e->slot];
            // For a head with four frames this covers head to head + 3, the same handles that
            // bm_current_frame returns.
            int32_t frames = s.frame_index == 0 ? (s.frame_count ? s.frame_count : 1) : 1;
            for (int32_t k = 0; k < frames && e->slot + k < Bm_next_named; k++)
                gr_d3d_create_bitmap_texture(e->slot + k);
        }
        // The pixels are not kept: the next entry overwrites the scratch buffer.
        e->pixels = nullptr;
        e->data_size = 0;
    }
    mem_free(starts);
}

void read_kbm_table()
{
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, "kbm.tbl");
    parse_required_string(&p, "#Start");
    Kbm_count = 0;
    while (!parse_optional_string(&p, "#End")) {
        if (Kbm_count >= BM_KBM_MAX)
            parse_error(&p, "\"#End\" (kbm.tbl holds at most 64 animations)");
        kbm_record& r = Kbm_records[Kbm_count];
        parse_string(&p, r.name, sizeof r.name);
        // Kept as a full integer until the range is checked: 256 would become 0 in the record's
        // uint8_t field.
        int32_t frames = parse_int(&p);
        // bm_current_frame divides by it.
        if (frames < 1 || frames > 255)
            parse_error(&p, "a frame count of 1 to 255");
        int32_t rate = parse_int(&p);
        if (rate < 0 || rate > 255)
            parse_error(&p, "a frame rate of 0 to 255");
        r.frames = static_cast<uint8_t>(frames);
        r.rate = static_cast<uint8_t>(rate);
        Kbm_count++;
    }
    parse_close(&p);
    parse_destroy(&p);
}

void read_ccrunch()
{
    Ccrunch_count = 0;
    Ccrunch_max_aliases = 0;
    parse_state p;
    parse_init(&p);
    // This table is optional, unlike kbm.tbl. Without it no alias exists and peg_load_model
    // returns 0.
    if (parse_open_file(&p, "ccrunch.arr") < 0) {
        parse_destroy(&p);
        return;
    }
    char line[256];
    while (Ccrunch_count < BM_CCRUNCH_MAX && !parse_at_end(&p)) {
        if (!parse_read_line(&p, line, sizeof line)) {
            if (parse_at_end(&p))
                break;
            parse_skip_line(&p);  // longer than 255 characters
            continue;
        }
        char* colon = std::strchr(line, ':');
        if (!colon)
            continue;
        *colon = 0;
        ccrunch_record& r = Ccrunch_records[Ccrunch_count];
        // Clearing the record leaves a zero after each name, which strncpy does not write when it
        // cuts a long one.
        r = {};
        std::strncpy(r.package, line, sizeof r.package - 1);
        int32_t aliases = 0;
        // A line "car.peg: car1, car2" gives the package "car.peg" and the aliases "car1" and
        // "car2". Only blanks before an alias are skipped.
        for (char* a = std::strtok(colon + 1, ",\r\n"); a; a = std::strtok(nullptr, ",\r\n")) {
            while (*a == ' ' || *a == '\t')
                a++;
            if (aliases < 4)
                std::strncpy(r.aliases[aliases], a, BM_NAME_SIZE - 1);
            // Counts past four so that the maximum reflects the longest line, while only the first
            // four names are stored.
            aliases++;
        }
        r.alias_count = aliases < 4 ? aliases : 4;
        if (aliases > Ccrunch_max_aliases)
            Ccrunch_max_aliases = aliases;
        Ccrunch_count++;
    }
    parse_close(&p);
    parse_destroy(&p);
}

}  // namespace


uint32_t bm_hash_name(const char* name)
{
    char lower[64];
    lower_copy(lower, name, sizeof lower);
    uint32_t h = 0;
    for (const char* c = lower; *c; c++)
        h = static_cast<uint8_t>(*c) ^ ((h << 6) | (h >> 26));
    return h;
}

void bm_shutdown()
{
    // Packages must go before the slot table is cleared, because unloading searches that table for
    // the textures to release. Taking the last one first leaves nothing to move down.
    while (Peg_count > 0)
        peg_unload_index(Peg_count - 1);
    if (Bm_scratch)
        mem_free(Bm_scratch);
    Bm_scratch = nullptr;
    Bm_name_pool_used = 0;
    std::memset(Bm_slots, 0, sizeof Bm_slots);
    // Makes the next use refill the hash table, which still holds the old handles at this point.
    Bm_tables_ready = false;
    Bm_next_named = BM_USER_SLOTS;
    for (int32_t& d : Bm_defaults)
        d = -1;
    Bm_default_entry = &Bm_builtin_entry;
    Kbm_count = High_res_count = Ccrunch_count = 0;
}

// Slots named before this (by the device set-up) are kept: handles are never reused in a run.
void bm_init()
{
    tables_ready();
    read_ccrunch();
    read_kbm_table();
    // Has to exist before misc.peg is loaded, or its textures would not be built.
    if (!Bm_scratch)
        Bm_scratch = static_cast<uint8_t*>(mem_alloc(BM_SCRATCH_SIZE, MEM_TYPE_GENERAL));
    // A failure only reaches the discarded debug output ("ERROR LOADING misc.peg!"); new slots
    // then keep the built-in placeholder.
    peg_load("misc.peg", nullptr, 0, PEG_OWNER_SHARED, 0, MEM_TYPE_ARENA_2);
    for (int32_t i = 0; i < 4; i++)
        Bm_defaults[i] = bm_find(DEFAULT_NAMES[i]);
    if (Bm_defaults[0] >= 0) {
        // Slots made before misc.peg arrived follow it to the real placeholder.
        bm_entry* placeholder = Bm_slots[Bm_defaults[0]].entry;
        for (int32_t bm = BM_USER_SLOTS; bm < Bm_next_named; bm++)
            if (Bm_slots[bm].entry == &Bm_builtin_entry)
                Bm_slots[bm].entry = placeholder;
        Bm_default_entry = placeholder;
    }
    // Runs after misc.peg so that animation slots start out on its placeholder when there is one.
    for (int32_t i = 0; i < Kbm_count; i++) {
        const kbm_record& r = Kbm_records[i];
        // A name handed out before (as a plain bitmap) keeps its slot and stays one frame.
        if (bm_find(r.name) >= 0)
            continue;
        int32_t head = new_named_slot(r.name, Bm_default_entry, 0, r.frames, r.rate);
        // An animation of four frames takes five slots: the head with index 0 and four more with
        // indices 1 to 4. These have no name and are not in the hash table, so bm_find does not
        // return them. Their frame count stays 0, which makes bm_current_frame return them
        // unchanged.
        for (int32_t k = 1; k <= r.frames; k++) {
            int32_t bm = take_named_slot();
            bm_slot& s = Bm_slots[bm];
            s = {};
            s.hash = 0xFFFFFFFFu;
            s.entry = Bm_slots[head].entry;
            s.frame_index = static_cast<uint8_t>(k);
        }
    }
}

int32_t bm_find(const char* name)
{
    if (!name || !*name)
        return -1;
    tables_ready();
    uint32_t h = bm_hash_name(name);
    char lower[64];
    lower_copy(lower, name, sizeof lower);
    uint32_t pos = h % BM_HASH_SIZE;
    for (int32_t n = 0; n < BM_HASH_SIZE && Bm_hash_table[pos] >= 0; n++, pos = (pos + 1) % BM_HASH_SIZE) {
        const bm_slot& s = Bm_slots[Bm_hash_table[pos]];
        // The stored hash is compared first to skip most string comparisons; the name still
        // decides, since two names can share a hash.
        if (s.hash == h && s.name && strncasecmp(s.name, lower, 63) == 0)
            return Bm_hash_table[pos];
    }
    return -1;
}

int32_t bm_load(const char* name)
{
    if (!name)
        return -1;
    int32_t bm = bm_find(name);
    if (bm >= 0)
        return bm;
    // A name no package has supplied yet still gets a lasting handle that shows the placeholder.
    // When a package with that name loads, register_entry points the same handle at the real
    // entry.
    return new_named_slot(name, Bm_default_entry, 1, 1, 0);
}

int32_t bm_load_with_frames(const char* name, int32_t* frames, int32_t* rate)
{
    int32_t bm = bm_load(name);
    if (bm >= 0) {
        // Both values come from the slot, so for an animation they are the ones from kbm.tbl and
        // are known before its package is loaded.
        if (frames)
            *frames = Bm_slots[bm].frame_count;
        if (rate)
            *rate = Bm_slots[bm].frame_rate;
    }
    return bm;
}

void bm_get_size(int32_t bm, int32_t* w, int32_t* h)
{
    if (!valid(bm))
        return;
    const bm_entry* e = Bm_slots[bm].entry;
    // Either field set switches both to the override. bm_get_info ignores it and gives the stored
    // size. For an invalid handle the outputs keep what they held.
    bool override = e->override_w != -1 || e->override_h != -1;
    if (w)
        *w = override ? e->override_w : e->width;
    if (h)
        *h = override ? e->override_h : e->height;
}

bool bm_get_info(int32_t bm, int32_t* w, int32_t* h, int32_t* pixel_count, int32_t* mip_levels)
{
    if (!valid(bm))
        return false;
    const bm_entry* e = Bm_slots[bm].entry;
    if (w)
        *w = e->width;
    if (h)
        *h = e->height;
    if (pixel_count)
        *pixel_count = static_cast<int32_t>(level_pixels(e->width, e->height, e->mip_levels));
    // The pixel count above covers the whole level chain: 16 x 16 with two levels gives 256 + 64 =
    // 320.
    if (mip_levels)
        *mip_levels = e->mip_levels;
    return true;
}

int32_t bm_get_type(int32_t bm) { return valid(bm) ? Bm_slots[bm].entry->type : 0; }
const char* bm_get_name(int32_t bm) { return valid(bm) ? Bm_slots[bm].entry->name : nullptr; }
int32_t bm_get_material(int32_t bm) { return valid(bm) ? Bm_slots[bm].material : -1; }

void bm_set_material(int32_t bm, int32_t value)
{
    if (!valid(bm))
        return;
    // For an animation head the value also goes to every frame slot behind it; for other slots the
    // count is 0 and only the slot itself changes.
    int32_t count = Bm_slots[bm].frame_index == 0 ? Bm_slots[bm].frame_count : 0;
    for (int32_t k = 0; k <= count && bm + k < Bm_next_named; k++)
        Bm_slots[bm + k].material = static_cast<uint8_t>(value);
}

bool bm_is_translucent(int32_t bm) { return valid(bm) && (Bm_slots[bm].entry->flags & BM_FLAG_TRANSLUCENT); }

void bm_set_translucent(int32_t bm, bool flag)
{
    if (!valid(bm) || Bm_slots[bm].entry == &Bm_builtin_entry)
        return;
    // The flag lives in the entry, so it changes for every slot that shows this entry and goes
    // when the entry's package is unloaded.
    bm_entry* e = Bm_slots[bm].entry;
    e->flags = static_cast<uint8_t>(flag ? e->flags | BM_FLAG_TRANSLUCENT : e->flags & ~BM_FLAG_TRANSLUCENT);
}

// A package's entries are freed when it is unloaded, so the pointer must not be kept beyond that;
// the handle may be.
bm_entry* bm_entry_of(int32_t bm) { return valid(bm) ? Bm_slots[bm].entry : nullptr; }
// Accepts slots without an entry too, so callers have to check that field themselves.
const bm_slot* bm_slot_of(int32_t bm) { return bm >= 0 && bm < Bm_next_named ? &Bm_slots[bm] : nullptr; }

// Returns the pixel kind, 0 for an invalid handle and -1 when no usable data is there. Package
// entries have pixels only while build_textures handles them; user bitmaps keep theirs until they
// are detached. A data size of 0 means unknown and skips the length check.
int32_t bm_get_pixels(int32_t bm, uint8_t** pixels, uint8_t** palette)
{
    if (!valid(bm))
        return 0;
    const bm_entry* e = Bm_slots[bm].entry;
    if (!e->pixels)
        return -1;
    int32_t kind = kind_of_type(e->type);
    int64_t offset = frame_offset(e, frame_of(bm));
    int64_t needs = frame_needs(e);
    // Only data that covers what the conversion reads goes to the texture layer.
    if (offset < 0 || needs < 0 || (e->data_size && offset + needs > e->data_size))
        return -1;
    uint8_t* start = e->pixels + offset;
    int32_t pal = palette_size(e);
    if (kind == BM_KIND_PALETTED) {
        if (palette)
            *palette = start;
        if (pixels)
            *pixels = start + pal;
    } else {
        if (palette)
            *palette = nullptr;
        if (pixels)
            *pixels = start;
    }
    return kind;
}

int64_t bm_get_data_size(int32_t bm)
{
    if (!valid(bm))
        return -1;
    const bm_entry* e = Bm_slots[bm].entry;
    if (!e->pixels || !e->data_size)
        return -1;
    int64_t offset = frame_offset(e, frame_of(bm));
    // Counts from the start of the slot's frame to the end of the entry's data, so for an
    // animation it can span several frames.
    return offset < 0 ? 0 : e->data_size - offset;
}

// A cleared slot also has frame index 0, so the entry test is what tells a real head from an empty
// slot.
bool bm_is_animation_head(int32_t bm) { return bm >= 0 && bm < Bm_next_named && Bm_slots[bm].frame_index == 0 && Bm_slots[bm].entry; }

int32_t bm_current_frame(int32_t bm)
{
    if (!valid(bm) || Bm_slots[bm].frame_count == 0)
        return bm;
    const bm_slot& s = Bm_slots[bm];
    // The frame timer's running total of (scaled, unpaused) frame times.
    int64_t step = static_cast<int64_t>(s.frame_rate * 0.001 * Game_time_ms);
    // The rate is in frames per second: at rate 10 and 1234 ms the step is 12, and with eight
    // frames 12 % 8 = 4 gives bm + 4. A plain bitmap has one frame and returns itself.
    return bm + static_cast<int32_t>(step % s.frame_count);
}

int32_t bm_bytes_per_pixel(int32_t type)
{
    switch (type) {
    case 3: case 4: case 5: return 2;
    case 6: return 3;
    case 7: return 4;
    default: return 1;
    }
}

int32_t bm_next_handle() { return Bm_next_named; }

void bm_named_room(int32_t* slots, int32_t* name_bytes)
{
    *slots = BM_MAX_SLOTS - Bm_next_named;
    *name_bytes = BM_NAME_POOL_SIZE - Bm_name_pool_used;
}
// -1 until bm_init has found the placeholder's name, and again after bm_shutdown.
int32_t bm_placeholder() { return Bm_defaults[0]; }

int32_t bm_create_user(int32_t kind, int32_t w, int32_t h, uint8_t* pixels)
{
    int32_t bm = -1;
    for (int32_t i = 0; i < BM_USER_SLOTS; i++) {
        if (!Bm_slots[i].entry) {
            bm = i;
            break;
        }
    }
    if (bm < 0 || w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF)
        return -1;
    bm_entry& e = Bm_user_entries[bm];
    e = {};
    e.width = static_cast<uint16_t>(w);
    e.height = static_cast<uint16_t>(h);
    e.type = kind == BM_KIND_16 ? 12 : 6;
    e.frames = 1;
    e.mip_levels = 1;
    e.spare = 150;
    // Only the pointer is stored, so the caller's pixels must stay in place until bm_detach_user.
    e.pixels = pixels;
    // Two bytes a pixel for the 16-bit kind, otherwise four: 64 x 32 in 16 bits is 4096 bytes.
    e.data_size = static_cast<uint32_t>(static_cast<int64_t>(w) * h * (kind == BM_KIND_16 ? 2 : 4));
    e.slot = bm;
    e.override_w = e.override_h = -1;
    bm_slot& s = Bm_slots[bm];
    s = {};
    s.hash = 0xFFFFFFFFu;
    s.entry = &e;
    // A non-zero index keeps a user bitmap from being taken for an animation head.
    s.frame_index = 1;
    s.frame_count = 1;
    if (Bm_next_named < BM_USER_SLOTS)
        Bm_next_named = BM_USER_SLOTS;
    if (!pixels)
        return -1;
    gr_d3d_create_bitmap_texture(bm);
    return bm;
}

// Makes the slot and entry only; unlike bm_create_user it does not ask the texture layer for a
// texture.
int32_t bm_create_user_paletted(int32_t w, int32_t h, uint8_t* pixels)
{
    int32_t bm = -1;
    for (int32_t i = 0; i < BM_USER_SLOTS; i++) {
        if (!Bm_slots[i].entry) {
            bm = i;
            break;
        }
    }
    if (bm < 0 || w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF || !pixels)
        return -1;
    bm_entry& e = Bm_user_entries[bm];
    e = {};
    e.width = static_cast<uint16_t>(w);
    e.height = static_cast<uint16_t>(h);
    e.type = 11;
    e.palette_kind = 2;
    e.frames = 1;
    e.mip_levels = 1;
    e.spare = 150;
    e.pixels = pixels;
    // The buffer must hold 1024 bytes of palette and then one byte a pixel: 64 x 64 needs 1024 +
    // 4096 = 5120.
    e.data_size = static_cast<uint32_t>(1024 + static_cast<int64_t>(w) * h);
    e.slot = bm;
    e.override_w = e.override_h = -1;
    bm_slot& s = Bm_slots[bm];
    s = {};
    s.hash = 0xFFFFFFFFu;
    s.entry = &e;
    s.frame_index = 1;
    s.frame_count = 1;
    return bm;
}

void bm_detach_user(int32_t bm)
{
    if (bm < 0 || bm >= BM_USER_SLOTS || !Bm_slots[bm].entry || Bm_slots[bm].name)
        return;
    for (int32_t d : Bm_defaults)
        if (d == bm)
            return;
    // Drops the pointer without freeing the pixels, which remain the caller's. Clearing the slot's
    // entry afterwards is what makes the slot free for the next user bitmap.
    Bm_slots[bm].entry->pixels = nullptr;
    Bm_slots[bm].entry = nullptr;
}

// The same name may be loaded once for each owner, so both must match. The index holds only until
// the next unload, which moves later packages down.
int32_t peg_find(const char* name, int32_t owner)
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < Peg_count; i++)
        if (Peg_packages[i].owner == owner && strcasecmp(Peg_packages[i].name, name) == 0)
            return i;
    return -1;
}

int32_t peg_count() { return Peg_count; }
const peg_package* peg_at(int32_t index) { return index >= 0 && index < Peg_count ? &Peg_packages[index] : nullptr; }

// Returns the file's size, or 0 when nothing was loaded, which includes a package already present.
// A load for PEG_OWNER_CALLER is also refused when the shared owner has the package.
int32_t peg_load(const char* name, void* buffer, int32_t buffer_size, int32_t owner, int32_t, int32_t)
{
    if (!name || !*name)
        return 0;
    if (peg_find(name, owner) >= 0 || (owner == PEG_OWNER_CALLER && peg_find(name, PEG_OWNER_SHARED) >= 0))
        return 0;
    if (Peg_count >= PEG_MAX_PACKAGES)
        return 0;
    char file_name[256];
    package_file_name(name, file_name, sizeof file_name);

    peg_package pkg = {};
    std::snprintf(pkg.name, sizeof pkg.name, "%s", name);
    pkg.owner = owner;
    cfile f;
    file_init(&f);
    if (file_open(&f, file_name, FILE_READ) < 0) {
        file_destroy(&f);
        return 0;
    }
    int32_t size = f.size;
    pkg.file_size = size;
    if (buffer) {
        file_close(&f);
        file_destroy(&f);
        Peg_packages[Peg_count++] = pkg;
        return buffer_size >= size ? size : 0;
    }
    if (!read_entries(&f, size, &pkg)) {
        file_close(&f);
        file_destroy(&f);
        return 0;
    }
    Peg_packages[Peg_count++] = pkg;
    peg_package* stored = &Peg_packages[Peg_count - 1];
    // Registration comes first because build_textures makes textures only for entries that have a
    // slot.
    peg_register_bitmaps(stored);
    build_textures(&f, size, stored);
    file_close(&f);
    file_destroy(&f);
    return size;
}

void peg_unload_index(int32_t index)
{
    if (index < 0 || index >= Peg_count)
        return;
    peg_package* pkg = &Peg_packages[index];
    bm_entry* first = pkg->entries;
    bm_entry* last = pkg->entries ? pkg->entries + pkg->entry_count : nullptr;
    // Draws already batched may use these textures (a bound texture outlived its release on
    // the original device): draw them before the textures go.
    gr_d3d_flush();
    for (int32_t bm = BM_USER_SLOTS; bm < Bm_next_named && first; bm++) {
        // The address range tells whether a slot shows an entry of this package. A slot that
        // another package has taken over lies outside it and is left alone.
        bm_entry* e = Bm_slots[bm].entry;
        if (e < first || e >= last)
            continue;
        bool own = e->slot == bm;
        bool frame = e->slot >= 0 && bm > e->slot && Bm_slots[e->slot].frame_index == 0 &&
                     bm <= e->slot + Bm_slots[e->slot].frame_count;
        if (!own && !frame)
            continue;
        gr_d3d_release_bitmap_texture(bm, false);
        // The slot and its name stay, so handles held elsewhere remain valid and show the
        // placeholder.
        Bm_slots[bm].entry = Bm_default_entry;
    }
    // The placeholder itself may be leaving (only at shutdown): fall back to the built-in one.
    if (Bm_default_entry >= first && Bm_default_entry < last && first) {
        for (int32_t bm = BM_USER_SLOTS; bm < Bm_next_named; bm++)
            if (Bm_slots[bm].entry == Bm_default_entry)
                Bm_slots[bm].entry = &Bm_builtin_entry;
        Bm_default_entry = &Bm_builtin_entry;
    }
    if (pkg->entries)
        mem_free(pkg->entries);
    // Closing the gap changes the index of every later package. Slots point at the separately
    // allocated entries and not at these records, so they are unaffected.
    for (int32_t i = index; i + 1 < Peg_count; i++)
        Peg_packages[i] = Peg_packages[i + 1];
    Peg_count--;
    // Names that a remaining package also supplies go from the placeholder to that package's
    // entry. The earliest loaded one wins, since a rebound slot no longer shows the placeholder.
    for (int32_t i = 0; i < Peg_count; i++)
        for (int32_t k = 0; k < Peg_packages[i].entry_count; k++)
            register_entry(&Peg_packages[i].entries[k], true);
}

void peg_unload(const char* name, int32_t owner)
{
    int32_t index = peg_find(name, owner);
    if (index >= 0)
        peg_unload_index(index);
}

void peg_unload_unowned()
{
    // Goes from the end because unloading moves later packages down: counting up would skip the
    // one that slides into the freed index.
    for (int32_t i = Peg_count - 1; i >= 0; i--)
        if (Peg_packages[i].owner == PEG_OWNER_CALLER)
            peg_unload_index(i);
}

// Lists the names a load would register, .kbm extensions included, without taking slots or
// building textures. Nothing is listed for a package that peg_load would refuse as already
// present.
void peg_bitmap_names(const char* name, int32_t owner, void (*add)(const char* bitmap, void* context), void* context)
{
    if (!name || !*name || peg_find(name, owner) >= 0 || (owner == PEG_OWNER_CALLER && peg_find(name, PEG_OWNER_SHARED) >= 0))
        return;
    char file_name[256];
    package_file_name(name, file_name, sizeof file_name);
    cfile f;
    file_init(&f);
    if (file_open(&f, file_name, FILE_READ) < 0) {
        file_destroy(&f);
        return;
    }
    peg_package pkg = {};
    if (read_entries(&f, f.size, &pkg)) {
        for (int32_t i = 0; i < pkg.entry_count; i++) {
            bm_entry& e = pkg.entries[i];
            if (e.frames > 1)
                replace_extension(e.name, BM_NAME_SIZE, ".kbm");
            // The name lies in the table freed after the loop, so the callback must copy it to
            // keep it.
            add(e.name, context);
        }
        mem_free(pkg.entries);
    }
    file_close(&f);
    file_destroy(&f);
}

int32_t peg_load_model(const char* model_name, void* buffer, int32_t buffer_size, int32_t owner, int32_t mode)
{
    if (!model_name)
        return 0;
    // The first matching alias in file order decides the package, and its size or 0 is passed on
    // from peg_load.
    for (int32_t i = 0; i < Ccrunch_count; i++)
        for (int32_t a = 0; a < Ccrunch_records[i].alias_count; a++)
            if (strcasecmp(Ccrunch_records[i].aliases[a], model_name) == 0)
                return peg_load(Ccrunch_records[i].package, buffer, buffer_size, owner, mode == 2, MEM_TYPE_GENERAL);
    return 0;
}

// Replaces the rows read before. It has to run before the packages it should affect, since sizes
// are copied into entries only as a package loads.
void bm_read_high_res_hud_table()
{
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, "high_res_hud.tbl");
    High_res_count = 0;
    // Each row starts with "$", followed by name, width and height; the first text that is not "$"
    // ends the table. A row with -1 for both sizes acts as no override.
    while (parse_optional_string(&p, "$")) {
        if (High_res_count >= BM_HIGH_RES_MAX)
            parse_error(&p, "the end of the table (high_res_hud.tbl holds at most 200 entries)");
        high_res_record& r = High_res_records[High_res_count];
        parse_string(&p, r.name, sizeof r.name);
        r.w = static_cast<int16_t>(parse_int(&p));
        r.h = static_cast<int16_t>(parse_int(&p));
        High_res_count++;
    }
    parse_close(&p);
    parse_destroy(&p);
}
