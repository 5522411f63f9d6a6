// A match bot's pickup check on a full node pool: a 28 x 13 grid of 364 nodes, 2 units apart and
// linked to their four neighbours, with 40 items on them (health, powerups and shotguns). Per
// call: a badly hurt bot's health search that finds the nearest kit, and a healthy bot's powerup
// and weapon searches, with every item beyond its reach.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/timer.h"
#include "entities/ai.h"
#include "entities/bot.h"
#include "entities/entity.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/multi.h"
#include "objects/item.h"
#include "objects/physics.h"
#include "player_weapons/weapon_core.h"
#include "tests/objects/scene.h"
#include "tests/objects/scene.cpp"
#include "tools/kit/item_table_writer.h"
#include "world/path_node.h"
#include "world/world_game_calls.h"

namespace {

constexpr int32_t COLUMNS = 28, ROWS = 13, ITEMS = 40;
constexpr float SPACING = 2.0f;

struct pickup_grid {
    obj_scene scene;
    g_room* room;
    entity* bot = nullptr;

    explicit pickup_grid(float item_x_from)
    {
        room = scene.box_room({-10, 0, -10}, {80, 10, 40});
        kit_item_type health, power, weapon;
        health.name = "health";
        health.flags = {"category_health"};
        power.name = "power";
        power.flags = {"category_powerup"};
        weapon.name = "weapon_shotgun";
        weapon.weapon = "shotgun";
        weapon.flags = {"category_weapon"};
        item_init(kit_items_table_text({health, power, weapon}).c_str());
        World_game_calls.item_is_path_goal = item_is_path_goal;
        Multiplayer_active = 1;
        path_node_level_reset(&Path_node_table);
        for (int32_t r = 0; r < ROWS; ++r)
            for (int32_t c = 0; c < COLUMNS; ++c) {
                g_path_node* n = g_path_node_alloc();
                *n = {};
                n->position = n->search_position = {c * SPACING, 1.0f, r * SPACING};
                n->radius = 1.0f;
                n->pass_radius = 1.0f;
                n->height = 2.0f;
                n->flags = NAV_TYPE_ALL;
                n->item_handle = n->object_uid = -1;
                n->uid = r * COLUMNS + c;
                Path_node_table.nodes[Path_node_table.count++] = n;
            }
        for (int32_t i = 0; i < Path_node_table.count; ++i) {
            if (i % COLUMNS + 1 < COLUMNS) join(Path_node_table.nodes[i], Path_node_table.nodes[i + 1]);
            if (i + COLUMNS < Path_node_table.count) join(Path_node_table.nodes[i], Path_node_table.nodes[i + COLUMNS]);
        }
        // The items stand on every third node from the given distance on.
        matrix3 m;
        matrix_identity(&m);
        int32_t placed = 0;
        for (int32_t i = 0; i < Path_node_table.count && placed < ITEMS; i += 3) {
            g_path_node* n = Path_node_table.nodes[i];
            if (n->position.x < item_x_from) continue;
            item_object* item = item_create(placed % 3, "", 1, -1, &n->position, &m, -1, true, true);
            n->item_handle = item->head.handle;
            ++placed;
        }
        multi_bot_slot& slot = multi_bot_slots[0];
        slot = {};
        slot.persona.aggression = 100;
        slot.persona.weapon_pref_count = 4;
        const int32_t prefs[4] = {WT_ASSAULT, WT_MP, WT_HMG, WT_GLOCK};
        std::memcpy(slot.persona.weapon_prefs, prefs, sizeof prefs);
        bot = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, {0, 1, 0}, 0.4f, PF_COLLIDE, 80.0f, room));
        bot->bot = &slot;
        bot->max_life[0] = bot->max_life[1] = 100.0f;
        bot->ai.nav_node = 0;
        bot->ai.nav_node2 = -1;
        bot->ai.nav_radius = 0.3f;
        bot->ai.nav_height = 1.8f;
    }
    ~pickup_grid()
    {
        path_node_level_reset(&Path_node_table);
        Multiplayer_active = 0;
    }
    static void join(g_path_node* a, g_path_node* b)
    {
        a->neighbours[a->neighbour_count++] = b;
        b->neighbours[b->neighbour_count++] = a;
    }
    void check(float life)
    {
        bot->head.life = life;
        bot->ai_submode = 2;
        ai_clear_path(bot);
        timestamp_set(bot->bot->brain.pickup_timer, 0);
        bot_pickup_check(bot);
    }
};

void BM_BotPickupHealthFound(benchmark::State& state)
{
    pickup_grid g(20.0f);
    for (auto _ : state) g.check(5.0f);
    state.counters["found"] = g.bot->ai_submode == 12;
}
BENCHMARK(BM_BotPickupHealthFound)->Unit(benchmark::kMicrosecond);

void BM_BotPickupNothingInReach(benchmark::State& state)
{
    pickup_grid g(30.0f);
    for (auto _ : state) g.check(100.0f);
    state.counters["found"] = g.bot->ai_submode == 12;
}
BENCHMARK(BM_BotPickupNothingInReach)->Unit(benchmark::kMicrosecond);

}  // namespace
