// skeleton.tbl: skeletons, their groups and the state and action names of their animations.
#include "models/skeleton.h"

#include "core/cfile.h"
#include "core/memory.h"
#include "core/table_parser.h"
#include "models/animation.h"
#include "models/character.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Reads skeleton.tbl into a fixed array of records and answers lookups on them by name, index or
// animation. Each entry is gathered in oversized scratch groups first and then copied into arena
// arrays of the exact size. Lookups hand out pointers into these records and arrays, and names
// compare without regard to case. Until skeleton_load_table has run, the count is zero and name or
// index searches find nothing.
skeleton Skeletons[SKELETON_MAX];
int32_t Skeleton_count;

constexpr int32_t QUOTED_SIZE = 64;  // quoted strings: at most 63 characters

// Scratch for one group while its lines are read. Names are held by value because the parser's
// text buffer is reused for the next line.
struct group_lines {
    char name[SKELETON_NAME_SIZE];
    int32_t count;
    animation* anims[SKELETON_MAX_GROUP_ANIMS];
    char names[SKELETON_MAX_GROUP_ANIMS][QUOTED_SIZE];
};

char* arena_copy(const char* text)
{
    // The extra byte is the terminator. Copies are not freed one by one; they live as long as the
    // arena.
    size_t n = std::strlen(text) + 1;
    auto* out = static_cast<char*>(mem_alloc(static_cast<int32_t>(n), MEM_TYPE_ARENA_1));
    std::memcpy(out, text, n);
    return out;
}

// Counts one registration per table line, not per file. The code after parse_error uses the
// pointer at once, so it relies on that call not returning.
animation* registered(parse_state* p, const char* file)
{
    animation* a = anim_register(file);
    if (!a)
        parse_error(p, "a known animation file (skeleton.tbl names at most 800 animation files)");
    a->registrations++;
    return a;
}

void append(parse_state* p, group_lines* g, animation* a, const char* name)
{
    // Checked before the write, since both arrays have exactly this many slots; the 129th
    // animation is the one refused.
    if (g->count >= SKELETON_MAX_GROUP_ANIMS)
        parse_error(p, "the end of the group (skeleton.tbl holds at most 128 animations per group)");
    g->anims[g->count] = a;
    std::snprintf(g->names[g->count], QUOTED_SIZE, "%s", name);
    g->count++;
}

// States are read before actions, which gives the arrays their order. A state line after the first
// action is not taken by either loop and is left to the caller.
void parse_group(parse_state* p, group_lines* g)
{
    char name[QUOTED_SIZE], file[QUOTED_SIZE];
    while (parse_optional_string(p, "+State:")) {
        parse_string(p, name, sizeof name);
        parse_string(p, file, sizeof file);
        animation* a = registered(p, file);
        append(p, g, a, name);
        // The flag belongs to the animation, not to this group's entry. Where a state line and an
        // action line reach the same record, the later line decides, as it does for the duration.
        a->flags |= ANIM_STATE;
        int32_t k = 0;
        while (parse_optional_string(p, "+Trigger:")) {
            char trigger[QUOTED_SIZE];
            parse_string(p, trigger, sizeof trigger);
            int32_t frame = parse_int(p);
            // Tested by division, because the multiplication further down could itself overflow a
            // signed 32-bit value, which is undefined.
            if (frame < INT32_MIN / ANIM_TICKS_PER_FRAME || frame > INT32_MAX / ANIM_TICKS_PER_FRAME)
                parse_error(p, "a trigger frame whose tick fits (at most 13421772 frames either way)");
            // Four slots exist; a further trigger is read and dropped.
            if (k < ANIM_TRIGGERS) {
                std::snprintf(a->triggers[k].name, sizeof a->triggers[k].name, "%s", trigger);
                a->triggers[k].tick = frame * ANIM_TICKS_PER_FRAME;
            }
            ++k;
        }
    }
    while (parse_optional_string(p, "+Action:")) {
        parse_string(p, name, sizeof name);
        parse_string(p, file, sizeof file);
        animation* a = registered(p, file);
        append(p, g, a, name);
        a->flags &= ~ANIM_STATE;
        a->duration = parse_float(p);
        char sound[QUOTED_SIZE];
        parse_string(p, sound, sizeof sound);
        // Without an installed sound lookup the name is still read, keeping the parser in step,
        // and the action gets -1.
        a->sound_set = Models_game_calls.foley_find ? Models_game_calls.foley_find(sound) : -1;
    }
}

// The scratch groups are static because their names alone take 32 * 128 * 64 = 262144 bytes, too
// much to put on the stack lightly. They keep the previous skeleton's data, so each group's count
// must be reset before it is filled, and the function cannot be re-entered.
void parse_entry(parse_state* p, skeleton* s)
{
    // Groups are gathered first, since the record's arrays are sized by their count.
    static group_lines groups[SKELETON_MAX_GROUPS];
    char text[QUOTED_SIZE];
    parse_string(p, text, sizeof text);
    std::snprintf(s->name, sizeof s->name, "%s", text);
    // Starts at 1 because lines before the first $Group belong to the implicit "root" group. That
    // leaves room for 31 named groups.
    int32_t count = 1;
    std::snprintf(groups[0].name, sizeof groups[0].name, "root");
    groups[0].count = 0;
    parse_group(p, &groups[0]);
    while (parse_optional_string(p, "$Group:")) {
        if (count >= SKELETON_MAX_GROUPS)
            parse_error(p, "the end of the skeleton (skeleton.tbl holds at most 32 groups per skeleton)");
        group_lines* g = &groups[count++];
        parse_string(p, text, sizeof text);
        std::snprintf(g->name, sizeof g->name, "%s", text);
        g->count = 0;
        parse_group(p, g);
    }
    s->group_count = count;
    s->group_names = static_cast<char**>(mem_alloc(count * static_cast<int32_t>(sizeof(char*)), MEM_TYPE_ARENA_1));
    s->anim_counts = static_cast<int32_t*>(mem_alloc(count * static_cast<int32_t>(sizeof(int32_t)), MEM_TYPE_ARENA_1));
    s->anims = static_cast<animation***>(mem_alloc(count * static_cast<int32_t>(sizeof(animation**)), MEM_TYPE_ARENA_1));
    s->anim_names = static_cast<char***>(mem_alloc(count * static_cast<int32_t>(sizeof(char**)), MEM_TYPE_ARENA_1));
    for (int32_t i = 0; i < count; ++i) {
        const group_lines& g = groups[i];
        s->group_names[i] = arena_copy(g.name);
        s->anim_counts[i] = g.count;
        // An empty group still gets one slot, so no zero-sized block is requested. Its count stays
        // 0, so the slot is never read.
        int32_t n = g.count > 0 ? g.count : 1;
        s->anims[i] = static_cast<animation**>(mem_alloc(n * static_cast<int32_t>(sizeof(animation*)), MEM_TYPE_ARENA_1));
        s->anim_names[i] = static_cast<char**>(mem_alloc(n * static_cast<int32_t>(sizeof(char*)), MEM_TYPE_ARENA_1));
        for (int32_t k = 0; k < g.count; ++k) {
            s->anims[i][k] = g.anims[k];
            s->anim_names[i][k] = arena_copy(g.names[k]);
        }
    }
}

// The first match in table order wins; a later duplicate name in the same group cannot be reached
// this way.
animation* find_in_group(const skeleton* s, int32_t group, const char* name)
{
    for (int32_t k = 0; k < s->anim_counts[group]; ++k)
        if (strcasecmp(s->anim_names[group][k], name) == 0)
            return s->anims[group][k];
    return nullptr;
}

} // namespace

void skeleton_load_table()
{
    // Ids are the index plus one and are given to all records, used or not. Clearing drops the old
    // array pointers without freeing them, as they belong to the arena.
    for (int32_t i = 0; i < SKELETON_MAX; ++i) {
        Skeletons[i] = skeleton{};
        Skeletons[i].id = i + 1;
    }
    Skeleton_count = 0;
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, "skeleton.tbl", FILE_PATH_DEFAULT);
    while (parse_optional_string(&p, "$Name:")) {
        if (Skeleton_count >= SKELETON_MAX)
            parse_error(&p, "the end of the table (skeleton.tbl holds at most 74 skeletons)");
        parse_entry(&p, &Skeletons[Skeleton_count]);
        // Raised only after the entry is complete, so lookups never see a half-filled record.
        ++Skeleton_count;
    }
    parse_close(&p);
    parse_destroy(&p);
}

animation* skeleton_find_anim(const skeleton* s, const char* name, const char* group)
{
    if (!s || !name)
        return nullptr;
    // A named group is tried first and "root" is the fallback, so an unknown group or a name
    // missing from it still finds a root animation. A null group searches only root.
    if (group) {
        for (int32_t i = 0; i < s->group_count; ++i)
            if (strcasecmp(s->group_names[i], group) == 0)
                if (animation* a = find_in_group(s, i, name))
                    return a;
    }
    return s->group_count > 0 ? find_in_group(s, 0, name) : nullptr;
}

// Answers the first registration in group order when an animation has several. On false neither
// output is written, so callers must initialise them or test the result; the strings belong to the
// table.
bool skeleton_anim_registration(const skeleton* s, const animation* anim, const char** name, const char** group)
{
    if (!s || !anim)
        return false;
    for (int32_t i = 0; i < s->group_count; ++i)
        for (int32_t k = 0; k < s->anim_counts[i]; ++k)
            if (s->anims[i][k] == anim) {
                *name = s->anim_names[i][k];
                *group = i == 0 ? nullptr : s->group_names[i];
                return true;
            }
    return false;
}

const char* skeleton_anim_name(const skeleton* s, const animation* anim)
{
    const char* name = nullptr;
    const char* group = nullptr;
    return skeleton_anim_registration(s, anim, &name, &group) ? name : nullptr;
}

skeleton* skeleton_find(const char* name)
{
    // The null test sits in the loop condition, so a null name skips the search and answers null.
    for (int32_t i = 0; name && i < Skeleton_count; ++i)
        if (strcasecmp(Skeletons[i].name, name) == 0)
            return &Skeletons[i];
    return nullptr;
}

int32_t skeleton_count() { return Skeleton_count; }

skeleton* skeleton_by_index(int32_t index)
{
    return index >= 0 && index < Skeleton_count ? &Skeletons[index] : nullptr;
}
