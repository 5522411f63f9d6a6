// Entity drawing on the recorded mesh queue: what each of an entity's two flushes holds (body,
// then props), culling and cut-scenes, the level-of-detail rules, the hit flash timeline and its
// restarts, the camera inside a body, the sphere view and the fade that deletes.
#include "tests/support/cutscene_playing.h"
#include "multiplayer/match_settings.h"
#include "tests/entities/humanoid_scene.h"

#include "core/localize.h"
#include "entities/ai_seams.h"
#include "entities/entity_render.h"
#include "gameplay/cutscene.h"
#include "graphics/gr_3d.h"
#include "graphics/gr_screen.h"
#include "models/mesh_queue.h"
#include "models/static_mesh.h"
#include "multiplayer/multi.h"

namespace {

// Captures what entity_render queues and checks it entry by entry. The fixture points
// Entity_render_flush at record_flush, which copies the open queue level into Flushes and then
// draws it. render() clears that list, opens a level and draws one entity, after which the tests
// read Flushes[0] as the body and Flushes[1] as the props. The switches for multiplayer, gore,
// cut-scenes and the sphere view are globals, so TearDown resets them. The flash tests move the
// clock with step_ms between renders.
struct queued {
    uint8_t kind;
    const void* model;  // instance or mesh
    vector3 position;
    mesh_render_params params;
};
// One inner list per flush, in call order. An empty outer list means that nothing was flushed,
// while an empty inner list is a flush with nothing queued.
std::vector<std::vector<queued>> Flushes;

// The entries are copied before mesh_queue_draw, which empties the level; the next flush then
// holds just what was queued after it.
void record_flush()
{
    std::vector<queued> level;
    for (int32_t i = 0; i < mesh_queue_count(); ++i) {
        const mesh_queue_entry* q = mesh_queue_entry_at(i);
        // A character entry is identified by its instance and a static one by its mesh. The cast
        // gives both arms of the conditional a common type.
        level.push_back({q->kind, q->kind == MESH_QUEUE_CHARACTER ? static_cast<const void*>(q->instance) : q->mesh,
                         q->position, q->params});
    }
    Flushes.push_back(level);
    mesh_queue_draw();
}

int Sphere_lines;
void count_line(const gr_vertex*, const gr_vertex*, gr_mode) { ++Sphere_lines; }

struct EntityRender : humanoid_scene {
    k3d_mesh* helmet = nullptr;

    void SetUp() override
    {
        humanoid_scene::SetUp();
        // Class 0 gets the limits 10 and 20, and class 1, "plain", gets none; the tests choose
        // between them by index.
        kit_entity_class near_far = kit_guard_class();
        near_far.lod_distances = {10, 20};
        load({near_far, kit_guard_class("plain")});
        helmet = k3d_load("helmet.zqm", 2, nullptr, 0, 0);
        ASSERT_NE(helmet, nullptr);
        Entity_render_flush = record_flush;
        Flushes.clear();
        Sphere_lines = 0;
    }
    void TearDown() override
    {
        // Reset here as well as in the tests, because a failed ASSERT leaves a test before its own
        // resets.
        Entity_render_flush = mesh_queue_draw;
        Entity_render_as_spheres = false;
        test_cutscene_playing(false);
        Multiplayer_active = 0;
        multi_settings.num_bots = 0;
        Reduced_gore = 0;
        Gr_3d_outputs = GR_3D_DEFAULT_OUTPUTS;
        humanoid_scene::TearDown();
    }
    entity* guard(vector3 at = {0, 1, 0}, int32_t class_index = 0)
    {
        entity* e = create(class_index, at);
        e->prop_meshes[0] = helmet;
        // Slot 0 pairs with the body's prop point 0, the head. The tag is the helmet's own
        // attachment point, which is brought onto that point.
        e->prop_tags[0] = k3d_find_tag(helmet, "attach guard");
        return e;
    }
    // One drawing pass over the entity with a level of the queue open, as the object pass does.
    void render(entity* e)
    {
        Flushes.clear();
        mesh_queue_begin();
        entity_render(e);
        // A flush closes the level it draws, so entity_render must open another before it returns;
        // the draw below then closes that one.
        ASSERT_EQ(mesh_queue_level(), 0) << "a level is open again on return";
        mesh_queue_draw();
    }
    // With at(), a missing flush or entry throws and fails the test instead of reading out of
    // bounds.
    const mesh_render_params& body_params() const { return Flushes.at(0).at(0).params; }
};

}  // namespace

TEST_F(EntityRender, TheBodyAndItsPropsGoOutInTwoFlushes)
{
    entity* e = guard();
    // Three different values, so that swapped channels would show.
    e->body_colour[0] = 10;
    e->body_colour[1] = 20;
    e->body_colour[2] = 30;
    render(e);
    ASSERT_EQ(Flushes.size(), 2u);
    ASSERT_EQ(Flushes[0].size(), 1u);
    const queued& body = Flushes[0][0];
    EXPECT_EQ(body.kind, MESH_QUEUE_CHARACTER);
    EXPECT_EQ(body.model, e->head.character);
    EXPECT_TRUE(body.params.flags & MESH_RENDER_LIGHT_RIG);
    EXPECT_FALSE(body.params.flags & MESH_RENDER_RIG_ORIENTED);
    EXPECT_EQ(body.params.alpha, 255);
    EXPECT_EQ(body.params.rig_color[0], 10);
    EXPECT_EQ(body.params.rig_color[2], 30);
    // The helmet's tag (0.1 below its origin) sits on the head point: its origin is 0.1 above.
    ASSERT_EQ(Flushes[1].size(), 1u);
    const queued& prop = Flushes[1][0];
    EXPECT_EQ(prop.kind, MESH_QUEUE_STATIC);
    EXPECT_EQ(prop.model, helmet);
    vector3 head;
    matrix3 head_orientation;
    // The expected point is taken from the body's present pose, so the check does not depend on
    // fixed coordinates.
    character_instance_get_tag_world(e->head.character, e->cls->body_prop_points[0], &e->head.orientation,
                                     &e->head.position, &head_orientation, &head);
    EXPECT_EQ(prop.params.alpha, 255);
    EXPECT_EQ(prop.params.rig_color[1], 20);
    EXPECT_FALSE(prop.params.flags & MESH_RENDER_RIG_ORIENTED);
    EXPECT_NEAR(prop.position.x, head.x, 1e-3f);
    EXPECT_NEAR(prop.position.y, head.y + 0.1f, 1e-3f);
    EXPECT_NEAR(prop.position.z, head.z, 1e-3f);
}

TEST_F(EntityRender, NeverDrawnCulledAndCutScenes)
{
    entity* e = guard();
    e->entity_flags4 |= EF4_NEVER_DRAWN;
    // The sphere view is switched on as well, to show that the never-drawn flag wins over it.
    Entity_render_as_spheres = true;
    render(e);
    EXPECT_TRUE(Flushes.empty()) << "not even a sphere";
    Entity_render_as_spheres = false;
    e->entity_flags4 &= ~EF4_NEVER_DRAWN;
    // Behind the camera: culled before anything else.
    entity* behind = guard({0, 1, -15});
    // The default camera stands at z = -10 and looks towards +z, so a body at z = -15 is behind
    // it.
    render(behind);
    EXPECT_TRUE(Flushes.empty());
    // During a cut-scene it is queued anyway, its level of detail left to the renderer.
    test_cutscene_playing(true);
    render(behind);
    ASSERT_EQ(Flushes.size(), 2u);
    ASSERT_EQ(Flushes[0].size(), 1u);
    EXPECT_EQ(body_params().lod_index, -1);
    test_cutscene_playing(false);
    render(e);
    EXPECT_EQ(body_params().lod_index, 1) << "10 units from the camera, the first limit is 10";
}

TEST_F(EntityRender, LevelOfDetailByDistanceAndMultiplayer)
{
    // The level is the number of limits passed: 15 units passes 10 and gives 1, 25 passes both and
    // gives 2. At z = 6 the distance is 16, which is beyond the shrunk limit of 15 with three bots
    // but within 20 with two.
    const struct {
        float z;
        uint8_t multiplayer;
        int32_t bots;
        int32_t lod;
    } cases[] = {
        {-5, 0, 0, 0},  // 5 units
        {5, 0, 0, 1},   // 15 units
        {15, 0, 0, 2},  // beyond the last: the count
        {-5, 1, 0, 1},  // multiplayer: 0 becomes 1
        {-2, 1, 2, 1},
        {-2.5f, 1, 3, 1},  // 7.5 < 0.75 x 10: shrunk limits
        {6, 1, 3, 2},      // 16 > 0.75 x 20
        {6, 1, 2, 1},
    };
    for (const auto& c : cases) {
        Multiplayer_active = c.multiplayer;
        multi_settings.num_bots = c.bots;
        // The height is the camera's own, so the distance runs along z alone.
        const vector3 at = {0, 1.6f, c.z};
        EXPECT_EQ(entity_class_lod(&at, 0), c.lod) << c.z << " mp " << int(c.multiplayer) << " bots " << c.bots;
    }
    Multiplayer_active = 0;
    const vector3 at = {0, 1.6f, 0};
    // Both ends of the range are tried; Entity_class_count is the first index past the last class.
    EXPECT_EQ(entity_class_lod(&at, -1), -1);
    EXPECT_EQ(entity_class_lod(&at, Entity_class_count), -1);
    EXPECT_EQ(entity_class_lod(&at, 1), 0) << "no distances: the count, 0";
    // A class without LOD distances leaves the choice to the renderer and loses its chrome.
    entity* plain = guard({0, 1, 0}, 1);
    // Set to the opposite of the expected value, here and for the near guard below, so that the
    // check sees entity_render write it.
    plain->head.character->no_envmap = 0;
    render(plain);
    EXPECT_EQ(body_params().lod_index, -1);
    EXPECT_EQ(plain->head.character->no_envmap, 1);
    // Four units from the camera, inside the first limit, so the most detailed level is used and
    // the chrome comes back.
    entity* near = guard({0, 1, -6});
    near->head.character->no_envmap = 1;
    render(near);
    EXPECT_EQ(body_params().lod_index, 0);
    EXPECT_EQ(near->head.character->no_envmap, 0);
}

// The flash: 100 ms in, 300 ms held, 100 ms out; the kinds' colours.
TEST_F(EntityRender, HitFlashTimelineAndKinds)
{
    entity* e = guard();
    entity_hit_flash(e, 0);
    // While fading in, the strength is elapsed / 100, so 50 ms gives 0.5; at 450 ms it is 1 - 50 /
    // 100. At 500 ms the strength is 0 but the flash is still flagged, and a later render ends it.
    const struct {
        int at_ms;
        bool flash;
        float x;
    } timeline[] = {{0, true, 0.0f},   {50, true, 0.5f},   {100, true, 1.0f}, {250, true, 1.0f}, {400, true, 1.0f},
                    {450, true, 0.5f}, {500, true, 0.0f}, {520, false, 0.0f}};
    int now = 0;
    for (const auto& t : timeline) {
        // The table counts from the flash's start, so the clock moves by the difference: from 250
        // to 400 it steps 150 ms.
        step_ms(t.at_ms - now);
        now = t.at_ms;
        render(e);
        const mesh_render_params& p = body_params();
        ASSERT_EQ((p.flags & MESH_RENDER_RIG_ORIENTED) != 0, t.flash) << t.at_ms;
        if (!t.flash) continue;
        // Kind 0 at full strength adds 0.5 to red and green and takes 0.75 from blue. The
        // tolerances allow for about 2 ms of the ramp.
        EXPECT_NEAR(p.rig_tint[0], 0.5f * t.x, 0.011f) << t.at_ms;
        EXPECT_NEAR(p.rig_tint[1], 0.5f * t.x, 0.011f) << t.at_ms;
        EXPECT_NEAR(p.rig_tint[2], -0.75f * t.x, 0.016f) << t.at_ms;
        // The props carry the body's tints.
        ASSERT_EQ(Flushes[1].size(), 1u);
        EXPECT_TRUE(Flushes[1][0].params.flags & MESH_RENDER_RIG_ORIENTED);
        EXPECT_FLOAT_EQ(Flushes[1][0].params.rig_tint[2], p.rig_tint[2]);
    }
    // The tints at full strength. Kind 7 gives the same dark tint as kind 3.
    const struct {
        int kind;
        float tint[3];
    } kinds[] = {{1, {0.5f, -0.75f, -0.75f}}, {2, {-0.75f, 0.5f, -0.75f}}, {3, {-0.75f, -0.75f, -0.75f}},
                 {7, {-0.75f, -0.75f, -0.75f}}};
    for (const auto& k : kinds) {
        entity_hit_flash(e, k.kind);
        step_ms(100);
        render(e);  // the ramp ends: held at full strength
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(body_params().rig_tint[i], k.tint[i]) << k.kind << " " << i;
        // Held, then faded out and ended.
        for (int ms : {300, 100, 0}) {
            // Each phase is ended by a render. After 300 and 100 ms the strength is 0 with the
            // flag still set, so a last render with no time passed is needed to clear it.
            step_ms(ms);
            render(e);
        }
        EXPECT_FALSE(body_params().flags & MESH_RENDER_RIG_ORIENTED) << k.kind;
    }
}

TEST_F(EntityRender, AFlashStartedDuringAnotherRestartsItsPhase)
{
    entity* e = guard();
    // Renders once and recovers the strength from the red tint, which is 0.5 at full strength for
    // kind 0.
    auto strength = [&]() {
        render(e);
        return body_params().rig_tint[0] / 0.5f;
    };
    // During the hold: the strength falls from 1 to 0 over the next 100 ms, then it ends.
    entity_hit_flash(e, 0);
    step_ms(100);
    // Called for its render, which takes the flash from the fade-in into the hold; without it the
    // next step would not count as hold time.
    strength();
    step_ms(100);
    entity_hit_flash(e, 0);
    EXPECT_NEAR(strength(), 1.0f, 0.01f);
    // The fall starts at the restart: 60 ms later 1 - 60 / 100 leaves 0.4, and 40 ms more brings
    // it to 0.
    step_ms(60);
    EXPECT_NEAR(strength(), 0.4f, 0.01f);
    step_ms(40);
    EXPECT_NEAR(strength(), 0.0f, 0.01f);
    render(e);
    EXPECT_FALSE(body_params().flags & MESH_RENDER_RIG_ORIENTED);
    // During the fade-in: it starts again from 0.
    entity_hit_flash(e, 0);
    step_ms(70);
    EXPECT_NEAR(strength(), 0.7f, 0.01f);
    entity_hit_flash(e, 0);
    EXPECT_NEAR(strength(), 0.0f, 0.01f);
    // During the fade-out: it falls again from 1.
    step_ms(100);
    strength();
    step_ms(300);
    strength();
    // Halfway through the fade-out the strength is 0.5, and the restart jumps it back to 1.
    step_ms(50);
    EXPECT_NEAR(strength(), 0.5f, 0.01f);
    entity_hit_flash(e, 0);
    EXPECT_NEAR(strength(), 1.0f, 0.01f);
}

TEST_F(EntityRender, ACameraInsideTheBodySkipsItUnlessInactive)
{
    entity* e = guard({0, 1, 0});
    look_from({0.2f, 1.6f, 0.2f});  // 0.08 squared horizontally, within the 2-unit band
    render(e);
    EXPECT_TRUE(Flushes.empty());
    // The camera has not moved, so ai_mode alone brings the body back.
    e->ai_mode = 1;
    render(e);
    EXPECT_EQ(Flushes.size(), 2u);
    e->ai_mode = 0;
    look_from({0.3f, 1.6f, 0.3f});  // 0.18: outside
    render(e);
    EXPECT_EQ(Flushes.size(), 2u);
    // Horizontally this is only 0.01 squared, well inside, so the height alone lets the body be
    // drawn: 2.1 is above 1 + 1.
    look_from({0.0f, 2.1f, -0.1f});  // above the band (1 + 1)
    render(e);
    EXPECT_EQ(Flushes.size(), 2u);
}

TEST_F(EntityRender, TheSphereViewDrawsAGreenSphereAndStillThePropsOfTheBody)
{
    Gr_3d_outputs.line = count_line;
    entity* e = guard();
    Entity_render_as_spheres = true;
    render(e);
    ASSERT_EQ(Flushes.size(), 2u);
    // The body's flush still happens, only empty, which keeps the props at index 1.
    EXPECT_TRUE(Flushes[0].empty()) << "the body is not queued";
    ASSERT_EQ(Flushes[1].size(), 1u);
    EXPECT_EQ(Flushes[1][0].model, helmet);
    // A lower bound and not an exact count, so the sphere may be drawn with more or fewer
    // segments.
    EXPECT_GT(Sphere_lines, 6);
    EXPECT_EQ(gr_screen.current_color.g, 255);
    EXPECT_EQ(gr_screen.current_color.r, 0);
    EXPECT_EQ(gr_screen.current_color.b, 0);
}

TEST_F(EntityRender, UnderReducedGoreAFadeToZeroDeletesTheEntity)
{
    entity* e = guard();
    e->entity_flags2 |= EF2_FADING;
    e->fade_level = 0.5f;
    // Differs from what the fade level would give, 128, so the alpha shows which of the two was
    // used.
    e->opacity = 90;
    render(e);
    EXPECT_EQ(body_params().alpha, 90) << "faded only under reduced gore";
    Reduced_gore = 1;
    const struct {
        float level;
        int32_t alpha;
    } cases[] = {{0.5f, 128}, {2.0f, 255}, {0.001f, 0}};
    // A level of 2.0 is held at 255, and 0.001 is above zero yet comes out as alpha 0. That case
    // stands last because it deletes the entity.
    for (const auto& c : cases) {
        e->fade_level = c.level;
        render(e);
        EXPECT_EQ(body_params().alpha, c.alpha) << c.level;
    }
    // Deletion shows as a flag on the object, which can still be read after the render; the body
    // was queued once more at alpha 0.
    EXPECT_TRUE(e->head.flags & OF_DELETED);
}
