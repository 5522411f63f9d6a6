// Level object sections: each reader decodes its records and hands them on through
// Level_object_calls; counts are bounded by the chunk before any record is read.
#include "world/level_objects.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio_input/game_sound.h"
#include "core/fatal_error.h"
#include "core/localize.h"
#include "core/random.h"
#include "core/stream_reader.h"
#include "core/timer.h"
#include "world/level_scripting.h"
#include "world/level_solid.h"
#include "world/solid.h"
#include "world/world_game_calls.h"

namespace {

// Mover sounds are 3D sounds of their own.
int32_t register_sound(const char* name, float min_distance, float volume, float rolloff) {
    // The last two arguments are fixed here, which gives the function the four-parameter shape
    // that the call table and level_file_read_movers use.
    return snd_register(name, min_distance, volume, rolloff, false, 1);
}

// The leading true marks the start as given. level_objects_reset puts the whole struct back to its
// default, so the mark is set again only when a later level supplies a start.
void set_player_start(const vector3* position, const matrix3* orientation) {
    Level_player_start = {true, *position, *orientation};
}

int32_t find_spline_path(uint32_t uid) { return level_spline_path_find(uid); }

// Answers -1 for a path index out of range, for a path without a second uid (0xFFFFFFFF) and for a
// uid that no path has. The range tests come first because the index goes straight into
// Level_spline_paths.
int32_t second_spline_path(int32_t path) {
    if (path < 0 || path >= Level_spline_path_count || Level_spline_paths[path].second_uid == 0xFFFFFFFFu) return -1;
    return level_spline_path_find(Level_spline_paths[path].second_uid);
}

// The reader's own answers; the game's (brushes, objects, the match, clutter) are installed by
// the spine before main runs, so the table must be in place before any dynamic initialiser.
constexpr level_object_calls default_object_calls() {
    // Value-initialised, so each entry not set below is null. The readers therefore test a pointer
    // before calling it, and still read the whole record when there is nobody to hand it to.
    level_object_calls c{};
    c.snd_register = register_sound;
    c.lang_current = lang_current;
    c.level_set_player_start = set_player_start;
    c.cutscene_find_camera = find_spline_path;
    c.spline_second_path = second_spline_path;
    c.level_find_path = level_find_path;
    return c;
}

}  // namespace

// constinit makes the build fail if this initialiser ever stops being a constant expression, so
// the table cannot quietly turn into a dynamic initialiser that overwrites entries installed
// earlier.
constinit level_object_calls Level_object_calls = default_object_calls();

level_player_start Level_player_start;
level_item_spawn Level_item_spawns[LEVEL_SPAWNS_MAX];
int32_t Level_item_spawn_count;
level_dest_brush Level_dest_brushes[LEVEL_DEST_BRUSHES_MAX];
int32_t Level_dest_brush_count;

namespace {

constexpr float PI = 3.14159265358979f;

// Movers hold pointers into this array rather than copies, so a slot must stay marked in_use for
// as long as a mover refers to it.
mover_keyframe Keyframe_pool[LEVEL_MOVER_KEYFRAME_POOL];

// Smallest bytes of a record: counts larger than the chunk can hold are damage.
constexpr int64_t MIN_PLACED = 4 + 2 + 12 + 36 + 2 + 1;  // uid, string, vector, orientation, string, bool

// Readers answer a bad count with true, not false: the section is given up, but the load goes on,
// since the walk moves to the end of the chunk by itself.
bool bad_count(stream_reader* s, int32_t count, int64_t min_bytes) {
    return !level_file_count_fits(s, count, min_bytes);
}

// Both tests are needed. Reading past the end of a chunk into the next one is no stream error as
// long as the file has bytes left; only the negative remainder shows it.
bool stream_ok(stream_reader* s) { return stream_error(s) == 0 && level_file_chunk_left(s) >= 0; }

// Two bytes are enough because the text is thrown away. What matters is that the stream moves past
// the string, so that the next field is read from the right place.
void skip_string(stream_reader* s) {
    char ignored[2];
    stream_read_string(s, ignored, sizeof ignored, 0, "");
}

// uid, ignored string, position, orientation, ignored string, ignored bool: the editor's
// common head of a placed record.
int32_t read_placed_head(stream_reader* s, vector3* position, matrix3* orientation) {
    // Nothing is checked here. The caller must test stream_ok before it uses the uid, the position
    // or the orientation.
    int32_t uid = stream_read_int_v(s, 0, 0);
    skip_string(s);
    stream_read_vector(s, position, 0);
    stream_read_matrix(s, orientation, 0);
    skip_string(s);
    stream_read_bool(s, 0, false);
    return uid;
}

bool is_empty_name(const char* name) { return name[0] == '\0' || std::strstr(name, "<none>") != nullptr; }

}  // namespace

// Takes the first free slot by a linear scan. A full pool ends in fatal_error instead of a null
// result, which is why read_keyframe's caller uses the pointer untested.
mover_keyframe* mover_keyframe_alloc() {
    for (mover_keyframe& k : Keyframe_pool) {
        if (!k.in_use) {
            // Clears what the previous owner left behind. The assignment also overwrites in_use,
            // so the mark has to be set after it.
            k = mover_keyframe{};
            k.in_use = true;
            return &k;
        }
    }
    fatal_error("Pool exceeded: %s", "mover_keyframe");
}

// Only the mark is cleared; the contents stay until the slot is handed out again. A second free of
// the same pointer does nothing by itself, but it would release the slot under a new owner if one
// had taken it in between.
void mover_keyframe_free(mover_keyframe* k) {
    if (k != nullptr) k->in_use = false;
}

int32_t mover_keyframe_pool_in_use() {
    int32_t n = 0;
    for (const mover_keyframe& k : Keyframe_pool) n += k.in_use ? 1 : 0;
    return n;
}

// Frees every slot at once without telling the holders. Movers that still point at keyframes must
// be gone, or must not use them again, before this runs.
void mover_keyframe_pool_reset() {
    for (mover_keyframe& k : Keyframe_pool) k.in_use = false;
}

bool level_file_read_respawn_points(stream_reader* s) {
    int32_t count = stream_read_int_v(s, 0, 0);
    // The smallest record is 62 bytes: uid 4, position 12, orientation 36, an empty string 2, a
    // bool 1, an int 4 and three bools 3. A count of 100 thus needs at least 6200 bytes left in
    // the chunk.
    if (bad_count(s, count, 4 + 12 + 36 + 2 + 1 + 4 + 3)) return true;
    for (int32_t i = 0; i < count; ++i) {
        stream_read_int_v(s, 0, 0);
        vector3 position;
        matrix3 orientation;
        stream_read_vector(s, &position, 0);
        stream_read_matrix(s, &orientation, 0);
        char name[32];
        stream_read_string(s, name, sizeof name, 0, "");
        stream_read_bool(s, 0, false);
        int32_t value = stream_read_int_v(s, 0, 0);
        bool b1 = stream_read_bool(s, 0, false);
        bool b2 = stream_read_bool(s, 0, false);
        bool b3 = stream_read_bool(s, 0, false);
        // Tested once the record is complete and before it is handed on, so a record cut short
        // never becomes a respawn point. Those handed on earlier stay.
        if (!stream_ok(s)) return true;
        if (Level_object_calls.multi_add_respawn_point)
            Level_object_calls.multi_add_respawn_point(name, value, &position, &orientation, b1, b2, b3);
    }
    return true;
}

// Each record is a uid, a placement, an embedded solid and trailing fields whose presence depends
// on the version and on the brush flags. The solid belongs to this function until
// mover_brush_create returns an object for it.
bool level_file_read_mover_brushes(stream_reader* s) {
    int32_t count = stream_read_int_v(s, 0, 0);
    if (bad_count(s, count, 4 + 12 + 36 + 8)) return true;
    for (int32_t i = 0; i < count; ++i) {
        int32_t uid = stream_read_int_v(s, 0, 0);
        vector3 position;
        matrix3 orientation;
        stream_read_vector(s, &position, 0);
        stream_read_matrix(s, &orientation, 0);
        // Stops before the solid is parsed, because level_solid_read would otherwise start from a
        // position that is already wrong.
        if (!stream_ok(s)) return true;
        g_solid* solid = level_solid_read(s, LEVEL_SOLID_MOVER_BRUSH);
        // Without a solid there is no telling where its data ends, so the following records cannot
        // be found and the rest of the section is dropped.
        if (solid == nullptr) return true;
        int32_t brush_flags = stream_read_int_v(s, 0, 0);
        int32_t life = stream_read_int_v(s, 0, 0);
        if (stream_get_version(s) <= 226) {
            stream_read_uint_v(s, 224, 0);
            stream_read_uint_v(s, 226, 0);
        }
        stream_read_int_v(s, 0, 0);
        // This field exists only in versions 235 to 251. Reading it for another version, or
        // leaving it out for these, would shift every field after it.
        if (stream_get_version(s) >= 235 && stream_get_version(s) <= 251) stream_read_uint_v(s, 0, 0);
        // Bit 0x8 announces an extra block of four ints, four floats, a colour, a float and a
        // bool. The values are unused, but the block must be consumed because the next record
        // follows it directly.
        if (brush_flags & 0x8) {
            for (int32_t k = 0; k < 4; ++k) stream_read_int_v(s, 0, 0);
            for (int32_t k = 0; k < 4; ++k) stream_read_float(s, 0, 0.0f);
            uint8_t color[4];
            stream_read_color(s, color, 0);
            stream_read_float(s, 0, 0.0f);
            stream_read_bool(s, 0, false);
        }
        // The state is taken once, so that creating the brush, freeing the solid and leaving the
        // loop all follow the same answer.
        bool ok = stream_ok(s);
        game_object* brush = ok && Level_object_calls.mover_brush_create
                                 ? Level_object_calls.mover_brush_create(uid, solid, &position, &orientation,
                                                                         static_cast<float>(life))
                                 : nullptr;
        // Covers three cases alike: a short record, no creator installed, and a creator that
        // returned null. In each of them nobody has taken the solid over.
        if (brush == nullptr) g_solid_free(solid);
        if (!ok) return true;
    }
    return true;
}

namespace {

// A mover may name a parent that comes later in the same section, so the pair is kept here and
// resolved once all movers have been created.
struct pending_parent {
    mover_object* mover;
    int32_t parent_uid;
};
pending_parent Pending_parents[LEVEL_MOVER_KEYFRAME_POOL];
int32_t Pending_parent_count;

// Gives back the keyframes stored in the record so far. Setting the count to zero makes a second
// call on the same record do nothing.
void free_keyframes(level_mover_record* r) {
    for (int32_t k = 0; k < r->keyframe_count; ++k) mover_keyframe_free(r->keyframes[k]);
    r->keyframe_count = 0;
}

// One keyframe into k (fields in file order); false on a short chunk.
bool read_keyframe(stream_reader* s, mover_keyframe* k, vector3* position, matrix3* orientation) {
    // The order of these reads is the file layout. Five floats fill values 0 to 4, an int is
    // converted into value 5, the next int goes to value_7 and one more is dropped, so the members
    // do not map one to one onto the file.
    k->uid = stream_read_int_v(s, 0, 0);
    stream_read_vector(s, position, 0);
    stream_read_matrix(s, orientation, 0);
    skip_string(s);
    stream_read_bool(s, 0, false);
    for (int32_t v = 0; v < 5; ++v) k->values[v] = stream_read_float(s, 0, 0.0f);
    k->values[5] = static_cast<float>(stream_read_int_v(s, 0, 0));
    k->value_7 = stream_read_int_v(s, 0, 0);
    stream_read_int_v(s, 0, 0);
    // Degrees become radians with the sign turned: 90 in the file is stored as about -1.5708.
    k->angle = -(stream_read_float(s, 0, 0.0f) * PI / 180.0f);
    return stream_ok(s);
}

// Adds up to 91 bytes: uid 4, position 12, orientation 36, an empty string 2, a bool 1, five
// floats 20, three ints 12 and the angle 4. It must follow read_keyframe if a field is added
// there.
constexpr int64_t KEYFRAME_BYTES = 4 + 12 + 36 + 2 + 1 + 20 + 12 + 4;

}  // namespace

// Fills one record per mover, turns its settings into flags and passes it to mover_create; parents
// are linked in a second pass. Until mover_create succeeds the keyframes in the record are owned
// here, so each early exit has to return them to the pool.
bool level_file_read_movers(stream_reader* s) {
    Pending_parent_count = 0;
    int32_t count = stream_read_int_v(s, 0, 0);
    if (bad_count(s, count, 2 + 1 + 1 + 4 + 4)) return true;
    // One static record serves all movers and is wiped at the start of each round. The pointer
    // given to mover_create is therefore good only during that call, and the function cannot be
    // re-entered.
    static level_mover_record r;
    for (int32_t i = 0; i < count; ++i) {
        r = level_mover_record{};
        skip_string(s);
        stream_read_bool(s, 0, false);
        r.uid = stream_read_uint_v(s, 207, 0xFFFFFFFFu);
        stream_read_bool(s, 0, false);
        int32_t keyframes = stream_read_int_v(s, 0, 0);
        if (!stream_ok(s) || bad_count(s, keyframes, KEYFRAME_BYTES)) return true;
        for (int32_t k = 0; k < keyframes; ++k) {
            // From here the slot must end up either in r.keyframes or back in the pool; an exit
            // that does neither would lose it until the next pool reset.
            mover_keyframe* kf = mover_keyframe_alloc();
            vector3 position;
            matrix3 orientation;
            bool ok = read_keyframe(s, kf, &position, &orientation);
            // Surplus keyframes are still read in full, since the member list follows them in the
            // stream.
            if (!ok || k >= LEVEL_MOVER_KEYFRAMES_MAX) {
                // Keyframes the mover cannot hold go straight back to the pool.
                mover_keyframe_free(kf);
                if (!ok) {
                    free_keyframes(&r);
                    return true;
                }
                continue;
            }
            // The first keyframe becomes the base of the mover and is itself stored as zero offset
            // and identity. The later ones are kept relative to it: with a base at (10, 0, 5), a
            // keyframe at (10, 4, 5) is stored as (0, 4, 0).
            if (k == 0) {
                r.base_position = position;
                r.base_orientation = orientation;
                kf->position = {0, 0, 0};
                matrix_identity(&kf->orientation);
            } else {
                kf->position = {position.x - r.base_position.x, position.y - r.base_position.y,
                                position.z - r.base_position.z};
                matrix_transpose_multiply(&orientation, &kf->orientation, &r.base_orientation);
            }
            // Has to come after the branch above, as it takes the up vector of the relative
            // orientation and not of the one in the file.
            kf->axis = kf->orientation.up;
            r.keyframes[r.keyframe_count++] = kf;
        }
        int32_t members = stream_read_int_v(s, 0, 0);
        if (!stream_ok(s) || bad_count(s, members, 4 + 12 + 36)) {
            free_keyframes(&r);
            return true;
        }
        for (int32_t m = 0; m < members; ++m) {
            level_mover_member member{};
            member.uid = stream_read_int_v(s, 0, 0);
            stream_read_vector(s, &member.position, 0);
            stream_read_matrix(s, &member.orientation, 0);
            // Members are looked up at once, unlike parents, so the objects they name must already
            // exist when this section is read. A uid without an object is left out, and so are
            // members beyond the limit, but their bytes are still consumed.
            member.object = Level_object_calls.obj_find_by_uid ? Level_object_calls.obj_find_by_uid(member.uid)
                                                               : nullptr;
            if (member.object != nullptr && r.member_count < LEVEL_MOVER_MEMBERS_MAX)
                r.members[r.member_count++] = member;
        }
        for (int32_t k = 0; k < 7; ++k) r.settings[k] = stream_read_bool(s, k == 2 ? 205 : 0, false);
        r.type = stream_read_int_v(s, 0, 0);
        // Only types of 6 and above are replaced by 1; lower numbers pass through as read.
        if (r.type >= 6) r.type = 1;
        r.keyframe_index = stream_read_int_v(s, 0, 0);
        for (int32_t& sound : r.sounds) {
            char name[64];
            stream_read_string(s, name, sizeof name, 0, "");
            float volume = stream_read_float(s, 0, 1.0f);
            // An empty name means no sound and gives -1. The volume has been read by then, because
            // it is in the file whether or not there is a name.
            sound = name[0] != '\0' && Level_object_calls.snd_register
                        ? Level_object_calls.snd_register(name, 5.0f, volume, 1.0f)
                        : -1;
        }
        r.spline_uid = stream_read_uint_v(s, 211, 0xFFFFFFFFu);
        // Two lists of ints that are not used here. Each length is checked before its loop, so a
        // damaged count cannot keep the loop running far beyond the chunk.
        for (int32_t list = 0; list < 2; ++list) {
            int32_t n = stream_read_int_v(s, 0, 0);
            if (!stream_ok(s) || bad_count(s, n, 4)) {
                free_keyframes(&r);
                return true;
            }
            for (int32_t k = 0; k < n; ++k) stream_read_int_v(s, 0, 0);
        }
        r.parent_uid = stream_read_int_v(s, 0, -1);
        // The placement relative to the parent is in the file only when there is a parent uid, so
        // this test decides what is read as well as what is stored.
        if (r.parent_uid != -1) {
            stream_read_vector(s, &r.parent_position, 0);
            stream_read_matrix(s, &r.parent_orientation, 0);
        }
        r.values[0] = stream_read_uint_v(s, 207, 0);
        for (int32_t k = 1; k < 9; ++k) r.values[k] = stream_read_uint_v(s, 207, 0xFFFFFFFFu);
        // Last check before anything is created: all of the record has been read, and from here on
        // only memory is touched. Leaving the loop body early after this point keeps the stream at
        // the next mover.
        if (!stream_ok(s)) {
            free_keyframes(&r);
            return true;
        }

        r.spline_path = r.second_spline_path = -1;
        if (r.settings[0]) r.flags |= 0x2;
        if (r.settings[5]) r.flags |= 0x20000;
        // Setting 1 and the spline exclude each other: with the setting on, spline_uid is not
        // looked up and both path indices stay -1.
        if (r.settings[1]) {
            r.flags |= 0x4;
            if (r.keyframe_count > 0 && (r.keyframes[0]->values[3] != 0.0f || r.keyframes[0]->values[4] != 0.0f))
                r.flags |= 0x40;
            // The index comes straight from the file and may be negative or name a keyframe that
            // was dropped, hence the test against the number kept. Otherwise the angle stays as
            // the wiped record had it.
            if (r.keyframe_index >= 0 && r.keyframe_index < r.keyframe_count)
                r.angle = r.keyframes[r.keyframe_index]->angle;
        } else if (r.spline_uid != 0xFFFFFFFFu && Level_object_calls.cutscene_find_camera) {
            r.spline_path = Level_object_calls.cutscene_find_camera(r.spline_uid);
            if (r.spline_path >= 0) {
                r.flags |= 0x10000;
                if (Level_object_calls.spline_second_path)
                    r.second_spline_path = Level_object_calls.spline_second_path(r.spline_path);
            }
        }
        if (r.settings[2]) r.flags |= 0x8000;
        // Bit 0x80000000 is set either way; setting 3 only chooses between 0x100 and 0x2000. With
        // just settings 0 and 3 on, the flags come to 0x2 | 0x80000100 = 0x80000102.
        r.flags |= r.settings[3] ? 0x80000100u : 0x80002000u;
        if (r.settings[4]) r.flags |= 0x400;
        if (r.settings[6]) r.flags |= 0x1000;

        mover_object* mover = Level_object_calls.mover_create ? Level_object_calls.mover_create(&r) : nullptr;
        // No mover means that nobody took the keyframes over, so they go back to the pool.
        // Otherwise they now belong to the mover.
        if (mover == nullptr) {
            free_keyframes(&r);
            continue;
        }
        if (r.parent_uid != -1 && Pending_parent_count < LEVEL_MOVER_KEYFRAME_POOL)
            Pending_parents[Pending_parent_count++] = {mover, r.parent_uid};
    }
    // Runs after the last mover has been created, so the order of movers in the file does not
    // matter. A parent that is not found is passed on as -1. An early return above skips this
    // pass, and the count is cleared again on the next read.
    for (int32_t i = 0; i < Pending_parent_count; ++i) {
        int32_t handle = Level_link_lookups.object_handle ? Level_link_lookups.object_handle(Pending_parents[i].parent_uid)
                                                          : -1;
        if (Level_object_calls.mover_set_parent) Level_object_calls.mover_set_parent(Pending_parents[i].mover, handle);
    }
    Pending_parent_count = 0;
    return true;
}

// Word-1 bits onto entity words, object flags and creation flags.
namespace {

// One source bit and the value it sets in one target. A bit that affects two targets simply has
// two rows, such as bit 20 of word 1 and bit 7 of word 2.
struct flag_rule {
    int8_t bit;
    int8_t word;      // 0-3 entity words, 4 object flags, 5 second object word, 6 creation flags
    uint32_t value;
};

// Bits 0, 17, 22, 28 and 29 are missing here because level_entity_flags_from_words decodes them
// itself. Bit 15 is used in both places: it sets a flag through this table and looping_effect
// there.
const flag_rule Word_1_rules[] = {
    {1, 6, 0x2},        {3, 0, 0x40000},    {4, 0, 0x80000},     {5, 0, 0x100000},   {6, 0, 0x1000000},
    {7, 0, 0x2000000},  {8, 1, 0x20000},    {9, 0, 0x4000000},   {10, 0, 0x8000000}, {11, 0, 0x10000000},
    {12, 0, 0x20000000}, {13, 1, 0x1},      {14, 1, 0x10000},    {15, 1, 0x800000},  {16, 6, 0x4},
    {19, 0, 0x4000},    {20, 0, 0x10},      {20, 2, 0x1},        {21, 2, 0x10},      {23, 2, 0x40},
    {24, 2, 0x80},      {25, 2, 0x8000000}, {26, 2, 0x800000},   {30, 2, 0x2000000}, {31, 4, 0x4},
};

// Bit 0 and bits 10 to 12 are absent because together they form value_6, which is worked out in
// level_entity_flags_from_words.
const flag_rule Word_2_rules[] = {
    {1, 1, 0x20000000}, {2, 1, 0x40000000}, {3, 3, 0x4},   {4, 3, 0x8},      {6, 5, 0x40},
    {7, 3, 0x100},      {7, 4, 0x4000000},  {8, 3, 0x200}, {9, 3, 0x800},    {13, 3, 0x10000},
    {14, 3, 0x20000},
};

// Rules only ever add bits, so the order of the rows has no effect and two rows may share a
// target.
void apply_rule(level_entity_flags* f, const flag_rule& rule) {
    uint32_t* target = rule.word < 4 ? &f->words[rule.word]
                       : rule.word == 4 ? &f->object_flags
                       : rule.word == 5 ? &f->object_flags_2
                                        : &f->creation_flags;
    *target |= rule.value;
}

}  // namespace

// Starts from cleared flags and depends on nothing but the two words. Files with separate bools go
// through here as well, once those have been packed into words.
level_entity_flags level_entity_flags_from_words(uint32_t word_1, uint32_t word_2) {
    level_entity_flags f{};
    for (const flag_rule& rule : Word_1_rules)
        if (word_1 & (1u << rule.bit)) apply_rule(&f, rule);
    for (const flag_rule& rule : Word_2_rules)
        if (word_2 & (1u << rule.bit)) apply_rule(&f, rule);
    f.path_mode_loop_bit = (word_1 & 0x1) != 0;
    f.looping_effect = (word_1 & (1u << 15)) != 0;
    f.weapon_values = (word_1 & (1u << 17)) != 0;
    f.gun_raised = (word_1 & (1u << 22)) != 0;
    // Bits 28 and 29 form one number. A word of 0x20000000 gives 2 and so 0.5; 0 leaves
    // set_value_5 off, which keeps "not given" apart from case 1, an explicit 0.0.
    switch ((word_1 >> 28) & 3) {
    case 1: f.set_value_5 = true; f.value_5 = 0.0f; break;
    case 2: f.set_value_5 = true; f.value_5 = 0.5f; break;
    case 3: f.set_value_5 = true; f.value_5 = -0.5f; break;
    default: break;
    }
    // Bits 10 to 12 hold the value plus one, so that 0 can mean "not given": 0xC00 gives 3 and
    // value_6 becomes 2. Bit 0 takes precedence and fixes the value at 1 whatever these bits hold.
    uint32_t level = (word_2 >> 10) & 7;
    if (word_2 & 0x1) {
        f.set_value_6 = true;
        f.value_6 = 1;
        f.words[2] |= 0x4000000;
    } else if (level != 0) {
        f.set_value_6 = true;
        f.value_6 = static_cast<int32_t>(level) - 1;
        f.words[2] |= 0x4000000;
    }
    return f;
}

// Bool 13.2 has no bit of its own in the words; it sets entity word 1: 0x10000 directly.
void level_entity_words_from_bools(const bool b11[6], const bool b13[3], const bool b31[18], uint32_t* word_1,
                                   uint32_t* word_2) {
    uint32_t w = 0;
    for (int32_t i = 0; i < 18; ++i) {
        if (i == 2 || !b31[i]) continue;  // 31.3 is ignored
        w |= 1u << i;                     // 31.1 .. 31.18 are bits 0 .. 17
    }
    // Starts at 1 because the first bool of this group has no bit in the word.
    for (int32_t i = 1; i < 6; ++i)
        if (b11[i]) w |= 1u << (18 + i);  // 11.2 .. 11.6 are bits 19 .. 23
    // The highest bit written here is 25, so words built from bools never set bits 28 and 29 and
    // never give a value_5.
    if (b13[0]) w |= 1u << 24;
    if (b13[2]) w |= 1u << 25;
    *word_1 = w;
    *word_2 = 0;
}

namespace {

// Swaps the last two numbers: 2 in the file becomes 3, and 3 becomes 2. The caller checks the
// range and uses 0 for anything above 3.
constexpr int32_t VALUE_27[4] = {0, 1, 3, 2};

// The leader is kept as a uid because its entity may come later in the section than the follower.
struct pending_leader {
    entity* follower;
    uint32_t leader_uid;
};
pending_leader Pending_leaders[256];
int32_t Pending_leader_count;

// Exactly -1 is the "not given" value and passes through. With a maximum of 100, 150 becomes 100
// and -5 becomes 0. The negated comparison sends a NaN to 0 as well.
float clamp_class(float value, float max) {
    if (value == -1.0f) return -1.0f;
    if (!(value >= 0.0f)) return 0.0f;
    return value > max ? max : value;
}

}  // namespace

// Each record is read to its end before anything is decided about it, then resolved against the
// class tables and handed to entity_create. Leaders are linked after the loop. A short record ends
// the section, and the entities already created stay.
bool level_file_read_entities(stream_reader* s) {
    Pending_leader_count = 0;
    const level_object_calls& c = Level_object_calls;
    int32_t count = stream_read_int_v(s, 0, 0);
    // Real records are longer than 60 bytes, so this is a loose bound on the loop; the stream_ok
    // test in each round catches what it lets through.
    if (bad_count(s, count, 60)) return true;
    const int32_t v = stream_get_version(s);
    static level_entity_record r;
    for (int32_t i = 0; i < count; ++i) {
        r = level_entity_record{};
        r.uid = stream_read_int_v(s, 0, 0);
        char class_name[32];
        stream_read_string(s, class_name, sizeof class_name, 0, "");
        stream_read_vector(s, &r.position, 0);
        stream_read_matrix(s, &r.orientation, 0);
        stream_read_string(s, r.script_name, 32, 0, "");
        stream_read_bool(s, 0, false);
        stream_read_int_v(s, 0, 0);
        r.value_1 = stream_read_int_v(s, 0, 0);
        r.value_2 = stream_read_uint_v(s, 274, 0);
        stream_read_int_v(s, 0, 0);
        stream_read_string(s, r.path_name, 32, 0, "");
        char mode[32];
        stream_read_string(s, mode, sizeof mode, 0, "");
        r.path_mode = level_path_mode_from_name(mode);
        // Before version 248 the flags are bools in three separate places of the record. They are
        // gathered here and folded into the two words once the last group has been read.
        bool b11[6] = {}, b13[3] = {}, b31[18] = {};
        if (v >= 248) {
            r.word_1 = static_cast<uint32_t>(stream_read_int_v(s, 0, 0));
            r.word_2 = stream_read_uint_v(s, 263, 0);
        } else {
            for (bool& b : b11) b = stream_read_bool(s, 0, false);
        }
        r.pass_1[0] = stream_read_int_v(s, 0, 0);
        r.pass_1[1] = stream_read_int_v(s, 0, 0);
        if (v < 248)
            for (bool& b : b13) b = stream_read_bool(s, 0, false);
        r.life = stream_read_float(s, 0, -1.0f);
        r.armour = stream_read_float(s, 0, -1.0f);
        r.value_16a = stream_read_float(s, 242, 100.0f);
        // A percentage turned into a factor: the default of 100 becomes 1.0. The value before it
        // is kept as read.
        r.value_16b = stream_read_float(s, 242, 100.0f) * 0.01f;
        // The file holds the full angle in whole degrees, and dividing by 360 instead of 180
        // halves it on the way to radians: 90 gives the cosine of 45 degrees, about 0.7071.
        r.half_angle_cos = std::cos(static_cast<float>(stream_read_int_v(s, 0, 0)) * PI / 360.0f);
        stream_read_string(s, r.weapon, 32, 0, "");
        skip_string(s);
        stream_read_string(s, r.drop_item, 32, 0, "");
        stream_read_string(s, r.state, 32, 0, "");
        stream_read_string(s, r.action, 32, 0, "");
        stream_read_string(s, r.create_name, 32, 0, "");
        stream_read_string(s, r.second_name, 32, 0, "");
        stream_read_string(s, r.persona, 32, 254, "");
        uint8_t ai = stream_read_byte_v(s, 0, 0);
        uint8_t v27 = stream_read_byte_v(s, 0, 0);
        if (v < 232) {
            int32_t n = stream_read_int_v(s, 0, 0);
            if (!stream_ok(s) || bad_count(s, n, 6)) return true;
            for (int32_t k = 0; k < n; ++k) {
                skip_string(s);
                stream_read_int_v(s, 0, 0);
            }
        }
        r.pass_2[0] = stream_read_int_v(s, 0, 0);
        r.pass_2[1] = stream_read_int_v(s, 0, 0);
        stream_read_int_v(s, 0, 0);
        if (v < 248) {
            for (int32_t k = 0; k < 18; ++k) b31[k] = stream_read_bool(s, k == 14 ? 246 : 0, false);
            level_entity_words_from_bools(b11, b13, b31, &r.word_1, &r.word_2);
        }
        // Must happen in the middle of the record: weapon_values, which comes from bit 17, decides
        // whether two more floats are read next. A wrong flag here would shift the rest of the
        // stream.
        r.flags = level_entity_flags_from_words(r.word_1, r.word_2);
        // Done after the conversion, which starts from cleared flags and would lose the bit if it
        // were set earlier.
        if (v < 248 && b13[1]) r.flags.words[0] |= 0x10000;
        if (r.flags.weapon_values) {
            r.weapon_value_3 = stream_read_float(s, 0, 15.0f);
            r.weapon_value_4 = stream_read_float(s, 214, 0.0f);
        }
        if (v < 254) {
            skip_string(s);
            skip_string(s);
        }
        r.leader_uid = stream_read_uint_v(s, 218, 0xFFFFFFFFu);
        r.leader_value = stream_read_byte_v(s, 218, 0);
        float range = stream_read_float(s, 253, 10.0f);
        r.range_squared = range * range;
        r.value_36a = stream_read_float(s, 255, 1.0f);
        r.value_36b = stream_read_float(s, 281, 1.0f);
        if (v < 248) stream_read_bool(s, 241, false);
        // Version 267 added one slot. The count has to match the file exactly, since each slot
        // takes two strings there and only the second is kept.
        int32_t slots = v >= 267 ? 19 : 18;
        for (int32_t k = 0; k < slots; ++k) {
            char ignored[2];
            stream_read_string(s, ignored, sizeof ignored, 239, "");
            stream_read_string(s, r.attachments[k], 23, 239, "");
            if (is_empty_name(r.attachments[k])) r.attachments[k][0] = '\0';
        }
        r.attachment_count = slots;
        // All fields have been consumed at this point, so each continue below skips one entity and
        // leaves the stream at the start of the next.
        if (!stream_ok(s)) return true;

        r.class_index = c.entity_class_lookup ? c.entity_class_lookup(class_name) : -1;
        if (r.class_index < 0) continue;  // "Ignoring unrecognized Entity Type"
        if (r.action[0] != '\0' && c.lang_current && c.lang_current() == 1) continue;
        // A number outside the table becomes LEVEL_AI_MODE_KEEP. Number 5 is inside it and gives
        // -1, so it does not take this route.
        if (!level_ai_mode_from_number(ai, &r.ai_mode)) r.ai_mode = LEVEL_AI_MODE_KEEP;
        if (r.ai_mode == 2 && c.entity_class_is_camera2 && c.entity_class_is_camera2(r.class_index)) r.ai_mode = 15;
        r.value_27 = v27 < 4 ? VALUE_27[v27] : 0;
        // Life and armour are limited to what the class allows, which is why the class must be
        // resolved first. A -1 from the file survives the clamp.
        if (c.entity_class_max_life) r.life = clamp_class(r.life, c.entity_class_max_life(r.class_index));
        if (c.entity_class_max_armour) r.armour = clamp_class(r.armour, c.entity_class_max_armour(r.class_index));
        r.path_index = r.path_name[0] != '\0' && c.level_find_path ? c.level_find_path(r.path_name) : -1;
        if (r.flags.path_mode_loop_bit) r.path_mode |= 0x40;
        entity* e = c.entity_create ? c.entity_create(&r) : nullptr;
        if (e == nullptr) continue;  // "Error creating the following entity"
        // The table holds 256 followers; an entity beyond that is still created, but its leader is
        // not recorded.
        if (r.leader_uid != 0xFFFFFFFFu && Pending_leader_count < 256) Pending_leaders[Pending_leader_count++] = {e, r.leader_uid};
    }
    for (int32_t i = 0; i < Pending_leader_count && c.entity_add_follower; ++i)
        c.entity_add_follower(Pending_leaders[i].leader_uid, Pending_leaders[i].follower);
    Pending_leader_count = 0;
    return true;
}

namespace {

// Indexed by game type. Types 3 and 5 share bit 3, and types 6 and 7 share bit 5, so a mask cannot
// tell the members of either pair apart.
constexpr int32_t GAME_TYPE_MASK_BIT[8] = {0, 1, 2, 3, 4, 3, 5, 5};

}  // namespace

bool level_ai_mode_from_number(int32_t number, int32_t* mode) {
    // Level 5 has no mode of its own (-1: the entity settles inactive).
    static constexpr int32_t MODES[9] = {1, 2, 4, 7, 17, -1, 1, 3, 2};
    // On false the output is left untouched, so the caller has to supply its own mode.
    if (number < 0 || number >= 9) return false;
    *mode = MODES[number];
    return true;
}

// A mask of 0x28 has bits 3 and 5 set and so allows types 3, 5, 6 and 7. A type outside 0 to 7 is
// refused before it can index the table.
bool level_item_allowed_by_mask(uint32_t mask, int32_t game_type) {
    if (game_type < 0 || game_type > 7) return false;
    return (mask >> GAME_TYPE_MASK_BIT[game_type]) & 1u;
}

bool level_file_read_items(stream_reader* s) {
    const level_object_calls& c = Level_object_calls;
    int32_t count = stream_read_int_v(s, 0, 0);
    if (bad_count(s, count, 4 + 2 + 12 + 36 + 2 + 1 + 12)) return true;
    for (int32_t i = 0; i < count; ++i) {
        level_item_record r{};
        r.uid = stream_read_int_v(s, 0, 0);
        char class_name[32];
        stream_read_string(s, class_name, sizeof class_name, 0, "");
        stream_read_vector(s, &r.position, 0);
        stream_read_matrix(s, &r.orientation, 0);
        stream_read_string(s, r.script_name, 32, 0, "");
        stream_read_bool(s, 0, false);
        r.count = stream_read_int_v(s, 0, 0);
        int32_t respawn = stream_read_int_v(s, 0, 0);
        stream_read_int_v(s, 0, 0);
        // The default has all bits set, so an item from a file without a mask is allowed in every
        // game type.
        uint32_t mask = stream_read_uint_v(s, 222, 0xFFFFFFFFu);
        r.flag_279 = stream_read_bool(s, 279, false);
        r.flag_100 = stream_read_bool(s, 293, false);
        if (!stream_ok(s)) return true;
        // Zero in the file becomes -1 instead of a delay of 0 ms; other values are converted from
        // seconds.
        r.respawn_ms = respawn == 0 ? -1 : timer_seconds_to_ms(respawn);
        r.type = c.item_find_type ? c.item_find_type(class_name) : -1;
        if (r.type < 0) continue;  // "Ignoring unrecognized Item Type"
        // Items are read before the match is marked active, so a starting match counts.
        if (c.multi_game_active && c.multi_game_active()) {
            int32_t game_type = c.multi_game_type ? c.multi_game_type() : 0;
            if (!level_item_allowed_by_mask(mask, game_type)) continue;
            if (c.item_allowed_in_match && !c.item_allowed_in_match(r.type, game_type)) continue;
            // The replacement comes after both filters, which judge the type named in the level,
            // and before the weapon test below, which must see the type that will really be
            // created.
            if (c.item_type_in_match) r.type = c.item_type_in_match(r.type, game_type);
        }
        int32_t weapon = c.item_weapon_of_type ? c.item_weapon_of_type(r.type) : -1;
        if (weapon >= 0 && c.weapon_is_disabled && c.weapon_is_disabled(weapon)) {
            // Starts at a random entry from 3 to 19 and takes the first enabled weapon from there.
            // The item then changes its type to match, and it is dropped when no weapon or no item
            // type is found.
            weapon = level_item_random_weapon(3 + zq2::rand() % 17, c.weapon_is_disabled);
            if (weapon < 0 || c.item_type_for_weapon == nullptr) continue;  // every weapon is off
            r.type = c.item_type_for_weapon(weapon);
            if (r.type < 0) continue;
        }
        if (c.item_create) c.item_create(&r);
    }
    return true;
}

// Entries 0 to 2 are never chosen. Seventeen tries visit entries 3 to 19 once each, wrapping at
// the end: a start of 18 looks at weapons 2 and 0, then goes on with 18 at entry 3. The caller
// must pass a non-null test function.
int32_t level_item_random_weapon(int32_t start, bool (*disabled)(int32_t weapon)) {
    static const int32_t weapons[20] = {1, 24, 9, 18, 13, 10, 16, 15, 12, 17, 14, 6, 7, 11, 3, 8, 4, 5, 2, 0};
    int32_t entry = start < 3 || start > 19 ? 3 : start;
    for (int32_t tries = 0; tries < 17; ++tries) {
        if (!disabled(weapons[entry])) return weapons[entry];
        entry = entry == 19 ? 3 : entry + 1;
    }
    return -1;
}

// Walks the weights and subtracts each one passed. With weights 50, 30 and 20, r = 60 leaves 10
// and picks index 1, while 85 leaves 35, then 5, and picks index 2. The last choice takes whatever
// remains, so the index stays inside the list.
int32_t level_item_spawn_pick(const level_item_spawn* spawn, int32_t r) {
    int32_t k = 0;
    while (k < spawn->choice_count - 1 && spawn->weights[k] < r) {
        r -= spawn->weights[k];
        ++k;
    }
    return k;
}

bool level_file_read_item_spawns(stream_reader* s) {
    const level_object_calls& c = Level_object_calls;
    int32_t count = stream_read_int_v(s, 0, 0);
    // Cleared before the count is judged, so a damaged section leaves no spawns of an earlier
    // level behind.
    Level_item_spawn_count = 0;
    if (bad_count(s, count, 4 + 2 + 12 + 36 + 2 + 1 + 4 + 1 + 4 + 4)) return true;
    for (int32_t i = 0; i < count; ++i) {
        level_item_spawn sp{};
        stream_read_int_v(s, 0, 0);
        skip_string(s);
        stream_read_vector(s, &sp.position, 0);
        stream_read_matrix(s, &sp.orientation, 0);
        skip_string(s);
        stream_read_bool(s, 0, false);
        sp.spawn_value = stream_read_int_v(s, 0, 0);
        sp.respawn = stream_read_bool(s, 0, false);
        sp.respawn_time = stream_read_int_v(s, 0, 0);
        int32_t choices = stream_read_int_v(s, 0, 0);
        if (!stream_ok(s) || bad_count(s, choices, 2 + 4 + 4)) return true;
        for (int32_t k = 0; k < choices; ++k) {
            char name[32];
            stream_read_string(s, name, sizeof name, 0, "");
            int32_t value = stream_read_int_v(s, 0, 0);
            float weight = stream_read_float(s, 0, 0.0f);
            if (k >= LEVEL_SPAWN_CHOICES_MAX) continue;  // read and dropped
            std::memcpy(sp.names[k], name, sizeof name);
            sp.values[k] = value;
            float scaled = weight * 100.0f;
            // Weights are kept as whole hundredths: 0.25 becomes 25. The range test keeps the
            // conversion to int32_t defined and turns negative, huge and NaN weights into 0, a
            // choice that adds nothing to the total.
            sp.weights[k] = scaled > 0.0f && scaled < 1e9f ? static_cast<int32_t>(scaled) : 0;
            sp.total_weight += sp.weights[k];
            sp.choice_count = k + 1;
        }
        if (!stream_ok(s)) return true;
        if (Level_item_spawn_count < LEVEL_SPAWNS_MAX) Level_item_spawns[Level_item_spawn_count++] = sp;
    }
    // Items are created only after the whole section has been read, so a section cut short returns
    // earlier without creating any.
    for (int32_t i = 0; i < Level_item_spawn_count; ++i) {
        level_item_spawn* sp = &Level_item_spawns[i];
        // Also protects the remainder below from a division by zero when all weights are 0.
        if (sp->choice_count == 0 || sp->total_weight <= 0) continue;  // nothing to pick from
        const int32_t k = level_item_spawn_pick(sp, zq2::rand() % sp->total_weight);
        level_item_record r{};
        r.type = c.item_find_type ? c.item_find_type(sp->names[k]) : -1;
        if (r.type < 0) continue;
        r.uid = sp->uid;
        r.position = sp->position;
        r.orientation = sp->orientation;
        r.count = sp->values[k];
        r.respawn_ms = -1;
        sp->item = c.item_create ? c.item_create(&r) : nullptr;
        if (sp->item != nullptr && c.item_spawn_attach) c.item_spawn_attach(sp->item, sp);
    }
    return true;
}

bool level_file_read_clutter(stream_reader* s) {
    const level_object_calls& c = Level_object_calls;
    int32_t count = stream_read_int_v(s, 0, 0);
    if (bad_count(s, count, 4 + 2 + 12 + 36 + 2 + 1 + 2 + 4)) return true;
    const int32_t v = stream_get_version(s);
    for (int32_t i = 0; i < count; ++i) {
        vector3 position;
        matrix3 orientation;
        int32_t uid = stream_read_int_v(s, 0, 0);
        char class_name[32];
        stream_read_string(s, class_name, sizeof class_name, 0, "");
        stream_read_vector(s, &position, 0);
        stream_read_matrix(s, &orientation, 0);
        skip_string(s);
        stream_read_bool(s, 0, false);
        // Files before version 232 carry a list of string and int pairs here. At least 6 bytes
        // each, 2 for an empty string and 4 for the int, bound the count.
        if (v < 232) {
            int32_t n = stream_read_int_v(s, 0, 0);
            if (!stream_ok(s) || bad_count(s, n, 6)) return true;
            for (int32_t k = 0; k < n; ++k) {
                skip_string(s);
                stream_read_int_v(s, 0, 0);
            }
        }
        char skin[32];
        stream_read_string(s, skin, sizeof skin, 0, "");
        if (v < 232) stream_read_uint_v(s, 221, 0);
        int32_t links = stream_read_int_v(s, 0, 0);
        if (!stream_ok(s) || bad_count(s, links, 4)) return true;
        // The link uids are not kept, but they must be read past to reach the next record.
        for (int32_t k = 0; k < links; ++k) stream_read_int_v(s, 0, 0);
        if (!stream_ok(s)) return true;
        if (c.clutter_create) c.clutter_create(class_name, uid, &position, &orientation, skin);
    }
    return true;
}

bool level_file_read_dest_brushes(stream_reader* s) {
    int32_t count = stream_read_int_v(s, 0, 0);
    Level_dest_brush_count = 0;
    if (bad_count(s, count, 4 + 2 + 12 + 36 + 2 + 1 + 20)) return true;
    for (int32_t i = 0; i < count; ++i) {
        level_dest_brush b{};
        vector3 position;
        matrix3 orientation;
        // The uid from the head serves as the room id. The position and orientation are read only
        // to move the stream on.
        b.room_id = read_placed_head(s, &position, &orientation);
        b.value_1 = stream_read_int_v(s, 0, 0);
        stream_read_int_v(s, 0, 0);
        b.rest_room_id = stream_read_int_v(s, 0, 0);
        b.clutter_uid = stream_read_uint_v(s, 260, 0xFFFFFFFFu);
        b.values[0] = stream_read_int_v(s, 0, 0);
        b.values[1] = stream_read_int_v(s, 0, 0);
        b.values[2] = stream_read_int_v(s, 228, 0);
        b.flags[0] = stream_read_bool(s, 228, false);
        b.flags[1] = stream_read_bool(s, 228, false);
        b.value_5 = stream_read_float(s, 240, 0.0f);
        b.value_6 = stream_read_float(s, 240, 0.0f);
        char effect[64];
        stream_read_string(s, effect, sizeof effect, 240, "");
        b.flags[2] = stream_read_bool(s, 240, false);
        b.effect_row = effect[0] != '\0' && World_game_calls.effect_row_find ? World_game_calls.effect_row_find(effect) : -1;
        // Breaks instead of returning, so the brushes read completely before the damage are still
        // passed to dest_brush_link_rooms below.
        if (!stream_ok(s)) break;
        if (Level_dest_brush_count < LEVEL_DEST_BRUSHES_MAX) Level_dest_brushes[Level_dest_brush_count++] = b;
    }
    if (Level_object_calls.dest_brush_link_rooms)
        Level_object_calls.dest_brush_link_rooms(Level_dest_brushes, Level_dest_brush_count);
    return true;
}

bool level_file_read_triggers(stream_reader* s) {
    const level_object_calls& c = Level_object_calls;
    int32_t count = stream_read_int_v(s, 0, 0);
    if (bad_count(s, count, 4 + 2 + 1 + 4 + 8 + 2 + 1 + 12 + 12 + 8 + 1 + 4)) return true;
    const int32_t v = stream_get_version(s);
    for (int32_t i = 0; i < count; ++i) {
        level_trigger_record r{};
        uint32_t flags = 0;
        // Before version 245 each flag is a bool at its own place in the record, so the order of
        // these calls is the file order. From 245 on the version test fails first, nothing is
        // read, and the flags arrive as one word further down.
        auto bool_flag = [&](uint32_t bit) {
            if (v < 245 && stream_read_bool(s, 0, false)) flags |= bit;
        };
        int32_t uid = stream_read_int_v(s, 0, 0);
        skip_string(s);
        stream_read_bool(s, 0, false);
        r.shape = stream_read_int_v(s, 0, 0);
        float reset = stream_read_float(s, 0, 0.0f);
        // The upper limit keeps the product inside int32_t: 2e6 seconds would be 2,000,000,000 ms,
        // just under the maximum of 2,147,483,647. 1.5 becomes 1500; zero, negative, NaN and
        // larger values become 0.
        r.reset_ms = reset > 0.0f && reset < 2e6f ? static_cast<int32_t>(reset * 1000.0f) : 0;
        r.activation_limit = stream_read_int_v(s, 0, 0);
        bool_flag(0x1);
        char item[32];
        stream_read_string(s, item, sizeof item, 0, "");
        // Copies one byte less than the array holds. The record was zeroed above, so the last byte
        // remains the terminator even for a name that fills the rest.
        std::strncpy(r.item_name, item, sizeof r.item_name - 1);
        bool_flag(0x2);
        r.button = stream_read_byte_v(s, 0, 0);
        bool_flag(0x4);
        bool_flag(0x8);
        bool_flag(0x100);
        bool_flag(0x80);
        if (r.shape == 1) {
            stream_read_vector(s, &r.position, 0);
            stream_read_matrix(s, &r.orientation, 0);
            // The extents are stored in the order y, x, z.
            r.extents.y = stream_read_float(s, 0, 0.0f);
            r.extents.x = stream_read_float(s, 0, 0.0f);
            r.extents.z = stream_read_float(s, 0, 0.0f);
            bool_flag(0x20);
        } else if (r.shape == 0) {
            stream_read_vector(s, &r.position, 0);
            r.radius = stream_read_float(s, 0, 0.0f);
            matrix_identity(&r.orientation);
        } else {
            // The rest of this record has no known layout: the records after it cannot be found.
            return true;
        }
        stream_read_int_v(s, 0, 0);
        r.parent_uid = stream_read_int_v(s, 0, -1);
        r.second_uid = stream_read_int_v(s, 0, -1);
        bool_flag(TRIGGER_FLAG_DISABLED);
        r.values[0] = stream_read_float(s, 0, 0.0f);
        r.values[1] = stream_read_float(s, 0, 0.0f);
        if (v < 245 && stream_read_bool(s, 236, false)) flags |= 0x400;
        r.value = stream_read_int_v(s, 0, 0);
        if (v < 245) {
            // Two groups of three bits share this byte: bits 0 to 2 go to 0x1000, 0x2000 and
            // 0x4000, bits 5 to 7 to 0x10000, 0x20000 and 0x40000. The default 231 is 0xE7, which
            // sets all six. Up to version 218 the upper three are forced on.
            uint8_t bits = stream_read_byte_v(s, 215, 231);
            if (v <= 218) bits |= 0xE0;
            for (int32_t k = 0; k < 3; ++k) {
                if (bits & (1u << k)) flags |= 0x1000u << k;
                if (bits & (1u << (5 + k))) flags |= 0x10000u << k;
            }
        } else {
            flags = static_cast<uint32_t>(stream_read_int_v(s, 0, 0));
        }
        int32_t links = stream_read_int_v(s, 0, 0);
        // A count the chunk cannot hold is damage; one it holds past the record's room is fatal.
        if (!stream_ok(s) || bad_count(s, links, 4)) return true;
        if (links > LEVEL_TRIGGER_LINKS_MAX)
            fatal_error("too many links (max %d) from trig uid: %d", LEVEL_TRIGGER_LINKS_MAX, uid);
        level_link slots[LEVEL_TRIGGER_LINKS_MAX];
        Level_link_scratch.count = links;
        for (int32_t k = 0; k < links; ++k) {
            Level_link_scratch.uids[k] = stream_read_int_v(s, 0, 0);
            // Slots keep the raw uid for now, since the target may belong to a section that has
            // not been read yet; fix_trigger resolves them after the walk.
            slots[k] = {Level_link_scratch.uids[k], LEVEL_LINK_PENDING};
        }
        if (!stream_ok(s)) return true;
        r.flags = flags;
        // The record is already consumed, so a trigger that the current settings rule out is
        // skipped without disturbing the next one.
        if (c.trigger_exists_for_settings && !c.trigger_exists_for_settings(flags)) continue;
        if (c.trigger_create_from_level) c.trigger_create_from_level(&r, uid, slots, links);
    }
    return true;
}

// The body is a single placement without a count. If it is short, nothing is installed and
// Level_player_start keeps its unset mark.
bool level_file_read_player_start(stream_reader* s) {
    vector3 position;
    matrix3 orientation;
    stream_read_vector(s, &position, 0);
    stream_read_matrix(s, &orientation, 0);
    if (stream_ok(s) && Level_object_calls.level_set_player_start)
        Level_object_calls.level_set_player_start(&position, &orientation);
    return true;
}

namespace {

// Parent and second go in as uids and come out as object handles in the same variable. It must run
// once per trigger, because a second run would look the handles up as if they were uids. A uid of
// -1, or a missing lookup, gives -1.
void fix_trigger(level_link* links, int32_t count, int32_t* parent, int32_t* second) {
    for (int32_t k = 0; k < count; ++k) level_link_resolve(&links[k], false);
    auto handle = [](int32_t uid) {
        if (uid == -1 || Level_link_lookups.object_handle == nullptr) return -1;
        return Level_link_lookups.object_handle(uid);
    };
    if (parent != nullptr) *parent = handle(*parent);
    if (second != nullptr) *second = handle(*second);
}

}  // namespace

// The trigger storage is reached only through trigger_visit_links, which is given fix_trigger as
// the callback. It must run after the sections that create objects, or their uids would resolve to
// -1.
void level_objects_fixup_triggers() {
    if (Level_object_calls.trigger_visit_links) Level_object_calls.trigger_visit_links(fix_trigger);
}

// Zeroing the counts is enough to retire the spawn and brush tables; the old entries stay in
// memory until they are overwritten. The pending parent and leader counts need no reset here, as
// their readers clear them on entry.
void level_objects_reset() {
    mover_keyframe_pool_reset();
    Level_player_start = level_player_start{};
    Level_item_spawn_count = 0;
    Level_dest_brush_count = 0;
}
