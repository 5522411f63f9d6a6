// The shadow pass's processor side without a device: the casters of a room collected (16 and 64
// characters about the eye) with the volume of each candidate built, and three shadows clipped
// over a floor of 1024 faces found through the room's face tree.
#include <benchmark/benchmark.h>

#include <cmath>

#include "effects/shadow.h"
#include "entities/entity.h"
#include "graphics/gr_view.h"
#include "objects/object.h"
#include "tests/objects/scene.h"
#include "tests/objects/scene.cpp"
#include "tools/kit/solid_builder.h"
#include "world/room.h"
#include "world/solid.h"

namespace {

// Times two parts of the shadow work, each on a scene built before its loop. The first goes from a
// room to its casters: collection leaves a candidate list that is read back through a pointer, and
// each entry is turned into a caster and then a volume. The second starts from three casters
// filled in by hand and takes each through volume building and projection onto the room's faces.
void BM_ShadowCollectAndBuild(benchmark::State& state)
{
    obj_scene scene;
    g_room* room = scene.box_room({-20, 0, -20}, {20, 5, 20});
    const int32_t count = static_cast<int32_t>(state.range(0));
    for (int32_t i = 0; i < count; ++i) {
        // Turns 0.7 radians per character while the distance cycles from 2 to 13, which keeps
        // everyone inside the walls at 20. Character 13, for example, stands 3 units out at 9.1
        // radians.
        const float a = static_cast<float>(i) * 0.7f, d = 2.0f + static_cast<float>(i % 12);
        game_object* obj = obj_scene::body(OBJ_ENTITY, {std::cos(a) * d, 1, std::sin(a) * d}, 0.9f, 0, 0, room);
        // Set by hand, because nothing in this benchmark runs a view pass that could mark the
        // characters.
        if (obj != nullptr) obj->flags |= OF_IN_VIEW;
    }
    gr_view.camera_copy = {0, 1.7f, 0};
    Shadows = true;
    int64_t volumes = 0;
    for (auto _ : state) {
        shadow_render_rooms(nullptr, 0);
        shadow_collect_casters(room);
        const shadow_candidate* list = nullptr;
        const int32_t n = shadow_candidate_list(&list);
        for (int32_t i = 0; i < n; ++i) {
            shadow_caster caster;
            shadow_caster_from_entity(list[i].caster_entity, &caster);
            shadow_volume volume;
            // Adds up what the build returns, so the item rate follows the volumes and not the
            // candidates looked at.
            volumes += shadow_volume_build(&caster, list[i].fade, &volume);
        }
    }
    benchmark::DoNotOptimize(volumes);
    state.SetItemsProcessed(volumes);
}
BENCHMARK(BM_ShadowCollectAndBuild)->Arg(16)->Arg(64);

void BM_ShadowThreeOverAThousandFloorFaces(benchmark::State& state)
{
    obj_scene scene;
    g_room* room = scene.box_room({-16, 0, -16}, {16, 5, 16});
    const vector3 above = {0, 2, 0};
    for (int32_t i = 0; i < 32; ++i)
        for (int32_t k = 0; k < 32; ++k) {
            // The corners run from -16 to 15, so the last unit quad ends at the wall at 16. The
            // quads lie 0.01 above the box's own floor at y = 0, which keeps the two out of one
            // plane.
            const float x = -16.0f + static_cast<float>(i), z = -16.0f + static_cast<float>(k);
            vector3 quad[4] = {{x, 0.01f, z}, {x, 0.01f, z + 1}, {x + 1, 0.01f, z + 1}, {x + 1, 0.01f, z}};
            kit_solid_face(scene.level, room, quad, 4, &above);
        }
    g_room_build_bbox_tree(room);
    shadow_caster casters[3]{};
    for (int32_t i = 0; i < 3; ++i) {
        casters[i].radius = 1.0f;
        // The braces above zero the whole array, so the -1 has to be written explicitly.
        casters[i].root_bone = -1;
        casters[i].origin = {-4.0f + 4.0f * static_cast<float>(i), 1, 3};
        matrix_identity(&casters[i].orientation);
    }
    for (auto _ : state)
        for (const shadow_caster& c : casters) {
            shadow_volume v;
            shadow_volume_build(&c, 1.0f, &v);
            shadow_project_room(room, &c, &v, nullptr, nullptr);
        }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_ShadowThreeOverAThousandFloorFaces);

}  // namespace
