// Particle emitters on an effect file built in memory: spawning by rate and fraction, motion
// under the record's flags, the static store and its compaction (with a property test over random
// creates and frees), the two emission shapes, and the draw's fades, alphas and streaks.
#include "tests/effects/effect_files.h"
#include "tests/models/models_fixture.h"

#include "core/random.h"
#include "core/timer.h"
#include "effects/effect_object.h"
#include "effects/effect_pool.h"
#include "effects/effect_table.h"
#include "effects/fx_tune.h"
#include "effects/particles.h"
#include "graphics/sprite_batch.h"
#include "graphics/gr_view.h"
#include "player_weapons/player.h"
#include "world/fast_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <vector>

namespace {

// Runs particle emitters one frame at a time and checks what they spawn, how particles move and
// die, how the shared static store hands out and compacts space, and which vertices a draw writes.
// An emitter keeps its particles in two rings, live and free, and updates move slots between them.
// The store, the random generator, Frametime and the tuning tables are global, so the fixtures and
// some loops reset them before creating an emitter. The expected numbers rest on a frame of 1/60
// second.
struct Particles : ::testing::Test {
    console_capture console;
    float saved_frametime = Frametime;
    vector3 origin{0, 0, 0};
    matrix3 identity;

    void SetUp() override
    {
        mem_heaps_init();
        particle_pool_init();
        matrix_identity(&identity);
        zq2::srand(7);
        Frametime = 1.0f / 60.0f;
    }
    void TearDown() override { Frametime = saved_frametime; }

    // The default fraction of 0.5 lies inside the pass, where spawning is allowed; 1.0 means the
    // end of the pass, where it stops.
    int32_t update(particle_emitter* e, float fraction = 0.5f)
    {
        return particle_emitter_update(nullptr, e, &origin, &identity, fraction);
    }
};

// The head e->live is itself a node of the ring but holds no particle, so the walk starts after it
// and stops on coming back to it. An empty ring gives an empty vector.
std::vector<particle*> live_of(particle_emitter* e)
{
    std::vector<particle*> out;
    for (particle* p = e->live.next; p != &e->live; p = p->next) out.push_back(p);
    return out;
}

TEST_F(Particles, ARateOf30AtSixtyFramesSpawnsEverySecondFrameAndFractionOneSpawnsNothing)
{
    emitter_file f;
    particle_emitter* e = particle_emitter_create(&f.data, 0, true);
    ASSERT_NE(e, nullptr);
    std::vector<int32_t> counts;
    for (int i = 0; i < 6; ++i) counts.push_back(update(e));
    // A rate of 30 at 1/60 second adds half a particle per update. The half is carried over, so
    // the count rises in updates 2, 4 and 6.
    EXPECT_EQ(counts, (std::vector<int32_t>{0, 1, 1, 2, 2, 3}));

    // Held at the end of the pass: what lives ages and moves, nothing is added.
    const vector3 before = live_of(e).front()->position;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(update(e, 1.0f), 3);
    EXPECT_NE(live_of(e).front()->position.y, before.y);
    // Six halves were used up exactly by three particles, and the four held updates must not add
    // to the carry, or spawns would pile up for later.
    EXPECT_FLOAT_EQ(e->spawn_remainder, 0.0f);
}

TEST_F(Particles, ANewParticleFirstMovesInTheNextUpdateUnderTheRecordsGravityAndAcceleration)
{
    // Bit 1 of the flags turns on gravity and bit 4 the record's acceleration. With both, the
    // change is (3 - 9.8) / 60, about -0.113.
    const struct {
        int32_t flags;
        float dvy;  // velocity change of one update, with acceleration (0, 3, 0)
    } cases[] = {{0, 0.0f}, {1, -9.8f / 60.0f}, {4, 3.0f / 60.0f}, {5, (3.0f - 9.8f) / 60.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        particle_pool_init();
        emitter_file f;
        f.emitter.flags = c.flags;
        f.emitter.acceleration = {0, 3, 0};
        f.rate_point.value = 60.0f;  // one a frame
        particle_emitter* e = particle_emitter_create(&f.data, 0, true);
        ASSERT_EQ(update(e), 1);
        particle* p = live_of(e).front();
        EXPECT_FLOAT_EQ(p->age, 0.0f);
        const vector3 born = p->position, v = p->velocity;
        EXPECT_NEAR(vector_length(&v), 2.0f, 1e-4f);
        // Stops further spawns, so the second update changes only the particle under test.
        f.rate_point.value = 0.0f;
        update(e);
        EXPECT_FLOAT_EQ(p->age, 1.0f / 60.0f);
        EXPECT_NEAR(p->velocity.y - v.y, c.dvy, 1e-5f);
        // The position moves by the velocity already changed in this update, not by the one the
        // particle was born with.
        EXPECT_NEAR(p->position.y, born.y + p->velocity.y / 60.0f, 1e-5f);
    }
}

TEST_F(Particles, AParticleDiesWhenItsAgeReachesItsLifeAndItsSlotIsReused)
{
    emitter_file f(2);
    f.emitter.life = 0.05f;
    f.rate_point.value = 60.0f;
    particle_emitter* e = particle_emitter_create(&f.data, 0, true);
    EXPECT_EQ(update(e), 1);
    EXPECT_EQ(update(e), 2);
    EXPECT_EQ(update(e), 2);  // the store is full: no third one
    f.rate_point.value = 0.0f;
    // New particles start at age 0, so the one born in update 1 is due in this fourth update and
    // the one born in update 2 in the fifth. A life of 0.05 is three frames of 1/60.
    update(e);
    EXPECT_EQ(update(e), 0) << "both have reached their life of three frames";
    // The dead particle's slot is back in the free ring with its flags cleared.
    EXPECT_EQ(e->free.next->flags, 0);
}

TEST_F(Particles, AFullStoreIsCompactedAndWhatStillDoesNotFitIsSkippedWithTheMessage)
{
    emitter_file big(3900), small(50), hundred(100);
    particle_emitter* kept = particle_emitter_create(&big.data, 0, true);
    particle_emitter* freed = particle_emitter_create(&small.data, 0, true);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(freed, nullptr);
    EXPECT_EQ(particle_store_used(), 3950);
    particle_emitter_free(freed);
    EXPECT_EQ(particle_store_used(), 3950) << "freed space is reclaimed only by a compaction";

    // 3950 + 100 does not fit in the 4000 slots of the store. Dropping the freed block of 50
    // leaves 3900, and the new block then fills the store exactly.
    particle_emitter* more = particle_emitter_create(&hundred.data, 0, true);
    ASSERT_NE(more, nullptr);
    EXPECT_NE(Console_text.find("COMPACTING VIF PARTICLES\n"), std::string::npos);
    EXPECT_NE(Console_text.find("DONE COMPACTING\n"), std::string::npos);
    // A compaction changes the buffer index, which the random test further down uses to count
    // compactions.
    EXPECT_EQ(particle_store_buffer(), 1);
    EXPECT_EQ(particle_store_used(), 4000);
    // The new block starts right behind the kept one, where the freed block used to begin.
    EXPECT_EQ(more->store_offset, 3900);

    Console_text.clear();
    // The store is now full of emitters in use, so a compaction has nothing to gain and the create
    // returns null.
    EXPECT_EQ(particle_emitter_create(&small.data, 0, true), nullptr);
    EXPECT_NE(Console_text.find("Skipping vif particle instantiation due to lack of static particles (needed : 50   "
                                "available : 0)!\n"),
              std::string::npos)
        << Console_text;
    // Arena particles do not need the store.
    particle_emitter* arena = particle_emitter_create(&small.data, 0, false);
    ASSERT_NE(arena, nullptr);
    EXPECT_EQ(arena->store_offset, -1);
    EXPECT_TRUE(arena->flags & PARTICLE_EMITTER_ARENA);
}

// Every emitter in use keeps both rings whole inside its own block, with its live particles (and
// what they carry) unchanged by any number of compactions.
void expect_rings_whole(const std::map<particle_emitter*, std::multiset<int32_t>>& alive)
{
    for (const auto& [e, ids] : alive) {
        ASSERT_TRUE(e->flags & PARTICLE_EMITTER_IN_USE);
        int32_t seen = 0;
        std::multiset<int32_t> found;
        for (particle* head : {&e->live, &e->free}) {
            particle* p = head;
            do {
                ASSERT_EQ(p->next->prev, p);
                p = p->next;
                // The head lies outside the particle block, so this test has to come before the
                // bounds checks. The link check above has already covered the head's own links.
                if (p == head) break;
                ASSERT_GE(p, e->particles);
                ASSERT_LT(p, e->particles + e->capacity);
                ++seen;
                if (head == &e->live) found.insert(p->random);
            } while (seen <= e->capacity);
        }
        // The two rings together must hold each slot once. A ring that never returns to its head
        // leaves the loop with a count above the capacity and fails here.
        EXPECT_EQ(seen, e->capacity);
        EXPECT_EQ(found, ids);
        EXPECT_EQ(static_cast<int32_t>(ids.size()), e->live_count);
    }
}

TEST_F(Particles, RandomCreatesAndFreesKeepEveryRingConsistentAcrossCompactions)
{
    // A deque does not move its elements when it grows at the end, so the addresses handed to the
    // emitters stay valid.
    std::deque<emitter_file> files;
    for (int32_t capacity : {40, 150, 300, 700}) files.emplace_back(capacity);
    // 600 a second at 1/60 gives 10 particles in the single update each emitter gets, well below
    // the smallest capacity of 40.
    for (emitter_file& f : files) f.rate_point.value = 600.0f;
    // Maps each emitter to the random values of its live particles. It is a multiset because two
    // particles may draw the same value.
    std::map<particle_emitter*, std::multiset<int32_t>> alive;
    std::vector<particle_emitter*> used;
    uint32_t seed = 12345;
    // A generator of its own, with a fixed seed, repeats the same steps whatever the particle code
    // draws from the shared one. The low 8 bits are dropped because they repeat with short
    // periods.
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    int32_t compactions = 0;
    for (int step = 0; step < 400; ++step) {
        if (!used.empty() && next(3) == 0) {
            const size_t i = next(static_cast<uint32_t>(used.size()));
            particle_emitter_free(used[i]);
            // used[i] is the key here, so the entry in used is erased last.
            alive.erase(used[i]);
            used.erase(used.begin() + static_cast<long>(i));
        } else {
            const int32_t buffer = particle_store_buffer();
            particle_emitter* e = particle_emitter_create(&files[next(4)].data, 0, true);
            // Counted before the null check, so a compaction is noted even if the create then
            // fails.
            if (particle_store_buffer() != buffer) ++compactions;
            if (e == nullptr) continue;
            update(e);  // some particles live, each marked by its random value
            used.push_back(e);
            auto& ids = alive[e];
            for (particle* p : live_of(e)) ids.insert(p->random);
        }
        expect_rings_whole(alive);
        // A fatal assertion in the helper returns only from the helper, so the loop has to stop
        // itself.
        if (HasFatalFailure()) return;
    }
    // Without this bound the test could pass without having compacted anything.
    EXPECT_GE(compactions, 3);
}

TEST_F(Particles, SphereParticlesStartOnTheirDirectionWithinTheConeAndRectangleOnesWithinTheBox)
{
    // The emitter's world frame negates the record's right and up rows: turned half about x, its
    // up row is +y.
    emitter_file f(500);
    f.rotation = {1, 0, 0, 0};
    // The width is the sphere's diameter: particles start at distance 1 from the centre.
    f.emitter.width = 2.0f;
    // The cone and the spread are cosines, so larger is narrower. 0.8 keeps the start within about
    // 37 degrees of the up row, and 0.9 keeps the velocity within about 26 degrees of the
    // particle's own direction.
    f.emitter.direction_cone = 0.8f;
    f.emitter.spread = 0.9f;
    // At 1/60 second this makes 500 candidates, so one update fills the emitter.
    f.rate_point.value = 500.0f * 60.0f;
    particle_emitter* e = particle_emitter_create(&f.data, 0, true);
    ASSERT_EQ(update(e), 500);
    EXPECT_NEAR(e->world_orientation.up.y, 1.0f, 1e-5f);
    for (particle* p : live_of(e)) {
        vector3 d = p->position;
        EXPECT_NEAR(vector_length(&d), 1.0f, 1e-4f);
        vector_normalize(&d);
        EXPECT_GE(d.y, 0.8f - 1e-4f);
        vector3 v = p->velocity;
        vector_normalize(&v);
        EXPECT_GE(vector_dot(&v, &d), 0.9f - 1e-4f);
    }

    particle_pool_init();
    emitter_file r(500);
    r.rotation = {1, 0, 0, 0};
    // Shape 1 is the rectangle. Width 4 and height 1 are full extents, hence the limits of 2 on x
    // and 0.5 on z.
    r.emitter.shape = 1;
    r.emitter.width = 4.0f;
    r.emitter.height = 1.0f;
    r.rate_point.value = 500.0f * 60.0f;
    e = particle_emitter_create(&r.data, 0, true);
    ASSERT_EQ(update(e), 500);
    float most_x = 0, most_z = 0;
    for (particle* p : live_of(e)) {
        EXPECT_LE(std::fabs(p->position.x), 2.0f);
        EXPECT_LE(std::fabs(p->position.z), 0.5f);
        EXPECT_FLOAT_EQ(p->position.y, 0.0f);
        EXPECT_NEAR(p->velocity.y, 2.0f, 1e-5f) << "no spread: straight along the up row";
        most_x = std::max(most_x, std::fabs(p->position.x));
        most_z = std::max(most_z, std::fabs(p->position.z));
    }
    // The lower bounds show that the particles spread over the box and do not cluster near its
    // centre.
    EXPECT_GT(most_x, 1.8f);
    EXPECT_GT(most_z, 0.4f);
}

TEST_F(Particles, PartSkipAndMaximumThinTheSpawnsOfATunedRowAndTheLevelDefaultThoseOfNoRow)
{
    fxtune_init();
    effect_tbl_load_text("#Start\n"
                         "$Effect Name: \"plain\"\n"
                         "$Effect Name: \"skip 2\" $PartSkip: 2\n"
                         "$Effect Name: \"keep 3\" $PartSkip: -3\n"
                         "$Effect Name: \"max 10\" $MaxPartsPerEmitter: 10\n"
                         "#End\n",
                         "effects.tbl");
    fxtune_select("any.zql");
    const struct {
        int32_t row;          // -1: a file of no named row
        int32_t level_skip;   // the level's default, 0 none
        int32_t live;         // of 30 candidates
    } cases[] = {{0, 0, 30}, {1, 0, 15}, {2, 0, 10}, {3, 0, 10}, {-1, 0, 30}, {-1, 2, 15}, {0, 2, 30}};
    const bool saved_switch = Level_switch_particle_offset;
    const int32_t saved_offset = Level_particle_offset;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row * 100 + c.level_skip);
        particle_pool_init();
        // The capacity of 64 exceeds the 30 candidates, so a lower count can come only from the
        // thinning.
        emitter_file f(64);
        f.rate_point.value = 30.0f * 60.0f;
        static vfx_entry file;
        file = vfx_entry{};
        file.named_row = c.row;
        static effect_object effect;
        effect = effect_object{};
        effect.effect = &file;
        Level_switch_particle_offset = c.level_skip != 0;
        Level_particle_offset = c.level_skip;
        particle_emitter* e = particle_emitter_create(&f.data, 0, true);
        EXPECT_EQ(particle_emitter_update(&effect, e, &origin, &identity, 0.5f), c.live);
        // Turning tuning off lifts the limits of the rows, but the level's default still applies
        // to a file of no row. The pool is reset so that the second emitter starts empty.
        Effect_performance_tuning_enabled = false;
        particle_pool_init();
        e = particle_emitter_create(&f.data, 0, true);
        EXPECT_EQ(particle_emitter_update(&effect, e, &origin, &identity, 0.5f), c.row >= 0 ? 30 : c.live)
            << "tune_effect_performance off";
        Effect_performance_tuning_enabled = true;
    }
    Level_switch_particle_offset = saved_switch;
    Level_particle_offset = saved_offset;
    effect_tbl_load_text("#Start\n#End\n", "effects.tbl");
    fxtune_init();
}

struct ParticleDraw : mesh_fixture {
    emitter_file f{8};
    particle_emitter* e = nullptr;
    gr_view_state saved_view = gr_view;

    void SetUp() override
    {
        mesh_fixture::SetUp();
        particle_pool_init();
        sprbatch_init();
        sprbatch_create_buffers();
        sprbatch_frame_reset();
        gr_view.orient = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        e = particle_emitter_create(&f.data, 0, true);
    }
    void TearDown() override
    {
        sprbatch_flush();
        sprbatch_release_buffers();
        gr_view = saved_view;
        mesh_fixture::TearDown();
    }
    // One live particle of the age and life, moving at the velocity.
    particle* give(float age, float life, vector3 velocity = {0, 0, 0})
    {
        // Unlinks the first free slot by hand, while p still holds its old neighbours, and then
        // links it in behind the live head. The free ring must not be empty, or this would take
        // the head itself.
        particle* p = e->free.next;
        p->prev->next = p->next;
        p->next->prev = p->prev;
        p->next = e->live.next;
        p->prev = &e->live;
        e->live.next->prev = p;
        e->live.next = p;
        p->flags = PARTICLE_ALIVE;
        p->age = age;
        p->life = life;
        p->position = {0, 0, 0};
        p->velocity = velocity;
        // The hand-made move has to keep the count in step with the ring.
        ++e->live_count;
        return p;
    }
    // The alpha byte of the first vertex written, -1 when nothing was.
    int32_t drawn_alpha(const fxtune_record* tuning = nullptr)
    {
        sprbatch_frame_reset();
        const int32_t before = sprbatch_state()->vertex_count;
        particle_emitter_draw(e, tuning);
        const sprite_batch* b = sprbatch_state();
        if (b->vertex_count == before) return -1;
        // The vertices pointer starts at lock_base_vertex while the counts run over the whole
        // buffer, so the base is subtracted. Alpha is the top byte of the colour.
        return static_cast<int32_t>(b->vertices[before - b->lock_base_vertex].color >> 24);
    }
};

TEST_F(ParticleDraw, AlphaIsTheFadeTimesTheFirstAlphaPointAndTheTuningScale)
{
    // Both fades are points in the life, not lengths. At age 0.1 the fade is 0.1 / 0.2 = 0.5, and
    // at 0.8 it is (1 - 0.8) / (1 - 0.6) = 0.5. Each gives 0.5 x 0.8 x 255 = 102. The tuning scale
    // is held to 1 before the alpha point is applied, so a scale of 4 yields 204, not 255.
    f.emitter.alpha_fade_in = 0.2f;
    f.emitter.alpha_fade_out = 0.6f;
    f.alpha_point.value = 0.8f;
    const struct {
        float age;    // of a life of 1
        float scale;  // tuning alpha scale, 0 none
        int32_t alpha;
    } cases[] = {
        {0.1f, 0, static_cast<int32_t>(0.5f * 0.8f * 255.0f)},  // half faded in
        {0.4f, 0, static_cast<int32_t>(0.8f * 255.0f)},
        {0.8f, 0, static_cast<int32_t>(0.5f * 0.8f * 255.0f)},  // half faded out
        {0.4f, 0.5f, static_cast<int32_t>(0.5f * 0.8f * 255.0f)},
        {0.4f, 4.0f, static_cast<int32_t>(0.8f * 255.0f)},      // the scaled factor stays within 1
        {0.0f, 0, -1},                                          // not yet aged: not drawn
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age * 10 + c.scale);
        particle_pool_init();
        e = particle_emitter_create(&f.data, 0, true);
        give(c.age, 1.0f);
        fxtune_record r;
        fxtune_record_init(&r);
        r.alpha_scale = c.scale;
        EXPECT_NEAR(drawn_alpha(c.scale != 0 ? &r : nullptr), c.alpha, 1);
    }
}

TEST_F(ParticleDraw, NightVisionDoublesTheAlphaOfAdditiveQuadsOnly)
{
    player* saved = Main_player;
    // Static because the global Main_player points at it; the line below clears it before use.
    static player viewer;
    viewer = player{};
    player_night_vision_on(&viewer);
    ASSERT_TRUE(player_night_vision_is_on(&viewer));
    Main_player = &viewer;
    f.alpha_point.value = 0.4f;
    give(0.5f, 1.0f);
    // 0.4 x 255 is 102, and twice that is 204, so the doubling is not hidden by the limit of 255.
    const int32_t plain = static_cast<int32_t>(0.4f * 255.0f);
    EXPECT_EQ(drawn_alpha(), plain) << "alpha blending";
    f.texture.blend_flags = 2;
    EXPECT_EQ(drawn_alpha(), 2 * plain) << "additive";
    f.emitter.streak = 1.0f;
    EXPECT_EQ(drawn_alpha(), plain) << "additive streaks";
    player_night_vision_off(&viewer);
    Main_player = saved;
}

TEST_F(ParticleDraw, AStreakRunsBackAlongItsVelocityAndAStillOneDrawsDegenerateWithoutNaN)
{
    f.emitter.streak = 1.5f;
    give(0.5f, 1.0f, {0, 15, 0});
    // This call also performs the draw whose vertices are read below.
    ASSERT_NE(drawn_alpha(), -1);
    const sprite_batch* b = sprbatch_state();
    auto expect_finite = [b] {
        for (int32_t i = 0; i < b->vertex_count - b->lock_base_vertex; ++i) {
            const sprbatch_vertex& v = b->vertices[i];
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        }
    };
    float lowest = 0;
    for (int32_t i = 0; i < b->vertex_count - b->lock_base_vertex; ++i) lowest = std::min(lowest, b->vertices[i].y);
    // 15 x 1.6 / 15 x 1.5 gives a tail 2.4 below the particle, which sits at the origin.
    EXPECT_NEAR(lowest, -1.6f * 1.5f, 1e-4f) << "the tail: velocity x 1.6/15 x size factor x streak";
    expect_finite();

    // A zero velocity has no direction, so dividing by its length would give NaN. The streak must
    // still be written, with finite corners.
    e->live.next->velocity = {0, 0, 0};
    ASSERT_NE(drawn_alpha(), -1);
    expect_finite();
}

}  // namespace
