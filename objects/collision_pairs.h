// Object-object collision pairs: candidate pairs of nearby collidable objects, registered when an
// object becomes collidable or changes room (against its room and rooms up to two portal steps
// away), filtered by the two object types, and walked once per physics sub-step. A fixed pool
// of 1024 pairs; a full pool silently refuses new pairs. Main thread only.
#pragma once

#include <cstdint>

struct game_object;
struct g_room;

constexpr int32_t OBJ_COLLIDE_PAIR_POOL_SIZE = 1024;

// Pair flags: how the walk tests the pair.
enum : int32_t {
    PAIR_PROJECTILE_UNSWEPT = 0x1,  // dropped once the other lies behind the projectile
    PAIR_B_AGAINST_A_BOX = 0x2,
    PAIR_A_AGAINST_B_BOX = 0x4,
    PAIR_SPHERE_SETS = 0x20,
};

struct obj_collide_pair {
    obj_collide_pair* next;
    obj_collide_pair* prev;
    game_object* a;
    game_object* b;
    int32_t flags;
    int32_t hash_next;  // index of the next pair in its hash bucket, -1 none
};

// Builds the free ring (once, from obj_init).
void obj_collide_pairs_init();

void obj_collidable_set(game_object* obj);
void obj_collidable_clear(game_object* obj);
void obj_collide_pairs_add(game_object* obj);
void obj_collide_pairs_remove(game_object* obj);
void obj_collide_pairs_remove_stale(game_object* obj);
void obj_collide_pairs_update(game_object* obj, g_room* old_room, g_room* new_room);
bool obj_collide_pair_try(game_object* a, game_object* b);
// True when no pair is wanted; otherwise the flags of the pair.
bool obj_collide_pair_filter(game_object* a, game_object* b, int32_t* flags);
void obj_collide_pairs_process();
bool obj_projectile_ahead(game_object* projectile, const game_object* obj, bool check_teams);

// The active ring (head, then next until it comes back) and the counts.
obj_collide_pair* obj_collide_pairs_head();
int32_t obj_collide_pairs_active();
int32_t obj_collide_pairs_free();
// Whether a pair of the two exists, in either order.
bool obj_collide_pair_exists(const game_object* a, const game_object* b);
