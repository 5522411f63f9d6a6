// Route finding on a full node pool: 362 table nodes on a 28 x 13 grid less two (2 units apart,
// each linked to its four neighbours) and the request's start and goal, no solid (sight tests
// pass). Per call: a route across the grid's
// diagonal, the nearest node to a point, and a wander route.
#include <benchmark/benchmark.h>

#include "core/random.h"
#include "world/path_node.h"

namespace {

constexpr int32_t COLUMNS = 28, ROWS = 13;
constexpr float SPACING = 2.0f;

struct grid {
    g_path_node* start = nullptr;
    g_path_node* goal = nullptr;
    g_path_node* route[PATH_NODE_ROUTE_SIZE] = {};
    path_request request = {};

    grid() {
        path_node_level_reset(&Path_node_table);
        for (int32_t r = 0; r < ROWS; ++r) {
            for (int32_t c = 0; c < COLUMNS - (r == ROWS - 1 ? 2 : 0); ++c) {
                g_path_node* n = g_path_node_alloc();
                n->position = {c * SPACING, 1.0f, r * SPACING};
                n->radius = n->pass_radius = 1.0f;
                n->height = 2.0f;
                n->flags = NAV_TYPE_ALL;
                n->uid = r * COLUMNS + c;
                Path_node_table.nodes[Path_node_table.count++] = n;
            }
        }
        // The last row is two short, so the pool keeps two nodes for the start and the goal.
        for (int32_t i = 0; i < Path_node_table.count; ++i) {
            g_path_node* n = Path_node_table.nodes[i];
            int32_t c = i % COLUMNS;
            if (c + 1 < COLUMNS && i + 1 < Path_node_table.count) join(n, Path_node_table.nodes[i + 1]);
            if (i + COLUMNS < Path_node_table.count) join(n, Path_node_table.nodes[i + COLUMNS]);
        }
        start = g_path_node_alloc();
        goal = g_path_node_alloc();
        request.start = start;
        request.goal = goal;
        request.route = route;
        request.node_mask = NAV_TYPE_ALL;
        request.walker_radius = 0.3f;
        request.walker_height = 1.8f;
    }
    ~grid() {
        g_path_node_free(start);
        g_path_node_free(goal);
        path_node_level_reset(&Path_node_table);
    }
    static void join(g_path_node* a, g_path_node* b) {
        a->neighbours[a->neighbour_count++] = b;
        b->neighbours[b->neighbour_count++] = a;
    }
};

void BM_RouteAcrossTheGrid(benchmark::State& state) {
    grid g;
    g.start->search_position = {0.3f, 1.0f, 0.2f};
    for (auto _ : state) {
        g.request.goal_mode = 0;
        g.request.goal = Path_node_table.nodes[Path_node_table.count - 1];
        benchmark::DoNotOptimize(path_node_find_route(&Path_node_table, &g.request));
    }
    state.counters["nodes"] = Path_node_table.count;
}
BENCHMARK(BM_RouteAcrossTheGrid);

void BM_NearestNode(benchmark::State& state) {
    grid g;
    path_node_prepare(&Path_node_table, &g.request);
    vector3 point = {27.3f, 1.0f, 12.9f};
    for (auto _ : state) benchmark::DoNotOptimize(path_node_find_nearest(&Path_node_table, &g.request, &point));
}
BENCHMARK(BM_NearestNode);

void BM_WanderRoute(benchmark::State& state) {
    grid g;
    zq2::srand(7);
    g.start->search_position = {20.2f, 1.0f, 10.1f};
    for (auto _ : state) {
        g.request.goal = g.goal;
        benchmark::DoNotOptimize(path_node_find_wander_route(&Path_node_table, &g.request));
    }
}
BENCHMARK(BM_WanderRoute);

}  // namespace
