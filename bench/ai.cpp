// The AI's per-frame cost: the type frame of 0, 32 and 127 waiting entities (thinking, no
// character), and one target search with 127 hostiles in range down a clear hall; the noise
// broadcast to 127 listeners, the combat frame of 32 and 127 fighters, the motion update of 127
// humanoids blending between states, route planning on a 364-node grid, and 127 walkers on a
// looping waypoint path across that grid; the think of the six bots of a deathmatch roaming,
// camping and fighting on that grid.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "core/matrix.h"
#include "core/timer.h"
#include "entities/ai.h"
#include "entities/ai_path.h"
#include "entities/ai_scripted.h"
#include "entities/bot.h"
#include "entities/entity.h"
#include "entities/combat.h"
#include "entities/entity_class.h"
#include "entities/motion.h"
#include "entities/perception.h"
#include "models/animation.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/multi.h"
#include "models/character.h"
#include "models/skeleton.h"
#include "player_weapons/gun.h"
#include "player_weapons/weapon_core.h"
#include "tools/kit/mesh_writer.h"
#include "weapons/hand_held.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "tests/objects/scene.h"
#include "tests/objects/scene.cpp"
#include "world/level_scripting.h"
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

// A shot heard by 127 waiting armed listeners in plain view: every one takes the shooter as its
// target (the throttle is let out before each shot).
void BM_AlertNearby127Listeners(benchmark::State& state)
{
    timestamp_reset_clocks();
    glock_load();
    hall h(128, 0);
    entity* shooter = h.entities[0];
    shooter->head.team = 2;
    h.cls.max_vel.current = 4.0f;
    assault_load();
    h.cls.weapon_point_count = 1;
    int32_t armed = 0;
    for (entity* e : h.entities) {
        e->max_speed = 4.0f;
        e->ai.hearing_range = 1.0f;
        // Two families' pools of 64 arm them all.
        if (e != shooter) entity_give_weapon(e, armed++ < 64 ? WT_GLOCK : WT_ASSAULT, 10, false);
    }
    h.cls.flags |= ECF_HOLDS_WEAPONS;
    ai_alert_statics_reset();
    for (auto _ : state) {
        ai_alert_nearby(&shooter->head, &shooter->head.position, 1000.0f, 1);
        timestamp_advance_clocks(800, 800);
    }
    state.SetItemsProcessed(state.iterations() * 127);
}
BENCHMARK(BM_AlertNearby127Listeners)->Unit(benchmark::kMicrosecond);

// Fighters in combat against one foe 20 to 60 units away: tracking, the band, aiming, the trigger.
void BM_CombatFrame(benchmark::State& state)
{
    timestamp_reset_clocks();
    glock_load();
    const int32_t n = int32_t(state.range(0));
    hall h(n + 1, 0);
    entity* foe = h.entities[0];
    foe->head.team = 2;
    assault_load();
    h.cls.weapon_point_count = 1;
    h.cls.flags |= ECF_HOLDS_WEAPONS;
    for (int32_t i = 1; i <= n; ++i) {
        entity* e = h.entities[size_t(i)];
        const int32_t type = i <= 64 ? WT_GLOCK : WT_ASSAULT;
        entity_give_weapon(e, type, 10, false);
        entity_select_weapon(e, type);
        e->current_gun->gun_set_state(GUN_IDLE, 0);
        e->ai_flags |= AIF_WEAPON_READY;
        e->ai.attack_range_max = 30.0f;
        e->ai.attack_range_min = 10.0f;
        e->ai_target = foe->head.handle;
        ai_set_mode(e, AI_COMBAT);
        ai_set_submode(e, 2, 0);
    }
    for (auto _ : state) {
        for (int32_t i = 1; i <= n; ++i) entity_type_frame(h.entities[size_t(i)]);
        timestamp_advance_clocks(16, 16);
        Game_time_ms += 16;
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CombatFrame)->Arg(32)->Arg(127)->Unit(benchmark::kMicrosecond);

// 127 humanoids on one skeleton of kit-made states, their forced state switching every 10 frames
// so that blends keep running.
void BM_UpdateMotion127Blending(benchmark::State& state)
{
    timestamp_reset_clocks();
    constexpr int32_t STATES = 4;
    const char* names[STATES] = {"stand", "walk", "run", "crouch"};
    const int32_t ids[STATES] = {ES_STAND, ES_WALK, ES_RUN, ES_CROUCH};
    kit_anim pose;
    pose.tracks.resize(4);
    for (kit_anim_track& t : pose.tracks) {
        t.rotations = {{0, {0, 0, 0, 1}}, {4800, {0, 0, 0, 1}}};
        t.translations = {{0, {0, 0, 0}}, {4800, {0, 0, 0}}};
    }
    std::vector<std::vector<uint8_t>> buffers(STATES, kit_anim_bytes(pose));
    animation* anims[STATES];
    char file[STATES][32];
    for (int32_t i = 0; i < STATES; ++i) {
        std::snprintf(file[i], sizeof file[i], "bench_%s.mvf", names[i]);
        anim_register(file[i]);
        anims[i] = anim_attach_buffer(file[i], buffers[size_t(i)].data(), int32_t(buffers[size_t(i)].size()), 1);
        if (anims[i] == nullptr) {
            state.SkipWithError("no animation");
            return;
        }
        anims[i]->flags |= ANIM_STATE;
    }
    const char* group_names[1] = {"root"};
    int32_t counts[1] = {STATES};
    animation** group_anims[1] = {anims};
    const char* state_names[STATES] = {names[0], names[1], names[2], names[3]};
    const char** group_state_names[1] = {state_names};
    skeleton skel{};
    skel.group_count = 1;
    skel.group_names = const_cast<char**>(group_names);
    skel.anim_counts = counts;
    skel.anims = group_anims;
    skel.anim_names = const_cast<char***>(group_state_names);
    base_character base{};
    base.skel = &skel;
    hall h(127, 0);
    std::vector<character_instance> characters(127);
    for (size_t i = 0; i < 127; ++i) {
        character_instance& ci = characters[i];
        ci.base = &base;
        ci.exclusive_channel = ci.action_channel = ci.morph_channel = ci.heaviest_state = -1;
        entity* e = h.entities[i];
        e->head.character = &ci;
        entity_motion_init(e);
    }
    Frametime = 1.0f / 60.0f;
    int32_t frame = 0;
    for (auto _ : state) {
        const int32_t forced = ids[(frame++ / 10) % STATES];
        for (entity* e : h.entities) {
            e->ai.forced_motion_state = forced;
            entity_update_motion(e);
        }
    }
    for (entity* e : h.entities) e->head.character = nullptr;
    state.SetItemsProcessed(state.iterations() * 127);
}
BENCHMARK(BM_UpdateMotion127Blending)->Unit(benchmark::kMicrosecond);

}  // namespace

constexpr int32_t GRID_W = 28, GRID_D = 13;

// A 28 x 13 grid of nodes 2 apart from (10, 10), each joined to its four neighbours.
void build_grid()
{
    constexpr int32_t W = GRID_W, D = GRID_D;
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
}

// The walker starts at a corner.
void BM_MoveToPoint364Grid(benchmark::State& state)
{
    timestamp_reset_clocks();
    hall h(1, 2);
    constexpr int32_t W = GRID_W, D = GRID_D;
    build_grid();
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

// One think, then the body carried 0.1 toward its steering point.
void think_and_walk(entity* e)
{
    e->ai_move_request = {0, 0, 0};
    ai_run_mode(e);
    if (e->ai.route_length <= 0 || !e->ai.steer_moving) return;
    vector3 d = {e->ai.steer_point.x - e->head.position.x, 0.0f, e->ai.steer_point.z - e->head.position.z};
    const float len = vector_length(&d);
    if (len <= 0.0f) return;
    vector_scale_in_place(&d, (len < 0.1f ? len : 0.1f) / len);
    vector_add_in_place(&e->head.position, &d);
    e->previous_eye_position = e->eye_position;
    e->eye_position = {e->head.position.x, 2.1f, e->head.position.z};
}

// A walker of the grid's size put down on the node.
void stand_on(entity* e, const g_path_node* n)
{
    e->head.position = {n->position.x, 0.5f, n->position.z};
    e->eye_position = {n->position.x, 2.1f, n->position.z};
    e->ai.nav_radius = 0.5f;
    e->ai.nav_height = 1.8f;
    e->ai.nav_node2 = -1;
}

// 127 walkers spread over the grid follow one looping path round a 40 x 16 rectangle of it; each
// frame every walker thinks and its body is carried 0.1 toward its steering point.
void BM_WaypointFollowers127(benchmark::State& state)
{
    timestamp_reset_clocks();
    hall h(127, 2);
    build_grid();
    Level_path_count = 1;
    level_named_path& p = Level_paths[0];
    std::snprintf(p.name, sizeof p.name, "round");
    const int32_t corners[4] = {2 * GRID_W + 4, 2 * GRID_W + 24, 10 * GRID_W + 24, 10 * GRID_W + 4};
    p.point_count = 4;
    for (int32_t k = 0; k < 4; ++k) p.points[k] = corners[k];
    for (size_t i = 0; i < h.entities.size(); ++i) {
        entity* e = h.entities[i];
        ai_scripted_init(e);
        stand_on(e, Path_node_table.nodes[(i * 3) % size_t(Path_node_table.count)]);
        e->ai.wait_mover = -1;
        e->ai.route_index = -1;
        timestamp_invalidate(e->ai.waypoint_wait_timer);
        timestamp_invalidate(e->ai.path_pause_timer);
        entity_find_nav_node(e);
        e->ai.named_path = 0;
        e->ai.named_path_flags = PATH_LOOP;
        ai_set_default_mode(e, AI_WAYPOINTS, 0);
        ai_reset(e, 1);
    }
    for (auto _ : state) {
        for (entity* e : h.entities) think_and_walk(e);
        timestamp_advance_clocks(16, 16);
    }
    int32_t walking = 0;
    for (entity* e : h.entities) walking += e->ai_mode == AI_WAYPOINTS;
    state.counters["on_path"] = float(walking);
    state.SetItemsProcessed(state.iterations() * 127);
    Level_path_count = 0;
    path_node_level_reset(&Path_node_table);
}
BENCHMARK(BM_WaypointFollowers127)->Unit(benchmark::kMicrosecond);

// Six deathmatch bots on the grid, its every fifth node a roaming node and every 37th a
// camping node; each frame every bot thinks (roaming, camping, chasing the others) and is
// carried 0.1 toward its steering point.
void BM_BotThink6(benchmark::State& state)
{
    timestamp_reset_clocks();
    Multiplayer_active = 1;
    Multi_game_type = MP_GAME_DM;
    hall h(MULTI_MAX_BOTS, 3);
    build_grid();
    for (int32_t i = 0; i < Path_node_table.count; ++i) {
        if (i % 5 == 0) Path_node_table.nodes[i]->flags |= 0x800000;
        if (i % 37 == 0) Path_node_table.nodes[i]->flags |= 0x400;
    }
    Multi_bots_in_play = MULTI_MAX_BOTS;
    for (int32_t i = 0; i < MULTI_MAX_BOTS; ++i) {
        multi_bot_slot& slot = multi_bot_slots[i];
        slot = multi_bot_slot{};
        slot.persona.camping = 30;
        slot.brain.goal_node = -1;
        entity* e = h.entities[size_t(i)];
        stand_on(e, Path_node_table.nodes[(i * 61) % Path_node_table.count]);
        e->ai.route_index = -1;
        e->bot = &slot;
        slot.entity_handle = e->head.handle;
        entity_find_nav_node(e);
        e->ai_mode = AI_BOT;
        e->ai_submode = 0;
    }
    for (auto _ : state) {
        for (entity* e : h.entities) think_and_walk(e);
        timestamp_advance_clocks(16, 16);
        Game_time_ms += 16;
    }
    int32_t roaming = 0;
    for (entity* e : h.entities) roaming += e->ai_submode == 7;
    state.counters["roaming"] = float(roaming);
    state.SetItemsProcessed(state.iterations() * MULTI_MAX_BOTS);
    for (entity* e : h.entities) e->bot = nullptr;
    for (multi_bot_slot& slot : multi_bot_slots) slot = multi_bot_slot{};
    Multi_bots_in_play = 0;
    Multiplayer_active = 0;
    path_node_level_reset(&Path_node_table);
}
BENCHMARK(BM_BotThink6)->Unit(benchmark::kMicrosecond);
