// The AI's per-frame cost: the type frame of 0, 32 and 127 waiting entities (thinking, no
// character), and one target search with 127 hostiles in range down a clear hall.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/matrix.h"
#include "core/timer.h"
#include "entities/ai.h"
#include "entities/ai_path.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "tests/objects/scene.h"
#include "tests/objects/scene.cpp"
#include "world/path_node.h"
#include "world/room.h"

namespace {

struct hall {
    obj_scene scene;
    g_room* room;
    entity_class cls{};
    std::vector<entity*> entities;
    explicit hall(int32_t count, int32_t team)
    {
        room = scene.box_room({0, 0, 0}, {200, 10, 200});
        room->flags |= G_ROOM_DRAWN;
        cls.flags = ECF_WALK | ECF_HUMANOID | ECF_SENTIENT;
        cls.max_rot_vel.current = 3.0f;
        for (int32_t i = 0; i < count; ++i) {
            const vector3 at = {10.0f + float(i % 16) * 10.0f, 0.5f, 10.0f + float(i / 16) * 20.0f};
            auto* e = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, at, 0.4f, PF_COLLIDE, 80.0f, room));
            e->cls = &cls;
            e->head.team = team;
            e->head.flags |= OF_COLLIDABLE;
            e->head.life = 100.0f;
            e->eye_position = {at.x, at.y + 1.6f, at.z};
            const vector3 fwd = {1, 0, 0};
            matrix_from_forward(&e->eye_orientation, &fwd);
            matrix_from_forward(&e->head.orientation, &fwd);
            e->view_cone = -1.0f;
            e->ai_target = -1;
            e->ai.named_path = -1;
            ai_set_default_mode(e, AI_WAIT, 0);
            ai_reset(e, 1);
            entities.push_back(e);
        }
    }
};

void BM_AiTypeFrameWaiting(benchmark::State& state)
{
    timestamp_reset_clocks();
    hall h(int32_t(state.range(0)), 2);
    for (auto _ : state) {
        for (entity* e : h.entities) entity_type_frame(e);
        timestamp_advance_clocks(16, 16);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AiTypeFrameWaiting)->Arg(0)->Arg(32)->Arg(127)->Unit(benchmark::kMicrosecond);

void BM_FindTarget127InRange(benchmark::State& state)
{
    timestamp_reset_clocks();
    hall h(127, 0);
    h.entities[0]->head.team = 2;
    for (auto _ : state) benchmark::DoNotOptimize(entity_find_target(h.entities[0], 1000.0f));
}
BENCHMARK(BM_FindTarget127InRange)->Unit(benchmark::kMicrosecond);

}  // namespace

// A 28 x 13 grid of nodes 2 apart, each joined to its four neighbours; the walker starts at a corner.
void BM_MoveToPoint364Grid(benchmark::State& state)
{
    timestamp_reset_clocks();
    hall h(1, 2);
    constexpr int32_t W = 28, D = 13;
    for (int32_t z = 0; z < D; ++z)
        for (int32_t x = 0; x < W; ++x) {
            g_path_node* n = g_path_node_alloc();
            n->position = n->search_position = {10.0f + 2.0f * float(x), 1.0f, 10.0f + 2.0f * float(z)};
            n->radius = n->pass_radius = 1.0f;
            n->height = 2.0f;
            n->flags = NAV_TYPE_ALL;
            n->object_uid = -1;
            Path_node_table.nodes[Path_node_table.count++] = n;
            if (x > 0) {
                g_path_node* m = Path_node_table.nodes[Path_node_table.count - 2];
                n->neighbours[n->neighbour_count++] = m;
                m->neighbours[m->neighbour_count++] = n;
            }
            if (z > 0) {
                g_path_node* m = Path_node_table.nodes[Path_node_table.count - 1 - W];
                n->neighbours[n->neighbour_count++] = m;
                m->neighbours[m->neighbour_count++] = n;
            }
        }
    entity* e = h.entities[0];
    e->ai.nav_radius = 0.5f;
    e->ai.nav_height = 1.8f;
    e->ai.nav_node2 = -1;
    entity_find_nav_node(e);
    const float far = state.range(0) != 0 ? 1.0f : 0.0f;
    const vector3 goal = {10.0f + far * 2.0f * (W - 1) + (1.0f - far) * 4.0f, 0.5f,
                          10.0f + far * 2.0f * (D - 1) + (1.0f - far) * 2.0f};
    for (auto _ : state) {
        if (!ai_move_to_point(e, &goal, 0.0f)) state.SkipWithError("no route");
        benchmark::DoNotOptimize(e->ai.route_length);
    }
    path_node_level_reset(&Path_node_table);
}
BENCHMARK(BM_MoveToPoint364Grid)->ArgName("far")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
