// The rail weapons: the railgun's fire rhythm and scope on the gun harness, its trace through
// the small kit level (walls thinner and thicker than the pass, glass, glass movers, a
// destructible brush, rooms in a line), the multi-kill announcement, the x-ray overlay's
// numbers; the instagib rail's ammunition, trace and rhythm.
#include <cmath>
#include <string>
#include <vector>

#include "core/localize.h"
#include "entities/combat.h"
#include "entities/entity_class.h"
#include "gun_harness.h"
#include "player_weapons/fp_fixture.h"
#include "models/static_mesh.h"
#include "multiplayer/announcer.h"
#include "multiplayer/match_settings.h"
#include "gameplay/trigger.h"
#include "objects/dest_brush.h"
#include "objects/mover_brush.h"
#include "player_weapons/cheat.h"
#include "player_weapons/hitscan.h"
#include "tests/models/models_fixture.h"
#include "tools/kit/mesh_writer.h"
#include "tools/kit/peg_writer.h"
#include "tools/kit/effect_writer.h"
#include "tools/kit/fp_model_writer.h"
#include "effects/effect_pool.h"
#include "effects/particles.h"
#include "models/animation.h"
#include "models/character.h"
#include "models/skeleton.h"
#include "tools/kit/weapon_kit.h"
#include "weapons/hand_held.h"
#include "weapons/railgun.h"
#include "world/decal.h"
#include "world/face.h"
#include "world/level_file.h"
#include "world/level_objects.h"
#include "world/material.h"
#include "world/room.h"

namespace {

std::string rep(char c, int n) { return std::string(n, c); }

// ---- The railgun's rhythm on the harness ----

struct Railgun : gun_harness {
    void TearDown() override
    {
        Cheats[CHEAT_RAPID_RAILS]->active = false;
        Multiplayer_active = 0;
        gun_harness::TearDown();
    }
    railgun_view view() const
    {
        railgun_view v{};
        EXPECT_TRUE(railgun_read(g, &v));
        return v;
    }
    void fresh(int32_t reserve = 12, bool as_player = false)
    {
        if (owner != nullptr) free_guns(owner);
        traced.clear();
        hold(WT_RAILGUN, reserve, as_player);
        owner->entity_flags |= EF_NEVER_MISSES;
        traced.clear();
        frame_count = 0;
    }
};

// The frames a script's shots leave on (the frames count from 1; 10 ms a frame, so the
// 2-second delay is 200 frames).
TEST_F(Railgun, ReFireDelayAndTheReleaseDuringIt)
{
    const struct {
        const char* what;
        std::string script;
        std::vector<int32_t> shots;
    } rows[] = {
        {"held: a shot as each delay runs out", rep('#', 450), {1, 201, 401}},
        {"a tap fires once", "#" + rep('.', 300), {1}},
        {"a second press during the delay does not shorten it and fires nothing", "#" + rep('.', 50) + rep('#', 20) + rep('.', 300), {1}},
        {"released during the delay, pressed again after it", "#" + rep('.', 100) + rep('#', 150), {1, 202}},
    };
    for (const auto& r : rows) {
        fresh();
        play(r.script.c_str());
        EXPECT_EQ(traced, r.shots) << r.what;
    }
}

TEST_F(Railgun, RapidRailsKeepsTheClipAndFiresEvery100ms)
{
    fresh();
    Cheats[CHEAT_RAPID_RAILS]->active = true;
    const std::string clips = play(rep('#', 35).c_str());
    EXPECT_EQ(traced, (std::vector<int32_t>{1, 11, 21, 31}));
    EXPECT_EQ(clips.substr(clips.size() - 2), "3 ");
}

// Three shots empty the clip; the gun then reloads from idle. A match's clip holds six.
TEST_F(Railgun, ClipOfThreeOrSixAndTheReloadAfterTheLast)
{
    fresh(12);
    EXPECT_EQ(g->gun_get_clip(), 3);
    const std::string clips = play(rep('#', 401).c_str());
    EXPECT_EQ(clips.substr(clips.size() - 2), "0 ");
    frames(205);  // the delay runs out, the empty shot is refused, the idle gun reloads
    EXPECT_EQ(g->gun_get_clip(), 3) << "the AI holder's reload ends with its action";
    EXPECT_EQ(owner->ammo[AT_SLUGS], 12) << "an AI holder keeps its reserve";

    free_guns(owner);
    owner = nullptr;
    Multiplayer_active = 1;
    weapon_level_reset();
    fresh(36);
    EXPECT_EQ(g->gun_get_clip(), 6);
    EXPECT_EQ(railgun_xray_reach_squared(), 10000.0f);
}

// While the delay runs: no reload and no off-hand throw; after it both are allowed.
TEST_F(Railgun, ReloadAndOffhandRefusedWhileTheDelayRuns)
{
    fresh(12);
    play("#.");
    ASSERT_EQ(g->gun_get_clip(), 2);
    EXPECT_FALSE(g->gun_reload(0));
    EXPECT_FALSE(g->gun_begin_offhand_throw());
    play(rep('.', 200).c_str());
    EXPECT_EQ(g->state, GUN_IDLE);
    EXPECT_TRUE(g->gun_begin_offhand_throw());
}

// The secondary control toggles the scope once per press: FOV 30, look rates halved; a held
// control does not toggle back, the next press does. A reload or a draw closes it.
TEST_F(Railgun, TheScopeTogglesOncePerPressAndAReloadOrDrawClosesIt)
{
    fresh(12, true);
    g->display_flags |= FPF_SHOWN;
    fpgun* fp = g->gun_get_fp_part();
    play("sss");
    float fov = 70.0f, a = 2.0f, b = 4.0f;
    fp->gun_adjust_view_fov(&fov);
    fp->gun_scale_look_rates(&a, &b);
    EXPECT_EQ(fov, 30.0f);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 2.0f);
    EXPECT_TRUE(gun_fp_is_zoomed(fp));
    EXPECT_EQ(g->instance_flags & 0x6u, 0x2u);
    play(".s");
    EXPECT_FALSE(gun_fp_is_zoomed(fp));
    EXPECT_EQ(g->instance_flags & 0x6u, 0x4u);
    fov = 70.0f;
    fp->gun_adjust_view_fov(&fov);
    EXPECT_EQ(fov, 70.0f);

    play(".s.");
    ASSERT_TRUE(gun_fp_is_zoomed(fp));
    play("#.");
    play(rep('.', 200).c_str());
    ASSERT_TRUE(g->gun_reload(0));
    EXPECT_FALSE(gun_fp_is_zoomed(fp)) << "a reload closes the scope";
    EXPECT_FALSE(g->gun_fire_pressed(1)) << "no scope during a reload";

    // A draw closes it too.
    play(rep('.', 5).c_str());
    ASSERT_EQ(g->state, GUN_IDLE);
    play("s.");
    ASSERT_TRUE(gun_fp_is_zoomed(fp));
    ASSERT_EQ(g->gun_holster(), 0);
    g->display_flags &= ~FPF_SHOWN;  // the holster ends at once without a view model
    frames(2);
    ASSERT_EQ(g->state, GUN_PUT_AWAY);
    g->gun_draw();
    EXPECT_FALSE(gun_fp_is_zoomed(fp));
}

TEST_F(Railgun, AnEmptiedClipClosesTheScope)
{
    fresh(0, true);
    play("s.");
    ASSERT_TRUE(gun_fp_is_zoomed(g->gun_get_fp_part()));
    play((rep('#', 401) + ".").c_str());
    EXPECT_EQ(g->gun_get_clip(), 0);
    EXPECT_FALSE(gun_fp_is_zoomed(g->gun_get_fp_part()));
}

TEST_F(Railgun, PoolsAndFirstPersonFiles)
{
    std::vector<gun*> guns;
    for (gun* x = gun_alloc(WT_RAILGUN, -1, -1, false, -1); x != nullptr; x = gun_alloc(WT_RAILGUN, -1, -1, false, -1))
        guns.push_back(x);
    EXPECT_EQ(guns.size(), 16u);
    for (gun* x : guns) gun_free(x);
    guns.clear();
    for (gun* x = gun_alloc(WT_INSTAGIB, -1, -1, false, -1); x != nullptr; x = gun_alloc(WT_INSTAGIB, -1, -1, false, -1))
        guns.push_back(x);
    EXPECT_EQ(guns.size(), 12u);
    for (gun* x : guns) gun_free(x);

    for (bool (*list)(fp_file_list*) : {railgun_list_fp_files, instagib_list_fp_files}) {
        fp_file_list files;
        list(&files);
        const struct {
            const char* name;
            int32_t kind;
        } want[] = {{"fp_rail_driver.zqc", FP_FILE_CHARACTER}, {"fp_arm_2.zqc", FP_FILE_CHARACTER},
                    {"fp_rail_driver_kcm.peg", FP_FILE_PEG},   {"muzzleflash02.tga", FP_FILE_BITMAP},
                    {"fp_arm_2_kcm.peg", FP_FILE_PEG},         {"rail_glow_f.zqe", FP_FILE_EFFECT},
                    {"rail_glow.zqe", FP_FILE_EFFECT}};
        EXPECT_EQ(hash_table_count(&files.set), 7);
        for (const auto& w : want) {
            const fp_file_entry* e = hash_table_get(&files.set, w.name);
            ASSERT_NE(e, nullptr) << w.name;
            EXPECT_EQ(e->kind, w.kind) << w.name;
        }
    }
}

// ---- The x-ray overlay's numbers ----

TEST(RailScope, RingAlphaFadesWithDistanceAndAfterAReappearance)
{
    const struct {
        float q;
        int32_t fade_ms;
        int32_t alpha;
    } rows[] = {
        {0.0f, 0, 255}, {450.0f, 0, 191}, {900.0f, 0, 0}, {2000.0f, 0, 0}, {-5.0f, 0, 255}, {0.0f, 500, 127}, {0.0f, 1000, 0},
    };
    for (const auto& r : rows) EXPECT_EQ(railgun_ring_alpha(r.q, 900.0f, r.fade_ms), r.alpha) << r.q << " " << r.fade_ms;
    EXPECT_EQ(railgun_ring_alpha(10.0f, 0.0f, 0), 0) << "no reach, no ring";
}

TEST(RailScope, PointersStepFivePixelsOrLand)
{
    const int32_t rows[][3] = {{0, 20, 5}, {17, 20, 20}, {15, 20, 20}, {20, 20, 20}, {40, 20, 35}, {24, 20, 20}};
    for (const auto& r : rows) EXPECT_EQ(railgun_pointer_step(r[0], r[1]), r[2]) << r[0] << " to " << r[1];
}

TEST(RailScope, MultiKillTextsFallBackToTheBuiltIns)
{
    lang_reset();
    EXPECT_STREQ(railgun_multi_kill_text(2), "DOUBLE RAIL!");
    EXPECT_STREQ(railgun_multi_kill_text(3), "TRIPLE RAIL!");
    EXPECT_STREQ(railgun_multi_kill_text(4), "UNBELIEVABLE!");
    EXPECT_STREQ(railgun_multi_kill_text(7), "UNBELIEVABLE!") << "four or more share the third";
}

// ---- The trace on the small kit level ----

// The shooter stands at z = -40 in the fixture's big room and shoots along +z.
struct RailTrace : player_fixture_on<mesh_fixture> {
    entity_class cls{};
    entity* shooter = nullptr;
    gun* g = nullptr;
    matrix3 ahead{};
    float damage = 500.0f;
    int32_t ammo = AT_SLUGS;

    void SetUp() override
    {
        player_fixture_on<mesh_fixture>::SetUp();
        weapon_init();
        weapon_level_reset();
        cls.flags = ECF_WALK | ECF_HUMANOID;
        cls.box_min = {0.5f, 0.0f, 0.5f};
        cls.box_max = {0.5f, 2.0f, 0.5f};
        matrix_identity(&ahead);
        shooter = target({0, 0, -40});
        shooter->head.flags |= OF_PLAYER;
        main_with(shooter);
        shooter->entity_flags |= EF_NEVER_MISSES;
        g = gun_alloc(WT_RAILGUN, shooter->head.handle, -1, false, -1);
        decal_init();
        Material_table[0].hit_decal[AT_SLUGS] = 1;
        Material_table[0].hit_decal_size[AT_SLUGS] = 0.2f;
    }
    void TearDown() override
    {
        gun_free(g);
        decal_shutdown();
        dest_brush_reset();
        Multiplayer_active = 0;
        player_fixture_on<mesh_fixture>::TearDown();
    }
    entity* target(const vector3& at, g_room* in = nullptr)
    {
        entity* e = body(at);
        e->cls = &cls;
        e->head.team = 1;
        if (in != nullptr) {
            obj_room_unlink(&e->head);
            obj_room_link(&e->head, in);
        }
        return e;
    }
    void shoot(vector3 from = {0, 1, -40})
    {
        const shot_info info{&damage, &ammo, OBJ_HANDLE_NONE};
        railgun_trace(g, &from, &ahead, shooter, &info);
    }
    // Walls of 10 x 10 across the line at x (each table row has a lane of its own).
    g_room* wall(float z, float thickness, float x = 0.0f)
    {
        return scene.wall(room, {x - 5, -5, z}, {x + 5, 5, z + thickness});
    }
    // Destructible walls of 1000 life: the pass reached one when its life has dropped. The
    // records are bound all at once.
    std::vector<level_dest_brush> records;
    g_room* probe(float z, float x = 0.0f)
    {
        g_room* w = wall(z, 0.5f, x);
        w->uid = 70 + static_cast<int32_t>(records.size());
        w->life = 1000.0f;
        w->flags |= DEST_ROOM_DESTRUCTIBLE;
        level_dest_brush record{};
        record.room_id = w->uid;
        record.values[0] = -1;
        record.effect_row = -1;
        records.push_back(record);
        return w;
    }
    void bind_probes() { dest_brush_link_rooms(records.data(), static_cast<int32_t>(records.size())); }
    static float lane(int i) { return -44.0f + 12.0f * static_cast<float>(i); }
};

// One wall on the line: its exit is marked when it is thinner than what is left of the 25
// units, not otherwise (the entry is always marked).
TEST_F(RailTrace, AWallsExitIsMarkedWhileThePassLasts)
{
    const struct {
        float z, thickness;
        int32_t marks;
    } rows[] = {
        {-30.0f, 0.5f, 2},   // thin
        {-38.0f, 20.0f, 2},  // thick, but within the 23 units left
        {-30.0f, 20.0f, 1},  // thicker than the 15 units left
        {-30.0f, 30.0f, 1},  // over 25
    };
    for (int i = 0; i < 4; ++i) wall(rows[i].z, rows[i].thickness, lane(i));
    for (int i = 0; i < 4; ++i) {
        const int32_t before = Decal_in_use_count;
        shoot({lane(i), 1, -40});
        EXPECT_EQ(Decal_in_use_count - before, rows[i].marks) << rows[i].z << " " << rows[i].thickness;
    }
}

// What the pass meets before a destructible probe 20 units on: the probe is reached (and worn)
// only while the budget lasts.
TEST_F(RailTrace, LevelPassTable)
{
    const struct {
        const char* what;
        void (*setup)(RailTrace* t, float x);
        bool reached;
    } rows[] = {
        {"nothing", [](RailTrace*, float) {}, true},
        {"a thin wall", [](RailTrace* t, float x) { t->wall(-35.0f, 0.5f, x); }, true},
        {"a wall thicker than what remains", [](RailTrace* t, float x) { t->wall(-35.0f, 17.0f, x); }, false},
        {"breakable glass costs only the way to it",
         [](RailTrace* t, float x) {
             g_room* pane = t->wall(-38.0f, 0.2f, x);
             pane->flags |= G_ROOM_GLASS;
             pane->life = 10.0f;
         },
         true},
        {"a live glass mover costs only the way to it",
         [](RailTrace* t, float x) { t->scene.door(5, {x, 1, -37}, {3, 3, 0.2f}, 50.0f); }, true},
        {"a dead mover of small radius costs little",
         [](RailTrace* t, float x) { t->scene.door(6, {x, 1, -37}, {3, 3, 0.2f}, 0.0f); }, true},
        {"a dead mover costs 0.6 x its radius",
         [](RailTrace* t, float x) { t->scene.door(7, {x, 1, -37}, {3, 40, 0.2f}, 0.0f); }, false},
        {"a wall with face flag 0x80 is passed",
         [](RailTrace* t, float x) {
             g_room* w = t->wall(-35.0f, 17.0f, x);
             for (g_face* f = w->faces; f != nullptr; f = f->next) f->flags |= 0x80;
         },
         true},
    };
    const int n = static_cast<int>(std::size(rows));
    std::vector<g_room*> probes;
    for (int i = 0; i < n; ++i) {
        rows[i].setup(this, lane(i));
        probes.push_back(probe(-20.0f, lane(i)));
    }
    bind_probes();
    for (int i = 0; i < n; ++i) {
        shoot({lane(i), 1, -40});
        EXPECT_EQ(probes[i]->life < 1000.0f, rows[i].reached) << rows[i].what;
    }
}

TEST_F(RailTrace, GlassAndGlassMoversBreak)
{
    g_room* pane = wall(-35.0f, 0.2f);
    pane->flags |= G_ROOM_GLASS;
    pane->life = 10.0f;
    mover_brush_object* door = scene.door(5, {0, 1, -30}, {3, 3, 0.2f}, 50.0f);
    shoot();
    EXPECT_LE(pane->life, 0.0f);
    EXPECT_EQ(door->head.life, 0.0f);
}

// One shot passes 64 surfaces at the most: of 70 panes within its first 25 units the last six
// stand; the instagib's trace keeps the same bound.
TEST_F(RailTrace, AShotPassesAtMost64Surfaces)
{
    for (float x : {0.0f, 20.0f}) {
        std::vector<g_room*> panes;
        for (int i = 0; i < 70; ++i) {
            g_room* pane = wall(-39.0f + 0.3f * static_cast<float>(i), 0.05f, x);
            pane->flags |= G_ROOM_GLASS;
            pane->life = 10.0f;
            panes.push_back(pane);
        }
        if (x == 0.0f) {
            shoot({x, 1, -40});
        } else {
            float gib = 1000.0f;
            const shot_info info{&gib, &ammo, OBJ_HANDLE_NONE};
            vector3 from{x, 1, -40};
            instagib_trace(g, &from, &ahead, shooter, &info);
        }
        int broken = 0;
        for (g_room* pane : panes) broken += pane->life <= 0.0f;
        EXPECT_EQ(broken, RAIL_MAX_SURFACES) << (x == 0.0f ? "railgun" : "instagib");
        EXPECT_GT(panes.back()->life, 0.0f);
    }
}

// The sweep: everyone on the line takes the full damage, walls or not, up to 500 units beyond
// where the pass ended; the hidden, the dead and the shooter are passed over.
TEST_F(RailTrace, TheSweepHitsEveryoneBehindTheWalls)
{
    wall(-30.0f, 30.0f);
    entity* a = target({0, 0, 10});
    entity* b = target({0, 0, 20});
    entity* hidden = target({0, 0, 25});
    hidden->head.flags |= OF_HIDDEN;
    entity* dead = target({0, 0, 27}, nullptr);
    dead->entity_flags |= EF_DEAD;
    entity* aside = target({4, 0, 30});
    shoot();
    EXPECT_FLOAT_EQ(a->head.life, -400.0f);
    EXPECT_FLOAT_EQ(b->head.life, -400.0f);
    EXPECT_FLOAT_EQ(hidden->head.life, 100.0f);
    EXPECT_FLOAT_EQ(dead->head.life, 100.0f);
    EXPECT_FLOAT_EQ(aside->head.life, 100.0f);
    EXPECT_FLOAT_EQ(shooter->head.life, 100.0f);
}

// A shoot-activated trigger on the line fires for a player's shot, and stops nothing; an AI's
// shot passes it by.
TEST_F(RailTrace, ShootTriggersFireForAPlayersShot)
{
    trigger_init();
    level_trigger_record r{};
    r.shape = 0;
    r.radius = 1.0f;
    r.position = {0, 1, -10};
    r.flags = TRIGGER_SHOT;
    r.button = static_cast<uint8_t>(TRIGGER_KIND_PLAYER);
    r.activation_limit = -1;
    r.parent_uid = r.second_uid = -1;
    trigger_object* t = trigger_create_from_level(&r);
    ASSERT_NE(t, nullptr);
    entity* behind = target({0, 0, 0});
    shoot();
    EXPECT_TRUE(trigger_flags(t) & TRIGGER_FIRED);
    EXPECT_FLOAT_EQ(behind->head.life, -400.0f);

    trigger_object* other = trigger_create_from_level(&r);
    shooter->head.flags &= ~OF_PLAYER;
    shoot();
    EXPECT_FALSE(trigger_flags(other) & TRIGGER_FIRED);
}

// A class that is hit only through its mesh: its box alone is not enough.
TEST_F(RailTrace, StaticMeshClassesNeedAMeshHit)
{
    entity_class meshed = cls;
    meshed.flags |= ECF_WEP_SPHERE_COLLIDE;
    entity* boxed = target({0, 0, 0});
    boxed->cls = &meshed;
    shoot();
    EXPECT_FLOAT_EQ(boxed->head.life, 100.0f) << "no mesh: no hit";

    kit_mesh m;
    std::string error;
    ASSERT_TRUE(kit_mesh_compile("kind static\nlods 1 inf\npart box body.tga - 0 1 0 0.4 1 0.4\n", &m, &error))
        << error;
    const std::vector<uint8_t> bytes = kit_mesh_bytes(m);
    k3d_mesh mesh{};
    ASSERT_TRUE(k3d_parse("body", &mesh, nullptr, MEM_TYPE_ARENA_2, bytes.data(), static_cast<int32_t>(bytes.size())));
    boxed->head.mesh = &mesh;
    shoot();
    boxed->head.mesh = nullptr;
    EXPECT_FLOAT_EQ(boxed->head.life, -400.0f);
}

// More than 64 rooms on the line: the characters of the later ones are hit too.
TEST_F(RailTrace, ALineThroughMoreThan64Rooms)
{
    std::vector<g_room*> line;
    for (int i = 0; i < 70; ++i) line.push_back(scene.box_room({-2, -2, 52.0f + i * 5.0f}, {2, 4, 56.0f + i * 5.0f}));
    entity* last = target({0, 0, 52.0f + 69 * 5.0f + 2.0f}, line.back());
    entity* first = target({0, 0, 54.0f}, line.front());
    shoot();
    EXPECT_FLOAT_EQ(first->head.life, -400.0f);
    EXPECT_FLOAT_EQ(last->head.life, -400.0f);
}

// In a match, a player's shot that kills two, three or more plays announcer line 28, 29 or 30
// and shows the text to the shooter alone; one kill, or single player, announces nothing.
TEST_F(RailTrace, MultiKillsAreAnnouncedToTheShooterOnly)
{
    static std::vector<int32_t> said;
    const multi_announcer_sound_calls kept = Multi_announcer_sound;
    Multi_announcer_sound = {[](int32_t handle, int32_t, float, float) {
                                 said.push_back(handle - 1000);
                                 return 1;
                             },
                             [](int32_t) {}, [](int32_t) { return false; }};
    for (int32_t line = 0; line < MULTI_ANNOUNCER_LINES; ++line) Multi_announcer[line] = {1000 + line, -1, 0};
    player* other = player_create(true);
    const struct {
        bool match;
        int32_t victims;
        int32_t line;
        const char* text;
    } rows[] = {
        {true, 1, -1, ""}, {true, 2, 28, "DOUBLE RAIL!"}, {true, 3, 29, "TRIPLE RAIL!"},
        {true, 5, 30, "UNBELIEVABLE!"}, {false, 3, -1, ""},
    };
    lang_reset();
    for (const auto& r : rows) {
        said.clear();
        hud_clear_all_queues();
        Multiplayer_active = r.match ? 1 : 0;
        std::vector<entity*> victims;
        for (int i = 0; i < r.victims; ++i) victims.push_back(target({0, 0, 5.0f + 3.0f * i}));
        shoot();
        EXPECT_EQ(said, r.line >= 0 ? std::vector<int32_t>{r.line} : std::vector<int32_t>{}) << r.victims;
        EXPECT_EQ(hud_last_message(Main_player), r.text) << r.victims;
        EXPECT_EQ(hud_last_message(other), "") << "only the shooter sees it";
        for (entity* v : victims) obj_delete(&v->head);
    }
    Multi_announcer_sound = kept;
}

// ---- The instagib rail ----

using Instagib = Railgun;

TEST_F(Instagib, NeverRunsDryNorReloadsAndHasNoScope)
{
    hold(WT_INSTAGIB, 0);
    EXPECT_EQ(g->gun_get_total_ammo(), 100);
    g->gun_add_rounds(50);
    g->gun_add_reserve(50);
    EXPECT_EQ(g->gun_get_total_ammo(), 100);
    EXPECT_EQ(g->gun_get_clip(), 0);
    EXPECT_FALSE(g->gun_reload(0));
    play("s.s");
    EXPECT_FALSE(g->gun_is_firing(1));
    EXPECT_EQ(g->state, GUN_IDLE);
    EXPECT_EQ(g->gun_fire_once(1, 0), -1) << "no secondary shot";
}

// Held, it fires whenever the delay runs out; a release takes effect only once the delay has
// run out, so a tap gives one shot and a control down again when the delay ends fires at once.
TEST_F(Instagib, ReleaseDuringTheDelayGivesNoFurtherShot)
{
    const struct {
        std::string script;
        std::vector<int32_t> shots;
        int32_t state_after;
    } rows[] = {
        {rep('#', 450), {1, 201, 401}, GUN_FIRING},
        {"#" + rep('.', 300), {1}, GUN_IDLE},
        {"#" + rep('.', 100) + rep('#', 150), {1, 201}, GUN_FIRING},
    };
    for (const auto& r : rows) {
        if (owner != nullptr) free_guns(owner);
        hold(WT_INSTAGIB, 0);
        owner->entity_flags |= EF_NEVER_MISSES;
        traced.clear();
        frame_count = 0;
        play(r.script.c_str());
        EXPECT_EQ(traced, r.shots);
        play(".");
        EXPECT_EQ(g->state, r.state_after);
    }
}

struct InstagibTrace : RailTrace {
    float gib = 1000.0f;
    vector3 fire(vector3 from = {0, 1, -40})
    {
        const shot_info info{&gib, &ammo, OBJ_HANDLE_NONE};
        return instagib_trace(g, &from, &ahead, shooter, &info);
    }
};

TEST_F(InstagibTrace, OnlyTheFirstInLineIsHit)
{
    entity* a = target({0, 0, 0});
    entity* b = target({0, 0, 5});
    const vector3 end = fire();
    EXPECT_FLOAT_EQ(a->head.life, -900.0f);
    EXPECT_FLOAT_EQ(b->head.life, 100.0f);
    EXPECT_FLOAT_EQ(end.z, 0.0f) << "the beam ends at the victim";
}

// Into empty space the beam ends at the last window, or at the last glass mover's position.
TEST_F(InstagibTrace, TheBeamEndsAtTheWindowOrTheMover)
{
    g_room* pane = wall(-30.0f, 0.2f);
    pane->flags |= G_ROOM_GLASS;
    pane->life = 10.0f;
    entity* behind = target({0, 0, 10});
    vector3 end = fire({0, 1, -40});
    EXPECT_LE(pane->life, 0.0f);
    EXPECT_FLOAT_EQ(behind->head.life, -900.0f) << "the pane does not stop the shot";

    EXPECT_NEAR(end.z, 10.0f, 1e-3f) << "the beam ends at the victim";

    // In a hall longer than the shot nothing else stops it: the beam ends at the pane, or at
    // the mover.
    g_room* hall = scene.box_room({200, -10, -600}, {240, 10, 600});
    g_room* far_pane = scene.wall(hall, {205, -5, -580}, {215, 5, -579.8f});
    far_pane->flags |= G_ROOM_GLASS;
    far_pane->life = 10.0f;
    end = fire({210, 1, -590});
    EXPECT_LE(far_pane->life, 0.0f);
    EXPECT_NEAR(end.z, -580.0f, 1e-2f);
    mover_brush_object* door = scene.door(5, {230, 1, -585}, {3, 3, 0.2f}, 50.0f);
    ASSERT_NE(door, nullptr);
    end = fire({230, 1, -590});
    EXPECT_FLOAT_EQ(door->head.life, -950.0f);
    EXPECT_NEAR(end.z, -585.0f, 1e-3f);
}

TEST_F(InstagibTrace, ADestroyedBrushKeepsNoMark)
{
    g_room* brush = probe(-30.0f);
    bind_probes();
    brush->life = 500.0f;
    fire();
    EXPECT_LE(brush->life, 0.0f);
    EXPECT_EQ(Decal_in_use_count, 0);
    wall(-30.0f, 0.5f, 20.0f);
    fire({20, 1, -40});
    EXPECT_EQ(Decal_in_use_count, 1) << "a plain wall is marked";
}

}  // namespace

namespace {

// The kit's scope pictures: a mask quadrant dark beyond its quarter circle and clear inside it,
// a ring clear at its centre and bright on its band; a side outside 4-512 is refused.
TEST(RailKit, MaskAndRingPictures)
{
    kit_weapon w;
    std::string error;
    ASSERT_TRUE(kit_weapon_parse("mask m.tga 64\nring r.tga 64\n", "scope.txt", &w, &error)) << error;
    const std::vector<kit_peg_image> images = kit_weapon_bitmaps({w});
    ASSERT_EQ(images.size(), 2u);
    // The first level's stored alpha (the package's own scale: 0 stays 0).
    const auto alpha = [](const kit_peg_image& i, int x, int y) { return i.data[(y * i.width + x) * 4 + 3]; };
    const kit_peg_image& mask = images[0];
    EXPECT_EQ(mask.name, "m.tga");
    EXPECT_GT(alpha(mask, 0, 0), 0) << "the far corner is dark";
    EXPECT_EQ(mask.data[0], 0);
    EXPECT_EQ(alpha(mask, 63, 63), 0) << "the view's centre is clear";
    const kit_peg_image& ring = images[1];
    EXPECT_EQ(alpha(ring, 32, 32), 0) << "the ring's centre is clear";
    EXPECT_GT(alpha(ring, 32 + 25, 32), 0) << "its band is bright";
    EXPECT_EQ(ring.data[(32 * 64 + 57) * 4], 255);
    EXPECT_FALSE(kit_weapon_parse("ring r.tga 2\n", "scope.txt", &w, &error));
}

}  // namespace

namespace {

// A railgun with its first-person models (the kit's rail driver on its own animation set) and
// two small glow effects preloaded as the weapon layer does.
struct RailGlow : fp_fixture {
    entity* holder = nullptr;
    void SetUp() override
    {
        fp_fixture::SetUp();
        particle_pool_init();
        vfx_pool_init();
        for (const char* file : {"rail_glow_f.zqe", "rail_glow.zqe"}) {
            kit_effect effect;
            std::string error;
            ASSERT_TRUE(kit_effect_compile("duration 1\ntexture dot.tga\nemitter 0 capacity 4\n", &effect, &error))
                << error;
            add_loose(file, kit_effect_bytes(effect));
            ASSERT_NE(vfx_load(file, 1, static_cast<int32_t>(FP_PRELOAD_OWNER)), nullptr) << file;
        }
        weapon_init();
        weapon_level_reset();
        holder = body({0, 0, 0});
        holder->head.flags |= OF_PLAYER;
        main_with(holder);
    }
    // A railgun of the owner; the player's is shown and has its first-person models.
    gun* railgun(entity* owner, bool shown)
    {
        gun* g = gun_alloc(WT_RAILGUN, owner->head.handle, -1, false, -1);
        EXPECT_NE(g, nullptr);
        if (!shown) return g;
        g->display_flags |= FPF_SHOWN;
        gun_fp_create_models_preloaded(g, nullptr);
        return g;
    }
};

// The glows' emitters belong to the gun that made them: another railgun's free leaves them,
// its own gives them back once.
TEST_F(RailGlow, OnlyTheGunThatMadeTheGlowsFreesThem)
{
    const int32_t baseline = particle_emitters_free_count();
    gun* mine = railgun(holder, true);
    ASSERT_NE(mine->gun_get_fp_part()->gun_get_fp_model(), nullptr);
    EXPECT_TRUE(auto_glow_held_by(railgun_glow(0), mine));
    EXPECT_TRUE(auto_glow_held_by(railgun_glow(1), mine));
    const int32_t held = particle_emitters_free_count();
    EXPECT_EQ(held, baseline - 2);
    entity* guard = body({5, 0, 0});
    gun* theirs = railgun(guard, false);
    gun_free(theirs);
    EXPECT_EQ(particle_emitters_free_count(), held) << "an AI's railgun left the player's glow";
    EXPECT_TRUE(auto_glow_held_by(railgun_glow(0), mine));
    gun_free(mine);
    EXPECT_EQ(particle_emitters_free_count(), baseline);
    EXPECT_FALSE(auto_glow_held_by(railgun_glow(0), mine));
}

}  // namespace
