// The first-person preload: every hand-held family's view and arm models, packages and effects
// are read once at start-up, so that a weapon switch never waits on the disk.
#include <cstring>

#include "core/memory.h"
#include "effects/effect_pool.h"
#include "graphics/bitmap.h"
#include "models/character.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/mech_weapon.h"
#include "player_weapons/sub_weapon.h"
#include "player_weapons/weapon_core.h"
#include "player_weapons/fp_turret.h"
#include "player_weapons/heli_turret.h"
#include "player_weapons/tank_weapon.h"
#include "weapons/hand_held.h"

// Each step multiplies the running value by 5 and adds the character as a signed byte, wrapping at
// 32 bits before the result is widened. "ab" gives 5 * 97 + 98 = 583, and an empty name gives 0.
uint64_t fp_file_key::hash(const char* key)
{
    uint32_t h = 0;
    for (const char* c = key; *c != '\0'; ++c) h = 5 * h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
    return h;
}
bool fp_file_key::equal(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

fp_file_list::fp_file_list()
{
    hash_table_init(&set);
    hash_table_build(&set, FP_FILE_LIST_CAPACITY);
}

// The names are freed while the table can still be walked. Each entry's key is the same buffer as
// its name, so freeing the name covers both.
fp_file_list::~fp_file_list()
{
    hash_table_for_each(&set, [](const char*, fp_file_entry& e) { delete[] e.name; });
    hash_table_destroy(&set);
}

namespace {
// The copy includes the terminator and belongs to the caller, who must release it with delete[].
char* copy_of(const char* name)
{
    const size_t n = std::strlen(name) + 1;
    char* copy = new char[n];
    std::memcpy(copy, name, n);
    return copy;
}
}  // namespace

// Adding a name twice keeps one entry, and the later kind replaces the earlier one. The list
// stores its own copy of the text, and a null list or name is ignored.
void fp_file_list_add(fp_file_list* list, const char* name, int32_t kind)
{
    if (list == nullptr || name == nullptr) return;
    auto pos = hash_table_find(&list->set, name);
    if (pos.node != nullptr) {
        delete[] pos.node->value.name;
        pos.node->value = {copy_of(name), kind};
        // The old key was the buffer just freed, so it must follow the new copy or later lookups
        // would compare against released memory. The text is equal, so the hash and the node's
        // place stay valid.
        pos.node->key = pos.node->value.name;
        return;
    }
    // Tested after the duplicate search, so a name already listed can still be updated when the
    // set is full.
    if (list->set.free_count <= 0) {
        // A name beyond the set's room is not lost: it is loaded now.
        fp_file_load(name, kind, list->vehicle);
        return;
    }
    char* copy = copy_of(name);
    hash_table_set(&list->set, copy, fp_file_entry{copy, kind});
}

// The vehicle flag picks both owner and arena: -1 and arena 2 for vehicle guns, FP_PRELOAD_OWNER
// and arena 1 for hand-held ones.
void fp_file_load(const char* name, int32_t kind, bool vehicle)
{
    const int32_t owner = vehicle ? -1 : static_cast<int32_t>(FP_PRELOAD_OWNER);
    const int32_t arena = vehicle ? MEM_TYPE_ARENA_2 : MEM_TYPE_ARENA_1;
    switch (kind) {
    case FP_FILE_EFFECT: vfx_load_file(name, vehicle ? 0 : 1, arena, static_cast<uint32_t>(owner)); break;
    case FP_FILE_CHARACTER: character_load(name, 0, owner, arena); break;
    case FP_FILE_PEG: peg_load(name, nullptr, 0, owner, vehicle ? 1 : 0, arena); break;
    default: break;  // bitmaps are listed, not preloaded
    }
}

// The flag passed here should agree with list->vehicle, because names that overflow the set were
// loaded under the list's own flag.
void fp_file_list_load_all(fp_file_list* list, bool vehicle)
{
    hash_table_for_each(&list->set, [vehicle](const char*, fp_file_entry& e) { fp_file_load(e.name, e.kind, vehicle); });
}

bool fpgun_preload_all()
{
    fp_file_list list;
    bool (*const families[])(fp_file_list*) = {
        oicw_list_fp_files,         anti_personnel_list_fp_files, assault_list_fp_files,  glock_list_fp_files,
        glock_dual_list_fp_files,   grenade_launcher_list_fp_files, hmg_list_fp_files,    instagib_list_fp_files,
        mp_list_fp_files,           mp_dual_list_fp_files,        nano_mp_list_fp_files,  nano_mp_dual_list_fp_files,
        needle_gun_list_fp_files,   railgun_list_fp_files,        stinger_list_fp_files,  shotgun_list_fp_files,
        silenced_smg_list_fp_files, sniper_rifle_list_fp_files,
    };
    // Families that share a file collapse into one entry, so loading waits until all of them have
    // listed theirs. Their return values are not used.
    for (auto family : families) family(&list);
    fp_file_list_load_all(&list, false);
    return true;
}

void fpgun_preload_vehicle(int32_t weapon_type)
{
    fp_file_list list;
    // Must be set before listing, since an overflowing name is loaded during the listing and reads
    // this flag.
    list.vehicle = true;
    if (!vehicle_list_fp_files(weapon_type, &list)) return;
    fp_file_list_load_all(&list, true);
}

// Returns false for a weapon type that is not one of these vehicle guns, leaving the list
// untouched.
bool vehicle_list_fp_files(int32_t weapon_type, fp_file_list* list)
{
    switch (weapon_type) {
    case WT_HELICOPTER_TURRET: return helicopter_turret_list_fp_files(list);
    case WT_TANK: return tank_list_fp_files(list);
    case WT_FP_TURRET: return fp_turret_list_fp_files(list);
    case WT_MECH: return mech_list_fp_files(list);
    case WT_SUB: return submarine_weapon_list_fp_files(list);
    default: return false;
    }
}

bool fpgun_preload_done() { return true; }
bool fpgun_type_ready(int32_t) { return true; }
bool fpgun_gun_ready(gun*) { return true; }
void fpgun_release_stream(gun*) {}
void fpgun_create_models_now(mem_group* memory, gun*, gun* current)
{
    // Only the current gun gets models; a null gun or one without a first-person part is skipped.
    if (fpgun* fp = current != nullptr ? current->gun_get_fp_part() : nullptr) fp->gun_fp_create_models(memory);
}

#include "models/animation.h"
#include "models/skeleton.h"
void fpgun_preload_skeleton_anims(const char* skeleton_name)
{
    const skeleton* s = skeleton_find(skeleton_name);
    if (s == nullptr) return;
    for (const char* name : {"idle", "run", "draw", "fire"}) {
        animation* a = skeleton_find_anim(s, name, nullptr);
        // Animations already loaded or on their way are not requested again, so repeated calls for
        // one skeleton are harmless.
        if (a != nullptr && !anim_is_loaded(a) && !anim_is_loading(a)) anim_load(a->file_name, nullptr);
    }
}
