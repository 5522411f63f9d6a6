// The object and scripting sections of a level, read through recording fakes of the modules
// they hand their records to: triggers and their links, mover keyframes, entity fields and
// flags, the multiplayer item rules and spawns, events and their creators' arguments, paths,
// glares, conversations, the link fix-ups, damaged files and the demo level.
#include <gtest/gtest.h>

#include "core/random.h"

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/memory.h"
#include "core/random.h"
#include "level_test_support.h"
#include "tools/kit/level_compiler.h"
#include "tools/kit/level_objects_writer.h"
#include "tools/kit/level_sections_writer.h"
#include "world/level_objects.h"
#include "world/level_scripting.h"

namespace {

// Runs one section reader over a bare body and returns where the stream stopped. Tests compare
// that with the body's size to see that the reader took exactly its own bytes. The reader's own
// result is dropped, so failures have to show in the position or in what the fakes recorded.
int32_t read_body(bool (*reader)(stream_reader*), const kit_bytes& body, int32_t version = 295) {
    stream_reader s;
    stream_open_memory(&s, body.data.data(), static_cast<int32_t>(body.data.size()), "section");
    stream_set_version(&s, version);
    level_file_set_chunk_end(static_cast<int64_t>(body.data.size()));
    reader(&s);
    // The chunk end is shared state of the loader. It is opened wide again so that this body's
    // limit does not hold for later reads.
    level_file_set_chunk_end(INT64_MAX);
    return stream_tell(&s);
}

// What the fakes saw.
struct recorded {
    std::vector<level_trigger_record> triggers;
    std::vector<std::vector<level_link>> trigger_links;
    std::vector<int32_t> trigger_uids;
    std::vector<level_mover_record> movers;
    std::vector<level_entity_record> entities;
    std::vector<level_item_record> items;
    std::vector<std::string> item_classes;
    std::vector<level_event_record> events;
    std::vector<std::vector<std::string>> event_strings;
    std::vector<std::array<int32_t, 2>> event_uids;
    std::vector<level_glare_type> glares;
    std::vector<std::string> menu_messages;
    std::vector<level_effect_record> effects;
    std::vector<level_conversation> conversations;
    int32_t conversations_given = 0;
    bool player_start = false;
    vector3 start_position = {0, 0, 0};
    // keep_keyframes, game_active and game_type are set by tests to steer the fakes; the fakes do
    // not write them.
    bool keep_keyframes = true;
    bool game_active = false;
    int32_t game_type = 0;
    int32_t glare_types = 0;
};
// The fakes capture nothing, so what they record has to live at namespace scope.
recorded R;

int32_t Fake_object_storage[4];  // stand-in objects the creators return

// Gives an address that is merely not null. Nothing of type T lives there, so the pointer may be
// returned and compared but not followed. With four slots, every fifth object gets the same
// address again.
template <typename T>
T* fake_object(size_t i) {
    return reinterpret_cast<T*>(&Fake_object_storage[i % 4]);
}

void install_fakes() {
    // Each test starts with an empty record and the default switches.
    R = recorded{};
    level_object_calls& c = Level_object_calls;
    // The brush's solid goes back to the pool when no brush takes it.
    c.mover_brush_create = [](int32_t, g_solid*, const vector3*, const matrix3*, float) -> game_object* {
        return nullptr;
    };
    // Uid 74 is the mover brush of full_level, the one object that movers can name as a member.
    c.obj_find_by_uid = [](int32_t uid) { return uid == 74 ? fake_object<game_object>(0) : nullptr; };
    c.trigger_exists_for_settings = [](uint32_t) { return true; };
    c.trigger_create_from_level = [](const level_trigger_record* r, int32_t uid, const level_link* links,
                                     int32_t count) {
        R.triggers.push_back(*r);
        R.trigger_uids.push_back(uid);
        // The links are copied into a vector of their own, which the visitor below later hands to
        // the fix-up step.
        R.trigger_links.emplace_back(links, links + count);
        return fake_object<trigger_object>(R.triggers.size());
    };
    // Plays the part of the trigger module after a load: the fix-up gets pointers into R and
    // changes links and uids in place, so tests read the results from R.
    c.trigger_visit_links = [](void (*fix)(level_link*, int32_t, int32_t*, int32_t*)) {
        for (size_t i = 0; i < R.trigger_links.size(); ++i)
            fix(R.trigger_links[i].data(), static_cast<int32_t>(R.trigger_links[i].size()), &R.triggers[i].parent_uid,
                &R.triggers[i].second_uid);
    };
    // Returning null tells the loader that nobody took the mover, and its keyframes must then go
    // back to the pool.
    c.mover_create = [](const level_mover_record* r) -> mover_object* {
        R.movers.push_back(*r);
        return R.keep_keyframes ? fake_object<mover_object>(R.movers.size()) : nullptr;
    };
    c.entity_class_lookup = [](const char* name) { return std::strcmp(name, "guard") == 0 ? 3 : -1; };
    c.entity_class_max_life = [](int32_t) { return 150.0f; };
    c.entity_class_max_armour = [](int32_t) { return 50.0f; };
    c.entity_create = [](const level_entity_record* r) {
        R.entities.push_back(*r);
        return fake_object<entity>(R.entities.size());
    };
    c.multi_game_active = [] { return R.game_active; };
    c.multi_game_type = [] { return R.game_type; };
    // The name is noted before it is judged, so item_classes also holds names that are turned
    // down.
    c.item_find_type = [](const char* name) {
        R.item_classes.emplace_back(name);
        return std::strcmp(name, "unknown") == 0 ? -1 : 7;
    };
    c.item_create = [](const level_item_record* r) {
        R.items.push_back(*r);
        return fake_object<item_object>(R.items.size());
    };
    c.level_set_player_start = [](const vector3* p, const matrix3*) {
        R.player_start = true;
        R.start_position = *p;
    };
    level_scripting_calls& e = Level_scripting_calls;
    e.event_create = [](const level_event_record* r) {
        R.events.push_back(*r);
        std::vector<std::string> strings;
        // Strings are copied while the record is at hand, since it carries only pointers to them.
        // Other kinds of argument add an empty string, so that index k means the same argument in
        // both lists.
        for (int32_t k = 0; k < r->arg_count; ++k) strings.push_back(r->args[k].kind == 'S' ? r->args[k].s : "");
        R.event_strings.push_back(strings);
        return fake_object<event_base>(R.events.size());
    };
    // Hands each recorded event's type, links and two uids to the fix-up. An event with fewer than
    // two int arguments leaves -1 in the free places.
    e.event_visit_links = [](void (*fix)(int32_t, level_link*, int32_t, int32_t*)) {
        for (size_t i = 0; i < R.events.size(); ++i) {
            level_event_record& r = R.events[i];
            std::array<int32_t, 2> uids = {-1, -1};  // the first two int arguments, as the events keep them
            for (int32_t k = 0, n = 0; k < r.arg_count && n < 2; ++k)
                if (r.args[k].kind == 'I') uids[static_cast<size_t>(n++)] = r.args[k].i;
            R.event_uids.push_back(uids);
            fix(r.type, r.links, r.link_count, R.event_uids.back().data());
        }
    };
    e.entity_from_uid = [](int32_t uid) { return uid == 30 ? 300 : -1; };
    e.glare_type_alloc = [](const level_glare_type* t) {
        // The table is made to hold two glares, so a third one reaches the loader's answer to a
        // full table.
        if (R.glare_types >= 2) return -1;
        R.glares.push_back(*t);
        return R.glare_types++;
    };
    e.menu_go_to_main = [](const char* message) { R.menu_messages.emplace_back(message); };
    e.conversation_alloc = []() -> level_conversation* {
        // Static, so the pointers stay valid after the call. The entries are not cleared between
        // tests; only the count in R starts again.
        static level_conversation pool[LEVEL_CONVERSATIONS_MAX];
        if (R.conversations_given >= LEVEL_CONVERSATIONS_MAX) return nullptr;
        return &pool[R.conversations_given++];
    };
    // One row is known, "Rain", at index 2. It names a file and a radius, and the file name is cut
    // to the caller's buffer if need be.
    e.effect_tbl_find = [](const char* name, char* file, int32_t size, float* radius) {
        if (std::strcmp(name, "Rain") != 0) return -1;
        std::snprintf(file, static_cast<size_t>(size), "rain_fx.vfx");
        *radius = 4.0f;
        return 2;
    };
    e.effect_create = [](const level_effect_record* r) { R.effects.push_back(*r); };
}

// Filled in SetUp and put back in TearDown. A test can also take a single real call from here
// while the other fakes stay.
level_object_calls Saved_object_calls;
level_scripting_calls Saved_scripting_calls;
level_link_lookups Saved_lookups;
level_file_hooks Saved_hooks;

class LevelSectionsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A static local, so the heaps are set up once for the whole program while the result is
        // checked before each test.
        static const bool heaps = mem_heaps_init() != 0;  // the spline tracks' arena
        ASSERT_TRUE(heaps);
        Saved_object_calls = Level_object_calls;
        Saved_scripting_calls = Level_scripting_calls;
        Saved_lookups = Level_link_lookups;
        Saved_hooks = Level_file_hooks;
        // Other suites of this program clear the hooks; the game starts with these.
        Level_file_hooks.fixup_triggers = level_objects_fixup_triggers;
        Level_file_hooks.fixup_events = level_scripting_fixup_events;
        Level_file_hooks.retarget_bolt_emitters = level_scripting_retarget_bolts;
        install_fakes();
        level_objects_reset();
        level_scripting_reset();
        console_set_output_hook([](const char*) {});
    }
    void TearDown() override {
        console_set_output_hook(nullptr);
        Level_object_calls = Saved_object_calls;
        Level_scripting_calls = Saved_scripting_calls;
        Level_link_lookups = Saved_lookups;
        Level_file_hooks = Saved_hooks;
        level_objects_reset();
        level_scripting_reset();
    }
};

using LevelObjects = LevelSectionsFixture;
using LevelScripting = LevelSectionsFixture;
using LevelObjectsDeathTest = LevelSectionsFixture;

// The links count up from 100, so the link at index k must read back as 100 + k.
kit_trigger trigger_with_links(int32_t uid, int32_t links) {
    kit_trigger t;
    t.uid = uid;
    for (int32_t k = 0; k < links; ++k) t.links.push_back(100 + k);
    return t;
}

// Sixteen is the largest number of links a trigger may have. The links arrive unresolved, with
// their uids as values, because the objects they name may not have been read yet.
TEST_F(LevelObjects, SixteenTriggerLinksLoad) {
    kit_bytes body;
    kit_trigger box = trigger_with_links(7, 16);
    box.shape = 1;
    box.extents = {1, 2, 3};
    box.reset_seconds = 1.5f;
    // The second trigger has no links and stands behind the full one, so it is read correctly only
    // if the first ended where it should.
    kit_put_triggers(&body, {box, trigger_with_links(8, 0)}, 295);
    EXPECT_EQ(read_body(level_file_read_triggers, body), static_cast<int32_t>(body.data.size()));
    ASSERT_EQ(R.triggers.size(), 2u);
    EXPECT_EQ(R.trigger_uids[0], 7);
    ASSERT_EQ(R.trigger_links[0].size(), 16u);
    EXPECT_EQ(R.trigger_links[0][15].value, 115);
    EXPECT_EQ(R.trigger_links[0][15].kind, LEVEL_LINK_PENDING);
    EXPECT_EQ(R.triggers[0].reset_ms, 1500);
    EXPECT_FLOAT_EQ(R.triggers[0].extents.x, 1.0f);  // written second, first, third and read back in place
    EXPECT_FLOAT_EQ(R.triggers[0].extents.y, 2.0f);
    EXPECT_FLOAT_EQ(R.triggers[0].extents.z, 3.0f);
    EXPECT_EQ(R.trigger_uids[1], 8);
}

// One link over the limit stops the program with the trigger's uid; it is not cut to sixteen.
TEST_F(LevelObjectsDeathTest, SeventeenTriggerLinksAreFatal) {
    kit_bytes body;
    kit_put_triggers(&body, {trigger_with_links(9, 17)}, 295);
    EXPECT_DEATH(read_body(level_file_read_triggers, body), "too many links \\(max 16\\) from trig uid: 9");
}

// In old files one byte holds settings that now lie among the flags. Bit 0 becomes 0x1000, and
// bits 5 to 7 together become 0x70000. So byte 0x1 at version 218, with bits 5 to 7 added, gives
// 0x71000, while 0xE7 at 230 gives 0x77000. At 214 the default 231 is the same 0xE7.
TEST_F(LevelObjects, OldTriggerSettingsByte) {
    struct row {
        int32_t version;
        uint8_t byte;
        uint32_t flags;
    };
    const row rows[] = {
        {218, 0, 0x70000},            // bits 5-7 are set first in these files
        {218, 0x1, 0x71000},
        {230, 0, 0},
        {230, 0xE7, 0x77000},
        {214, 0, 0x77000},            // no byte: the default 231 and the languages
    };
    for (const row& r : rows) {
        // R gathers over the whole test, so each row clears the list before it looks at index 0.
        R.triggers.clear();
        kit_trigger t;
        t.settings_byte = r.byte;
        t.flags = 0x1;  // the first old bool
        kit_bytes body;
        kit_put_triggers(&body, {t}, r.version);
        EXPECT_EQ(read_body(level_file_read_triggers, body, r.version), static_cast<int32_t>(body.data.size()));
        ASSERT_EQ(R.triggers.size(), 1u);
        // The bool set above must come through as 0x1 beside the converted byte, in each version.
        EXPECT_EQ(R.triggers[0].flags, r.flags | 0x1) << r.version << " " << int(r.byte);
    }
}

TEST_F(LevelObjects, TriggerOfUnknownShapeEndsTheSection) {
    kit_trigger odd = trigger_with_links(1, 0);
    odd.shape = 2;
    kit_bytes body;
    // The unknown shape stands in the middle: the trigger before it is made, and the sound one
    // after it is not reached. The stream position is not compared, as the section is left early.
    kit_put_triggers(&body, {trigger_with_links(0, 0), odd, trigger_with_links(2, 0)}, 295);
    read_body(level_file_read_triggers, body);
    ASSERT_EQ(R.triggers.size(), 1u);
    EXPECT_EQ(R.trigger_uids[0], 0);
}

// Keyframe k gets uid 50 + k, x = 10 + k and a turn of 90 * k degrees, so a test can tell which
// one it was given. Keyframe 1 alone has a heading, 0.5 radians.
kit_mover mover_with_keyframes(int32_t n) {
    kit_mover m;
    for (int32_t k = 0; k < n; ++k) {
        kit_mover_keyframe f;
        f.uid = 50 + k;
        f.position = {10.0f + k, 2.0f, -3.0f};
        f.angle_degrees = 90.0f * k;
        if (k == 1) matrix_from_angles(&f.orientation, 0.0f, 0.0f, 0.5f);
        m.keyframes.push_back(f);
    }
    return m;
}

// Six keyframes are written and four are kept. The first becomes the mover's base, and the kept
// ones, the first included, are stored relative to it.
TEST_F(LevelObjects, MoverKeepsFourKeyframesRelativeToTheFirst) {
    kit_mover m = mover_with_keyframes(6);
    matrix_from_angles(&m.keyframes[0].orientation, 0.0f, 0.0f, 0.25f);
    m.settings[1] = true;
    m.keyframe_index = 2;
    kit_bytes body;
    kit_put_movers(&body, {m}, 295);
    EXPECT_EQ(read_body(level_file_read_movers, body), static_cast<int32_t>(body.data.size()));
    ASSERT_EQ(R.movers.size(), 1u);
    const level_mover_record& r = R.movers[0];
    ASSERT_EQ(r.keyframe_count, 4);
    EXPECT_EQ(mover_keyframe_pool_in_use(), 4);  // the fifth and sixth went back
    EXPECT_FLOAT_EQ(r.base_position.x, 10.0f);
    // Keyframe 0 minus itself gives 0, and keyframe 3 gives 13 - 10 = 3. The difference stays
    // along x although the base has a heading of 0.25, so positions are not turned into the base's
    // frame as orientations are.
    EXPECT_FLOAT_EQ(r.keyframes[0]->position.x, 0.0f);
    EXPECT_FLOAT_EQ(r.keyframes[0]->orientation.forward.z, 1.0f);
    EXPECT_FLOAT_EQ(r.keyframes[3]->position.x, 3.0f);
    // Keyframe 1 at heading 0.5 over a base at 0.25: heading 0.25 relative to it.
    matrix3 expected;
    matrix_from_angles(&expected, 0.0f, 0.0f, 0.25f);
    EXPECT_NEAR(r.keyframes[1]->orientation.forward.x, expected.forward.x, 1e-5f);
    EXPECT_NEAR(r.keyframes[1]->orientation.forward.z, expected.forward.z, 1e-5f);
    EXPECT_FLOAT_EQ(r.keyframes[1]->axis.y, r.keyframes[1]->orientation.up.y);
    // keyframe_index 2 picks the keyframe turned by 90 * 2 = 180 degrees, which the mover holds in
    // radians with the sign turned.
    EXPECT_NEAR(r.angle, -3.14159265f, 1e-5f);  // keyframe 2's 180 degrees
    EXPECT_EQ(r.keyframes[2]->uid, 52);
}

// The fake refuses both movers. The five keyframes already taken from the pool must all be
// returned, or each failed mover would use up a part of it for good.
TEST_F(LevelObjects, MoverWithoutCreatorReturnsItsKeyframes) {
    R.keep_keyframes = false;
    kit_bytes body;
    kit_put_movers(&body, {mover_with_keyframes(3), mover_with_keyframes(2)}, 295);
    read_body(level_file_read_movers, body);
    EXPECT_EQ(R.movers.size(), 2u);
    EXPECT_EQ(mover_keyframe_pool_in_use(), 0);
}

TEST_F(LevelObjectsDeathTest, KeyframePoolExceededIsFatal) {
    // The fake keeps what it is given, so 33 movers with four keyframes each ask for 132 at once,
    // more than the pool holds.
    std::vector<kit_mover> movers(33, mover_with_keyframes(4));
    kit_bytes body;
    kit_put_movers(&body, movers, 295);
    EXPECT_DEATH(read_body(level_file_read_movers, body), "Pool exceeded: mover_keyframe");
}

TEST_F(LevelObjects, MoverTypesAndSettingsOntoFlags) {
    struct row {
        int32_t type_in, type_out;
        int32_t setting;  // -1 none
        uint32_t flags;
    };
    // A mover without settings gets 0x80002000, and types 6 and 7 turn into 1. A setting adds its
    // own bit, for example index 2 adds 0x8000 and makes 0x8000A000. Index 3 is the exception: it
    // sets 0x100 and takes 0x2000 away.
    const row rows[] = {
        {7, 1, -1, 0x80002000}, {5, 5, -1, 0x80002000}, {6, 1, -1, 0x80002000}, {0, 0, 0, 0x80002002},
        {0, 0, 1, 0x80002004},  {0, 0, 2, 0x8000A000},  {0, 0, 3, 0x80000100},  {0, 0, 4, 0x80002400},
        {0, 0, 5, 0x80022000},  {0, 0, 6, 0x80003000},
    };
    for (const row& r : rows) {
        R.movers.clear();
        kit_mover m = mover_with_keyframes(1);
        m.type = r.type_in;
        if (r.setting >= 0) m.settings[r.setting] = true;
        kit_bytes body;
        kit_put_movers(&body, {m}, 295);
        read_body(level_file_read_movers, body);
        ASSERT_EQ(R.movers.size(), 1u);
        EXPECT_EQ(R.movers[0].type, r.type_out) << r.type_in;
        EXPECT_EQ(R.movers[0].flags, r.flags) << "setting " << r.setting + 1;
        level_objects_reset();
    }
}

// Of the class names, "guard" is the one the fake lookup knows; it gives class 3 with 150 life and
// 50 armour at most.
kit_entity guard() {
    kit_entity e;
    e.uid = 30;
    e.class_name = "guard";
    return e;
}

TEST_F(LevelObjects, EntityLifeAndArmourAgainstTheClass) {
    struct row {
        float in, life, armour;
    };
    // Exactly -1 is passed on unchanged. Other values are held between 0 and the class's maximum:
    // 1e9 becomes 150 life and 50 armour, 40 stays, and -5 becomes 0.
    const row rows[] = {{-1.0f, -1.0f, -1.0f}, {1e9f, 150.0f, 50.0f}, {40.0f, 40.0f, 40.0f}, {-5.0f, 0.0f, 0.0f}};
    for (const row& r : rows) {
        R.entities.clear();
        kit_entity e = guard();
        e.life = e.armour = r.in;
        kit_bytes body;
        kit_put_entities(&body, {e}, 295);
        EXPECT_EQ(read_body(level_file_read_entities, body), static_cast<int32_t>(body.data.size()));
        ASSERT_EQ(R.entities.size(), 1u);
        EXPECT_FLOAT_EQ(R.entities[0].life, r.life) << r.in;
        EXPECT_FLOAT_EQ(R.entities[0].armour, r.armour) << r.in;
    }
}

TEST_F(LevelObjects, EntityAiByteOntoDefaultModes) {
    // 5 has no mode (-1: the entity goes inactive); past the nine values the entity keeps its own.
    const int32_t modes[] = {1, 2, 4, 7, 17, -1, 1, 3, 2, LEVEL_AI_MODE_KEEP, LEVEL_AI_MODE_KEEP};
    const uint8_t bytes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 200};
    for (size_t i = 0; i < sizeof bytes; ++i) {
        R.entities.clear();
        kit_entity e = guard();
        e.ai_mode = bytes[i];
        kit_bytes body;
        kit_put_entities(&body, {e}, 295);
        read_body(level_file_read_entities, body);
        ASSERT_EQ(R.entities.size(), 1u);
        EXPECT_EQ(R.entities[0].ai_mode, modes[i]) << int(bytes[i]);
    }
}

// The loader cannot make a "dragon", but it must still read that entity to its end, or the guard
// behind it would be read from the wrong place.
TEST_F(LevelObjects, UnknownEntityClassIsSkipped) {
    kit_entity other = guard();
    other.class_name = "dragon";
    kit_entity next = guard();
    next.uid = 31;
    kit_bytes body;
    kit_put_entities(&body, {other, next}, 295);
    read_body(level_file_read_entities, body);
    ASSERT_EQ(R.entities.size(), 1u);
    EXPECT_EQ(R.entities[0].uid, 31);
}

// Files of this version store the entity's options as single bools instead of two flag words. The
// bools set here are folded into the same words that newer files fill directly.
TEST_F(LevelObjects, Version247EntityReadsBools) {
    kit_entity e = guard();
    e.bools_11[2] = true;   // word 1 bit 20: entity word 1 0x10, entity word 3 0x1
    e.bools_13[1] = true;   // entity word 1 0x10000
    e.bools_31[3] = true;   // bit 3: entity word 1 0x40000
    e.bools_31[17] = true;  // the weapon values follow
    e.attachments = {"", "<none>", "gun_mesh"};
    kit_entity next = guard();
    next.uid = 99;
    kit_bytes body;
    // The second entity shows that the optional weapon values and the attachments of the first
    // were read in full.
    kit_put_entities(&body, {e, next}, 247);
    EXPECT_EQ(read_body(level_file_read_entities, body, 247), static_cast<int32_t>(body.data.size()));
    ASSERT_EQ(R.entities.size(), 2u);
    const level_entity_record& r = R.entities[0];
    EXPECT_EQ(r.flags.words[0], 0x10u | 0x10000u | 0x40000u);
    EXPECT_EQ(r.flags.words[2], 0x1u);
    EXPECT_TRUE(r.flags.weapon_values);
    EXPECT_FLOAT_EQ(r.weapon_value_3, 15.0f);
    EXPECT_STREQ(r.attachments[1], "");
    EXPECT_STREQ(r.attachments[2], "gun_mesh");
    EXPECT_EQ(R.entities[1].uid, 99);
}

TEST_F(LevelObjects, EntityFlagBitsOntoWords) {
    struct row {
        int32_t word;  // 1 or 2
        int32_t bit;
        int32_t target;  // entity words 0-3, 4 object flags, 5 second object word, 6 creation flags
        uint32_t value;
    };
    const row rows[] = {
        {1, 1, 6, 0x2},         {1, 3, 0, 0x40000},     {1, 8, 1, 0x20000},     {1, 12, 0, 0x20000000},
        {1, 13, 1, 0x1},        {1, 15, 1, 0x800000},   {1, 16, 6, 0x4},        {1, 19, 0, 0x4000},
        {1, 21, 2, 0x10},       {1, 25, 2, 0x8000000},  {1, 26, 2, 0x800000},   {1, 30, 2, 0x2000000},
        {1, 31, 4, 0x4},        {2, 1, 1, 0x20000000},  {2, 3, 3, 0x4},         {2, 6, 5, 0x40},
        {2, 8, 3, 0x200},       {2, 14, 3, 0x20000},
    };
    for (const row& r : rows) {
        uint32_t bit = 1u << r.bit;
        // One bit is set at a time and the whole target word is compared, so the bit must arrive
        // at its place and bring no other bit into that word. The other words are not looked at
        // here.
        level_entity_flags f = level_entity_flags_from_words(r.word == 1 ? bit : 0, r.word == 2 ? bit : 0);
        uint32_t got = r.target < 4 ? f.words[r.target] : r.target == 4 ? f.object_flags
                       : r.target == 5 ? f.object_flags_2 : f.creation_flags;
        EXPECT_EQ(got, r.value) << "word " << r.word << " bit " << r.bit;
    }
    // A bit may land in more than one place. Bit 20 of the first word must appear both in entity
    // word 0 and in entity word 2, which the table above, with one target for each row, cannot
    // express.
    level_entity_flags both = level_entity_flags_from_words(1u << 20, 1u << 7);
    EXPECT_EQ(both.words[0], 0x10u);
    EXPECT_EQ(both.words[2], 0x1u);
    EXPECT_EQ(both.words[3], 0x100u);
    EXPECT_EQ(both.object_flags, 0x4000000u);
    // Some settings take several bits. The number 2 written at bit 28 of the first word and 3 at
    // bit 10 of the second come out as value_5 and value_6 and raise a bit in entity word 2.
    level_entity_flags level = level_entity_flags_from_words(2u << 28, 3u << 10);
    EXPECT_FLOAT_EQ(level.value_5, 0.5f);
    EXPECT_EQ(level.value_6, 2);
    EXPECT_EQ(level.words[2], 0x4000000u);
}

TEST_F(LevelObjects, ItemMaskAgainstGameTypes) {
    const uint32_t masks[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20};
    // The bit each game type 0..7 is made under.
    const uint32_t type_bit[8] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x8, 0x20, 0x20};
    for (uint32_t mask : masks) {
        for (int32_t type = 0; type < 8; ++type) {
            EXPECT_EQ(level_item_allowed_by_mask(mask, type), mask == type_bit[type]) << mask << " " << type;
        }
    }
    kit_item bag;
    bag.class_name = "bag";
    bag.mask = 0x8;
    bag.respawn_seconds = 20;
    kit_item odd;
    // The class lookup gives -1 for this name, so the item is dropped whatever its mask says, and
    // the counts below are for the bag alone.
    odd.class_name = "unknown";
    kit_bytes body;
    kit_put_items(&body, {bag, odd}, 295);
    for (int32_t type = 0; type < 8; ++type) {
        R.items.clear();
        R.game_active = true;
        R.game_type = type;
        read_body(level_file_read_items, body);
        EXPECT_EQ(R.items.size(), type == 3 || type == 5 ? 1u : 0u) << type;
    }
    R.items.clear();
    // Outside a multiplayer game the mask is not consulted. The bag's 20 seconds arrive as 20000
    // milliseconds.
    R.game_active = false;  // a single-player level keeps every item
    read_body(level_file_read_items, body);
    ASSERT_EQ(R.items.size(), 1u);
    EXPECT_EQ(R.items[0].respawn_ms, 20000);
}

// Respawn seconds past what int32_t milliseconds hold are held at the ends, not overflowed.
TEST_F(LevelObjects, ItemRespawnSecondsAreClampedAsMilliseconds) {
    struct row {
        int32_t seconds, ms;
    };
    // The largest whole number of seconds that fits is 2147483, as 2147483000 is below INT32_MAX
    // at 2147483647. One second more would be 2147484000 and is held at INT32_MAX. Zero is a case
    // of its own and becomes -1, while -5 is simply multiplied.
    const row rows[] = {{0, -1},
                        {2147483, 2147483000},
                        {2147484, INT32_MAX},
                        {INT32_MAX, INT32_MAX},
                        {-5, -5000},
                        {INT32_MIN, INT32_MIN}};
    for (const row& r : rows) {
        kit_item item;
        item.class_name = "bag";
        item.respawn_seconds = r.seconds;
        kit_bytes body;
        kit_put_items(&body, {item}, 295);
        R.items.clear();
        read_body(level_file_read_items, body);
        ASSERT_EQ(R.items.size(), 1u) << r.seconds;
        EXPECT_EQ(R.items[0].respawn_ms, r.ms) << r.seconds;
    }
}

TEST_F(LevelObjects, DisabledWeaponSearch) {
    // Entries 3..19 hold 18, 13, 10, 16, 15, 12, 17, 14, 6, 7, 11, 3, 8, 4, 5, 2, 0.
    static int32_t enabled = -1;
    // The callback answers whether a weapon is disabled, so it says yes for every weapon but the
    // one the row enables. It captures nothing, which is why enabled is static.
    auto only_enabled = [](int32_t weapon) { return weapon != enabled; };
    struct row {
        int32_t start, enabled, found;
    };
    // A search that starts behind its match must go round the table: from entry 19 it still finds
    // 18 at entry 3, and from entry 10 it finds 13 at entry 4. Weapon 1 is not in the table, so
    // enabling it gives -1, as does enabling none.
    const row rows[] = {{3, 18, 18}, {19, 0, 0}, {19, 18, 18}, {10, 13, 13}, {5, 1, -1}, {3, -1, -1}};
    for (const row& r : rows) {
        enabled = r.enabled;
        EXPECT_EQ(level_item_random_weapon(r.start, only_enabled), r.found) << r.start << " " << r.enabled;
    }
    // The gun's weapon is reported as 24 and counts as disabled, so the loader has to look for a
    // replacement and ask for the item type that belongs to it.
    Level_object_calls.item_weapon_of_type = [](int32_t) { return 24; };
    Level_object_calls.weapon_is_disabled = [](int32_t) { return true; };
    Level_object_calls.item_type_for_weapon = [](int32_t weapon) { return 100 + weapon; };
    kit_item gun;
    gun.class_name = "gun";
    kit_bytes body;
    kit_put_items(&body, {gun}, 295);
    read_body(level_file_read_items, body);
    EXPECT_TRUE(R.items.empty());  // every weapon off: the search ends and the item is dropped
    // With weapon 7 alone enabled the search must end there whatever entry it starts from, and the
    // type becomes 100 + 7 = 107.
    Level_object_calls.weapon_is_disabled = [](int32_t weapon) { return weapon != 7; };
    read_body(level_file_read_items, body);
    ASSERT_EQ(R.items.size(), 1u);
    EXPECT_EQ(R.items[0].type, 107);
}

TEST_F(LevelObjects, ItemSpawnWeights) {
    level_item_spawn spawn{};
    spawn.choice_count = 3;
    spawn.weights[0] = 100;
    spawn.weights[1] = 100;
    spawn.weights[2] = 200;
    spawn.total_weight = 400;
    for (int32_t r = 0; r < 400; ++r) {
        // The pick compares r with the running sum of the weights, and the upper bounds are
        // included: 0 to 100 gives the first choice, 101 to 200 the second, and the rest up to 399
        // the third.
        int32_t expected = r <= 100 ? 0 : r <= 200 ? 1 : 2;
        ASSERT_EQ(level_item_spawn_pick(&spawn, r), expected) << r;
    }
}

TEST_F(LevelObjects, ItemSpawnsPickAChoice) {
    // Weights are kept as hundredths, so 1.0, 1.0 and 2.0 make 100 + 100 + 200 = 400.
    kit_item_spawn weighted;
    weighted.choices = {{"a", 1, 1.0f}, {"b", 2, 1.0f}, {"c", 3, 2.0f}};
    kit_item_spawn empty;  // no choices: nothing to pick
    kit_item_spawn weightless;
    weightless.choices = {{"a", 1, 0.0f}};
    kit_item_spawn many;
    for (int32_t k = 0; k < 11; ++k) many.choices.push_back({"m", k, 1.0f});  // past the record's room
    kit_bytes body;
    kit_put_item_spawns(&body, {weighted, empty, weightless, many});
    EXPECT_EQ(read_body(level_file_read_item_spawns, body), static_cast<int32_t>(body.data.size()));
    // All four spawn points are recorded, but just two items are made: the one without choices and
    // the one whose weights add up to 0 have nothing to pick. Of the eleven choices of the last,
    // as many are kept as a record holds, and the others are read and dropped.
    ASSERT_EQ(Level_item_spawn_count, 4);
    EXPECT_EQ(Level_item_spawns[0].total_weight, 400);
    EXPECT_EQ(Level_item_spawns[3].choice_count, LEVEL_SPAWN_CHOICES_MAX);
    ASSERT_EQ(R.items.size(), 2u);
    EXPECT_GE(R.items[0].count, 1);
    EXPECT_LE(R.items[0].count, 3);
    EXPECT_EQ(R.items[0].respawn_ms, -1);
}

// The pick draws from the game's own seeded generator, so a seed decides which choice shows.
TEST_F(LevelObjects, ItemSpawnPicksFollowTheGamesSeededRandom) {
    kit_item_spawn weighted;
    weighted.choices = {{"a", 1, 1.0f}, {"b", 2, 1.0f}, {"c", 3, 2.0f}};
    kit_bytes body;
    kit_put_item_spawns(&body, {weighted});
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        zq2::srand(seed);
        const int32_t r = zq2::rand() % 400;
        const int32_t expected = r <= 100 ? 1 : r <= 200 ? 2 : 3;
        // Seeded again because working out the expectation used up one number. The test relies on
        // the pick being the first number the reader draws; a draw added before it would shift the
        // results.
        zq2::srand(seed);
        R.items.clear();
        read_body(level_file_read_item_spawns, body);
        ASSERT_EQ(R.items.size(), 1u);
        EXPECT_EQ(R.items[0].count, expected) << "seed " << seed;
    }
}

TEST_F(LevelObjects, PlayerStart) {
    kit_bytes body;
    kit_put_level_player_start(&body, {1, 2, 3}, KIT_IDENTITY);
    read_body(level_file_read_player_start, body);
    EXPECT_TRUE(R.player_start);
    EXPECT_FLOAT_EQ(R.start_position.z, 3.0f);
    // Puts the real call back in place of the fake, so the second read goes to the game's own
    // record.
    Level_object_calls.level_set_player_start = Saved_object_calls.level_set_player_start;
    read_body(level_file_read_player_start, body);
    ASSERT_TRUE(Level_player_start.set);  // the game's own record of it
    EXPECT_FLOAT_EQ(Level_player_start.position.y, 2.0f);
}

kit_event event_of(const char* type, int32_t uid) {
    kit_event e;
    e.type_name = type;
    e.uid = uid;
    return e;
}

TEST_F(LevelScripting, TeleportReadsAnOrientationGotoDoesNot) {
    kit_event teleport = event_of("Teleport", 1);
    matrix_from_angles(&teleport.orientation, 0.0f, 0.0f, 1.0f);
    kit_event go = event_of("goto", 2);  // names match in any case
    kit_event alarm = event_of("Alarm", 3);
    kit_bytes body;
    // Goto stands on both sides of Teleport. An orientation read for the wrong type, or left
    // unread, would shift the stream and spoil the events that follow.
    kit_put_events(&body, {go, teleport, go, alarm}, 295);
    EXPECT_EQ(read_body(level_file_read_events, body), static_cast<int32_t>(body.data.size()));
    ASSERT_EQ(R.events.size(), 4u);
    EXPECT_EQ(R.events[0].type, 5);
    // Goto has no orientation in the file, and the record must then hold an unturned one, whose
    // forward points along z.
    EXPECT_FLOAT_EQ(R.events[0].orientation.forward.z, 1.0f);
    EXPECT_EQ(R.events[1].type, 4);
    EXPECT_NEAR(R.events[1].orientation.forward.x, teleport.orientation.forward.x, 1e-6f);
    EXPECT_EQ(R.events[2].uid, 2);
    EXPECT_EQ(R.events[3].type, 37);
}

// The last three ints reach the creator from version 286 on. Before that the reader passes 1 in
// their place, whatever the event holds; the string and the first int are passed in both.
TEST_F(LevelScripting, ObjectiveCreateBeforeVersion286PassesOnes) {
    kit_event e = event_of("Objective_Create", 4);
    e.s[0] = "find the key";
    e.i[0] = 9;
    e.i[1] = 5;
    e.i[2] = 6;
    e.i[3] = 7;
    for (int32_t version : {285, 286}) {
        R.events.clear();
        kit_bytes body;
        kit_put_events(&body, {e}, version);
        read_body(level_file_read_events, body, version);
        ASSERT_EQ(R.events.size(), 1u);
        const level_event_record& r = R.events[0];
        EXPECT_STREQ(r.creator, "event_create_objective_create");
        ASSERT_EQ(r.arg_count, 5);
        EXPECT_EQ(R.event_strings[0][0], "find the key");
        EXPECT_EQ(r.args[1].i, 9);
        // At 286 the arguments 2, 3 and 4 must be 5, 6 and 7, the values of i[1] to i[3], which 3
        // + k works out.
        for (int32_t k = 2; k < 5; ++k) EXPECT_EQ(r.args[k].i, version == 285 ? 1 : 3 + k) << version << " " << k;
    }
}

TEST_F(LevelScripting, EventTypesAgainstTheirCreatorsArguments) {
    // The fields hold values that can be told apart, so the text put together below shows which
    // field went to which argument.
    kit_event e;
    e.uid = 77;
    e.b[0] = true;
    e.i[0] = 11;
    e.i[1] = 12;
    e.f[0] = 2.75f;
    e.f[1] = 3.5f;
    e.v2 = 41;
    e.s[0] = "one";
    e.s0 = "zero";
    struct row {
        const char* type;
        const char* creator;
        const char* kinds;
        const char* values;  // ints and truncated floats as text, strings as they are
    };
    // The creators take their arguments in their own order and types. Switch gets the float 2.75
    // as an int, hence 2, and Hide_Room gets the event's own uid, 77. Attach_Player ends with 0
    // because f[2] is not set. Remove_Object goes through the general creator without arguments.
    const row rows[] = {
        {"Play_Sound", "event_create_play_sound", "SFFBI", "one 2.75 3.5 1 11"},
        {"Switch", "event_create_switch", "IIISB", "11 12 2 one 1"},
        {"Set_AI_Mode", "event_create_set_ai_mode", "II", "11 1"},
        {"Hide_Room", "event_create_hide_room", "I", "77"},
        {"Attach_Player", "event_create_attach_player", "IIIFFF", "11 12 41 2.75 3.5 0"},
        {"Endgame", "event_create_endgame", "S", "zero"},
        {"Remove_Object", "event_create", "", ""},
        {"Reverse_Mover", "event_create_reverse_mover", "I", "11"},
    };
    for (const row& r : rows) {
        R.events.clear();
        R.event_strings.clear();
        e.type_name = r.type;
        kit_bytes body;
        kit_put_events(&body, {e}, 295);
        read_body(level_file_read_events, body);
        ASSERT_EQ(R.events.size(), 1u) << r.type;
        const level_event_record& got = R.events[0];
        EXPECT_STREQ(got.creator, r.creator);
        std::string kinds, values;
        // Writes the kinds and the values of the arguments as two strings, so one comparison
        // covers their number, order, type and content.
        for (int32_t k = 0; k < got.arg_count; ++k) {
            const level_event_arg& a = got.args[k];
            kinds += a.kind == 'B' ? 'B' : a.kind;
            char text[64];
            if (a.kind == 'S') std::snprintf(text, sizeof text, "%s", R.event_strings[0][static_cast<size_t>(k)].c_str());
            else if (a.kind == 'F') std::snprintf(text, sizeof text, "%g", a.f);
            else std::snprintf(text, sizeof text, "%d", a.i);
            values += (k ? " " : "") + std::string(text);
        }
        EXPECT_EQ(kinds, r.kinds) << r.type;
        EXPECT_EQ(values, r.values) << r.type;
        EXPECT_EQ(got.uid, 77);
    }
    R.events.clear();
    e.type_name = "No_Such_Event";
    kit_bytes body;
    kit_put_events(&body, {e, event_of("Goto", 5)}, 295);
    EXPECT_EQ(read_body(level_file_read_events, body), static_cast<int32_t>(body.data.size()));
    ASSERT_EQ(R.events.size(), 1u);  // the unknown one is read and makes nothing
    EXPECT_EQ(R.events[0].uid, 5);
}

// Eight links load and a ninth stops the program. The first half makes sure that the limit itself
// is still allowed.
TEST_F(LevelObjectsDeathTest, NineEventLinksAreFatal) {
    kit_event e = event_of("Goto", 5);
    e.links = {1, 2, 3, 4, 5, 6, 7, 8};
    kit_bytes body;
    kit_put_events(&body, {e}, 295);
    read_body(level_file_read_events, body);
    ASSERT_EQ(R.events.size(), 1u);
    EXPECT_EQ(R.events[0].link_count, 8);
    e.links.push_back(9);
    body.data.clear();
    kit_put_events(&body, {e}, 295);
    EXPECT_DEATH(read_body(level_file_read_events, body), "too many links \\(max 8\\) from event uid: 5");
}

// A second section does not add to the paths of the first but takes their place: of uids 1 and 2
// nothing is left, and uid 3 stands alone at index 0.
TEST_F(LevelScripting, SecondSplineSectionReplacesTheFirst) {
    kit_spline_path a;
    a.uid = 1;
    a.keys.resize(2);
    a.keys[1].position = {4, 5, 6};
    a.keys[1].tcb[0] = 0.5f;
    a.keys[1].ease[0] = 50.0f;
    kit_spline_path b = a;
    b.uid = 2;
    kit_spline_path c;
    c.uid = 3;
    c.second_uid = 2;
    kit_bytes first, second;
    kit_put_spline_paths(&first, {a, b}, 295);
    kit_put_spline_paths(&second, {c}, 295);
    EXPECT_EQ(read_body(level_file_read_spline_paths, first), static_cast<int32_t>(first.data.size()));
    ASSERT_EQ(Level_spline_path_count, 2);
    const level_spline_path& p = Level_spline_paths[0];
    EXPECT_EQ(p.key_count, 2);
    EXPECT_FLOAT_EQ(p.positions[1].tangent_in.y, 5.0f);  // tangents start at the key
    // Rotations and their tension and easing are kept as integers, not floats: the tension of 0.5
    // set above reads back as 63.
    EXPECT_EQ(p.rotations[1].rotation.w, 16383);
    EXPECT_EQ(p.rotations[1].tension, 63);
    EXPECT_EQ(p.rotations[1].ease_in, 127);
    // The search goes by uid and returns the path's index, so uid 2 gives 1. An unknown uid gives
    // -1, as uid 1 does once the first section has been replaced.
    EXPECT_EQ(level_spline_path_find(2), 1);
    read_body(level_file_read_spline_paths, second);
    ASSERT_EQ(Level_spline_path_count, 1);
    EXPECT_EQ(Level_spline_paths[0].uid, 3u);
    EXPECT_EQ(level_spline_path_find(1), -1);
}

TEST_F(LevelScripting, GlareColourByVersion) {
    kit_glare g;
    g.color[0] = 10;
    // The colour of a glare counts from version 275 on. At 274 the 10 set above must not show, and
    // 128 is used. The fourth component is 255 in both.
    for (int32_t version : {274, 275}) {
        R.glares.clear();
        R.glare_types = 0;
        kit_bytes body;
        kit_put_glares(&body, {g}, version);
        EXPECT_EQ(read_body(level_file_read_glares, body, version), static_cast<int32_t>(body.data.size()));
        ASSERT_EQ(R.glares.size(), 1u);
        EXPECT_EQ(R.glares[0].color[0], version == 274 ? 128 : 10) << version;
        EXPECT_EQ(R.glares[0].color[3], 255);
    }
    // Four glares meet a table with room for two. The message is sent once and not for each glare
    // that does not fit, and it goes to the main menu instead of stopping the program.
    R.glare_types = 0;
    kit_bytes body;
    kit_put_glares(&body, {g, g, g, g}, 295);
    read_body(level_file_read_glares, body);
    ASSERT_EQ(R.menu_messages.size(), 1u);  // the fake table holds two
    EXPECT_EQ(R.menu_messages[0], "Too many glares");
}

TEST_F(LevelScripting, ConversationCounts) {
    kit_conversation c;
    c.lines.resize(2);
    c.lines[0].name = "a name of exactly 24 char";  // cut to its raw 24 bytes
    c.lines[1].name = "<none>";
    kit_bytes body;
    // One conversation too many refuses the whole section: none is allocated, not even the first
    // 32. A section of exactly 32 is read to its end.
    kit_put_conversations(&body, std::vector<kit_conversation>(33, c), 295);
    read_body(level_file_read_conversations, body);
    EXPECT_EQ(R.conversations_given, 0);
    body.data.clear();
    kit_put_conversations(&body, std::vector<kit_conversation>(32, c), 295);
    EXPECT_EQ(read_body(level_file_read_conversations, body), static_cast<int32_t>(body.data.size()));
    ASSERT_EQ(R.conversations_given, 32);
}

TEST_F(LevelScripting, TablesClampWhatTheyCannotHold) {
    // The tables here cut what is too much instead of refusing it. Each dropped shot, cutscene,
    // point or path must still be stepped over, or the records behind it would be read from the
    // wrong place.
    kit_cutscene cs;
    cs.shots.resize(70);
    cs.shots[63].camera_uid = 63;
    cs.shots[65].camera_uid = 65;
    kit_bytes body;
    kit_put_cutscenes(&body, std::vector<kit_cutscene>(9, cs), 295);
    read_body(level_file_read_cutscenes, body);
    ASSERT_EQ(Level_cutscene_count, LEVEL_CUTSCENES_MAX);
    EXPECT_EQ(Level_cutscenes[0].shot_count, LEVEL_CUTSCENE_SHOTS_MAX);
    // This is the last cutscene kept. It is right only if the shots past the limit in the seven
    // before it were stepped over.
    EXPECT_EQ(Level_cutscenes[7].shots[63].i1, 63) << "64 shots are kept, the rest read and dropped";

    std::vector<kit_named_path> paths(34);
    paths[0].name = "a_very_long_path_name";
    for (int32_t k = 0; k < 130; ++k) paths[0].points.push_back(k);
    paths[1].name = "short";
    body.data.clear();
    kit_put_named_paths(&body, paths);
    EXPECT_EQ(read_body(level_read_paths, body), static_cast<int32_t>(body.data.size()));
    ASSERT_EQ(Level_path_count, LEVEL_PATHS_MAX);
    // The name is cut to 15 characters.
    EXPECT_STREQ(Level_paths[0].name, "a_very_long_pat");
    EXPECT_EQ(Level_paths[0].point_count, LEVEL_PATH_POINTS_MAX);
    // The second path stands behind the 130 points of the first, so finding it shows that the
    // points past the limit were read.
    EXPECT_EQ(level_find_path("short"), 1);
}

// A name that is a file is used directly, with its extension changed to .zqe. Other names are
// looked up in the effect table, which supplies the file and the row. "Nothing" is neither, and no
// effect is made for it.
TEST_F(LevelScripting, EffectsByFileOrNamedRow) {
    kit_level_effect file;
    file.name = "sparks.vfx";
    kit_level_effect named;
    named.name = "Rain";
    kit_level_effect missing;
    missing.name = "Nothing";
    kit_bytes body;
    kit_put_level_effects(&body, {file, named, missing}, 295);
    read_body(level_file_read_effects, body);
    ASSERT_EQ(R.effects.size(), 2u);
    EXPECT_STREQ(R.effects[0].file, "sparks.zqe");
    EXPECT_FLOAT_EQ(R.effects[0].radius, 1.0f);
    EXPECT_STREQ(R.effects[1].file, "rain_fx.zqe");
    EXPECT_EQ(R.effects[1].named_row, 2);
}

// Loads a whole level, since links are resolved after the walk and not by the section readers. The
// triggers stand behind the events here, yet both can refer to each other's uids.
TEST_F(LevelScripting, LinkFixUps) {
    Level_link_lookups.event_handle = [](int32_t uid) { return uid == 10 ? 5 : -1; };
    // A lookup that is not set must be skipped and not called; the resolver goes on to the
    // objects.
    Level_link_lookups.conversation_id = nullptr;
    Level_link_lookups.object_handle = [](int32_t uid) { return uid == 40 ? 400 : -1; };
    Level_link_lookups.nav_point_index = [](int32_t uid) { return uid == 20 ? 3 : -1; };
    kit_trigger t = trigger_with_links(1, 0);
    t.links = {10, 20, 40};
    t.parent_uid = 40;
    t.second_uid = 41;
    kit_event e = event_of("Goto", 2);
    e.links = {10, 20};
    kit_event shoot = event_of("Shoot_At", 3);
    shoot.i[0] = 40;
    kit_event unhide = event_of("Unhide_When_Dead", 4);
    unhide.i[0] = 30;
    unhide.i[1] = 31;
    kit_bytes triggers, events;
    kit_put_triggers(&triggers, {t}, 295);
    kit_put_events(&events, {e, shoot, unhide}, 295);
    kit_level_solid solid;
    solid.rooms.push_back(kit_level_room{});
    ASSERT_EQ(level_load_memory(level_make(295, {{0x0100, level_body_solid(solid, 295)}, {0x0600, events},
                                                 {0x60000, triggers}})),
              0);
    // R holds copies of the links and uids, so they can still be examined when the level is gone.
    level_unload_for_test();
    const std::vector<level_link>& tl = R.trigger_links[0];
    EXPECT_EQ(tl[0].kind, LEVEL_LINK_EVENT);
    EXPECT_EQ(tl[0].value, 5);
    EXPECT_EQ(tl[1].kind, LEVEL_LINK_UNRESOLVED);  // triggers do not look at nav points
    EXPECT_EQ(tl[2].kind, LEVEL_LINK_OBJECT);
    // A uid that names an object is replaced by its handle, 40 by 400, and one that names nothing,
    // like 41, becomes -1. This differs from a link, which keeps its uid when it finds nothing.
    EXPECT_EQ(R.triggers[0].parent_uid, 400);
    EXPECT_EQ(R.triggers[0].second_uid, -1);
    EXPECT_EQ(R.events[0].links[0].kind, LEVEL_LINK_EVENT);
    EXPECT_EQ(R.events[0].links[1].kind, LEVEL_LINK_NAV_POINT);
    EXPECT_EQ(R.events[0].links[1].value, 3);
    ASSERT_EQ(R.event_uids.size(), 3u);
    // The event's type decides what its ints mean. Shoot_At's 40 is looked up as an object, while
    // Unhide_When_Dead's 30 and 31 are looked up as entities.
    EXPECT_EQ(R.event_uids[1][0], 400);  // Shoot_At's target object
    EXPECT_EQ(R.event_uids[2][0], 300);  // Unhide_When_Dead's entities
    EXPECT_EQ(R.event_uids[2][1], -1);
}

// A level holding every object and scripting section, in the writer order.
std::vector<uint8_t> full_level(int32_t version = 295) {
    kit_level_solid solid;
    level_add_square(&solid, -1, -1, 2);
    kit_level_room room;
    room.min = {-1, -1, -1};
    room.max = {1, 1, 1};
    solid.rooms.push_back(room);
    solid.faces.push_back(level_square_face(0, 0));
    std::vector<level_chunk> chunks;
    // Lets a callback write one section's body and appends it as a chunk. Chunks land in the file
    // in the order of these calls.
    auto add = [&](uint32_t id, auto write) {
        kit_bytes b;
        write(&b);
        chunks.emplace_back(id, b);
    };
    // The solid comes first, because the object and scripting sections are read only after it.
    chunks.emplace_back(0x0100, level_body_solid(solid, version));
    kit_spline_path spline;
    spline.uid = 60;
    spline.keys.resize(2);
    add(0x7779, [&](kit_bytes* b) { kit_put_spline_paths(b, {spline}, version); });
    add(0x10000, [&](kit_bytes* b) { kit_put_named_paths(b, {{"patrol", {0, 1}}}); });
    kit_event ev = event_of("Teleport", 70);
    ev.links = {80};
    add(0x0600, [&](kit_bytes* b) { kit_put_events(b, {ev, event_of("Goto", 71)}, version); });
    add(0x0F00, [&](kit_bytes* b) { kit_put_event_objects(b, {{72, {0, 0, 0}, KIT_IDENTITY}}); });
    add(0x0400, [&](kit_bytes* b) { kit_put_cutscene_cameras(b, {{73, {0, 0, 0}, KIT_IDENTITY}}); });
    kit_cutscene cs;
    cs.shots.resize(2);
    add(0x4000, [&](kit_bytes* b) { kit_put_cutscenes(b, {cs}, version); });
    kit_conversation conv;
    conv.lines.resize(1);
    add(0x7777, [&](kit_bytes* b) { kit_put_conversations(b, {conv}, version); });
    add(0x0500, [&](kit_bytes* b) { kit_put_ambient_sounds(b, {kit_ambient_sound{}}); });
    kit_mover_brush brush;
    brush.uid = 74;
    brush.solid = solid;
    add(0x2000, [&](kit_bytes* b) { kit_put_mover_brushes(b, {brush}, version); });
    add(0x30000, [&](kit_bytes* b) { kit_put_entities(b, {guard()}, version); });
    kit_item item;
    item.class_name = "Medical Kit";
    add(0x40000, [&](kit_bytes* b) { kit_put_items(b, {item}, version); });
    kit_item_spawn spawn;
    spawn.choices = {{"a", 1, 1.0f}, {"b", 1, 2.0f}};
    add(0x7679, [&](kit_bytes* b) { kit_put_item_spawns(b, {spawn}); });
    kit_clutter clutter;
    clutter.class_name = "crate";
    clutter.links = {1, 2};
    add(0x50000, [&](kit_bytes* b) { kit_put_clutter(b, {clutter}, version); });
    add(0x7680, [&](kit_bytes* b) { kit_put_dest_brushes(b, {kit_dest_brush{}}, version); });
    kit_trigger trig = trigger_with_links(75, 2);
    add(0x60000, [&](kit_bytes* b) { kit_put_triggers(b, {trig}, version); });
    // The mover names brush 74 and spline 60. Both sections stand earlier in the file, so the
    // mover's reader can find them.
    kit_mover mover = mover_with_keyframes(2);
    mover.members = {{74, {0, 0, 0}, KIT_IDENTITY}};
    mover.spline_uid = 60;
    add(0x3000, [&](kit_bytes* b) { kit_put_movers(b, {mover}, version); });
    kit_respawn_point respawn;
    respawn.name = "red";
    add(0x0700, [&](kit_bytes* b) { kit_put_respawn_points(b, {respawn}); });
    add(0x0E00, [&](kit_bytes* b) { kit_put_bolt_emitters(b, {kit_bolt_emitter{}}); });
    kit_glare glare;
    glare.corona = "glow.tga";
    add(0x7678, [&](kit_bytes* b) { kit_put_glares(b, {glare}, version); });
    kit_level_effect fx;
    fx.name = "sparks.vfx";
    add(0x7681, [&](kit_bytes* b) { kit_put_level_effects(b, {fx}, version); });
    add(0x70000, [&](kit_bytes* b) { kit_put_level_player_start(b, {0, 0.1f, 0}, KIT_IDENTITY); });
    return level_make(version, chunks);
}

class LevelObjectsLoad : public LevelSectionsFixture {
protected:
    level_pools baseline = level_pools::now();
    // The level is unloaded while the fakes are still installed, and the base class puts the real
    // calls back last.
    void TearDown() override {
        level_unload_for_test();
        EXPECT_EQ(level_pools::now(), baseline);
        EXPECT_EQ(mover_keyframe_pool_in_use(), 0);
        LevelSectionsFixture::TearDown();
    }
    // Damaged files may load or be refused; both are accepted. What counts is that the load ends
    // and that the pools hold as much afterwards as before.
    void load_and_release(const std::vector<uint8_t>& bytes, const char* what, size_t n) {
        R.keep_keyframes = false;  // the fake mover keeps nothing, so every keyframe must come back
        int32_t result = level_load_memory(bytes);
        EXPECT_TRUE(result == 0 || result == -1) << what << " " << n;
        level_unload_for_test();
        level_objects_reset();
        level_scripting_reset();
        // A failed ASSERT leaves just this helper, so callers ask HasFatalFailure and stop at the
        // first damaged file that leaks.
        ASSERT_EQ(level_pools::now(), baseline) << what << " " << n;
    }
};

TEST_F(LevelObjectsLoad, EverySectionReachesItsModule) {
    ASSERT_EQ(level_load_memory(full_level()), 0);
    EXPECT_EQ(R.events.size(), 3u);  // two events and the event object
    EXPECT_EQ(R.events[2].type, 21);
    EXPECT_EQ(Level_cutscene_camera_count, 1);
    EXPECT_EQ(Level_cutscene_count, 1);
    EXPECT_EQ(R.conversations_given, 1);
    EXPECT_EQ(Level_path_count, 1);
    EXPECT_EQ(R.entities.size(), 1u);
    // The guard names no path, so -1 is expected although the level holds one.
    EXPECT_EQ(R.entities[0].path_index, -1);
    EXPECT_EQ(R.items.size(), 2u);  // the placed item and the spawn's pick
    EXPECT_EQ(R.triggers.size(), 1u);
    ASSERT_EQ(R.movers.size(), 1u);
    // The mover's spline uid 60 has become index 0 of the path table, and flag 0x10000 is set with
    // it.
    EXPECT_EQ(R.movers[0].spline_path, 0);
    EXPECT_EQ(R.movers[0].flags & 0x10000u, 0x10000u);
    EXPECT_EQ(R.movers[0].member_count, 1);  // the mover brush of uid 74
    EXPECT_EQ(Level_bolt_emitter_count, 1);
    EXPECT_EQ(R.glares.size(), 1u);
    EXPECT_EQ(R.effects.size(), 1u);
    EXPECT_TRUE(R.player_start);
    R.movers.clear();  // the fake movers held the keyframes: give them back before the pool check
    mover_keyframe_pool_reset();
}

TEST_F(LevelObjectsLoad, CutAtEveryOffset) {
    std::vector<uint8_t> bytes = full_level();
    // Tries every third length, beginning with an empty file, so cuts fall inside the header,
    // chunk frames and bodies of each kind.
    for (size_t n = 0; n < bytes.size(); n += 3) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        load_and_release(cut, "cut at", n);
        if (HasFatalFailure()) return;
    }
}

TEST_F(LevelObjectsLoad, BadSectionCounts) {
    const std::vector<uint8_t> bytes = full_level();
    // The header takes 30 bytes beside the level's name, so this is where the first chunk starts.
    // A change in the header's layout or in the default name has to be followed here.
    const size_t header = 30 + std::strlen("Test level");
    auto word = [&](size_t at) {
        return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    int32_t patched_sections = 0;
    // Walks the chunk frames: the id, the size 4 bytes later, and the next frame at 8 + size. An
    // id of 0 is the end marker.
    for (size_t at = header; at + 8 <= bytes.size() && word(at) != 0; at += 8 + word(at + 4)) {
        uint32_t id = word(at);
        if (id == 0x0100 || id == 0x70000) continue;  // no count leads these bodies
        ++patched_sections;
        // As signed numbers these are -1, the largest and the smallest int, a count far beyond the
        // file, and 1000, which is small enough to look possible.
        for (uint32_t v : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x01000000u, 1000u}) {
            std::vector<uint8_t> patched = bytes;
            // The count is the first word of the body, 8 bytes after the frame's start, and is
            // written lowest byte first.
            for (int i = 0; i < 4; ++i) patched[at + 8 + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
            load_and_release(patched, "section count", id);
            if (HasFatalFailure()) return;
        }
    }
    // Guards the walk itself: full_level holds 22 chunks, and 20 remain without the solid and the
    // player start. A section added there has to be counted here.
    EXPECT_EQ(patched_sections, 20);
}

TEST_F(LevelObjectsLoad, FlippedBytes) {
    // Version 250 sends the damage through the older forms of the readers as well.
    std::vector<uint8_t> bytes = full_level(250);
    // A fixed seed, so a failing round can be run again with the same damage.
    std::mt19937 random(24);
    std::uniform_int_distribution<size_t> where(200, bytes.size() - 1);  // past the solid
    std::uniform_int_distribution<int> bit(0, 7);
    for (size_t round = 0; round < 1500; ++round) {
        std::vector<uint8_t> damaged = bytes;
        damaged[where(random)] ^= static_cast<uint8_t>(1u << bit(random));
        // A flipped link count may ask for more links than a record holds: that stop is the
        // game's own, so those rounds are left out here.
        load_and_release(damaged, "round", round);
        if (HasFatalFailure()) return;
    }
}

// The counts, indices and positions below follow the text of demo.txt. Adding a node, a path, a
// guard or an item there can shift them, and this test then has to follow.
TEST_F(LevelObjectsLoad, DemoLevelLoadsWithItsNavPointsItemsAndStart) {
    std::vector<uint8_t> text;
    ASSERT_TRUE(kit_read_file(std::string(ZQ2_SOURCE_DIR) + "/demo/levels/demo.txt", &text));
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(kit_level_compile(std::string(text.begin(), text.end()), &bytes, &error)) << error;
    ASSERT_EQ(level_load_memory(bytes, "demo.zql"), 0);
    EXPECT_EQ(Path_node_table.count, 26);
    // The store's cover faces down the corridor within its 120-degree cone.
    const g_path_node* cover = nullptr;
    for (int32_t i = 0; i < Path_node_table.count; ++i)
        if (Path_node_table.nodes[i]->flags & NAV_SPECIAL) cover = Path_node_table.nodes[i];
    ASSERT_NE(cover, nullptr);
    EXPECT_TRUE(cover->flags & NAV_DIRECTIONAL);
    EXPECT_NEAR(cover->orientation.forward.z, -1.0f, 1e-5f);
    // The cosine is taken of half the cone: 120 / 2 = 60 degrees gives 0.5.
    EXPECT_NEAR(cover->cone_cos, 0.5f, 1e-5f);
    // The side room's patrol: its three nodes by their places in the file, the far one with a 2 s
    // wait (the gallery's patrol comes second, the barracks' beat third).
    ASSERT_EQ(Level_path_count, 3);
    EXPECT_STREQ(Level_paths[0].name, "side_patrol");
    ASSERT_EQ(Level_paths[0].point_count, 3);
    // The points of a path are indices into Path_node_table, which is how the waits of nodes 18
    // and 19 are found below.
    EXPECT_EQ(Level_paths[0].points[0], 5);
    EXPECT_EQ(Level_paths[0].points[1], 18);
    EXPECT_EQ(Level_paths[0].points[2], 19);
    EXPECT_FLOAT_EQ(Path_node_table.nodes[19]->aux_value, 2.0f);
    EXPECT_FLOAT_EQ(Path_node_table.nodes[18]->aux_value, 0.0f);
    // The patrol guard names its path, the order, its waypoint AI and its alarm's uid; the others
    // have none.
    ASSERT_EQ(R.entities.size(), 4u);
    const level_entity_record& side = R.entities[2];
    EXPECT_EQ(side.path_index, 0);
    // Mode 2 is what level_path_mode_from_name returns for "Ping Pong".
    EXPECT_EQ(side.path_mode, 2);
    EXPECT_EQ(side.ai_mode, 4);
    EXPECT_GE(side.pass_1[1], 6200);
    EXPECT_EQ(R.entities[0].path_index, -1);
    EXPECT_EQ(R.entities[0].pass_1[1], -1);
    // Seven placed items (the last the health kit at the start), then the pick of the side room's
    // spawn point.
    ASSERT_EQ(R.items.size(), 8u);
    // The fake notes each name it is asked about, so the list is cut to the seven placed items;
    // the spawn point's pick is an eighth lookup.
    EXPECT_EQ(std::vector<std::string>(R.item_classes.begin(), R.item_classes.begin() + 7),
              (std::vector<std::string>{"inven_HealthKit", "ammo_glock", "ammo_grenade_launcher", "weapon_glock",
                                        "weapon_grenade_launcher", "homing_mine", "inven_HealthKit"}));
    EXPECT_FLOAT_EQ(R.items[6].position.z, -6.0f);
    EXPECT_FLOAT_EQ(R.items[3].position.x, -3.0f);
    EXPECT_NEAR(R.items[3].orientation.forward.x, 1.0f, 1e-6f);  // heading 90
    EXPECT_EQ(R.items[4].respawn_ms, 30000);
    EXPECT_FLOAT_EQ(R.items[7].position.x, 14.0f);
    EXPECT_EQ(R.items[0].uid, 2000);
    ASSERT_TRUE(R.player_start);
    EXPECT_FLOAT_EQ(R.start_position.z, -6.0f);
}

}  // namespace

// Both path names and mode names ignore case, but a mode's spacing counts: "PING PONG" gives 2 and
// "pingpong" gives 0, like an empty text. An unknown path gives -1.
TEST_F(LevelScripting, NamedPathsIgnoreCaseAndModeNamesAreExact) {
    kit_bytes body;
    kit_put_named_paths(&body, {{"patrol_a", {3, 4}}});
    read_body(level_read_paths, body);
    EXPECT_EQ(level_path_count(), 1);
    EXPECT_EQ(level_find_path("PATROL_A"), 0);
    EXPECT_EQ(level_find_path("patrol_b"), -1);
    const std::pair<const char*, int32_t> modes[] = {{"loop", 1}, {"Ping Pong", 2}, {"PING PONG", 2}, {"pingpong", 0},
                                                     {"", 0}};
    for (const auto& [text, mode] : modes) EXPECT_EQ(level_path_mode_from_name(text), mode) << text;
    level_reset_paths();
    EXPECT_EQ(level_path_count(), 0);
}

TEST_F(LevelScripting, OldPathsMakeLinkedNavNodesOfTheirInlinePoints) {
    // The node table is shared and the fixture does not clear it, so it is emptied before the
    // count is checked and again at the end.
    path_node_level_reset(&Path_node_table);
    kit_bytes body;
    // Written by hand in the old form, where a path carries its points itself: for each point an
    // int, a position, a byte and a radius. Newer files hold indices of nodes instead.
    kit_put_i32(&body, 1);
    kit_put_string16(&body, "old");
    kit_put_i32(&body, 3);
    for (int32_t k = 0; k < 3; ++k) {
        kit_put_i32(&body, 0);
        kit_put_vector(&body, {static_cast<float>(k), 0.0f, 0.0f});
        kit_put_u8(&body, 1);
        kit_put_f32(&body, 1.5f);
    }
    EXPECT_EQ(read_body(level_read_paths, body, 139), static_cast<int32_t>(body.data.size()));
    ASSERT_EQ(level_path_count(), 1);
    ASSERT_EQ(Level_paths[0].point_count, 3);
    ASSERT_EQ(Path_node_table.count, 3);
    // The loader turns the inline points into nodes and stores their indices, so an old path is
    // used just like a new one.
    const g_path_node* middle = Path_node_table.nodes[Level_paths[0].points[1]];
    EXPECT_EQ(middle->position.x, 1.0f);
    EXPECT_EQ(middle->radius, 1.5f);
    // The pass radius and the height are not in the body; the reader fills them in for old points.
    EXPECT_EQ(middle->pass_radius, 0.5f);
    EXPECT_EQ(middle->height, 2.0f);
    EXPECT_EQ(middle->neighbour_count, 2) << "linked both ways to the points before and after it";
    // The first point has a neighbour on one side only, so the path is a chain and not closed into
    // a ring.
    EXPECT_EQ(Path_node_table.nodes[Level_paths[0].points[0]]->neighbour_count, 1);
    path_node_level_reset(&Path_node_table);
}
