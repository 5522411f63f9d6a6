// Effect files written by the kit and read back: every field lands where the players read it,
// entries are shared by name and owner, and a damaged file of any kind is refused whole with
// the pool and the arena as they were. Then the curve and track samplers.
#include "tests/models/models_fixture.h"

#include "core/stream_reader.h"
#include "effects/effect.h"
#include "effects/effect_mesh.h"
#include "effects/effect_pool.h"
#include "graphics/sprite_batch.h"
#include "graphics/gr_view.h"
#include "platform/d3d8/d3d8_test.h"
#include "models/static_mesh.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/effect_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Builds effects with the kit writer, reads the bytes back through vfx_read and compares the
// records, the pool count and the arena use. sample_effect gives the good file that tests read as
// it is, damage or extend, so a change to it shifts expected values in several of them. The
// VfxFile fixture restarts the pool for each test, and its read wraps the bytes in a memory
// stream. The sampler and facing tests work on plain values without the fixture. The drawing tests
// look at recorded device calls or at the sprite queue, not at a picture.
constexpr int32_t OWNER = 7;

// The damage cases edit names[1], textures[1], meshes[0] and emitters[0] by index, so these must
// go on existing. Tracks and curves left unset here, such as the mesh rotation and the emitter
// speed, still read back with one entry each.
kit_effect sample_effect()
{
    kit_effect e;
    e.duration = 2.5f;
    e.second_value = 0.25f;
    e.names = {"spark.tga", "ring.tga"};
    kit_effect_texture spark;
    // An index into names, so 0 or 1 is in range here; the damage cases write 2 and -1 to step
    // past either end.
    spark.name_index = 0;
    spark.blend_flags = 2;
    spark.intensity = {{0.0f, 0.0f}, {1.0f, 1.0f}, {2.5f, 0.5f}};
    kit_effect_texture ring;
    ring.name_index = 1;
    ring.blend_flags = 4;
    ring.alpha = {{0.0f, 1.0f}, {2.5f, 0.0f}};
    e.textures = {spark, ring};
    kit_effect_mesh mesh;
    mesh.facing = 1;
    // An index into the effect's textures, not into its names.
    mesh.texture = 1;
    mesh.position = {{0, 0, 0}, {0, 2, 0}};
    mesh.scale = {{1, 1, 1}, {3, 3, 3}, {1, 1, 1}};
    // Eight segments read back as one batch of 16 vertices and 16 triangles, two of each per
    // segment. That makes 16 the first vertex index out of range, which a damage case relies on.
    mesh.body = kit_effect_ring_body("ring.tga", 1.0f, 0.5f, 8);
    e.meshes = {mesh};
    kit_effect_emitter emitter;
    emitter.shape = 1;
    emitter.flags = 1 | 4;
    emitter.texture = 0;
    emitter.capacity = 120;
    emitter.values[KIT_EMIT_LIFE] = 0.75f;
    emitter.values[KIT_EMIT_CONE] = 0.5f;
    emitter.acceleration = {0, -9.8f, 0};
    emitter.spawn_rate = {{0.0f, 80.0f}, {1.0f, 0.0f}};
    e.emitters = {emitter};
    return e;
}

// The base fixture is set up first and the pool is started after it, so a test counts its entries
// from 0.
struct VfxFile : mesh_fixture {
    void SetUp() override
    {
        mesh_fixture::SetUp();
        vfx_pool_init();
    }
    // A nonzero keep puts the data in arena 1 for the whole run, and 0 puts it in arena 2, which
    // goes with the level. Callers pass temporary byte vectors that are gone after the call, so
    // the entry must hold nothing that points into them.
    vfx_entry* read(const std::vector<uint8_t>& bytes, const char* name = "burst.zqe", int32_t keep = 1,
                    int32_t owner = OWNER)
    {
        stream_reader s;
        stream_open_memory(&s, bytes.data(), static_cast<int32_t>(bytes.size()), name);
        return vfx_read(&s, keep, keep ? MEM_TYPE_ARENA_1 : MEM_TYPE_ARENA_2, owner);
    }
};

TEST_F(VfxFile, AKitFileReadsBackFieldByField)
{
    const vfx_entry* entry = read(kit_effect_bytes(sample_effect()));
    ASSERT_NE(entry, nullptr) << Console_text;
    EXPECT_EQ(vfx_pool_used_count(), 1);
    EXPECT_STREQ(entry->name, "burst.zqe");
    EXPECT_EQ(entry->owner, OWNER);
    EXPECT_EQ(entry->named_row, -1);
    const vfx_data* d = entry->data;
    ASSERT_NE(d, nullptr);
    EXPECT_FLOAT_EQ(d->duration, 2.5f);
    EXPECT_FLOAT_EQ(d->second_value, 0.25f);
    ASSERT_EQ(d->name_count, 2);
    EXPECT_STREQ(d->names[1], "ring.tga");

    ASSERT_EQ(d->texture_count, 2);
    EXPECT_EQ(d->textures[0].blend_flags, 2);
    EXPECT_EQ(d->textures[1].blend_flags, 4);
    // Counts are asserted fatally before the points are indexed, so a short curve ends the test
    // instead of reading past its array.
    ASSERT_EQ(d->textures[0].intensity.count, 3);
    EXPECT_FLOAT_EQ(d->textures[0].intensity.points[2].time, 2.5f);
    EXPECT_FLOAT_EQ(d->textures[0].intensity.points[2].value, 0.5f);
    ASSERT_EQ(d->textures[1].alpha.count, 2);
    EXPECT_FLOAT_EQ(d->textures[1].alpha.points[1].value, 0.0f);

    ASSERT_EQ(d->mesh_count, 1);
    const vfx_mesh& m = d->meshes[0];
    EXPECT_EQ(m.facing, 1);
    EXPECT_EQ(m.texture, 1);
    ASSERT_EQ(m.position.count, 2);
    EXPECT_FLOAT_EQ(m.position.samples[1].y, 2.0f);
    // The sample sets no rotation, so this is the kit's own single sample, the identity with w at
    // 1.
    EXPECT_EQ(m.rotation.count, 1);
    EXPECT_FLOAT_EQ(m.rotation.samples[0].w, 1.0f);
    ASSERT_EQ(m.scale.count, 3);
    EXPECT_FLOAT_EQ(m.scale.samples[1].z, 3.0f);
    ASSERT_NE(m.submesh, nullptr);
    ASSERT_NE(m.submesh->geometry, nullptr);
    ASSERT_EQ(m.submesh->geometry->batch_count, 1);
    EXPECT_EQ(m.submesh->geometry->batches[0].vertex_count, 16);
    EXPECT_EQ(m.submesh->geometry->batches[0].triangle_count, 16);
    // Buffer handles count from 0, so a valid one is tested with >= 0 and not for being nonzero.
    EXPECT_GE(m.submesh->geometry->vertex_buffer, 0);
    EXPECT_GE(m.submesh->geometry->index_buffer, 0);

    ASSERT_EQ(d->emitter_count, 1);
    const vfx_emitter& em = d->emitters[0];
    EXPECT_EQ(em.shape, 1);
    // Flags 1 | 4 from the sample.
    EXPECT_EQ(em.flags, 5);
    EXPECT_EQ(em.texture, 0);
    EXPECT_EQ(em.capacity, 120);
    EXPECT_FLOAT_EQ(em.life, 0.75f);
    EXPECT_FLOAT_EQ(em.direction_cone, 0.5f);
    EXPECT_FLOAT_EQ(em.acceleration.y, -9.8f);
    ASSERT_EQ(em.spawn_rate.count, 2);
    EXPECT_FLOAT_EQ(em.spawn_rate.points[0].value, 80.0f);
    EXPECT_EQ(em.speed.count, 1);
}

TEST_F(VfxFile, EntriesAreSharedByNameAndOwnerAndLevelFilesGoWithTheLevel)
{
    const std::vector<uint8_t> bytes = kit_effect_bytes(sample_effect());
    // The capital in this name matters: the lookup below asks for BURST.ZQE and must still find
    // this entry, so names are compared without case.
    vfx_entry* kept = read(bytes, "Burst.zqe", 1, OWNER);
    // The same name under another owner takes a record of its own and does not return the first
    // one.
    vfx_entry* other = read(bytes, "burst.zqe", 1, OWNER + 1);
    vfx_entry* shared = read(bytes, "flash.zqe", 1, VFX_SHARED_OWNER);
    // The only one of the four read with keep 0, so it is the only one that vfx_free_unreferenced
    // takes below.
    vfx_entry* level = read(bytes, "level_fx.zqe", 0, OWNER);
    ASSERT_TRUE(kept && other && shared && level) << Console_text;
    EXPECT_NE(kept, other);
    EXPECT_EQ(vfx_pool_used_count(), 4);
    EXPECT_EQ(vfx_find("BURST.ZQE", OWNER), kept);
    EXPECT_EQ(vfx_find("burst.zqe", OWNER + 1), other);
    // An owner with no entry of this name gets nothing, though two other owners have one.
    EXPECT_EQ(vfx_find("burst.zqe", OWNER + 2), nullptr);
    // Already loaded under the caller's owner or the shared one: returned without opening a file.
    EXPECT_EQ(vfx_load("burst.zqe", 1, OWNER), kept);
    // OWNER + 2 has no flash.zqe of its own, so the load falls back to the entry under the shared
    // owner.
    EXPECT_EQ(vfx_load("flash.zqe", 1, OWNER + 2), shared);
    EXPECT_EQ(vfx_load("missing.zqe", 1, OWNER), nullptr);

    // Drops the level entry and leaves the three whole-run ones, although nothing in the test
    // holds a reference to those either.
    vfx_free_unreferenced();
    EXPECT_EQ(vfx_pool_used_count(), 3);
    EXPECT_EQ(vfx_find("level_fx.zqe", OWNER), nullptr);
    EXPECT_EQ(vfx_find("burst.zqe", OWNER), kept);
    // The name can be read again after the free, and the lookup must return the new entry, not a
    // leftover of the old one.
    vfx_entry* again = read(bytes, "level_fx.zqe", 0, OWNER);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(vfx_find("level_fx.zqe", OWNER), again);

    // A level file's entry also goes when its arena is reset; a whole-run entry that took the
    // record of a level one freed before stays.
    mem_arena_reset(&Mem_arena_2);
    EXPECT_EQ(vfx_find("level_fx.zqe", OWNER), nullptr);
    EXPECT_EQ(vfx_pool_used_count(), 3);
    // Read a level file, free its record, then read a whole-run file: the later arena reset must
    // go by what a record holds now, not by the level file it held before. Otherwise late.zqe
    // would vanish with the level.
    ASSERT_NE(read(bytes, "level_fx.zqe", 0, OWNER), nullptr);
    vfx_free_unreferenced();
    vfx_entry* late = read(bytes, "late.zqe", 1, OWNER);
    ASSERT_NE(late, nullptr);
    mem_arena_reset(&Mem_arena_2);
    EXPECT_EQ(vfx_find("late.zqe", OWNER), late);
    EXPECT_EQ(vfx_find("burst.zqe", OWNER), kept);
    // Both burst entries, flash and late.
    EXPECT_EQ(vfx_pool_used_count(), 4);
}

TEST_F(VfxFile, AFullPoolRefusesTheNextFileAndAFreedEntryTakesItAgain)
{
    // A default effect with none of the sample's parts is still a readable file, which keeps the
    // many reads of this test small.
    const std::vector<uint8_t> bytes = kit_effect_bytes(kit_effect{});
    std::vector<vfx_entry*> entries;
    // Every name is different, so each read needs a record of its own. The results are not checked
    // one by one; the count below would show a read that failed.
    for (int32_t i = 0; i < VFX_POOL_SIZE; ++i)
        entries.push_back(read(bytes, ("e" + std::to_string(i) + ".zqe").c_str(), 1));
    ASSERT_EQ(vfx_pool_used_count(), VFX_POOL_SIZE);
    EXPECT_EQ(read(bytes, "one_more.zqe"), nullptr);
    EXPECT_NE(Console_text.find("not enough Vfxs"), std::string::npos);
    // An entry from the middle is freed, so the next read has to find a gap and cannot just
    // continue after the last record.
    vfx_free(entries[10]);
    EXPECT_NE(read(bytes, "one_more.zqe"), nullptr);
    EXPECT_EQ(vfx_pool_used_count(), VFX_POOL_SIZE);
}

// Overwrites four bytes in place, using the kit's own writer so that the byte order is the one in
// the files. There is no bounds check: at + 4 must lie within the bytes.
void put_i32_at(std::vector<uint8_t>* bytes, size_t at, int32_t v)
{
    kit_bytes b;
    kit_put_i32(&b, v);
    std::memcpy(bytes->data() + at, b.data.data(), 4);
}

// One way to spoil the sample. An edit changes the effect before it is written, so the file is
// well formed but holds a bad value. A cut works on the finished bytes, using the section offsets
// from the writer. Either may be null, and the case of the long file name leaves both null.
struct damage {
    const char* what;
    std::function<void(kit_effect*)> edit = nullptr;                                     // before writing
    std::function<void(std::vector<uint8_t>*, const kit_effect_layout&)> cut = nullptr;  // after
    const char* file_name = "damaged.zqe";
};

TEST_F(VfxFile, ADamagedFileIsRefusedWholeWithThePoolAndArenaAsTheyWere)
{
    // Takes a pointer to a layout member, so the offset is looked up only when the file has been
    // written. With extra at -1 the unsigned sum wraps round to one byte less than the section's
    // offset. The inner lambda copies its captures because it outlives this call.
    auto cut_at = [](size_t kit_effect_layout::*section, int32_t extra) {
        return [=](std::vector<uint8_t>* b, const kit_effect_layout& l) { b->resize(l.*section + extra); };
    };
    // Cuts halfway between two section starts, which lands inside the first section whatever its
    // exact size.
    auto cut_between = [](size_t kit_effect_layout::*from, size_t kit_effect_layout::*to) {
        return [=](std::vector<uint8_t>* b, const kit_effect_layout& l) { b->resize((l.*from + l.*to) / 2); };
    };
    // A count whose least records need more than the bytes kept after it.
    auto count_past = [](size_t kit_effect_layout::*section, int32_t value, int32_t kept) {
        return [=](std::vector<uint8_t>* b, const kit_effect_layout& l) {
            // The count is written first and the tail trimmed after, leaving exactly the kept
            // bytes behind the count. With 3 names and 24 * 3 - 1 = 71 bytes kept, the records
            // need 72 and are one byte short.
            put_i32_at(b, l.*section, value);
            b->resize(l.*section + 4 + kept);
        };
    };
    // A cut of 4 + 30 in the names passes the count and the first 24-byte name and ends 6 bytes
    // into the second. The curve case writes 524288 at 12 bytes into the textures, past the
    // section count and 8 bytes of the first record. Index 16 is one past the ring's last vertex,
    // 15. The 65-entry cases copy a valid record, so only the number of records can be at fault.
    const damage cases[] = {
        {"no header", nullptr, [](std::vector<uint8_t>* b, const kit_effect_layout&) { b->resize(19); }},
        {"cut at the names", nullptr, cut_at(&kit_effect_layout::names, 0)},
        {"cut inside the names", nullptr, cut_at(&kit_effect_layout::names, 4 + 30)},
        {"cut at the textures", nullptr, cut_at(&kit_effect_layout::textures, 0)},
        {"cut inside a texture curve", nullptr, cut_at(&kit_effect_layout::textures, 4 + 8 + 4 + 8)},
        {"cut inside the textures", nullptr, cut_between(&kit_effect_layout::textures, &kit_effect_layout::meshes)},
        {"cut at the meshes", nullptr, cut_at(&kit_effect_layout::meshes, 0)},
        {"cut inside the mesh", nullptr, cut_between(&kit_effect_layout::meshes, &kit_effect_layout::emitters)},
        {"cut inside the emitter", nullptr, cut_between(&kit_effect_layout::emitters, &kit_effect_layout::end)},
        {"cut at the emitters", nullptr, cut_at(&kit_effect_layout::emitters, 0)},
        {"cut one byte short", nullptr, cut_at(&kit_effect_layout::end, -1)},
        {"name count past the bytes", nullptr, count_past(&kit_effect_layout::names, 3, 24 * 3 - 1)},
        {"negative name count", nullptr, count_past(&kit_effect_layout::names, -1, 100)},
        {"texture count past the bytes", nullptr, count_past(&kit_effect_layout::textures, 4, 16 * 4 - 1)},
        {"mesh count past the bytes", nullptr, count_past(&kit_effect_layout::meshes, 2, 100)},
        {"emitter count past the bytes", nullptr, count_past(&kit_effect_layout::emitters, 2, 200)},
        {"curve count past the bytes", nullptr,
         [](std::vector<uint8_t>* b, const kit_effect_layout& l) { put_i32_at(b, l.textures + 4 + 8, 1 << 19); }},
        {"texture names no name", [](kit_effect* e) { e->textures[1].name_index = 2; }},
        {"texture names a negative name", [](kit_effect* e) { e->textures[0].name_index = -1; }},
        {"mesh names no texture", [](kit_effect* e) { e->meshes[0].texture = 2; }},
        {"emitter names no texture", [](kit_effect* e) { e->emitters[0].texture = -1; }},
        {"facing mode 3", [](kit_effect* e) { e->meshes[0].facing = 3; }},
        {"triangle past its batch's vertices", [](kit_effect* e) { e->meshes[0].body.batches[0].triangles[3].index[1] = 16; }},
        {"empty mesh position track", [](kit_effect* e) { e->meshes[0].position.clear(); }},
        {"empty mesh rotation track", [](kit_effect* e) { e->meshes[0].rotation.clear(); }},
        {"empty mesh scale track", [](kit_effect* e) { e->meshes[0].scale.clear(); }},
        {"empty emitter position track", [](kit_effect* e) { e->emitters[0].position.clear(); }},
        {"empty emitter rotation track", [](kit_effect* e) { e->emitters[0].rotation.clear(); }},
        {"capacity 0", [](kit_effect* e) { e->emitters[0].capacity = 0; }},
        {"capacity 5000", [](kit_effect* e) { e->emitters[0].capacity = 5000; }},
        {"65 textures", [](kit_effect* e) { e->textures.resize(65, e->textures[0]); }},
        {"65 emitters", [](kit_effect* e) { e->emitters.resize(65, e->emitters[0]); }},
        {"a texture name of 24 characters", [](kit_effect* e) { e->names[1] = std::string(20, 'r') + ".tga"; }},
        {"a file name of 24 characters", nullptr, nullptr, "abcdefghijklmnopqrst.zqe"},
        {"wrong magic", [](kit_effect* e) { e->magic = 0x46455A51; }},
        {"version 2", [](kit_effect* e) { e->version = 2; }},
        {"sub-version 0", [](kit_effect* e) { e->sub_version = 0; }},
    };
    // The kept arena is one the game never resets between files: a refused file must give back
    // what it took.
    mem_arena* arena = mem_arena_of_type(MEM_TYPE_ARENA_1);
    // A good file goes in first, so the baseline is a pool and an arena in use. A refusal that
    // emptied them instead of undoing its own part would show as a lower figure.
    ASSERT_NE(read(kit_effect_bytes(sample_effect()), "good.zqe"), nullptr);
    const int32_t baseline = vfx_pool_used_count();
    const int32_t arena_used = arena->used;
    for (const damage& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new sample, so one case's damage never reaches the next.
        kit_effect e = sample_effect();
        if (c.edit) c.edit(&e);
        kit_effect_layout layout;
        // The layout describes the effect as edited, so the cut has to come after this call.
        std::vector<uint8_t> bytes = kit_effect_bytes(e, &layout);
        if (c.cut) c.cut(&bytes, layout);
        // Cleared for each case, otherwise the message of an earlier refusal would satisfy the
        // check below.
        Console_text.clear();
        EXPECT_EQ(read(bytes, c.file_name), nullptr);
        EXPECT_EQ(vfx_pool_used_count(), baseline);
        // Exact equality: even a few bytes left behind by a half-read file would fail, and in this
        // arena they would pile up from file to file.
        EXPECT_EQ(arena->used, arena_used);
        EXPECT_NE(Console_text.find("refused"), std::string::npos) << Console_text;
        EXPECT_EQ(vfx_find(c.file_name, OWNER), nullptr);
    }
    // A name of 23 characters is still a name.
    kit_effect e = sample_effect();
    // 19 letters and the 4 of the extension make 23, the longest name accepted; the damage cases
    // use 20 letters and are refused. The file name below has the same length.
    e.names[1] = std::string(19, 'r') + ".tga";
    EXPECT_NE(read(kit_effect_bytes(e), "abcdefghijklmnopqrs.zqe"), nullptr) << Console_text;
}

TEST(VfxSample, CurvesInterpolateBetweenPointsAndHoldTheirEnds)
{
    // The count passed to the sampler chooses how much of this is seen: 2 takes the plain rise
    // from 2 to 4, and 4 adds the jump to 9 at time 1 and the fall to 1 at time 3.
    const vfx_curve_point curve[] = {{0.0f, 2.0f}, {1.0f, 4.0f}, {1.0f, 9.0f}, {3.0f, 1.0f}};
    EXPECT_FLOAT_EQ(vfx_curve_eval(0.5f, 2, curve), 3.0f);
    EXPECT_FLOAT_EQ(vfx_curve_eval(-1.0f, 2, curve), 2.0f);
    EXPECT_FLOAT_EQ(vfx_curve_eval(2.0f, 2, curve), 4.0f);
    EXPECT_FLOAT_EQ(vfx_curve_eval(1.0f, 4, curve), 4.0f);  // a point at that time answers exactly
    // Halfway from (1, 9) to (3, 1): 9 - 8 * 0.5 = 5.
    EXPECT_FLOAT_EQ(vfx_curve_eval(2.0f, 4, curve), 5.0f);  // from the later of two equal times
    // No points give 0, where a single point gives its own value at any time.
    EXPECT_FLOAT_EQ(vfx_curve_eval(0.5f, 0, curve), 0.0f);
    EXPECT_FLOAT_EQ(vfx_curve_eval(0.5f, 1, curve), 2.0f);
    // The clamped form takes a fraction of the pass.
    EXPECT_FLOAT_EQ(vfx_curve_eval_clamped(0.25f, 2.0f, 2, curve), 3.0f);
    // The fraction 7 is clamped to 1 and multiplied by the duration 2, so the curve is read at
    // time 2 and gives 5 as above.
    EXPECT_FLOAT_EQ(vfx_curve_eval_clamped(7.0f, 2.0f, 4, curve), 5.0f);
    EXPECT_FLOAT_EQ(vfx_curve_eval_clamped(-3.0f, 2.0f, 2, curve), 2.0f);
    // Not a number counts as the start of the pass, so it cannot spread into the result.
    EXPECT_FLOAT_EQ(vfx_curve_eval_clamped(NAN, 2.0f, 2, curve), 2.0f);
}

TEST(VfxSample, VectorTracksSpreadTheirSamplesOverThePassWithTheFractionClamped)
{
    // Five samples leave four equal gaps. Fraction 0.6 falls at 0.6 * 4 = 2.4, so the result is
    // 0.4 of the way from sample 2 to sample 3: x 2.4, y 24. Only the last sample has a z, which
    // shows whether the end is reached.
    const vector3 five[] = {{0, 0, 0}, {1, 10, 0}, {2, 20, 0}, {3, 30, 0}, {4, 40, 8}};
    struct {
        float fraction;
        vector3 expected;
    } cases[] = {
        {0.5f, {2, 20, 0}},   {0.6f, {2.4f, 24, 0}}, {0.0f, {0, 0, 0}},  {1.0f, {4, 40, 8}},
        {-0.5f, {0, 0, 0}},   {1.5f, {4, 40, 8}},     {NAN, {0, 0, 0}},   {INFINITY, {4, 40, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        vector3 out;
        vfx_sample_vector(&out, c.fraction, 5, five);
        EXPECT_NEAR(out.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(out.y, c.expected.y, 1e-4f);
        EXPECT_NEAR(out.z, c.expected.z, 1e-4f);
    }
    vector3 out;
    // One sample has no gap to interpolate over and is returned for any fraction.
    vfx_sample_vector(&out, 0.7f, 1, five + 3);
    EXPECT_FLOAT_EQ(out.y, 30.0f);
}

TEST(VfxSample, RotationTracksTurnTheShortWayAndClampTheFraction)
{
    // Sine and cosine of 45 degrees, the half angle of a 90 degree turn.
    const float h = std::sqrt(0.5f);
    // The second sample is the same turn of 90 degrees about y, written with its sign flipped.
    const quat track[] = {{0, 0, 0, 1}, {0, -h, 0, -h}};
    quat q;
    // The dot product of the two samples is -h, so blending them as they stand would go the long
    // way round. The sampler has to flip one sign first.
    vfx_sample_quat(&q, 0.5f, 2, track);
    // Halfway along the short way: 45 degrees about y (either sign of the whole quaternion).
    const float s = std::sin(0.3926991f), c = std::cos(0.3926991f);
    EXPECT_NEAR(std::fabs(q.y), s, 1e-4f);
    EXPECT_NEAR(std::fabs(q.w), c, 1e-4f);
    // The absolute values above would also accept 45 degrees the other way. Equal signs of y and w
    // rule that out.
    EXPECT_GT(q.y * q.w, 0.0f);
    vfx_sample_quat(&q, 4.0f, 2, track);
    EXPECT_NEAR(std::fabs(q.w), h, 1e-4f);
    vfx_sample_quat(&q, -4.0f, 2, track);
    EXPECT_FLOAT_EQ(q.w, 1.0f);
    // With a count of 0 the track is not read, so null is allowed, and the result is the identity.
    vfx_sample_quat(&q, 0.5f, 0, nullptr);
    EXPECT_FLOAT_EQ(q.w, 1.0f);
}

// Facing modes: 0 keeps the sampled pose, 1 looks at the camera, 2 turns about its own up axis
// towards it and keeps its pose when seen along that axis.
TEST(EffectMesh, FacingModesTurnTheSampledPoseToTheCamera)
{
    auto near = [](const vector3& a, const vector3& b) {
        return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
    };
    // Seen from the effect, the camera is straight along z, above is straight up and aside is off
    // by (3, 7, 4).
    const vector3 at{1, 0, 0}, camera{1, 0, 5}, above{1, 9, 0}, aside{4, 7, 4};
    matrix3 o;
    matrix_identity(&o);
    o.forward = {1, 0, 0};
    // Forward and right are turned together about the up axis, so the pose stays square and
    // differs from what the facing modes should produce.
    o.right = {0, 0, -1};
    const matrix3 posed = o;
    vfx_face_camera(0, &at, &camera, &o);
    EXPECT_TRUE(near(o.forward, posed.forward) && near(o.up, posed.up) && near(o.right, posed.right));

    vfx_face_camera(1, &at, &camera, &o);
    EXPECT_TRUE(near(o.forward, {0, 0, 1}));
    // Mode 1 is checked for its forward and for right angles only; the roll about the line of
    // sight is left open.
    EXPECT_NEAR(vector_dot(&o.right, &o.forward), 0.0f, 1e-4f);
    EXPECT_NEAR(vector_dot(&o.up, &o.forward), 0.0f, 1e-4f);

    o = posed;
    vfx_face_camera(2, &at, &aside, &o);
    EXPECT_TRUE(near(o.up, {0, 1, 0}));
    // Towards the camera across the level: (3, 7, 4) without its height.
    EXPECT_TRUE(near(o.forward, {0.6f, 0, 0.8f})) << o.forward.x << " " << o.forward.y << " " << o.forward.z;
    EXPECT_NEAR(vector_dot(&o.right, &o.forward), 0.0f, 1e-4f);

    o = posed;
    // The direction (0, 9, 0) has no part across the up axis, so there is nothing to turn towards.
    vfx_face_camera(2, &at, &above, &o);
    EXPECT_TRUE(near(o.forward, posed.forward) && near(o.up, posed.up) && near(o.right, posed.right));
}

std::vector<uint32_t> Texture_factors;
int32_t Mesh_draws = 0;
// For SetRenderState a is the state and b its value; for a draw a is the primitive type. Results
// go to file-level variables because a plain function has nowhere else to keep them, so they must
// be cleared before each render.
void record_mesh_calls(const char* call, uint32_t a, uint32_t b)
{
    if (std::strcmp(call, "SetRenderState") == 0 && a == static_cast<uint32_t>(D3DRS_TEXTUREFACTOR))
        Texture_factors.push_back(b);
    if (std::strcmp(call, "DrawIndexedPrimitive") == 0 && a == static_cast<uint32_t>(D3DPT_TRIANGLELIST)) ++Mesh_draws;
}

// The texture factor carries the sampled intensity and alpha; additive textures take the alpha
// into the colour; a mesh of no alpha is not drawn.
TEST_F(VfxFile, EffectMeshesDrawWithTheirTexturesIntensityAndAlphaAsTheFactor)
{
    kit_effect file = sample_effect();
    // The copy swaps to the other texture, so mesh 0 draws with texture 1 and mesh 1 with texture
    // 0. The expected factors below follow that mesh order, not the texture order.
    kit_effect_mesh second = file.meshes[0];
    second.texture = 0;
    second.facing = 2;
    file.meshes.push_back(second);
    vfx_entry* entry = read(kit_effect_bytes(file));
    ASSERT_NE(entry, nullptr) << Console_text;
    const gr_view_state saved_view = gr_view;
    gr_view.camera = {0, 0, -10};
    static effect_object effect;
    effect = effect_object{};
    effect.effect = entry;
    // Factors are cut down, not rounded: 0.25 * 255 = 63.75 gives 3F and 0.5 * 255 = 127.5 gives
    // 7F. In the first case texture 1 has alpha 1 and stays white, while texture 0 has alpha 0.5,
    // which lowers its alpha byte and its grey to 7F.
    const struct {
        const char* what;
        float intensity[2], alpha[2];
        int32_t flags;
        float fade;
        std::vector<uint32_t> factors;
    } cases[] = {
        // Texture 1 is reverse-subtractive, texture 0 additive: both scale their grey by alpha.
        {"both", {1.0f, 1.0f}, {0.5f, 1.0f}, 0, 1.0f, {0xFFFFFFFFu, 0x7F7F7F7Fu}},
        {"full alpha", {0.5f, 0.25f}, {1.0f, 1.0f}, 0, 1.0f, {0xFF3F3F3Fu, 0xFF7F7F7Fu}},
        {"faded", {1.0f, 1.0f}, {1.0f, 1.0f}, EFFECT_FADED, 0.5f, {0x7F7F7F7Fu, 0x7F7F7F7Fu}},
        {"no alpha on the ring texture", {1.0f, 1.0f}, {1.0f, 0.0f}, 0, 1.0f, {0xFFFFFFFFu}},
        {"no alpha at all", {1.0f, 1.0f}, {0.0f, 0.0f}, 0, 1.0f, {}},
    };
    // Set only after the file is loaded, so the device calls made while loading are not recorded.
    d3d8_test_set_recorder(record_mesh_calls);
    const vector3 position{0, 0, 0};
    matrix3 orientation;
    matrix_identity(&orientation);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 2; ++i) {
            effect.intensity[i] = c.intensity[i];
            effect.alpha[i] = c.alpha[i];
        }
        effect.flags = c.flags;
        effect.fade = c.fade;
        Texture_factors.clear();
        Mesh_draws = 0;
        vfx_render_mesh(&effect, &position, &orientation, 0.5f);
        // The last factor set is the end's reset to white.
        ASSERT_FALSE(Texture_factors.empty());
        EXPECT_EQ(Texture_factors.back(), 0xFFFFFFFFu);
        // The closing reset is taken off so that the rest compares one to one with the meshes
        // drawn.
        Texture_factors.pop_back();
        EXPECT_EQ(Texture_factors, c.factors);
        EXPECT_EQ(Mesh_draws, static_cast<int32_t>(c.factors.size()));
    }
    d3d8_test_set_recorder(nullptr);
    gr_view = saved_view;
}

// A line-effect segment: six triangles from the apex to seven base points across the width,
// each in the colour of its last corner; the last one ends in alpha 0 and so is not drawn.
TEST_F(VfxFile, ALineEffectFanIsItsTrianglesInTheirLastCornersColours)
{
    sprbatch_init();
    sprbatch_create_buffers();
    sprbatch_frame_reset();
    const vector3 base{0, 0, 0}, apex{0, 5, 0}, across{1, 0, 0};
    // The width 2 scales the base points along across, and the 0.5 becomes the alpha byte 7F in
    // every colour below.
    linefx_draw_fan(&base, &apex, &across, 2.0f, 0.5f, 0.25f);
    const sprite_batch* b = sprbatch_state();
    ASSERT_EQ(b->queue_count, 1);
    const sprbatch_record& r = b->queue[0];
    EXPECT_EQ(r.mode, 0x6110000u);
    EXPECT_EQ(r.bitmap, -1);
    ASSERT_EQ(b->vertex_count - r.first_vertex, 15);  // the open record's count is kept at its close
    const uint32_t blue = 0x7F000060u, teal = 0x7F006080u, grey = 0x7F808080u;
    const uint32_t colours[5] = {blue, teal, grey, grey, blue};
    // Base points from one edge to the other in units of the width. Triangle t spans k[t] to k[t +
    // 1], so the first runs from x 2.0 to 1.5. The last value, -1, belongs only to the sixth
    // triangle, which is not drawn.
    const float k[7] = {1.0f, 0.75f, 0.25f, 0.0f, -0.25f, -0.75f, -1.0f};
    for (int32_t t = 0; t < 5; ++t) {
        SCOPED_TRACE(t);
        // first_vertex counts from the start of the buffer, but the vertices pointer starts at the
        // locked part, so the lock's base is subtracted. Each triangle has three vertices of its
        // own.
        const sprbatch_vertex* v = &b->vertices[r.first_vertex - b->lock_base_vertex + 3 * t];
        EXPECT_FLOAT_EQ(v[0].y, 5.0f);
        EXPECT_FLOAT_EQ(v[1].x, 2.0f * k[t]);
        EXPECT_FLOAT_EQ(v[2].x, 2.0f * k[t + 1]);
        for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(v[c].color, colours[t]) << std::hex << v[c].color;
    }
    // The queue is flushed while its buffers still exist, and only then are they released.
    sprbatch_flush();
    sprbatch_release_buffers();
}

}  // namespace
