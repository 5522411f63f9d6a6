// The event frame of a scripted level: the scripting gallery (every event type of the level
// format, with its lift, pool, barrel, vent, arc and lamp) read in process and each of its events
// signalled once, as its level start does, then 350 idle events beside them; figures per step
// of the events at 1/60 s. No window, sound or players, so no rain (its effect file is a game
// folder's).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/stream_reader.h"
#include "core/timer.h"
#include "gameplay/event.h"
#include "gameplay/objective.h"
#include "gameplay/trigger.h"
#include "objects/mover.h"
#include "objects/object_pool.h"
#include "tests/support/level_heaps.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/level_compiler.h"
#include "world/level_file.h"

namespace {

// Idle events beside the gallery's, as many as the table still holds up to 350.
constexpr int32_t IDLE_EVENTS = 350;

// The types the gallery turns off rather than on: their on would end the run or take the player.
bool signalled_off(int32_t type) {
    for (int32_t t : {1, 44, 49, 56, 59, 67, 72, 73, 80, 81, 94, 106})
        if (t == type) return true;
    return false;
}

bool load_gallery() {
    std::vector<uint8_t> text;
    if (!kit_read_file("demo/levels/scripting_gallery.txt", &text)) {
        std::fprintf(stderr, "events: run from the repository root (demo/levels/scripting_gallery.txt)\n");
        return false;
    }
    // Rain's effect file comes from a game folder, which the benchmark has not: a Delay stands
    // in its place.
    std::string source(text.begin(), text.end());
    const size_t rain = source.find(" Rain ");
    if (rain != std::string::npos) source.replace(rain, 6, " Delay ");
    std::vector<uint8_t> bytes;
    std::string error;
    if (!kit_level_compile(source, &bytes, &error)) {
        std::fprintf(stderr, "events: %s\n", error.c_str());
        return false;
    }
    // The gallery's objectives table, with the line ends the kit gives the game's tables.
    std::vector<uint8_t> table;
    if (!kit_read_file("demo/tables/scripting_gallery_obj.tbl", &table)) return false;
    std::string objectives;
    for (uint8_t c : table) objectives += c == '\n' ? std::string("\r\n") : std::string(1, static_cast<char>(c));
    console_set_output_hook([](const char*) {});
    timestamp_reset_clocks();
    objective_init();
    objective_load_table("scripting_gallery_obj.tbl", objectives.c_str());
    obj_init();
    trigger_init();
    event_init();
    mover_init();
    level_heaps_ready();
    stream_reader s;
    stream_open_memory(&s, bytes.data(), static_cast<int32_t>(bytes.size()), "scripting_gallery.zql");
    return level_file_load(&s) == 0;
}

void BM_EventFrameGalleryAndIdle(benchmark::State& state) {
    static const bool loaded = load_gallery();
    if (!loaded) {
        state.SkipWithError("the gallery did not load");
        return;
    }
    static const int32_t gallery = [] {
        const int32_t n = event_count();
        for (int32_t i = 0; i < n; ++i) {
            event_base* e = event_from_index(i);
            event_activate(e, -1, -1, -1, signalled_off(e->type) ? 0 : 1);
        }
        const vector3 at = {5, 1, 5};
        for (int32_t i = 0; i < IDLE_EVENTS && event_count() < EVENT_MAX; ++i) event_create(&at, EVENT_DELAY)->uid = 30000 + i;
        return n;
    }();
    for (auto _ : state) {
        timestamp_advance_clocks(16, 16);
        event_process_all();
    }
    state.counters["gallery"] = gallery;
    state.counters["events"] = event_count();
}
BENCHMARK(BM_EventFrameGalleryAndIdle);

}  // namespace
