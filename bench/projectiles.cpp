// The object frame with a level's worth of projectiles in flight: 16 weapon projectiles (frag
// grenades), 20 satchel charges of which 10 ride characters, 32 tracers and 16 rockets homing on
// a character. The level is one drawn 40 x 10 x 40 box room with its walls cut into unit quads;
// everything is relaunched before each frame so that the figure is a frame of flight, contacts,
// homing and fuses, not of resting objects. Figures are per frame, in microseconds.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/timer.h"
#include "entities/entity.h"
#include "objects/object_frame.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "player_weapons/projectile.h"
#include "player_weapons/rocket.h"
#include "player_weapons/satchel.h"
#include "player_weapons/tracer.h"
#include "player_weapons/weapon_projectile.h"
#include "tools/kit/solid_builder.h"
#include "world/level_file.h"
#include "world/room.h"
#include "world/solid.h"

namespace {

// Builds one static room on first use, then creates characters and projectiles in it and remembers
// the position and velocity each projectile starts from. The timed loop rewinds those projectiles
// with the timer paused, then times a single obj_do_frame. Level state, frame time and gravity are
// globals that the step depends on, so they are set before any object is created. After each frame
// the projectile count is compared with the remembered list, so a frame that lost one is reported
// as an error and not as a figure.
constexpr float SIDE = 40.0f, HEIGHT = 10.0f;

struct level {
    g_solid* solid = nullptr;
    g_room* room = nullptr;
};

level& the_level()
{
    // The lambda runs on the first call only. The benchmark library enters the benchmark function
    // several times to settle on an iteration count, and the pools and the room must not be set up
    // again each time.
    static level l = [] {
        level lv;
        obj_init();
        proj_init();
        lv.solid = g_solid_alloc();
        const vector3 lo = {0, 0, 0}, hi = {SIDE, HEIGHT, SIDE}, mid = {SIDE / 2, HEIGHT / 2, SIDE / 2};
        lv.room = g_room_alloc_box(lv.solid, &lo, &hi);
        const float low[3] = {lo.x, lo.y, lo.z}, high[3] = {hi.x, hi.y, hi.z};
        // b and c are the two other axes in cyclic order, and the two walls across a sit at its
        // low and high coordinate. With a = 0 the wall spans y and z, so nb = 10 and nc = 40; with
        // a = 1, floor and ceiling get 40 by 40.
        for (int a = 0; a < 3; ++a) {
            const int b = (a + 1) % 3, c = (a + 2) % 3;
            const int nb = int(high[b] - low[b]), nc = int(high[c] - low[c]);
            kit_solid_grid_wall(lv.solid, lv.room, a, low[a], lo, hi, nb, nc, mid);
            kit_solid_grid_wall(lv.solid, lv.room, a, high[a], lo, hi, nb, nc, mid);
        }
        // Comes after the last wall, so that the tree covers every face added above.
        g_room_build_bbox_tree(lv.room);
        lv.room->flags |= G_ROOM_DRAWN;
        g_solid_update_box(lv.solid);
        return lv;
    }();
    return l;
}

game_object* character(const vector3& at)
{
    obj_create_info info;
    obj_create_info_init(&info);
    info.position = at;
    info.radius = 0.5f;
    info.mass = 80.0f;
    info.physics_flags = PF_COLLIDE;
    game_object* o = obj_create(OBJ_ENTITY, 0, -1, &info, 0, the_level().room);
    if (o != nullptr) o->life = 100.0f;
    return o;
}

// Places a projectile back where it starts, flying, with its fuse and lifetime far off.
void relaunch(projectile* p, const vector3& at, const vector3& velocity)
{
    // The object's position and the physics copy are written together, so the next step starts
    // from one agreed place and not from where the last frame left the body.
    p->head.position = p->head.physics.position = at;
    p->head.physics.velocity = velocity;
    p->head.physics.flags |= PF_ACTIVE;
    p->head.flags &= ~static_cast<uint32_t>(OF_DELETED);
}

void BM_ProjectileFrame(benchmark::State& state)
{
    level& lv = the_level();
    Level_state.static_solid = lv.solid;
    // A fixed step keeps the work the same on any machine. At 1/30 s a tracer at 32 units a second
    // moves about 1.07 units in the frame.
    Frametime = Frametime_unscaled = 1.0f / 30.0f;
    physics_set_gravity(15.0f);
    matrix3 facing;
    matrix_identity(&facing);
    std::vector<game_object*> hosts;
    for (int i = 0; i < 10; ++i) hosts.push_back(character({4.0f + 3.0f * i, 1.0f, 30.0f}));
    struct flying {
        projectile* p;
        vector3 at, velocity;
    };
    std::vector<flying> all;
    // Only a projectile that was really created is recorded, so all.size() is the number in flight
    // that the check after each frame compares with.
    auto add = [&](int32_t kind, vector3 at, vector3 v) {
        projectile* p = proj_create(kind, lv.room, -1, &at, &facing);
        if (p != nullptr) all.push_back({p, at, v});
        return p;
    };
    for (int i = 0; i < PROJ_WEAPON_POOL_SIZE; ++i)
        wproj_set_kind(add(PROJ_WEAPON, {2.0f + 2.0f * i, 3.0f, 5.0f}, {0.5f, 2.0f, 6.0f}), 3);
    for (int i = 0; i < PROJ_SATCHEL_POOL_SIZE; ++i) {
        projectile* s = add(PROJ_SATCHEL, {2.0f + 1.8f * i, 2.0f, 10.0f}, {0.0f, 1.0f, 8.0f});
        satchel_set_kind(s, 0);
        if (i < 10) {
            // Stuck to a character: the contact the physics would hand over.
            s->head.physics.contact = {};
            s->head.physics.contact.hit_point = hosts[i]->position;
            s->head.physics.contact.normal = {0, 0, -1};
            s->head.physics.contact.object = hosts[i]->handle;
            // Agrees with the mass of 80 that character() gives the host.
            s->head.physics.contact.inverse_mass = 1.0f / 80.0f;
            proj_contact(s);
        }
    }
    for (int i = 0; i < PROJ_TRACER_POOL_SIZE; ++i) {
        projectile* t = add(PROJ_TRACER, {1.0f + 1.2f * i, 5.0f, 2.0f}, {0.0f, 0.0f, 32.0f});
        // Cycles through kinds 0, 1 and 2, so 32 tracers split 11, 11 and 10.
        tracer_set_kind(t, i % 3);
    }
    for (int i = 0; i < PROJ_ROCKET_POOL_SIZE; ++i) {
        projectile* r = add(PROJ_ROCKET, {2.0f + 2.3f * i, 6.0f, 3.0f}, {0.0f, 0.0f, 40.0f});
        // Needs doing once: relaunch only sets PF_ACTIVE and leaves this cleared bit alone.
        r->head.physics.flags &= ~static_cast<uint32_t>(PF_GRAVITY);
        // There are more rockets than hosts, so the index wraps and rockets 10 to 15 share hosts 0
        // to 5.
        proj_set_homing_target(r, hosts[i % hosts.size()]->handle);
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (const flying& f : all) {
            satchel_projectile* stuck = satchel_from(f.p);
            // A satchel riding a character stays where it is. Its fuse is still renewed below,
            // which is why the timers are set here and not in relaunch.
            if (stuck == nullptr || !stuck->stuck) relaunch(f.p, f.at, f.velocity);
            if (satchel_projectile* s = satchel_from(f.p)) timestamp_set(s->fuse, 60000);
            if (weapon_projectile* w = wproj_from(f.p)) {
                timestamp_set(w->fuse, 60000);
                w->detonate = 0;
            }
            if (tracer_projectile* t = tracer_from(f.p)) timestamp_set(t->lifetime, 60000);
            if (rocket_projectile* r = rocket_from(f.p)) {
                timestamp_set(r->lifetime, 60000);
                r->detonate = 0;
            }
        }
        state.ResumeTiming();
        obj_do_frame();
        // The list holds plain pointers, so the loop has to stop once a projectile is gone; the
        // next rewind would write through a pointer to an ended one.
        if (proj_ring_count() != static_cast<int32_t>(all.size())) {
            state.SkipWithError("a projectile ended during the frame");
            break;
        }
    }
    state.counters["projectiles"] = double(proj_ring_count());
    obj_destroy_level_objects(true);
}
BENCHMARK(BM_ProjectileFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
