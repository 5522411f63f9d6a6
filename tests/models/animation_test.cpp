// Animation memory (blocks, eviction, unloading), loads from files, caller buffers and the
// background queue, validation of whole images, and sampling of keys, weights and morphs.
#include "tests/core/fs_fixture.h"
#include "tests/models/models_fixture.h"

#include "models/animation.h"
#include "models/skeleton.h"

#include <cmath>

namespace {

// Runs the animation store against small files written for each test: pool memory and eviction,
// synchronous and queued loads, caller buffers, rejection of broken images, and sampling. A test
// first calls register_files, which writes a skeleton table and starts the animation system, and
// then add_anim for the files that should exist; a registered name without a file serves as a
// failing load. The records found by anim_find carry the shared state, namely flags, data,
// references and last use, and the tests read or set these directly. The count of used pool blocks
// shows whether memory was given back.
struct Anim : fs_fixture {
    console_capture console;

    void SetUp() override
    {
        fs_fixture::SetUp();
        mem_heaps_init();
    }

    // Registers the files as states of one skeleton (seven groups keep every group small).
    void register_files(const std::vector<std::string>& files)
    {
        kit_skeleton s{"test", {kit_skeleton_group{}}};
        for (const std::string& f : files)
            s.groups[0].states.push_back({"s_" + f, f, {}});
        // The table has to be written before anim_init, which sets up the records that anim_find
        // returns. Records keep the table's order, and both eviction ties and anim_index depend on
        // it.
        std::string text = kit_skeleton_table_text({s});
        add_loose("skeleton.tbl", std::vector<uint8_t>(text.begin(), text.end()));
        anim_init();
    }

    // Padding adds zero bytes after the animation, so a file can take a chosen number of pool
    // blocks while its contents stay valid. A pad_to below the real size changes nothing.
    void add_anim(const std::string& zqa, const kit_anim& a, size_t pad_to = 0)
    {
        std::vector<uint8_t> bytes = kit_anim_bytes(a);
        if (bytes.size() < pad_to)
            bytes.resize(pad_to);
        add_loose(zqa, bytes);
    }
};

// Track 0 has keys of both kinds and track 1 has none, which covers the defaults. The last
// rotation key is the identity with its sign turned, so a sample held at the end (w = -1) can be
// told from one held at the start (w = 1). Track 1's weight is small enough to be read as zero.
kit_anim two_bone_anim()
{
    kit_anim a;
    a.start_tick = 0;
    a.end_tick = 4800;
    a.tracks.resize(2);
    a.tracks[0].weight = 0.5f;
    a.tracks[0].rotations = {{0, {0, 0, 0, 1}}, {2400, kit_axis_turn(1, 3.14159265f / 2)}, {4800, {0, 0, 0, -1}}};
    a.tracks[0].translations = {{1000, {0, 0, 0}}, {2000, {10, -20, 4}}};
    a.tracks[1].weight = 0.000001f;
    return a;
}

TEST_F(Anim, BlocksAreCountedIn512ByteUnits)
{
    register_files({});
    EXPECT_EQ(anim_mem_blocks_used(), 0);
    EXPECT_NE(anim_mem_alloc(1), nullptr);
    EXPECT_EQ(anim_mem_blocks_used(), 1);
    EXPECT_NE(anim_mem_alloc(512), nullptr);
    EXPECT_EQ(anim_mem_blocks_used(), 2);
    // One byte over a block takes two, so the total goes from 2 to 4.
    EXPECT_NE(anim_mem_alloc(513), nullptr);
    EXPECT_EQ(anim_mem_blocks_used(), 4);
    EXPECT_EQ(anim_mem_alloc(ANIM_BLOCKS * ANIM_BLOCK_SIZE), nullptr);  // nothing to evict
}

TEST_F(Anim, EvictionTakesTheLeastRecentlyUsedUnheldPoolRecord)
{
    // Three files of 1368 blocks: two fit in the 4096 blocks, a third needs room.
    const size_t big = 1368 * 512;
    register_files({"a.mvf", "b.mvf", "c.mvf", "d.mvf", "e.mvf"});
    // Three padded files need 3 x 1368 = 4104 blocks, 8 more than the pool has, so each load after
    // the second must push one record out.
    for (const char* n : {"a.zqa", "b.zqa", "c.zqa", "d.zqa"})
        add_anim(n, two_bone_anim(), big);
    add_anim("e.zqa", two_bone_anim());
    animation *a = anim_find("a"), *b = anim_find("b"), *c = anim_find("c"), *d = anim_find("d");
    // The return value is the number of bytes loaded, padding included; a record already in memory
    // gives 0.
    EXPECT_EQ(anim_load("a.mvf", nullptr), static_cast<int32_t>(big));
    EXPECT_EQ(anim_load("b.mvf", nullptr), static_cast<int32_t>(big));
    EXPECT_EQ(anim_load("a.mvf", nullptr), 0);  // already loaded
    // Last uses are set by hand so that the choice does not hang on the clock: b, with 3, is older
    // than a, with 7, and goes first.
    a->last_use = 7;
    b->last_use = 3;
    anim_load("c", nullptr);
    EXPECT_TRUE(anim_is_loaded(a));
    EXPECT_FALSE(anim_is_loaded(b));
    EXPECT_TRUE(anim_is_loaded(c));

    // Held records stay: with a referenced and c locked out by a reference too, d cannot load.
    anim_add_ref(a);
    anim_add_ref(c);
    // Only 4096 - 2736 = 1360 blocks are free and both loaded records are held, so the load gives
    // up and leaves d without data.
    anim_load("d", nullptr);
    EXPECT_FALSE(anim_is_loaded(d));
    EXPECT_EQ(d->data, nullptr);

    // Equal last uses: the first in table order goes.
    anim_release_ref(a);
    anim_release_ref(c);
    // The count stops at zero; if it went to -1, a later reference would bring it only to 0 and
    // the record would look unheld.
    anim_release_ref(c);  // never below zero
    EXPECT_EQ(c->references, 0);
    a->last_use = c->last_use = 1;
    anim_load("d", nullptr);
    EXPECT_FALSE(anim_is_loaded(a));
    EXPECT_TRUE(anim_is_loaded(c));
    EXPECT_TRUE(anim_is_loaded(d));
}

TEST_F(Anim, CallerBuffersAreNeverEvictedNorFreedAsPoolBlocks)
{
    const size_t big = 2000 * 512;
    register_files({"locked.mvf", "level.mvf", "kept.mvf", "x.mvf", "y.mvf"});
    std::vector<uint8_t> image = kit_anim_bytes(two_bone_anim());
    std::vector<uint8_t> locked_buffer = image, level_buffer = image;
    // The last argument picks the kind of ownership: 1 marks the record locked, 0 marks it as a
    // level buffer that a level unload forgets.
    animation* locked = anim_attach_buffer("locked.mvf", locked_buffer.data(), static_cast<int32_t>(image.size()), 1);
    animation* level = anim_attach_buffer("level", level_buffer.data(), static_cast<int32_t>(image.size()), 0);
    ASSERT_TRUE(locked && level);
    EXPECT_EQ(locked->flags & (ANIM_LOCKED | ANIM_LOADED), ANIM_LOCKED | ANIM_LOADED);
    EXPECT_EQ(level->flags & (ANIM_LEVEL_BUFFER | ANIM_LOADED), ANIM_LEVEL_BUFFER | ANIM_LOADED);
    // A locked record is handed back as it stands, so the 8-byte size is not held against it. A
    // loaded level buffer and an unregistered name are refused with null.
    EXPECT_EQ(anim_attach_buffer("locked", level_buffer.data(), 8, 1), locked);  // unchanged
    EXPECT_EQ(anim_attach_buffer("level", locked_buffer.data(), 8, 0), nullptr);
    EXPECT_EQ(anim_attach_buffer("unknown", locked_buffer.data(), 8, 0), nullptr);
    EXPECT_EQ(anim_mem_blocks_used(), 0);

    // A pool that must evict passes both by.
    add_anim("x.zqa", two_bone_anim(), big);
    // y takes 2200 blocks beside x's 2000, more than 4096 together, so x has to go; it is the only
    // record with pool blocks to give up.
    add_anim("y.zqa", two_bone_anim(), big + 512 * 200);
    anim_load("x", nullptr);
    anim_load("y", nullptr);
    EXPECT_TRUE(anim_is_loaded(locked));
    EXPECT_TRUE(anim_is_loaded(level));
    EXPECT_FALSE(anim_is_loaded(anim_find("x")));
    EXPECT_TRUE(anim_is_loaded(anim_find("y")));

    // A synchronous load into a caller's buffer is forgotten at level unload, like an attached one.
    animation* kept = anim_find("kept");
    add_anim("kept.zqa", two_bone_anim());
    // anim_load gets no size for this buffer, so the caller must make it large enough for the
    // whole file.
    std::vector<uint8_t> own(image.size());
    anim_load("kept", own.data());
    EXPECT_EQ(kept->flags & ANIM_LEVEL_BUFFER, ANIM_LEVEL_BUFFER);
    // Just y's blocks are counted: the load into the caller's buffer took none from the pool.
    EXPECT_EQ(anim_mem_blocks_used(), 2200);
    anim_unload_all(true);
    EXPECT_FALSE(anim_is_loaded(kept));
    EXPECT_FALSE(anim_is_loaded(level));
    EXPECT_TRUE(anim_is_loaded(locked));
    EXPECT_EQ(anim_mem_blocks_used(), 0);  // y's pool blocks went; the caller buffers were only forgotten
}

TEST_F(Anim, LevelUnloadKeepsMarkedAnimationsAndTheFrontEndFreesThem)
{
    register_files({"fp.mvf", "walk.mvf"});
    add_anim("fp.zqa", two_bone_anim());
    add_anim("walk.zqa", two_bone_anim());
    animation *fp = anim_find("fp"), *walk = anim_find("walk");
    anim_load("fp", nullptr);
    anim_load("walk", nullptr);
    fp->flags |= ANIM_KEEP;
    // With false, records marked to be kept survive the unload; with true, further down, the mark
    // no longer protects them.
    anim_unload_all(false);
    EXPECT_TRUE(anim_is_loaded(fp));
    EXPECT_FALSE(anim_is_loaded(walk));
    anim_unload_all(true);
    EXPECT_FALSE(anim_is_loaded(fp));
    EXPECT_EQ(anim_mem_blocks_used(), 0);
}

TEST_F(Anim, MissingAndMalformedFilesLoadNothing)
{
    register_files({"gone.mvf", "short.mvf", "track.mvf", "keys.mvf", "morph.mvf"});
    EXPECT_EQ(anim_load("gone", nullptr), 0);
    EXPECT_NE(Console_text.find("Unable to load gone.zqa as an animation file.  File probably doesn't exist."),
              std::string::npos);
    EXPECT_EQ(anim_load("not registered", nullptr), 0);

    std::vector<uint8_t> good = kit_anim_bytes(two_bone_anim());
    // Each case damages a copy of one valid image: value is written at byte offset at, as 16 bits
    // when shorts is set and as 32 bits otherwise. The case named "short" ignores those fields and
    // is cut to 60 bytes instead. reason is the text that the console must show.
    struct bad_case {
        const char* name;
        size_t at;           // patched int32 (or int16 when small) at this offset
        int32_t value;
        bool shorts;
        const char* reason;
    } cases[] = {
        {"short", 0, 0, false, "shorter than a header"},
        {"track", 80, static_cast<int32_t>(good.size()), false, "bone track outside the file"},
        {"keys", 80 + 8 + 4, 2000, true, "bone track keys outside the file"},
        {"morph", 28, 3, false, "morph section without keys"},
    };
    for (const bad_case& c : cases) {
        std::vector<uint8_t> bytes = good;
        if (std::string(c.name) == "short") {
            bytes.resize(60);
        } else if (c.shorts) {
            int16_t v = static_cast<int16_t>(c.value);
            // Copied bytewise, since an offset into a byte vector need not be aligned for the
            // wider type.
            std::memcpy(&bytes[c.at], &v, 2);
        } else {
            std::memcpy(&bytes[c.at], &c.value, 4);
        }
        add_loose(std::string(c.name) + ".zqa", bytes);
        // Cleared for each case, so that a reason left by an earlier one cannot satisfy the check.
        Console_text.clear();
        anim_load(c.name, nullptr);
        animation* a = anim_find(c.name);
        EXPECT_FALSE(anim_is_loaded(a)) << c.name;
        EXPECT_EQ(a->data, nullptr);
        EXPECT_NE(Console_text.find(c.reason), std::string::npos) << Console_text;
        std::vector<uint8_t> copy = bytes;
        // The same bytes must also be refused when they come from the caller's memory rather than
        // from a file.
        EXPECT_EQ(anim_attach_buffer(c.name, copy.data(), static_cast<int32_t>(copy.size()), 1), nullptr) << c.name;
    }
    // A rejected load has to return the blocks it took, or broken files would slowly fill the
    // pool.
    EXPECT_EQ(anim_mem_blocks_used(), 0);
}

TEST_F(Anim, BackgroundLoadsCompleteThroughTheQueue)
{
    register_files({"bg.mvf", "next.mvf", "third.mvf"});
    for (const char* n : {"bg.zqa", "next.zqa", "third.zqa"})
        add_anim(n, two_bone_anim());
    animation *bg = anim_find("bg"), *next = anim_find("next"), *third = anim_find("third");
    // Queuing a record that is already in flight adds no second entry, so four calls leave a count
    // of three.
    anim_queue_add(bg);
    anim_queue_add(bg);  // already in flight
    anim_queue_add(next);
    anim_queue_add(third);
    EXPECT_EQ(anim_queue_count(), 3);
    EXPECT_TRUE(anim_is_loading(bg));
    // The record further back is taken out and read at once.
    ASSERT_NE(anim_get_data(third), nullptr);
    EXPECT_EQ(anim_queue_count(), 2);
    EXPECT_FALSE(anim_is_loading(third));
    // The head is serviced until it is done.
    ASSERT_NE(anim_get_data(bg), nullptr);
    EXPECT_TRUE(anim_is_loaded(bg));
    EXPECT_FALSE(anim_is_loading(bg));
    EXPECT_STREQ(bg->file_name, "bg.zqa");
    EXPECT_EQ(bg->completion, nullptr);
    // Service is called before the count is looked at, so it runs at least once; the loop ends
    // when a call reports true and nothing is left waiting.
    while (!anim_queue_service() || anim_queue_count() > 0) {
    }
    EXPECT_TRUE(anim_is_loaded(next));
    EXPECT_EQ(anim_end_tick(next), 4800);
}

TEST_F(Anim, QueueFailuresNeverHang)
{
    std::vector<std::string> files{"missing.mvf", "cut.mvf", "after.mvf"};
    for (int i = 0; i < 17; ++i)
        files.push_back("q" + std::to_string(i) + ".mvf");
    register_files(files);
    add_anim("cut.zqa", two_bone_anim());
    add_anim("after.zqa", two_bone_anim());
    // The index keeps the old size while the file on disk is cut short: the read fails.
    std::filesystem::resize_file(path("cut.zqa"), 40);

    // A file that cannot be found never enters the queue, so the record is not left marked as
    // loading.
    anim_queue_add(anim_find("missing"));
    EXPECT_EQ(anim_queue_count(), 0);
    EXPECT_FALSE(anim_is_loading(anim_find("missing")));
    EXPECT_NE(Console_text.find("Unable to load missing.zqa"), std::string::npos);

    animation *cut = anim_find("cut"), *after = anim_find("after");
    anim_queue_add(cut);
    anim_queue_add(after);
    // The unload must get through a read that fails as well, and leave neither a loading mark, a
    // completion nor pool blocks behind.
    anim_unload_all(false);  // drains the queue
    EXPECT_EQ(anim_queue_count(), 0);
    EXPECT_FALSE(anim_is_loaded(cut));
    EXPECT_FALSE(anim_is_loading(cut));
    EXPECT_EQ(cut->completion, nullptr);
    EXPECT_EQ(anim_mem_blocks_used(), 0);
    // The read after a failed one is not taken for finished before it is.
    anim_queue_add(after);
    while (anim_queue_count() > 0)
        anim_queue_service();
    EXPECT_TRUE(anim_is_loaded(after));

    // Sixteen wait; a seventeenth is refused and may ask again later.
    for (int i = 0; i < 17; ++i) {
        std::string n = "q" + std::to_string(i) + ".zqa";
        add_anim(n, two_bone_anim());
        // The name ends in .zqa here although .mvf was registered; lookups find the same record
        // with either ending or with none.
        anim_queue_add(anim_find(n.c_str()));
    }
    EXPECT_EQ(anim_queue_count(), 16);
    animation* refused = anim_find("q16");
    // The refused record must not be marked as loading: nothing would ever clear the mark, and a
    // later request would be taken for one in flight.
    EXPECT_FALSE(anim_is_loading(refused));
    anim_unload_all(true);
    anim_queue_add(refused);
    EXPECT_EQ(anim_queue_count(), 1);
    // Empties the queue before the fixture goes, so that no read is still pending on this test's
    // files.
    anim_unload_all(true);
}

TEST_F(Anim, RotationsTranslationsAndWeights)
{
    register_files({"s.mvf"});
    kit_anim a = two_bone_anim();
    // The clip starts at 1000 to show two time scales: rotation and translation samples use the
    // keys' own ticks, while bone weights are measured against the start and end ticks.
    a.start_tick = 1000;
    a.end_tick = 5800;
    a.ramp_in = 480;
    a.ramp_out = 960;
    add_anim("s.zqa", a);
    animation* s = anim_find("s");
    EXPECT_EQ(anim_start_tick(s), 1000);
    EXPECT_FALSE(anim_has_morph(s));

    quat q{};
    anim_sample_rotation(s, &q, 0, 2400);  // exactly a key: that key
    // Key components are stored in steps of 1/16383, so the expected sine is rounded the same way
    // before it is compared.
    EXPECT_NEAR(q.y, std::round(std::sin(3.14159265f / 4) * 16383) / 16383, 1e-6f);
    anim_sample_rotation(s, &q, 0, -50);   // before the first
    EXPECT_NEAR(q.w, 1.0f, 1e-6f);
    anim_sample_rotation(s, &q, 0, 99999); // after the last
    EXPECT_NEAR(q.w, -1.0f, 1e-6f);
    anim_sample_rotation(s, &q, 0, 1200);  // halfway to 90 degrees about y
    EXPECT_NEAR(q.y, std::sin(3.14159265f / 8), 2e-4f);
    anim_sample_rotation(s, &q, 1, 1200);  // no keys: identity
    EXPECT_FLOAT_EQ(q.w, 1.0f);
    anim_sample_rotation(s, &q, 9, 1200);  // beyond the tracks: identity
    EXPECT_FLOAT_EQ(q.w, 1.0f);

    vector3 v{};
    // 1250 is a quarter of the way from the key at 1000 to the one at 2000, which gives a quarter
    // of (10, -20, 4). Outside the keys the nearest one holds, and a track without keys gives
    // zero.
    anim_sample_translation(s, &v, 0, 1250);
    EXPECT_FLOAT_EQ(v.x, 2.5f);
    EXPECT_FLOAT_EQ(v.y, -5.0f);
    anim_sample_translation(s, &v, 0, 0);
    EXPECT_FLOAT_EQ(v.x, 0.0f);
    anim_sample_translation(s, &v, 0, 3000);
    EXPECT_FLOAT_EQ(v.z, 4.0f);
    anim_sample_translation(s, &v, 1, 3000);
    EXPECT_FLOAT_EQ(v.x, 0.0f);

    // The ramps scale the track's weight of 0.5. At 1240, 240 of the 480 ramp-in ticks have
    // passed, giving 0.5 x 0.5 = 0.25; at 5320, 480 of the 960 ramp-out ticks remain, giving 0.25
    // again. Outside the clip the weight is 0.
    struct weight_case {
        int32_t tick;
        float expected;
    } weights[] = {{999, 0.0f},     {1000, 0.0f},     {1240, 0.25f},  {1480, 0.5f}, {3000, 0.5f},
                   {5320, 0.25f},   {5800, 0.0f},      {5801, 0.0f}};
    for (const weight_case& w : weights)
        EXPECT_FLOAT_EQ(anim_bone_weight(s, 0, w.tick), w.expected) << w.tick;
    EXPECT_FLOAT_EQ(anim_bone_weight_raw(s, 0), 0.5f);
    EXPECT_FLOAT_EQ(anim_bone_weight_raw(s, 1), 0.0f);  // below 0.00001
    EXPECT_FLOAT_EQ(anim_bone_weight_raw(s, 2), 0.0f);  // beyond the offsets
}

TEST_F(Anim, MorphKeysBlendAndGiveTheirIndices)
{
    register_files({"face.mvf"});
    kit_anim a;
    a.tracks.resize(1);
    a.morph_indices = {7, 300};
    a.morph_ticks = {0, 1000};
    // Each byte 0 to 255 is spread over its axis range from min to max, so one step is 1 in x, 2
    // in y and 2/255 in z.
    a.morph_min = {0, 0, -1};
    a.morph_max = {255, 510, 1};
    a.morph_frames = {{0, 0, 0, 255, 255, 255}, {100, 50, 255, 55, 205, 0}};
    add_anim("face.zqa", a);
    animation* face = anim_find("face");
    EXPECT_TRUE(anim_has_morph(face));
    // The sampler is given no array sizes, so both arrays have room for the largest morph.
    vector3 p[ANIM_MAX_MORPH];
    uint16_t idx[ANIM_MAX_MORPH];
    ASSERT_EQ(anim_sample_morph(face, p, idx, 500), 2);
    EXPECT_EQ(idx[0], 7);
    EXPECT_EQ(idx[1], 300);
    // Tick 500 is halfway between the keys. Point 0 goes from (0, 0, -1) to (100, 100, 1), which
    // gives (50, 50, 0); point 1 goes from x 255 to x 55, which gives 155.
    EXPECT_FLOAT_EQ(p[0].x, 50.0f);
    EXPECT_FLOAT_EQ(p[0].y, 50.0f);
    EXPECT_FLOAT_EQ(p[0].z, 0.0f);
    EXPECT_FLOAT_EQ(p[1].x, 155.0f);
    anim_sample_morph(face, p, idx, 2000);
    // Past the last key that key holds: 205 x 2 = 410.
    EXPECT_FLOAT_EQ(p[1].y, 410.0f);
    anim_sample_morph(face, p, idx, -10);
    EXPECT_FLOAT_EQ(p[1].x, 255.0f);
}

TEST_F(Anim, SamplingWithoutDataIsFatal)
{
    register_files({"absent.mvf"});
    animation* a = anim_find("absent");
    EXPECT_EQ(anim_get_data(a), nullptr);
    // Reading the end tick of a record without data gives 0, but sampling it ends the program with
    // exit code 1 and the record's name in the message.
    EXPECT_EQ(anim_end_tick(a), 0);
    quat q{};
    EXPECT_EXIT(anim_sample_rotation(a, &q, 0, 0), ::testing::ExitedWithCode(1), "absent");
}

TEST_F(Anim, PreloadReadsTheCommonMotionsThatAreRegistered)
{
    register_files({"medm_walk.mvf", "medm_run.mvf", "other.mvf"});
    add_anim("medm_walk.zqa", two_bone_anim());
    add_anim("other.zqa", two_bone_anim());
    // One common motion lacks its file here; the preload has to pass over it and carry on without
    // a fatal error.
    anim_preload_motions();
    EXPECT_TRUE(anim_is_loaded(anim_find("medm_walk")));
    EXPECT_FALSE(anim_is_loaded(anim_find("medm_run")));  // no file
    EXPECT_FALSE(anim_is_loaded(anim_find("other")));     // not a common motion
    // The index is the place in the table, counted from 0, so the third file registered has 2.
    EXPECT_EQ(anim_index(anim_find("other")), 2);
    EXPECT_EQ(anim_by_index(2), anim_find("other"));
    EXPECT_EQ(anim_by_index(ANIM_MAX), nullptr);
}

} // namespace
