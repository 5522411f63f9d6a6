/*
 * Builds level files in memory chunk by chunk, reorders or damages some of them, and checks the
 * loader's return value, Level_state and the console buffer. Small helpers supply chunk bodies,
 * level_make puts a header and chunk frames around them, and level_load_memory runs the load. The
 * fixture keeps the loader's hooks and link lookups from before each test, puts them back
 * afterwards, unloads and compares the pool counts with those at the start. Two tests call the
 * link resolver and the mirror matching directly, and the last two repeat the walk over a file
 * object.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/fatal_error.h"
#include "core/localize.h"
#include "level_test_support.h"
#include "world/level_scripting.h"
#include "tests/core/fs_fixture.h"

namespace {

// A solid of one room with one face: enough for the walk to find a static solid.
kit_bytes small_solid(int32_t version) {
    // The version shapes the body, so a test that expects the solid to load passes the same number
    // here and to level_make.
    kit_level_solid s;
    kit_level_room r;
    r.uid = 1;
    r.max = {2, 2, 2};
    s.rooms.push_back(r);
    level_add_square(&s, 0, 0, 2);
    s.faces.push_back(level_square_face(0, 0));
    return level_body_solid(s, version);
}

// The fields get values that differ from one another, so a field read from the wrong place is
// noticed. tint_alpha is wider than a byte on purpose: of 0x1234 the loader is expected to keep
// 0x34.
kit_level_properties fog_far(float far) {
    kit_level_properties p;
    p.carve_texture = "carve.tga";
    p.fog_far = far;
    p.fog_near = 5;
    p.ambient[0] = 10;
    p.tint[1] = 77;
    p.tint_alpha = 0x1234;
    return p;
}

std::vector<uint32_t> Calls;

// Reads one integer however long the chunk is. A longer body therefore leaves the stream short of
// the chunk's end, and the loader has to find the next header from the chunk size.
bool record_events(stream_reader* s) {
    Calls.push_back(0x0600);
    stream_read_int_v(s, 0, 0);
    return true;
}

class LevelFile : public ::testing::Test {
protected:
    // These members are filled when the fixture object is constructed, before SetUp and the test
    // body can change anything.
    level_pools baseline = level_pools::now();
    level_file_hooks saved_hooks = Level_file_hooks;
    level_link_lookups saved_lookups = Level_link_lookups;
    void SetUp() override {
        Calls.clear();
        console_set_output_hook([](const char*) {});
        // A marker text: if it is still there after a load, the loader wrote no message.
        std::strcpy(Console_output_buffer, "untouched");
    }
    void TearDown() override {
        // The game's own wiring comes back for the suites after this one.
        level_file_set_section_reader(0x0600, level_file_read_events);
        Level_file_hooks = saved_hooks;
        Level_link_lookups = saved_lookups;
        console_set_output_hook(nullptr);
        // The level goes before the counts are compared, since its solids and rooms would
        // otherwise look like leaks. Tests that unloaded by themselves get here too, so the call
        // must also work with nothing loaded.
        level_unload_for_test();
        EXPECT_EQ(level_pools::now(), baseline);
    }
};

}  // namespace

// Versions 201 to 295 are accepted, both ends included; the rows stand on each end and one step
// beyond it.
TEST_F(LevelFile, VersionLimitsAndMagic) {
    struct version_case {
        int32_t version;
        int32_t result;
        const char* message;
    } cases[] = {
        {201, 0, "untouched"},
        {295, 0, "untouched"},
        {200, -1, "Level version number '200' is too old.\n"},
        {296, -1, "Level version number '296' is too new.\n"},
        {-5, -1, "Level version number '-5' is too old.\n"},
    };
    for (const version_case& c : cases) {
        std::strcpy(Console_output_buffer, "untouched");
        EXPECT_EQ(level_load_memory(level_make(c.version, {{0x0100, small_solid(c.version)}})), c.result) << c.version;
        EXPECT_STREQ(Console_output_buffer, c.message);
        // A refused file must not leave a solid behind, and an accepted one must have one.
        EXPECT_EQ(Level_state.static_solid != nullptr, c.result == 0);
        if (c.result == 0) {
            EXPECT_EQ(Level_state.version, c.version);
        }
        level_unload_for_test();
    }
    std::vector<uint8_t> bytes = level_make(295, {{0x0100, small_solid(295)}});
    // One changed bit in the first byte spoils the file's magic. Unlike a wrong version, this is
    // refused without a message, so the marker text stays.
    bytes[0] ^= 1;
    std::strcpy(Console_output_buffer, "untouched");
    EXPECT_EQ(level_load_memory(bytes), -1);
    EXPECT_STREQ(Console_output_buffer, "untouched");
}

TEST_F(LevelFile, HeaderFieldsAndName) {
    kit_bytes file;
    kit_level_header h;
    h.values[0] = 11;
    h.values[4] = -4;
    h.name = std::string(120, 'n');
    // The file ends right after its header, with neither chunks nor an end marker. That still
    // counts as a successful load, without a static solid.
    kit_put_level_header(&file, h);
    EXPECT_EQ(level_load_memory(file.data), 0);
    EXPECT_EQ(Level_state.header_values[0], 11);
    EXPECT_EQ(Level_state.header_values[4], -4);
    // Of the 120 letters 95 are kept; the rest of a long name is cut rather than refused.
    EXPECT_EQ(std::string(Level_state.name), std::string(95, 'n'));
    EXPECT_EQ(Level_state.static_solid, nullptr);
}

// A name of the form XSTR(n) is replaced by string n of the language table. A sign, blanks and a
// second argument are accepted. A negative number, one with no string stored and one too large for
// an integer give "?", while other names pass through as they are.
TEST_F(LevelFile, LocalisedNames) {
    lang_store_string("Twelfth level", 12);
    struct name_case {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"XSTR(12)", "Twelfth level"},
        {"XSTR( +12, \"x\")", "Twelfth level"},
        {"XSTR(-1)", "?"},
        {"XSTR(900)", "?"},
        {"XSTR(99999999999999999999)", "?"},
        {"Plain name", "Plain name"},
    };
    for (const name_case& c : cases) {
        EXPECT_EQ(level_load_memory(level_make(295, {}, true, c.stored)), 0);
        EXPECT_STREQ(Level_state.name, c.shown) << c.stored;
    }
}

// The properties at the forms of several versions, followed by a chunk that must still be
// found where it starts.
TEST_F(LevelFile, PropertiesAcrossVersions) {
    // The versions lie on both sides of changes in the layout. At 258 the tint is expected to stay
    // 0, and from 270 it is read; the level flag is 0 at 272 and set at 287. A reader that took a
    // field too many or too few would show it in the values that follow.
    for (int32_t v : {201, 246, 247, 258, 270, 272, 287, 295}) {
        SCOPED_TRACE(v);
        std::vector<uint8_t> bytes = level_make(v, {{0x0900, level_body_properties(fog_far(300), v)},
                                                    {0x0100, small_solid(v)},
                                                    {0x1000001, level_body_options(true, v)}});
        ASSERT_EQ(level_load_memory(bytes), 0);
        EXPECT_EQ(Level_state.fog_far, 300);
        EXPECT_EQ(Level_state.fog_far_default, 300);
        EXPECT_EQ(Level_state.fog_near, 5);
        EXPECT_EQ(Level_state.ambient_color[0], 10);
        EXPECT_EQ(Level_state.tint_color[1], v >= 270 ? 77 : 0);
        EXPECT_EQ(Level_state.tint_color[3], v >= 270 ? 0x34 : 0);
        EXPECT_EQ(Level_state.level_flag, v >= 285);
        EXPECT_EQ(Level_state.editor_arena_size, 1234);
        EXPECT_NE(Level_state.static_solid, nullptr);
        level_unload_for_test();
    }
}

// Bodies that are longer or shorter than their readers: the next chunk header is read at
// body start + size, in phase 1 and in phase 2.
TEST_F(LevelFile, ChunksTooLongOrTooShort) {
    for (int32_t slack : {-6, -1, 0, 1, 9}) {
        SCOPED_TRACE(slack);
        kit_bytes props = level_body_properties(fog_far(300), 295);
        kit_bytes options = level_body_options(true, 295);
        kit_bytes solid = small_solid(295);
        for (kit_bytes* b : {&props, &options, &solid}) {
            // A positive slack pads the body with filler bytes and a negative one cuts its end
            // off. Slack 0 goes through the second branch and resizes by nothing, which gives the
            // plain case.
            if (slack > 0) b->data.insert(b->data.end(), static_cast<size_t>(slack), 0xEE);
            else b->data.resize(b->data.size() - static_cast<size_t>(-slack));
        }
        // The solid in this file is intact, so the odd lengths fall on the properties in phase 1
        // and on the options in phase 2. The 0x0600 chunk stands last to show that its header was
        // still found.
        std::vector<uint8_t> bytes = level_make(
            295, {{0x0900, props}, {0x0100, small_solid(295)}, {0x1000001, options}, {0x0600, options}});
        level_file_set_section_reader(0x0600, record_events);
        Calls.clear();
        ASSERT_EQ(level_load_memory(bytes), 0);
        EXPECT_EQ(Calls.size(), 1u);
        // With a body cut short the fields at its end have no defined source, so the values are
        // compared just for whole bodies.
        if (slack >= 0) {
            EXPECT_EQ(Level_state.fog_far, 300);
            EXPECT_TRUE(Level_state.level_flag);
        }
        level_unload_for_test();

        // A static solid whose body is cut short is refused; one with slack loads.
        bytes = level_make(295, {{0x0100, solid}, {0x1000001, level_body_options(true, 295)}});
        int32_t result = level_load_memory(bytes);
        EXPECT_EQ(result, slack >= 0 ? 0 : -1);
        if (result == 0) {
            EXPECT_TRUE(Level_state.level_flag);
        }
        level_unload_for_test();
    }
}

TEST_F(LevelFile, SectionsReadOnlyInTheirPhase) {
    level_file_set_section_reader(0x0600, record_events);
    kit_bytes one_int;
    kit_put_i32(&one_int, 5);
    // The static solid divides the phases. The first 0x0600 stands before it and is passed over,
    // the properties with 300 are read, and the solid ends phase 1. After it the properties with
    // 700 and the second solid are passed over, and the second 0x0600 is read. One call and a fog
    // of 300 are left.
    std::vector<uint8_t> bytes = level_make(295, {{0x0600, one_int},
                                                  {0x0900, level_body_properties(fog_far(300), 295)},
                                                  {0x0100, small_solid(295)},
                                                  {0x0900, level_body_properties(fog_far(700), 295)},
                                                  {0x0100, small_solid(295)},
                                                  {0x0600, one_int},
                                                  {0x0200, one_int},
                                                  {0x12345, one_int}});
    level_pools before = level_pools::now();
    ASSERT_EQ(level_load_memory(bytes), 0);
    EXPECT_EQ(Level_state.fog_far, 300);
    EXPECT_EQ(Calls, std::vector<uint32_t>{0x0600});
    // One more solid than before: the second 0x0100 chunk did not build another.
    EXPECT_EQ(level_pools::now().solids, before.solids + 1);
    EXPECT_EQ(level_file_section_phase(0x0900), 1);
    EXPECT_EQ(level_file_section_phase(0x30000), 2);
    EXPECT_EQ(level_file_section_phase(0x0200), 0);
    EXPECT_EQ(level_file_set_section_reader(0x0900, record_events), nullptr);  // phase 1 is built in
}

TEST_F(LevelFile, WithoutStaticSolid) {
    level_file_set_section_reader(0x0600, record_events);
    kit_bytes one_int;
    kit_put_i32(&one_int, 5);
    // Phase 2 does not begin without a static solid, so the 0x0600 chunk is not read, whether the
    // file has an end marker or just stops. Calls is checked once at the end, for these loads and
    // the one below.
    for (bool end_marker : {true, false}) {
        std::vector<uint8_t> bytes =
            level_make(295, {{0x0900, level_body_properties(fog_far(300), 295)}, {0x0600, one_int}}, end_marker);
        EXPECT_EQ(level_load_memory(bytes), 0);
        EXPECT_EQ(Level_state.fog_far, 300);
        EXPECT_EQ(Level_state.static_solid, nullptr);
        EXPECT_EQ(Level_state.static_solid_pending, 1);
        level_unload_for_test();
    }
    // An end marker before the static solid ends the file: nothing after it is read.
    kit_bytes file;
    kit_put_level_header(&file, kit_level_header{});
    kit_put_level_chunk(&file, 0x0900, level_body_properties(fog_far(300), 295));
    kit_put_level_end(&file);
    kit_put_level_chunk(&file, 0x0600, one_int);
    kit_put_level_chunk(&file, 0x0100, small_solid(295));
    EXPECT_EQ(level_load_memory(file.data), 0);
    EXPECT_EQ(Level_state.fog_far, 300);
    EXPECT_EQ(Level_state.static_solid, nullptr);
    EXPECT_TRUE(Calls.empty());
}

// The check chunk passes with 0 and fails the load with 1. It is met after the solid has been
// built, so a load that returned -1 can still need an unload. The mesh list stands before the
// solid and fails while there is none.
TEST_F(LevelFile, LoadsThatEndEarly) {
    kit_bytes check_true, check_false, mesh;
    kit_put_u8(&check_true, 1);
    kit_put_u8(&check_false, 0);
    // The name goes in without an extension; the message shows that the loader adds its own before
    // looking for the mesh.
    kit_put_level_resources(&mesh, 0x7003, {"crate"});
    EXPECT_EQ(level_load_memory(level_make(295, {{0x0100, small_solid(295)}, {0x7901, check_false}})), 0);
    level_unload_for_test();
    EXPECT_EQ(level_load_memory(level_make(295, {{0x0100, small_solid(295)}, {0x7901, check_true}})), -1);
    EXPECT_STREQ(Console_output_buffer, "Level needs to be resaved with Calculate Fast Geometry checked");
    level_unload_for_test();
    // No mesh loader answers yet, so any listed mesh fails the load.
    EXPECT_EQ(level_load_memory(level_make(295, {{0x7003, mesh}, {0x0100, small_solid(295)}})), -1);
    EXPECT_STREQ(Console_output_buffer, "Failed to load a K3D specified in the level resource! (crate.zqm)");
    EXPECT_EQ(Level_state.static_solid, nullptr);
}

TEST_F(LevelFile, OtherResourceListsAreReadPast) {
    std::vector<level_chunk> chunks;
    for (uint32_t id : {0x7001u, 0x7002u, 0x7004u, 0x7005u}) {
        kit_bytes b;
        kit_put_level_resources(&b, id, {"one.x", "two"});
        chunks.push_back({id, b});
    }
    // A negative count must be taken as an empty list. The properties behind it are then still
    // found at their place.
    kit_bytes bad_count;
    kit_put_i32(&bad_count, -3);
    chunks.push_back({0x7005, bad_count});
    chunks.push_back({0x0900, level_body_properties(fog_far(300), 295)});
    chunks.push_back({0x0100, small_solid(295)});
    EXPECT_EQ(level_load_memory(level_make(295, chunks)), 0);
    EXPECT_EQ(Level_state.fog_far, 300);
}

TEST_F(LevelFile, DamagedChunkFramesFailTheLoad) {
    // Written without an end marker, so the bytes added below are read as the start of one more
    // chunk.
    std::vector<uint8_t> good = level_make(295, {{0x0100, small_solid(295)}}, false);
    // A chunk header is 8 bytes, the id and then the size. Cuts at 1 and 3 end inside the id, and
    // the one at 6 ends inside the size.
    for (size_t cut : {1u, 3u, 6u}) {
        std::vector<uint8_t> bytes = good;
        kit_bytes tail;
        kit_put_u32(&tail, 0x0900);
        kit_put_u32(&tail, 100);
        bytes.insert(bytes.end(), tail.data.begin(), tail.data.begin() + static_cast<long>(std::min<size_t>(cut, 8)));
        EXPECT_EQ(level_load_memory(bytes), -1) << cut;
        level_unload_for_test();
    }
    // A size far beyond the file, in phase 1.
    kit_bytes file;
    kit_level_header h;
    kit_put_level_header(&file, h);
    // Taken as a signed 32-bit number this size is -16, so adding it carelessly to the body's
    // start would step backwards instead of past the end of the file.
    kit_put_level_chunk_sized(&file, 0x0900, 0xFFFFFFF0u, level_body_properties(fog_far(1), 295));
    EXPECT_EQ(level_load_memory(file.data), -1);
}

// The fix-up steps run after the walk, in their order, and the mirror match gets the solid.
TEST_F(LevelFile, HooksRunInOrder) {
    // Static so that the hooks, which capture nothing, can reach it.
    static std::vector<std::string> order;
    order.clear();
    Level_file_hooks.begin_load = [] { order.push_back("begin"); };
    Level_file_hooks.reset_level_values = [](bool full) { order.push_back(full ? "reset full" : "reset"); };
    Level_file_hooks.fixup_triggers = [] { order.push_back("triggers"); };
    Level_file_hooks.fixup_events = [] { order.push_back("events"); };
    Level_file_hooks.fixup_nav_points = [] { order.push_back("nav"); };
    Level_file_hooks.retarget_bolt_emitters = [] { order.push_back("bolts"); };
    // The solid passed in must be the loaded one and not null; otherwise "mirrors?" is recorded
    // and the comparison below fails.
    Level_file_hooks.match_mirrors = [](g_solid* solid) {
        order.push_back(solid == Level_state.static_solid && solid != nullptr ? "mirrors" : "mirrors?");
    };
    level_file_set_section_reader(0x0600, [](stream_reader*) {
        order.push_back("section");
        return true;
    });
    kit_bytes empty;
    ASSERT_EQ(level_load_memory(level_make(295, {{0x0100, small_solid(295)}, {0x0600, empty}})), 0);
    // The full reset comes after the sections have been read, not before them, and the fix-ups
    // follow in the order triggers, events, nav points, bolt emitters, mirrors.
    EXPECT_EQ(order, (std::vector<std::string>{"begin", "section", "reset full", "triggers", "events", "nav", "bolts",
                                               "mirrors"}));
}

namespace {

// Recording fakes of the lookups: each knows a few uids and notes what it was asked.
std::vector<std::string> Asked;
int32_t fake_event(int32_t uid) {
    Asked.push_back("event " + std::to_string(uid));
    return uid == 10 ? 100 : -1;
}
// It also knows uid 10, which fake_event answers too, so that uid shows which lookup goes first.
int32_t fake_conversation(int32_t uid) {
    Asked.push_back("conversation " + std::to_string(uid));
    return uid == 20 || uid == 10 ? 2 : -1;
}
int32_t fake_object(int32_t uid) {
    Asked.push_back("object " + std::to_string(uid));
    return uid == 30 ? 0x00050003 : -1;
}
int32_t fake_nav(int32_t uid) {
    Asked.push_back("nav " + std::to_string(uid));
    return uid == 40 ? 7 : -1;
}

}  // namespace

// The resolver asks for an event, a conversation, an object and last, if allowed, a nav point, and
// stops at the first answer that is not -1. For uid 20 the event lookup gives -1 and the
// conversation lookup 2, so two questions are noted. A link that finds nothing keeps its uid as
// its value.
TEST(LevelFixup, LinkKinds) {
    Level_link_lookups = {fake_event, fake_conversation, fake_object, fake_nav};
    struct link_case {
        int32_t uid;
        bool nav_points;
        int32_t value, kind;
        size_t asked;
    } cases[] = {
        {10, true, 100, LEVEL_LINK_EVENT, 1},  // first match wins
        {20, true, 2, LEVEL_LINK_CONVERSATION, 2},
        {30, false, 0x00050003, LEVEL_LINK_OBJECT, 3},
        {40, true, 7, LEVEL_LINK_NAV_POINT, 4},  // an event's link to a nav point
        {40, false, 40, LEVEL_LINK_UNRESOLVED, 3},  // a trigger's link to the same uid
        {55, true, 55, LEVEL_LINK_UNRESOLVED, 4},
    };
    for (const link_case& c : cases) {
        Asked.clear();
        level_link slot = {c.uid, LEVEL_LINK_PENDING};
        level_link_resolve(&slot, c.nav_points);
        EXPECT_EQ(slot.value, c.value) << c.uid;
        EXPECT_EQ(slot.kind, c.kind) << c.uid;
        EXPECT_EQ(Asked.size(), c.asked) << c.uid;
    }
    // With value-initialised lookups nothing is found, and the link must end unresolved with its
    // uid kept.
    Level_link_lookups = level_link_lookups{};
    level_link slot = {10, LEVEL_LINK_PENDING};
    level_link_resolve(&slot, true);
    EXPECT_EQ(slot.kind, LEVEL_LINK_UNRESOLVED);
    EXPECT_EQ(slot.value, 10);
}

TEST(LevelFixup, MirrorRoomMatch) {
    level_pools before = level_pools::now();
    kit_level_solid s;
    kit_level_room regular;
    s.rooms.push_back(regular);
    kit_level_room empty_mirror;  // no faces: passed over rather than read
    empty_mirror.flags = 0x80000000u | G_ROOM_MIRROR;
    s.rooms.push_back(empty_mirror);
    // Differs from the empty mirror room only through the first face below, which names room 2.
    kit_level_room mirror = empty_mirror;
    s.rooms.push_back(mirror);
    kit_level_room plain_detail;
    plain_detail.flags = 0x80000000u;
    s.rooms.push_back(plain_detail);
    level_add_square(&s, 0, 0, 2);
    s.vertices.push_back({0, 3, 0});
    s.vertices.push_back({2, 3, 0});
    s.vertices.push_back({2, 3, 2});
    s.vertices.push_back({0, 3, 2});
    s.faces.push_back(level_square_face(0, 2));
    kit_level_face high = level_square_face(4, 3);
    high.d = -3;
    s.faces.push_back(high);
    g_solid* solid = level_read_body(level_body_solid(s, 295), 295);
    ASSERT_NE(solid, nullptr);
    g_room* room = g_solid_room_by_id(solid, 2);

    // The square at y = 0 belongs to the mirror room. The flipped plane lies the other way round
    // and 0.0005 off and must still match, so either side counts and small differences are
    // allowed. The tilted one is about 8 degrees off (cosine 0.99) and must not match.
    plane floor = {{0, 1, 0}, 0};
    plane flipped = {{0, -1, 0}, 0.0005f};
    plane tilted = {{0, 0.99f, 0.141f}, 0};
    plane raised = {{0, 1, 0}, -3};  // only the room without the mirror flag lies there
    EXPECT_EQ(level_mirror_find_room(solid, &floor), room);
    EXPECT_EQ(level_mirror_find_room(solid, &flipped), room);
    EXPECT_EQ(level_mirror_find_room(solid, &tilted), nullptr);
    EXPECT_EQ(level_mirror_find_room(solid, &raised), nullptr);

    vector3 min, max;
    level_mirror_room_box(room, &floor, 0.25f, &min, &max);
    // The square reaches from 0 to 2 along x and z, and the box adds 1 and GEOM_EPSILON on each
    // side: 0 - 1 below and 2 + 1 above.
    EXPECT_NEAR(min.x, -1 - GEOM_EPSILON, 1e-4);
    EXPECT_NEAR(max.z, 3 + GEOM_EPSILON, 1e-4);
    EXPECT_NEAR(max.y, 4, 1e-3);  // the centre (y = 0) plus 1 / 0.25 along the normal
    // A zero here would make 1 / 0 of the reach along the normal, so it must be caught and the box
    // stay finite.
    level_mirror_room_box(room, &floor, 0.0f, &min, &max);
    EXPECT_TRUE(std::isfinite(max.y));
    g_solid_free(solid);
    EXPECT_EQ(level_pools::now(), before);
}

// The same walk over the file object, whose seeks are real.
class LevelFileObject : public fs_fixture {};

TEST_F(LevelFileObject, ResyncThroughTheFileObject) {
    console_set_output_hook([](const char*) {});
    // One chunk is 3 bytes short and another 5 too long, so the walk has to seek backwards once
    // and forwards once to meet the next header.
    kit_bytes props = level_body_properties(fog_far(300), 295);
    props.data.resize(props.data.size() - 3);
    kit_bytes options = level_body_options(true, 295);
    options.data.insert(options.data.end(), 5, 0xEE);
    add_loose("walk.zql", level_make(295, {{0x0900, props}, {0x0100, small_solid(295)}, {0x1000001, options},
                                           {0x1000001, level_body_options(false, 295)}}));
    cfile f;
    file_init(&f);
    ASSERT_EQ(file_open(&f, "walk.zql", FILE_READ), 0);
    stream_reader s;
    stream_attach_file(&s, &f);
    EXPECT_EQ(level_file_load(&s), 0);
    // The loader closes the file it was given; the caller still destroys the object.
    EXPECT_FALSE(file_is_open(&f));
    EXPECT_FALSE(Level_state.level_flag);  // the second options chunk was found and read
    EXPECT_NE(Level_state.static_solid, nullptr);
    file_destroy(&f);
    console_set_output_hook(nullptr);
    level_unload_for_test();
}

// A refused file gives its slot back: only five files can be open at once.
TEST_F(LevelFileObject, RefusedFilesAreClosed) {
    console_set_output_hook([](const char*) {});
    add_loose("old.zql", level_make(150, {{0x0100, small_solid(295)}}));
    // Two rounds more than there are slots: if a refused load kept its slot, file_open would fail
    // once the slots ran out. The file is refused for its version, 150.
    for (int i = 0; i < FILE_SLOT_COUNT + 2; ++i) {
        cfile f;
        file_init(&f);
        ASSERT_EQ(file_open(&f, "old.zql", FILE_READ), 0) << i;
        stream_reader s;
        stream_attach_file(&s, &f);
        EXPECT_EQ(level_file_load(&s), -1);
        EXPECT_FALSE(file_is_open(&f));
        file_destroy(&f);
    }
    console_set_output_hook(nullptr);
    level_unload_for_test();
}
