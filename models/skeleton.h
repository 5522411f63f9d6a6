// Skeletons from skeleton.tbl (at most 74): named groups ("root" first, at most 32) of state
// and action animations (at most 128 per group), looked up by name. Read once by anim_init into
// the permanent arena; the limits are fatal table errors.
#pragma once

#include <cstdint>

struct animation;

constexpr int32_t SKELETON_MAX = 74;
constexpr int32_t SKELETON_MAX_GROUPS = 32;
constexpr int32_t SKELETON_MAX_GROUP_ANIMS = 128;
constexpr int32_t SKELETON_NAME_SIZE = 24;

struct skeleton {
    int32_t id;                  // 1 to 74, given at start
    char name[SKELETON_NAME_SIZE];
    int32_t group_count;
    char** group_names;          // group 0 is "root"
    int32_t* anim_counts;
    animation*** anims;          // per group: states first, then actions
    char*** anim_names;          // parallel to anims: the state or action name
};

void skeleton_load_table();
animation* skeleton_find_anim(const skeleton* skel, const char* name, const char* group);
const char* skeleton_anim_name(const skeleton* skel, const animation* anim);
// The state or action name and the group (null for "root") the animation is registered under.
bool skeleton_anim_registration(const skeleton* skel, const animation* anim, const char** name, const char** group);
skeleton* skeleton_find(const char* name);
int32_t skeleton_count();
skeleton* skeleton_by_index(int32_t index);
