// Shadow casters and projection: the distance fade, which objects are candidates, the three
// nearest drawn, the pyramid volume and its turn into a brush's frame, which faces receive a
// shadow (and with what alpha), touching rooms, a too-deep face tree, and the statistics line.
#include "shadow_scene.h"

#include <cmath>
#include <string>

#include "core/console.h"
#include "gameplay/gameplay.h"
#include "objects/corpse.h"
#include "objects/object_pool.h"
#include "player_weapons/player.h"
#include "world/bbox_tree.h"
#include "world/face.h"
#include "world/room.h"
#include "world/solid.h"

namespace {

// The fixture has the same name as the global shadows switch, so code inside the tests has to
// write ::Shadows to reach the switch.
struct Shadows : shadow_scene {
    void SetUp() override
    {
        shadow_scene::SetUp();
        if (HasFatalFailure()) return;
        // Every distance in these tests is measured from this eye. An object at height 1 on the x
        // axis is therefore exactly as far away as its x.
        look_from({0, 1, 0});
        options(SHADOW_MODE_SILHOUETTE, 2);  // three passes at distance 0: a point's alpha is its own
        shadow_render_rooms(nullptr, 0);      // an empty frame empties the candidate list
    }

    // A caster filled in by hand: radius, origin and an upright orientation, with no root bone and
    // everything else zero. Projection needs no live object behind it.
    static shadow_caster standing(const vector3& at, float radius)
    {
        shadow_caster c{};
        c.radius = radius;
        c.root_bone = -1;
        c.origin = at;
        matrix_identity(&c.orientation);
        return c;
    }

    // The volume's planes face outwards, so a point in front of any one of them is outside. The
    // small tolerance keeps points on a boundary inside.
    static bool inside(const shadow_volume& v, const vector3& p)
    {
        for (const plane& q : v.planes)
            if (vector_dot(&q.normal, &p) + q.d > 1e-4f) return false;
        return true;
    }

    // One shadow of the caster over the room, as the pass draws it, with what it put into the batch.
    std::vector<sprbatch_vertex> project(const shadow_caster& c, float fade, float distance_squared = 0.0f)
    {
        shadow_volume v;
        EXPECT_TRUE(shadow_volume_build(&c, fade, &v));
        shadow_begin_pass(distance_squared);
        shadow_project_room(room, &c, &v, nullptr, nullptr);
        // Read before the flush, which empties the batch. The pass is never ended here, so the
        // result is the polygons themselves and not their soft repeats.
        std::vector<sprbatch_vertex> out = batched();
        sprbatch_flush();
        return out;
    }

    // The box room's floor is the face whose normal points up. Tests that change its flags or
    // portal must put them back.
    g_face* floor_face() const
    {
        for (g_face* f = room->faces; f != nullptr; f = f->next)
            if (f->plane.normal.y > 0.9f) return f;
        return nullptr;
    }
};

TEST_F(Shadows, TheFadeIsFullWithinSixUnitsAndEndsAtFifteen)
{
    // Between 6 and 15 units the fade is 1 - (d2 - 36) / 189, with 189 = 225 - 36. At 7 units that
    // is 1 - 13 / 189, about 0.93. The end is exclusive: 15 itself is refused.
    const struct {
        float distance;
        bool accepted;
        float fade;
    } cases[] = {
        {3, true, 1}, {6, true, 1}, {7, true, 1 - 13.0f / 189}, {10, true, 1 - 64.0f / 189}, {14.99f, true, 0.0012f},
        {15, false, 0}, {20, false, 0},
    };
    for (const auto& c : cases) {
        const vector3 at = {c.distance, 1, 0};
        float fade = -1, d2 = -1;
        ASSERT_EQ(shadow_distance_fade(&at, &fade, &d2), c.accepted) << c.distance;
        if (!c.accepted) continue;
        EXPECT_NEAR(fade, c.fade, 0.002f) << c.distance;
        EXPECT_FLOAT_EQ(d2, c.distance * c.distance) << c.distance;
    }
}

TEST_F(Shadows, OfFiveCharactersOnlyTheThreeNearestCastAShadow)
{
    // Created out of order of distance, so that picking the nearest three cannot succeed by
    // creation order alone.
    for (float d : {9.0f, 3.0f, 11.0f, 7.0f, 5.0f}) ASSERT_NE(character({d, 1, 0}), nullptr);
    shadow_collect_casters(room);
    const shadow_candidate* list = nullptr;
    ASSERT_EQ(shadow_candidate_list(&list), 5);
    for (int i = 0; i < 5; ++i) {
        // The list order is not relied on here, so the character at 7 units is found by its
        // squared distance, 49.
        if (std::fabs(list[i].distance_squared - 49.0f) < 0.01f) {
            EXPECT_NEAR(list[i].fade, 1 - 13.0f / 189, 1e-5f);
        }
    }

    g_room* rooms[] = {room};
    // The render empties the list and collects the room again itself; otherwise the five collected
    // above would be counted twice. Drawing a candidate takes it out of the list, which leaves 5 -
    // 3 = 2.
    shadow_render_rooms(rooms, 1);
    EXPECT_EQ(Shadow_stat_count, 3);
    // The two left in the list are the two not drawn: the farthest, in their order.
    ASSERT_EQ(shadow_candidate_list(&list), 2);
    EXPECT_FLOAT_EQ(list[0].distance_squared, 81.0f);
    EXPECT_FLOAT_EQ(list[1].distance_squared, 121.0f);

    ::Shadows = false;
    // The count stays at 3: with the switch off nothing is drawn and nothing is added to the
    // statistics.
    shadow_render_rooms(rooms, 1);
    EXPECT_EQ(Shadow_stat_count, 3) << "the shadows switch stops the pass";
    ::Shadows = true;
}

TEST_F(Shadows, OnlySeenVisibleHumanoidsMechsAndHumanoidCorpsesAreCandidates)
{
    // Both classes are static so that the lambdas in the table can use them without a capture,
    // which they need to convert to plain function pointers.
    static entity_class plain{};
    static entity_class mech = [] {
        entity_class c{};
        c.flags = ECF_MECH;
        return c;
    }();
    player viewer{};
    struct {
        const char* what;
        // Each case starts from a character that would be accepted and changes a single property,
        // so a refusal can only come from that property.
        void (*make)(entity* e, player* viewer);
        bool candidate;
    } cases[] = {
        {"a humanoid in view", [](entity*, player*) {}, true},
        {"a mech", [](entity* e, player*) { e->cls = &mech; }, true},
        {"another class", [](entity* e, player*) { e->cls = &plain; }, false},
        {"not in view", [](entity* e, player*) { e->head.flags &= ~OF_IN_VIEW; }, false},
        {"hidden", [](entity* e, player*) { e->head.flags |= OF_HIDDEN; }, false},
        {"deleted", [](entity* e, player*) { e->head.flags |= OF_DELETED; }, false},
        {"cloaked", [](entity* e, player*) { e->entity_flags |= EF_CLOAKED; }, false},
        {"the viewer's own body", [](entity* e, player* p) { p->entity_handle = e->head.handle; }, false},
    };
    // The frame empties the list; the collection alone adds to it.
    g_room* none[] = {nullptr};
    for (const auto& c : cases) {
        // Collecting appends to the list, so it is emptied before each case.
        shadow_render_rooms(none, 0);
        entity* e = character({0, 1, 4});
        ASSERT_NE(e, nullptr);
        // Matches no entity unless the case sets it to the character's handle.
        viewer.entity_handle = OBJ_HANDLE_NONE;
        Render_view_player = &viewer;
        c.make(e, &viewer);
        shadow_collect_casters(room);
        const shadow_candidate* list = nullptr;
        EXPECT_EQ(shadow_candidate_list(&list), c.candidate ? 1 : 0) << c.what;
        // The global points at a local player, so it is cleared within the same round.
        Render_view_player = nullptr;
        // The character is marked deleted and then removed, so the next case finds only its own in
        // the room.
        obj_delete(&e->head);
        obj_destroy_level_objects(true);
    }
    shadow_render_rooms(none, 0);

    game_object* body = obj_scene::body(OBJ_CORPSE, {0, 0.5f, 4}, 1.0f, 0);
    ASSERT_NE(body, nullptr);
    // The cast relies on the object header being the first member of the corpse, as with entities.
    auto* corpse = reinterpret_cast<corpse_object*>(body);
    body->flags |= OF_IN_VIEW;
    shadow_collect_casters(room);
    const shadow_candidate* list = nullptr;
    EXPECT_EQ(shadow_candidate_list(&list), 0) << "a corpse of no humanoid";
    corpse->corpse_flags |= CORPSE_HUMANOID | CORPSE_FADING;
    // The corpse is about 4 units from the eye, where the distance fade is still 1, so the 0.25
    // expected below comes from the timer alone.
    corpse->timer = 0.25f;  // a quarter of the fade left
    shadow_collect_casters(room);
    ASSERT_EQ(shadow_candidate_list(&list), 1);
    EXPECT_EQ(list[0].caster_corpse, corpse);
    EXPECT_NEAR(list[0].fade, 0.25f, 1e-6f);
}

TEST_F(Shadows, TheVolumeIsThePyramidBetweenTheFloorPointAndTheCentre)
{
    shadow_volume v;
    shadow_caster flat = standing({0, 1, 0}, 0.0f);
    EXPECT_FALSE(shadow_volume_build(&flat, 1, &v)) << "no radius, no volume";

    // With centre y 1 and radius 1 the light stands three radii above the centre, at 4, and the
    // floor point one and a half radii below it, at -0.5.
    const shadow_caster c = standing({2, 1, 3}, 1.0f);
    ASSERT_TRUE(shadow_volume_build(&c, 0.5f, &v));
    EXPECT_FLOAT_EQ(v.light.y, 4.0f);
    EXPECT_FLOAT_EQ(v.floor.y, -0.5f);
    // The sphere touches the cone's side, so the sine of the half angle is radius over light
    // distance, 1/3.
    EXPECT_NEAR(v.cone_angle, 2 * std::asin(1.0f / 3), 1e-5f);
    // Half the width of the base: the drop from 4 to -0.5 is 4.5, times the tangent 0.3536, about
    // 1.59.
    const float h = 4.5f * std::tan(std::asin(1.0f / 3));
    EXPECT_NEAR(v.bbox_max.x - v.bbox_min.x, 2 * h, 1e-4f);
    EXPECT_FLOAT_EQ(v.bbox_min.y, -0.5f);
    // The box ends at the centre and not at the light, because nothing above the caster's centre
    // can receive its shadow.
    EXPECT_FLOAT_EQ(v.bbox_max.y, 1.0f);
    EXPECT_NEAR(v.texture_scale, 1.35f, 1e-5f);
    EXPECT_FLOAT_EQ(v.fade, 0.5f);
    const struct {
        vector3 p;
        bool in;
    } points[] = {
        {{2, 0, 3}, true},                 // under the caster
        {{2 + h * 0.9f, -0.45f, 3}, true}, // near a footprint corner's side
        {{2, 1.2f, 3}, false},             // above the centre
        {{2, -0.6f, 3}, false},            // below the floor point
        {{2 + h * 1.1f, -0.45f, 3}, false},
        {{2, -0.45f, 3 - h * 1.1f}, false},
    };
    // At y -0.45 the half width is about 1.57, so the points at 0.9 h (1.43) and 1.1 h (1.75) lie
    // clearly on either side of the boundary.
    for (const auto& q : points) EXPECT_EQ(inside(v, q.p), q.in) << q.p.x << "," << q.p.y << "," << q.p.z;
}

TEST_F(Shadows, ABrushFrameSeesTheSamePointsInside)
{
    const shadow_caster c = standing({1, 1, -2}, 1.0f);
    shadow_volume world, local;
    ASSERT_TRUE(shadow_volume_build(&c, 0.5f, &world));
    local = world;
    // A brush moved off the origin and given a quarter turn about y, so a mistake in either the
    // shift or the rotation would change which points are inside.
    const vector3 at = {0.5f, 0.2f, -1.0f};
    matrix3 turn;
    turn.right = {0, 0, -1};
    turn.up = {0, 1, 0};
    turn.forward = {1, 0, 0};
    shadow_volume_to_local(&local, &at, &turn);
    // The conversion sets the fade to 1 although the world volume was built with 0.5; brush
    // shadows are not faded with distance.
    EXPECT_FLOAT_EQ(local.fade, 1.0f);
    // The grid spans the footprint and its surroundings. The height 1.1 lies above the caster's
    // centre and has to be outside in both frames.
    for (float x = -1; x <= 3; x += 0.5f)
        for (float z = -4; z <= 0; z += 0.5f)
            for (float y : {-0.4f, 0.0f, 0.5f, 1.1f}) {
                const vector3 p = {x, y, z}, d = {p.x - at.x, p.y - at.y, p.z - at.z};
                vector3 q;
                // Subtracting the position and then multiplying by the transposed rotation takes
                // the world point into the brush's frame.
                vector_mul_matrix_transpose(&d, &q, &turn);
                ASSERT_EQ(inside(world, p), inside(local, q)) << x << "," << y << "," << z;
                if (inside(local, q)) {
                    // The box has to be turned along with the planes, or it would exclude points
                    // the planes still accept.
                    EXPECT_GE(q.x, local.bbox_min.x - 1e-4f);
                    EXPECT_LE(q.z, local.bbox_max.z + 1e-4f);
                }
            }
}

TEST_F(Shadows, OnlyTheFloorUnderTheCasterTakesTheShadow)
{
    const shadow_caster c = standing({0, 1, 4}, 1.0f);
    const std::vector<sprbatch_vertex> shadow = project(c, 1.0f);
    // The floor cut to the footprint at y 0 is the one polygon: the walls and ceiling face away.
    ASSERT_EQ(shadow.size(), 4u);
    // Half the footprint where the pyramid crosses the floor: 4 units below the light, 4 x 0.3536
    // = 1.414.
    const float h0 = 4.0f * std::tan(std::asin(1.0f / 3));
    // The alpha falls with the depth below the light and reaches 0 at the floor point, 4.5 down.
    // At y 0 it is 1 - 4 / 4.5 = 0.11, a byte of 28.
    const int alpha = static_cast<int>((1 - 4.0f / 4.5f) * 255);  // three passes: a x 3 / 3
    for (const sprbatch_vertex& v : shadow) {
        EXPECT_NEAR(std::fabs(v.x), h0, 1e-3f);
        EXPECT_NEAR(std::fabs(v.z - 4), h0, 1e-3f);
        EXPECT_NEAR(alpha_of(v), alpha, 1);
        // The footprint spans the image past its edges: u and v at the floor are 0.5 -/+ 0.6.
        EXPECT_NEAR(std::fabs(v.u - 0.5f), 0.6f, 1e-3f);
        EXPECT_NEAR(std::fabs(v.v - 0.5f), 0.6f, 1e-3f);
    }
    EXPECT_NEAR(alpha_of(project(c, 0.5f)[0]), alpha / 2, 1) << "the candidate's fade scales it";
}

TEST_F(Shadows, LiquidSortedPortalAndUntouchableFloorsTakeNone)
{
    g_face* floor = floor_face();
    ASSERT_NE(floor, nullptr);
    const shadow_caster c = standing({0, 1, 4}, 1.0f);
    const struct {
        const char* what;
        uint32_t flags;
        int16_t portal;
    } cases[] = {
        {"liquid surface", G_FACE_LIQUID, 0},
        {"sorted", G_FACE_SORTED, 0},
        {"not touching", G_FACE_NOT_TOUCHING, 0},
        {"no decals", 0, 2},
    };
    // The original flags are kept so that each case adds one flag to them and no case carries over
    // into the next.
    const uint32_t flags = floor->flags;
    for (const auto& k : cases) {
        floor->flags = flags | k.flags;
        floor->portal_id = k.portal;
        EXPECT_TRUE(project(c, 1.0f).empty()) << k.what;
    }
    floor->flags = flags;
    floor->portal_id = 0;
    // With the flags and portal restored the same floor takes the shadow again, which shows that
    // the cases and not the setup stopped it.
    EXPECT_FALSE(project(c, 1.0f).empty());
}

TEST_F(Shadows, OnAMoverBrushTheShadowIsNotFadedWithDistance)
{
    // A low platform under the caster: its top at 0.3 in the room, its own frame turned.
    mover_brush_object* deck = scene->door(70, {0, 0.2f, 4}, {0.4f, 0.1f, 0.4f});
    ASSERT_NE(deck, nullptr);
    ASSERT_EQ(deck->head.room, room);
    const shadow_caster c = standing({0, 1, 4}, 1.0f);
    shadow_volume v;
    ASSERT_TRUE(shadow_volume_build(&c, 0.25f, &v));
    shadow_begin_pass(0);
    shadow_volume local = v;
    // Works on a copy: the conversion overwrites its volume in place.
    shadow_volume_to_local(&local, deck->world.position, deck->world.orientation);
    // The faces are cut in the brush's own frame; the position and orientation are passed along to
    // bring the result back to the world.
    shadow_project_brush_faces(&c, &local, deck->world.solid->faces, deck->world.position, deck->world.orientation);
    const std::vector<sprbatch_vertex> top = batched();
    sprbatch_flush();
    // The footprint at y 0.3 reaches about 1.31 from its middle, wider than the deck's 0.4, so the
    // top comes through uncut with its four corners.
    ASSERT_EQ(top.size(), 4u) << "the deck's top only";
    for (const sprbatch_vertex& p : top) {
        EXPECT_NEAR(p.y, 0.3f, 1e-4f) << "back in world space";
        // The top is 3.7 below the light: (1 - 3.7 / 4.5) x 255 gives 45. Had the fade of 0.25
        // been applied it would be about 11.
        EXPECT_NEAR(alpha_of(p), static_cast<int>((1 - 3.7f / 4.5f) * 255), 1) << "the height's alpha alone";
    }
    const std::vector<sprbatch_vertex> level = project(c, 0.25f);
    ASSERT_FALSE(level.empty());
    // The room's own floor does take the fade: 0.11 x 0.25 x 255 is about 7.
    EXPECT_NEAR(alpha_of(level[0]), static_cast<int>((1 - 4.0f / 4.5f) * 0.25f * 255), 1);
}

// At file level because the recorder lambda captures nothing.
std::vector<uint32_t> Drawn_triangles;

TEST_F(Shadows, AShadowOverAPortalReachesTheRoomBeyond)
{
    g_room* pair[2];
    scene->room_pair({30, 0, 0}, pair);
    g_portal* p = pair[0]->portals[0];
    ASSERT_NE(p, nullptr);
    // Standing at the doorway: half the footprint lies in the next room.
    const shadow_caster c = standing({40, 1, 5}, 1.0f);
    d3d8_test_set_recorder([](const char* call, uint32_t, uint32_t count) {
        if (std::string(call) == "DrawIndexedPrimitive") Drawn_triangles.push_back(count);
    });
    // Each half of the footprint is a quad of two triangles, so 4 means both rooms were reached
    // and 2 means this room alone. The widest footprint spans z 3.41 to 6.59, which a doorway
    // ending at z 0.5 never meets.
    const struct {
        vector3 min, max;
        uint32_t triangles;
    } doorways[] = {
        {{40, 0, 0}, {40.01f, 3, 10}, 4u},   // the link's box meets the volume: both halves
        {{40, 0, 0}, {40.01f, 3, 0.5f}, 2u}, // it lies past the footprint: this room's half only
    };
    for (const auto& d : doorways) {
        // Only the link's box is changed and the rooms stay as they are, so the box alone decides
        // whether the pass goes on to the next room.
        p->bbox_min = d.min;
        p->bbox_max = d.max;
        Drawn_triangles.clear();
        shadow_draw_caster(pair[0], &c, 1.0f, 0.0f);
        ASSERT_EQ(Drawn_triangles.size(), 3u) << "three soft passes";
        for (uint32_t n : Drawn_triangles) EXPECT_EQ(n, d.triangles);
    }
    d3d8_test_set_recorder(nullptr);
}

// A face tree far deeper than any walk's stack: every node has two leaves and one deeper child.
TEST_F(Shadows, AFaceTreeDeeperThanTheWalkStackStillShadowsTheFloor)
{
    // The room's own tree is set aside and put back before the deep one is freed, so the room
    // never keeps a pointer to freed nodes.
    g_bbox* saved = room->bbox_tree;
    g_bbox* root = g_bbox_alloc();
    g_bbox* node = root;
    // 700 levels with three children each. The boxes cover the whole room, so no branch can be
    // skipped by its bounds, and no faces are put into any node: the floor can only come from the
    // room's own list.
    for (int i = 0; i < 700; ++i) {
        for (g_bbox** child : {&node->straddle, &node->first, &node->second}) {
            *child = g_bbox_alloc();
            (*child)->min = {-30, -30, -30};
            (*child)->max = {30, 30, 30};
        }
        node->min = {-30, -30, -30};
        node->max = {30, 30, 30};
        // Descends through one child only; the other two stay leaves that a walk still has to
        // visit.
        node = node->second;
    }
    room->bbox_tree = root;
    const shadow_caster c = standing({0, 1, 4}, 1.0f);
    const std::vector<sprbatch_vertex> shadow = project(c, 1.0f);
    room->bbox_tree = saved;
    g_bbox_free_tree(root);
    EXPECT_EQ(shadow.size(), 4u) << "the room's face list answers for the tree it could not walk";
}

TEST_F(Shadows, TheStatisticsLineCountsShadowsAndTheirShare)
{
    // The share is cycles over total in percent. A total of 0 must give 0% and not a division by
    // zero, and the last case needs more than 32 bits.
    const struct {
        int32_t count;
        int64_t cycles, total;
        const char* line;
    } cases[] = {
        {3, 250, 1000, "(SHADOWS: 3x/25%)\n"},
        {0, 0, 0, "(SHADOWS: 0x/0%)\n"},
        {2, 5000000000LL, 10000000000LL, "(SHADOWS: 2x/50%)\n"},
    };
    for (const auto& c : cases) {
        Shadow_stat_count = c.count;
        Shadow_stat_cycles = c.cycles;
        char line[64];
        shadow_stats_take(c.total, line, sizeof line);
        EXPECT_STREQ(line, c.line);
        // Taking the line also resets both statistics, so the next one starts from zero.
        EXPECT_EQ(Shadow_stat_count, 0);
        EXPECT_EQ(Shadow_stat_cycles, 0);
    }
}

std::string Printed;

TEST_F(Shadows, SoftShadowsFlipsItsFlagAndSaysSo)
{
    console_set_output_hook([](const char* text) { Printed += text; });
    // The command is run twice, so the flag ends where it began and later tests see no change.
    const bool was = Shadow_soft;
    Printed.clear();
    ASSERT_EQ(console_execute("soft_shadows"), 0);
    EXPECT_NE(Shadow_soft, was);
    EXPECT_NE(Printed.find(Shadow_soft ? "Soft shadows enabled\n" : "Soft shadows disabled\n"), std::string::npos) << Printed;
    // While soft the size is 128, otherwise it follows the target. The fixture's resolution 1 also
    // makes a target of 128, so here both branches expect the same number.
    EXPECT_EQ(Shadow_soft_size, Shadow_soft ? 128 : shadow_target_size());
    ASSERT_EQ(console_execute("soft_shadows"), 0);
    EXPECT_EQ(Shadow_soft, was);
    // The hook writes to the test's string, so it is removed before other tests print.
    console_set_output_hook(nullptr);
}

}  // namespace
