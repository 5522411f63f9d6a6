// Level scripting: the events' step over a full table of 475 events, 50 of them When_Hit
// watchers with 8 object links each (nothing damaged, so every step scans every link); a step
// in which every event of a full table starts a storm of links looping back; offers
// of 64 moving objects to each of 192 sphere triggers (a quarter of the objects inside their
// trigger), figures per offer with the per-step pass once a round; and the binding pass over
// full tables: 475 events x 8 links and 192 triggers x 16 links naming events, objects and
// nothing, against 475 events and 624 objects (the clutter, entity and item pools full),
// figures per pass. No level geometry; the objects are made once for the program.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/console.h"
#include "core/timer.h"
#include "gameplay/event.h"
#include "gameplay/trigger.h"
#include "objects/object_pool.h"
#include "world/level_objects.h"

namespace {

struct script_world {
    std::vector<game_object*> objects;

    // Made once for the whole program: the object core is started once, as in the game.
    static script_world& get() {
        static script_world w(700);
        event_clear_all();
        return w;
    }
    explicit script_world(int32_t object_count) {
        console_set_output_hook([](const char*) {});
        timestamp_reset_clocks();
        obj_init();
        trigger_init();
        event_init();
        for (int32_t i = 0; i < object_count; ++i) {
            obj_create_info info;
            obj_create_info_init(&info);
            info.position = {static_cast<float>(i % 16) * 3.0f, 1.0f, static_cast<float>(i / 16) * 3.0f};
            info.radius = 0.5f;
            // Clutter until its pool is full, then entities and items.
            const int32_t type = i < OBJ_CLUTTER_POOL_SIZE ? OBJ_CLUTTER
                                 : i < OBJ_CLUTTER_POOL_SIZE + OBJ_ENTITY_POOL_SIZE ? OBJ_ENTITY
                                                                                   : OBJ_ITEM;
            game_object* o = obj_create(type, 0, OBJ_HANDLE_NONE, &info, 0, nullptr);
            if (o == nullptr) break;
            o->uid = 10000 + i;
            o->previous_position = {o->position.x - 0.1f, o->position.y, o->position.z};
            objects.push_back(o);
        }
    }
    static trigger_object* trigger_at(const vector3& at, int32_t uid) {
        level_trigger_record r{};
        r.radius = 1.0f;
        r.position = at;
        r.button = TRIGGER_KIND_ANY;
        r.activation_limit = -1;
        r.parent_uid = r.second_uid = -1;
        trigger_object* t = trigger_create_from_level(&r);
        if (t != nullptr) t->head.uid = uid;
        return t;
    }
};

void BM_EventStepIdleTableWithWatchers(benchmark::State& state) {
    script_world& world = script_world::get();
    const vector3 at = {0, 0, 0};
    for (int32_t i = 0; i < EVENT_MAX; ++i) {
        const bool watcher = i % 9 == 0 && i / 9 < 50;
        event_base* e = event_create(&at, watcher ? EVENT_WHEN_HIT : EVENT_DELAY);
        e->uid = 20000 + i;
        if (!watcher) continue;
        for (int32_t k = 0; k < EVENT_MAX_LINKS; ++k)
            e->links[e->link_count++] = {world.objects[(static_cast<size_t>(i) + k * 37u) % world.objects.size()]->handle,
                                         EVENT_LINK_OBJECT};
    }
    for (auto _ : state) event_process_all();
    state.counters["events"] = event_count();
    state.counters["objects"] = static_cast<double>(world.objects.size());
}
BENCHMARK(BM_EventStepIdleTableWithWatchers);

// A frame's worst storm: 475 events each linked to the next eight of a ring, no limits, no delays,
// every one signalled in one step, until the step's budget stops them. The figure is one step's
// cost; it must stay well inside a frame (16 ms).
void BM_EventStormStep(benchmark::State& state) {
    script_world::get();
    const vector3 at = {0, 0, 0};
    std::vector<event_base*> ring;
    for (int32_t i = 0; i < EVENT_MAX; ++i) {
        event_base* e = event_create(&at, EVENT_DELAY);
        e->uid = 20000 + i;
        ring.push_back(e);
    }
    for (int32_t i = 0; i < EVENT_MAX; ++i)
        for (int32_t k = 1; k <= EVENT_MAX_LINKS; ++k)
            ring[static_cast<size_t>(i)]->links[ring[static_cast<size_t>(i)]->link_count++] = {(i + k) % EVENT_MAX,
                                                                                              EVENT_LINK_EVENT};
    for (auto _ : state) {
        event_process_all();
        for (event_base* e : ring) event_activate(e, -1, -1, -1, 1);
    }
    state.counters["stormed"] = event_stormed_signals();
}
BENCHMARK(BM_EventStormStep)->Unit(benchmark::kMicrosecond);

void BM_TriggerOffersOfMovingObjects(benchmark::State& state) {
    script_world& world = script_world::get();
    if (world.objects.size() < 64) {
        state.SkipWithError("no room for the objects");
        return;
    }
    std::vector<trigger_object*> triggers;
    for (int32_t i = 0; i < OBJ_TRIGGER_POOL_SIZE; ++i) {
        // Every fourth trigger sits on an object's path, the rest between them.
        const game_object* o = world.objects[static_cast<size_t>(i % 64)];
        const vector3 at = i % 4 == 0 ? o->position : vector3{o->position.x + 1.5f, 5.0f, o->position.z + 1.5f};
        triggers.push_back(script_world::trigger_at(at, 30000 + i));
    }
    int64_t offers = 0;
    for (auto _ : state) {
        for (trigger_object* t : triggers)
            for (size_t i = 0; i < 64; ++i)
                benchmark::DoNotOptimize(trigger_try_activate(t, world.objects[i], false, false));
        trigger_process_all();
        offers += static_cast<int64_t>(triggers.size()) * 64;
    }
    state.SetItemsProcessed(offers);
    for (trigger_object* t : triggers) obj_destroy(&t->head);
}
BENCHMARK(BM_TriggerOffersOfMovingObjects);

void BM_BindingFullTables(benchmark::State& state) {
    script_world& world = script_world::get();
    const vector3 at = {0, 0, 0};
    std::vector<event_base*> events;
    for (int32_t i = 0; i < EVENT_MAX; ++i) {
        event_base* e = event_create(&at, EVENT_DELAY);
        e->uid = 20000 + i;
        e->link_count = EVENT_MAX_LINKS;
        events.push_back(e);
    }
    std::vector<trigger_object*> triggers;
    for (int32_t i = 0; i < OBJ_TRIGGER_POOL_SIZE; ++i) {
        trigger_object* t = script_world::trigger_at({0, 0, static_cast<float>(i)}, 30000 + i);
        t->link_count = TRIGGER_MAX_LINKS;
        triggers.push_back(t);
    }
    // Links name, in turn, an event late in the table, an object, and nothing at all.
    auto target = [&](int32_t n) {
        switch (n % 3) {
        case 0: return 20000 + (EVENT_MAX - 1 - n % EVENT_MAX);
        case 1: return 10000 + (n * 7) % static_cast<int32_t>(world.objects.size());
        default: return 90000 + n;
        }
    };
    for (auto _ : state) {
        int32_t n = 0;
        for (event_base* e : events)
            for (int32_t k = 0; k < e->link_count; ++k) e->links[k] = {target(n++), EVENT_LINK_UNRESOLVED};
        for (trigger_object* t : triggers)
            for (int32_t k = 0; k < t->link_count; ++k) t->links[k] = {target(n++), EVENT_LINK_UNRESOLVED};
        event_bind_all();
        trigger_bind_all();
    }
    for (trigger_object* t : triggers) obj_destroy(&t->head);
    state.counters["links"] = EVENT_MAX * EVENT_MAX_LINKS + OBJ_TRIGGER_POOL_SIZE * TRIGGER_MAX_LINKS;
    state.counters["objects"] = static_cast<double>(world.objects.size());
}
BENCHMARK(BM_BindingFullTables)->Unit(benchmark::kMillisecond);

}  // namespace
