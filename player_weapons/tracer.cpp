// Tracers: fast visual streaks that borrow one of three shared effect objects to draw.
#include "player_weapons/tracer.h"

#include "effects/effect.h"
#include "effects/effect_pool.h"
#include "objects/object_pool.h"
#include "objects/physics.h"

namespace {

// Pool.take() can return null, so a burst of fire can leave some shots without a tracer.
proj_pool<tracer_projectile, PROJ_TRACER_POOL_SIZE> Pool;

constexpr uint32_t SHARED_OWNER = 0xBAADF00Du;
constexpr const char* FILES[3] = {"tracer_sm.zqe", "tracer_md.zqe", "tracer_lg.zqe"};
constexpr float SPEEDS[3] = {32.0f, 32.0f, 16.0f};
constexpr uint32_t TRACER_PF_EXTRA = 0x400 | 0x800;

vfx_file* Files[3] = {};
object_handle Shared[3] = {OBJ_HANDLE_NONE, OBJ_HANDLE_NONE, OBJ_HANDLE_NONE};
// Game time at which the shared effects were last advanced; -1 lets the first tracer frame
// through.
int32_t Shared_updated_at = -1;

// The shared effect object of a size, made again when the level took it away.
effect_object* shared(int32_t size, const game_object* at)
{
    if (Files[size] == nullptr) return nullptr;
    // A handle that no longer resolves leads to a new object, placed in the room and at the pose
    // of the tracer that asked first.
    if (effect_object* fx = effect_from_handle(Shared[size])) return fx;
    effect_object* fx = effect_create(FILES[size], OBJ_HANDLE_NONE, at->room, &at->position, &at->orientation, 1.0f, false);
    if (fx == nullptr) return nullptr;
    Shared[size] = fx->head.handle;
    effect_play(fx, 3);
    return fx;
}

}  // namespace

tracer_projectile* tracer_from(projectile* p)
{
    return p != nullptr && p->class_kind == PROJ_TRACER ? static_cast<tracer_projectile*>(p) : nullptr;
}

projectile* tracer_alloc()
{
    tracer_projectile* t = Pool.take();
    // The lifetime starts at allocation, whatever size is set afterwards.
    if (t != nullptr) timestamp_set(t->lifetime, 5000);
    return t;
}
void tracer_free(projectile* proj) { Pool.give_back(proj); }
projectile* tracer_find(const game_object* head) { return Pool.find(head); }
int32_t tracer_live_count() { return Pool.count(); }
object_handle tracer_shared_effect(int32_t size) { return size >= 0 && size < 3 ? Shared[size] : OBJ_HANDLE_NONE; }
bool tracer_has_file(int32_t size) { return size >= 0 && size < 3 && Files[size] != nullptr; }

void tracer_load()
{
    Pool.used = 0;
    for (int32_t i = 0; i < 3; ++i) {
        Files[i] = vfx_find(FILES[i], SHARED_OWNER);
        // Loads a file only when none is found under this owner. Clearing the handle below makes
        // shared() create a new object at the next draw.
        if (Files[i] == nullptr) Files[i] = vfx_load_file(FILES[i], 1, 1, SHARED_OWNER);
        Shared[i] = OBJ_HANDLE_NONE;
    }
}

void tracer_init(obj_create_info* info)
{
    info->mass = 0.001f;
    info->radius = 0.15f;
    info->velocity = info->orientation.forward;
    // Starting speed for a tracer of any size; tracer_set_kind replaces it with the speed of the
    // chosen size.
    vector_scale_in_place(&info->velocity, 32.0f);
    info->physics_flags = PF_ACTIVE | PF_COLLIDE | PF_CROWD | PF_CLAMP_PITCH | TRACER_PF_EXTRA;
}

void tracer_set_kind(projectile* proj, int32_t size)
{
    tracer_projectile* t = tracer_from(proj);
    if (t == nullptr || size < 0 || size > 2) return;
    t->size = size;
    // Rebuilt from the forward axis, so the orientation must be final before the size is set;
    // whatever velocity the tracer had is dropped.
    t->head.physics.velocity = t->head.orientation.forward;
    vector_scale_in_place(&t->head.physics.velocity, SPEEDS[size]);
}

int32_t tracer_projectile::proj_on_contact()
{
    obj_delete(&head);
    return PHYSICS_CONTACT_STOP;
}

void tracer_projectile::proj_frame()
{
    if (timestamp_elapsed(lifetime)) obj_delete(&head);
    // All tracers share the three effects, so only the first one processed at a given game time
    // advances them. With ten tracers alive, the other nine return here; otherwise the effects
    // would play ten times too fast.
    if (Shared_updated_at == Game_time_ms) return;
    Shared_updated_at = Game_time_ms;
    for (int32_t i = 0; i < 3; ++i)
        if (effect_object* fx = effect_from_handle(Shared[i])) effect_frame(fx);
}

void tracer_projectile::proj_late_frame()
{
    // Only large tracers accelerate: they start at 16 and gain 200 units per second each second,
    // so a 0.05 s frame takes the speed from 16 to 26 with the direction kept.
    if (size != 2) return;
    vector3 v = head.physics.velocity;
    const float speed = vector_normalize_safe_get_length(&v);
    vector_scale_in_place(&v, speed + 200.0f * Frametime);
    head.physics.velocity = v;
}

void tracer_projectile::proj_render()
{
    effect_object* fx = shared(size, &head);
    if (fx == nullptr) return;
    // The shared object still holds the pose of the last tracer drawn, so it must be moved here
    // before each render.
    fx->head.position = head.position;
    fx->head.orientation = head.orientation;
    effect_render(fx);
}
