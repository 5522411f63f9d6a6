// The AI's per-frame cost: the type frame of 0, 32 and 127 waiting entities (thinking, no
// character), and one target search with 127 hostiles in range down a clear hall.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/matrix.h"
#include "core/timer.h"
#include "entities/ai.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "tests/objects/scene.h"
#include "tests/objects/scene.cpp"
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
