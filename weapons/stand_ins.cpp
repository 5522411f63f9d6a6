// Stand-ins for the hand-held weapon families until their own modules land: each family has
// its fixed pool, its name and property mask, and hands out guns put away (state 4), so the
// entities can be given and can drop weapons. They fire nothing.
#include "player_weapons/gun.h"
#include "weapons/hand_held.h"

namespace {

struct stand_in_gun : gun {
    const char* family_name = "generic_gun";
    uint32_t mask = 0;
    const char* gun_get_name() const override { return family_name; }
    bool gun_class_has_flag(int32_t bit) const override { return bit >= 0 && bit < 32 && (mask >> bit & 1u); }
    // Rounds are only counted: no clips, no reserve limit.
    int32_t rounds = 0;
    void gun_add_rounds(int32_t count) override { rounds += count; }
    int32_t gun_get_total_ammo() const override { return rounds; }
};

template <int N>
struct stand_in_family {
    const char* name;
    uint32_t mask;
    gun_pool<stand_in_gun, N> pool;

    void load() { pool.clear(); }
    gun* alloc()
    {
        stand_in_gun* g = pool.take();
        if (g == nullptr) return nullptr;
        gun_reset_record(g);
        g->rounds = 0;
        g->family_name = name;
        g->mask = mask;
        return g;
    }
    void free(gun* g) { pool.give_back(g); }
};

}  // namespace

#define STAND_IN_FAMILY(prefix, text, mask_word, size)                       \
    namespace {                                                              \
    stand_in_family<size> prefix##_family{text, mask_word, {}};              \
    }                                                                        \
    void prefix##_load() { prefix##_family.load(); }                         \
    void prefix##_level_start() {}                                           \
    gun* prefix##_alloc(bool) { return prefix##_family.alloc(); }            \
    void prefix##_free(gun* g) { prefix##_family.free(g); }                  \
    bool prefix##_list_fp_files(fp_file_list*) { return true; }

STAND_IN_FAMILY(glock, "glock", 49646, 64)
STAND_IN_FAMILY(instagib, "instagib", 49638, 12)
STAND_IN_FAMILY(glock_dual, "glock dual", 116718, 32)
STAND_IN_FAMILY(shotgun, "shotgun", 17902, 64)
STAND_IN_FAMILY(mp_dual, "mp dual", 24558, 64)
STAND_IN_FAMILY(mp, "mp", 23022, 64)
STAND_IN_FAMILY(grenade_launcher, "grenade launcher", 25086, 32)
STAND_IN_FAMILY(sniper_rifle, "sniper rifle", 16878, 32)
STAND_IN_FAMILY(silenced_smg, "silenced smg", 23022, 32)
STAND_IN_FAMILY(railgun, "railgun", 16878, 16)
STAND_IN_FAMILY(assault, "assault", 155118, 64)
STAND_IN_FAMILY(hmg, "HMG", 23022, 64)
STAND_IN_FAMILY(stinger, "stinger", 25086, 32)
STAND_IN_FAMILY(oicw, "oicw", 24046, 32)
STAND_IN_FAMILY(nano_mp, "nano mp", 23022, 16)
STAND_IN_FAMILY(nano_mp_dual, "nano mp dual", 24558, 16)
STAND_IN_FAMILY(needle_gun, "needle gun", 49646, 12)
STAND_IN_FAMILY(anti_personnel, "anti personnel", 26090, 32)

// The rail weapons' scopes: never zoomed until their families land.
bool gun_fp_is_zoomed(gun*) { return false; }
int32_t gun_fp_scope_target(gun*) { return -1; }
