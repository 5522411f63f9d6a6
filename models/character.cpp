// Base characters: the 48 records, their LOD files, attachment points, texture packages,
// skeleton binding and colour cycling, and the character system's start-up.
#include "models/character.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/fatal_error.h"
#include "core/memory.h"
#include "graphics/color_cycle.h"
#include "graphics/bitmap.h"
#include "graphics/gr_d3d_texture.h"
#include "graphics/gr_detail.h"
#include "models/skeleton.h"

bool High_lod;
float Mesh_lod_scale = 1.0f;

namespace {

// A record is free while its BASE_CHARACTER_LOADED flag is clear. Its array position doubles as
// its index into Base_generation, and records never move, so pointers into the table stay valid
// addresses even after the contents are reset.
base_character Base_characters[MAX_BASE_CHARACTERS];
// Counts the loads of each record, so a memory group's release only resets the load it made.
uint32_t Base_generation[MAX_BASE_CHARACTERS];

// A null source gives an empty string, and a long one is truncated but still terminated.
void copy_cut(char* dst, std::size_t size, const char* src)
{
    std::snprintf(dst, size, "%s", src ? src : "");
}

// Clears counts, pointers and flags but not the arrays behind them, so readers must stay within
// the counts. Mesh memory is not freed here. Clearing the flags is what makes the slot free again;
// the generation moves on only when take_free hands the slot out.
void reset(base_character* b)
{
    b->name[0] = '\0';
    b->flags = 0;
    b->bone_count = 0;
    b->bones = nullptr;
    b->skel = nullptr;
    b->unused = 0;
    b->attachment_count = 0;
    b->lod_count = 0;
    for (character_lod_slot& slot : b->lods) {
        slot.first_lod = nullptr;
        slot.value = 0;
    }
    b->package_count = 0;
    b->color_cycle = -1;
    b->anim_scale = 1.0f;
    b->owner = CHARACTER_OWNER_NONE;
}

// The name cut at its last '.', and with strip_variant a trailing "_b" (A to D, either case)
// removed; cut to the record's field.
void base_name(const char* name, bool strip_variant, char* out)
{
    char work[128];
    copy_cut(work, sizeof work, name);
    // With strip_variant, "hero_B.zqc" becomes "hero_B" here and "hero" below; without it the
    // result stays "hero_B".
    if (char* dot = std::strrchr(work, '.'))
        *dot = '\0';
    std::size_t n = std::strlen(work);
    if (strip_variant && n >= 2 && work[n - 2] == '_') {
        // The cast matters because tolower is undefined for negative char values.
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(work[n - 1])));
        if (c >= 'a' && c <= 'd')
            work[n - 2] = '\0';
    }
    copy_cut(out, CHARACTER_NAME_SIZE, work);
}

// The owner must match exactly, so CHARACTER_OWNER_NONE finds only records stored with -1, not
// those of every owner. Falling back to shared records is left to character_find_for_owner.
base_character* find(const char* name, int32_t owner)
{
    for (base_character& b : Base_characters)
        if ((b.flags & BASE_CHARACTER_LOADED) && b.owner == owner && strcasecmp(b.name, name) == 0)
            return &b;
    return nullptr;
}

// The slot handed out is not yet marked as loaded, so it still counts as free: set_owner must run
// before the next take_free, or both callers get the same record. Raising the generation makes
// tickets left over from the slot's earlier use stop matching.
base_character* take_free(const char* name, const char* given)
{
    for (base_character& b : Base_characters)
        if (!(b.flags & BASE_CHARACTER_LOADED)) {
            reset(&b);
            copy_cut(b.name, sizeof b.name, name);
            b.color_cycle = color_cycle_find(b.name);
            ++Base_generation[&b - Base_characters];
            return &b;
        }
    fatal_error("Error loading character %s.  No more base character room.\nPlease up the constance MAX_BASE_CHARACTERS.",
                given);
}

// Tags come first and spheres after them, so with 3 tags and 2 spheres the spheres sit at indices
// 3 and 4. The sources point into LOD 0's mesh, hence that LOD must be read first and must outlive
// the attachments.
void build_attachments(base_character* b)
{
    const k3d_mesh& m = b->lods[0].mesh;
    int32_t count = m.tag_count + m.sphere_count;
    if (count > CHARACTER_MAX_ATTACHMENTS)
        fatal_error("Character %s has %d attachment points (at most %d).", b->name, count, CHARACTER_MAX_ATTACHMENTS);
    int32_t k = 0;
    for (int32_t i = 0; i < m.tag_count; ++i, ++k) {
        character_attachment& a = b->attachments[k];
        a.source = &m.tags[i];
        transform_from_quat(&a.rest, &m.tags[i].orientation, &m.tags[i].position);
        a.bone = m.tags[i].bone;
    }
    for (int32_t i = 0; i < m.sphere_count; ++i, ++k) {
        character_attachment& a = b->attachments[k];
        a.source = &m.spheres[i];
        // A sphere contributes only a position, so its rest transform keeps the identity rotation.
        transform_identity(&a.rest);
        a.rest.origin = m.spheres[i].centre;
        a.bone = m.spheres[i].bone;
    }
    b->attachment_count = count;
    b->flags |= BASE_CHARACTER_ATTACHMENTS_BUILT;
}

// The LOD count rises only on success, so a refused file leaves its slot to be reused by the next
// one. Callers must make sure that fewer than CHARACTER_MAX_LODS are filled.
bool read_lod(base_character* b, const char* file, int32_t arena)
{
    character_lod_slot& slot = b->lods[b->lod_count];
    slot.mesh = k3d_mesh{};  // a refused file must find no stale arrays of an earlier load
    if (!k3d_parse(file, &slot.mesh, b, arena, nullptr, 0))
        return false;
    slot.first_lod = slot.mesh.lods;
    ++b->lod_count;
    return true;
}

// Comes last in a load, since setting the loaded flag is what makes the record visible to find. A
// shared owner also counts as an owner here.
void set_owner(base_character* b, int32_t owner)
{
    b->owner = owner;
    b->flags |= BASE_CHARACTER_LOADED;
    if (owner != CHARACTER_OWNER_NONE)
        b->flags |= BASE_CHARACTER_HAS_OWNER;
}

// Records read into a memory group go with the group: no arena reset will come for them. Records
// read into a level arena go when it is reset, whatever their owner, since their LODs go with it.
struct group_ticket {
    int32_t index;
    uint32_t generation;
};

void release_in_group(void* argument)
{
    auto* t = static_cast<group_ticket*>(argument);
    // If the slot was unloaded and taken again, say generation 5 became 6, the old ticket does
    // nothing and the new character survives. If it was unloaded but not reused, resetting it once
    // more is harmless.
    if (Base_generation[t->index] == t->generation)
        reset(&Base_characters[t->index]);
}

void release_with_arena(void* argument)
{
    release_in_group(argument);
    // Tickets for level arenas are allocated from general memory, outside the arena being reset,
    // so they have to be freed by hand. Group tickets go with their group.
    mem_free(argument);
}

void register_release(base_character* b, int32_t arena)
{
    const bool level_arena = arena == MEM_TYPE_ARENA_2 || arena == MEM_TYPE_ARENA_3;
    // General memory needs a ticket only while a memory group is current; without one, the record
    // lasts until it is unloaded explicitly.
    if (!level_arena && (arena < MEM_TYPE_GENERAL || arena > MEM_TYPE_GENERAL_ALT || !mem_group_current()))
        return;
    auto* t = static_cast<group_ticket*>(mem_alloc(sizeof(group_ticket), level_arena ? MEM_TYPE_GENERAL : MEM_TYPE_GROUP));
    if (!t)
        return;
    int32_t index = static_cast<int32_t>(b - Base_characters);
    *t = {index, Base_generation[index]};
    if (level_arena)
        mem_on_release(release_with_arena, t, arena);
    else
        mem_on_release(release_in_group, t, MEM_TYPE_GROUP);
}

bool has_package(const base_character* b, const char* package)
{
    for (int32_t i = 0; i < b->package_count; ++i)
        if (strcasecmp(b->packages[i], package) == 0)
            return true;
    return false;
}

// The package is loaded even when the list is full. It then goes unrecorded, so has_package will
// not find it and a later request calls peg_load again.
void load_package(base_character* b, const char* package, int32_t owner)
{
    peg_load(package, nullptr, 0, owner, 0, MEM_TYPE_ARENA_2);
    if (b->package_count >= CHARACTER_MAX_PACKAGES) {
        console_printf("Character %s keeps %d texture packages; %s is loaded but not recorded.\n", b->name,
                       CHARACTER_MAX_PACKAGES, package);
        return;
    }
    copy_cut(b->packages[b->package_count++], CHARACTER_PACKAGE_NAME_SIZE, package);
}

// The 256-colour palette of a paletted bitmap, from its texture or its data.
bool bitmap_palette(int32_t bm, uint8_t out[256][4])
{
    // 256 colours of 4 bytes fill the 1024 bytes of the output exactly. Going through a local
    // array leaves the output untouched on failure.
    uint32_t colours[256];
    if (!gr_d3d_copy_palette(bm, colours))
        return false;
    std::memcpy(out, colours, sizeof colours);
    return true;
}

void turn_on_cc_handler()
{
    if (!Console_run)
        return;
    uint32_t type = console_get_arg(CONSOLE_ARG_WORD | CONSOLE_ARG_QUOTED | CONSOLE_ARG_NONE);
    if (!(type & (CONSOLE_ARG_WORD | CONSOLE_ARG_QUOTED)))
        return;
    // Finds unowned and shared characters only; one loaded for a specific owner is reported as not
    // found.
    base_character* b = character_find_for_owner(Console_arg_typed, CHARACTER_OWNER_NONE);
    if (!b) {
        console_printf("Unable to find character %s\n", Console_arg_typed);
        return;
    }
    for (character_instance* ci = character_instance_used_head(); ci; ) {
        if (ci->base == b) {
            ci->color_cycling = 1;
            character_instance_apply_color_cycle(ci);
        }
        // The used list is a ring, so the walk ends on coming back to the head rather than on a
        // null link.
        ci = ci->next == character_instance_used_head() ? nullptr : ci->next;
    }
}

CONSOLE_BOOL(Cmd_high_lod, "high_lod", High_lod);
CONSOLE_COMMAND(Cmd_turn_on_cc, "turn_on_cc", "Enable color-cycling for a single character", turn_on_cc_handler);

} // namespace

void character_instances_init();

void character_init()
{
    // Zero-filled storage is not the empty state: the owner and colour cycle must be -1 and the
    // animation scale 1.0.
    for (int32_t i = 0; i < MAX_BASE_CHARACTERS; ++i)
        reset(&Base_characters[i]);
    k3d_cache_init();
    character_instances_init();
    float scale = gr_detail_get_float(GR_DETAIL_MESH_LOD_SCALE);
    Mesh_lod_scale = scale >= 1.0f ? scale : 1.0f;
}

// Each call adds one LOD to the same record: with strip_variant, "hero.zqc" and then "hero_b.zqc"
// fill LODs 0 and 1 of "hero", so call order decides LOD order. Once four are filled, the file is
// not read and the existing record is returned.
base_character* character_load(const char* name, int32_t strip_variant, int32_t owner, int32_t arena)
{
    char stored[CHARACTER_NAME_SIZE];
    base_name(name, strip_variant != 0, stored);
    base_character* b = find(stored, owner);
    if (!b)
        b = take_free(stored, name);
    if (b->lod_count < CHARACTER_MAX_LODS && read_lod(b, name, arena)) {
        // Attachments and the release ticket are made once, from the first LOD. Later LODs are
        // covered by that ticket alone, so they belong in the same arena.
        if (b->lod_count == 1) {
            build_attachments(b);
            register_release(b, arena);
        }
    }
    // Only a newly taken record can get here, because a record found by name already has at least
    // one LOD.
    if (b->lod_count == 0) {
        reset(b);  // nothing read: the record stays free
        return nullptr;
    }
    set_owner(b, owner);
    return b;
}

base_character* character_load_charanim(const char* name, const char* skeleton_name, const char* package_name,
                                        int32_t owner)
{
    char stored[CHARACTER_NAME_SIZE];
    copy_cut(stored, sizeof stored, name);
    char package[CHARACTER_PACKAGE_NAME_SIZE];
    // Without a package name, "hero" gives "hero_kcm.peg". The 55-character limit plus the
    // 8-character suffix and the terminator makes 64, within the 65-byte field.
    if (package_name)
        copy_cut(package, sizeof package, package_name);
    else
        std::snprintf(package, sizeof package, "%.55s_kcm.peg", stored);

    // This may return a shared record, in which case the package and skeleton below are applied to
    // the record that other owners use too.
    base_character* b = character_find_for_owner(stored, owner);
    if (b) {
        if (!has_package(b, package))
            load_package(b, package, owner);
    } else {
        peg_load(package, nullptr, 0, owner, 0, MEM_TYPE_ARENA_2);
        b = take_free(stored, stored);
        char file[CHARACTER_NAME_SIZE + 8];
        // Tries hero.zqc, hero_b.zqc, hero_c.zqc and hero_d.zqc; there is no "_a" file. The first
        // failure ends the search, so a missing hero_c.zqc means hero_d.zqc is not tried.
        for (int32_t i = 0; i < CHARACTER_MAX_LODS; ++i) {
            if (i == 0)
                std::snprintf(file, sizeof file, "%s.zqc", stored);
            else
                std::snprintf(file, sizeof file, "%s_%c.zqc", stored, 'a' + i);
            if (!read_lod(b, file, MEM_TYPE_ARENA_2))
                break;
        }
        if (b->lod_count == 0)
            fatal_error("Couldn't load character %s in charanim.tbl file.", stored);
        // Must follow take_free, because the ticket copies the generation set there.
        register_release(b, MEM_TYPE_ARENA_2);
        build_attachments(b);
        set_owner(b, owner);
        copy_cut(b->packages[b->package_count++], CHARACTER_PACKAGE_NAME_SIZE, package);
    }
    if (skeleton_name)
        character_set_skeleton(b, skeleton_name);
    return b;
}

// An owner's own record wins over a shared one. The extension is not removed, so pass "hero", not
// "hero.zqc".
base_character* character_find_for_owner(const char* name, int32_t owner)
{
    char stored[CHARACTER_NAME_SIZE];
    copy_cut(stored, sizeof stored, name);
    base_character* b = find(stored, owner);
    return b ? b : find(stored, CHARACTER_OWNER_SHARED);
}

// Looks only at unowned records and keeps the variant suffix: "hero_b.zqc" does not match a record
// stored as "hero".
bool character_is_loaded(const char* name)
{
    char stored[CHARACTER_NAME_SIZE];
    base_name(name, false, stored);
    return find(stored, CHARACTER_OWNER_NONE) != nullptr;
}

// Frees the slot but not the mesh memory, which stays with its arena or group. Instances point
// straight at the record, so they should be gone first.
void character_unload(base_character* base)
{
    if (base)
        reset(base);
}

// Shared characters survive this, since set_owner flags them as owned.
void character_unload_unowned()
{
    for (base_character& b : Base_characters)
        if ((b.flags & BASE_CHARACTER_LOADED) && !(b.flags & BASE_CHARACTER_HAS_OWNER))
            reset(&b);
}

// An unknown name leaves the current skeleton in place without a message.
void character_set_skeleton(base_character* base, const char* skeleton_name)
{
    if (!base || !skeleton_name)
        return;
    for (int32_t i = 0; i < skeleton_count(); ++i) {
        skeleton* s = skeleton_by_index(i);
        if (s && strcasecmp(s->name, skeleton_name) == 0) {
            base->skel = s;
            return;
        }
    }
}

void character_set_anim_scale(base_character* base, float scale)
{
    if (base)
        base->anim_scale = scale;
}

// Case matters, and the first bone in order wins, so "arm" also matches "forearm".
int32_t character_find_bone_containing(const base_character* base, const char* text)
{
    if (!base || !text)
        return -1;
    for (int32_t i = 0; i < base->bone_count; ++i)
        if (std::strstr(base->bones[i].name, text))
            return i;
    return -1;
}

// Searches the skeleton's first animation group only, ignoring case.
bool character_has_anim(const base_character* base, const char* name)
{
    if (!base || !base->skel || !name || base->skel->group_count < 1)
        return false;
    for (int32_t i = 0; i < base->skel->anim_counts[0]; ++i)
        if (strcasecmp(base->skel->anim_names[0][i], name) == 0)
            return true;
    return false;
}

// Free slots are returned as well, so check the loaded flag before using the record.
base_character* character_by_index(int32_t index)
{
    return index >= 0 && index < MAX_BASE_CHARACTERS ? &Base_characters[index] : nullptr;
}

// The palette and its flag belong to the base character, so one success serves all its instances
// and later calls return early. The first listed texture that yields a palette is used; if none
// does, the flag stays clear and the next call tries again.
void character_instance_apply_color_cycle(character_instance* instance)
{
    base_character* b = instance ? instance->base : nullptr;
    if (!b || b->color_cycle == -1 || (b->flags & BASE_CHARACTER_COLOR_CYCLING))
        return;
    const color_cycle_entry* e = color_cycle_get(b->color_cycle);
    if (!e)
        return;
    for (int32_t i = 0; i < e->texture_count; ++i)
        if (bitmap_palette(e->textures[i], b->palette)) {
            b->flags |= BASE_CHARACTER_COLOR_CYCLING;
            return;
        }
}

void character_instance_apply_color_cycles()
{
    character_instance* head = character_instance_used_head();
    for (character_instance* ci = head; ci; ci = ci->next == head ? nullptr : ci->next)
        character_instance_apply_color_cycle(ci);
}
