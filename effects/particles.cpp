// Particle emitters: the pool of 800 on a free ring, the static store with its compaction, the
// pose, spawning and motion of each emitter's particles, and their draw through the sprite batch.

#include "effects/particles.h"

#include "core/console.h"
#include "core/memory.h"
#include "core/random.h"
#include "core/timer.h"
#include "effects/effect.h"
#include "effects/effect_pool.h"
#include "effects/fx_tune.h"
#include "graphics/sprite_batch.h"
#include "gameplay/gameplay.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_view.h"
#include "player_weapons/player.h"
#include "world/fast_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Runs particle emitters from creation to drawing. Creation takes an emitter from the free ring
// and gives it one contiguous block of particles, from the arena or from the current half of the
// static store; each particle is then on the emitter's live or free list. An update poses the
// emitter, moves the live particles and spawns new ones, and the draw reads the result. Static
// blocks are handed out front to back and freed space is regained by compaction, which moves
// blocks, so particle pointers must not be kept across a creation.
particle_emitter Emitters[PARTICLE_EMITTER_COUNT];
particle_emitter Pool_head;  // sentinel of the free ring
particle Store[2][PARTICLE_STORE_SIZE];
int32_t Current = 0;
int32_t Used = 0;

void list_clear(particle* head) { head->next = head->prev = head; }
void list_unlink(particle* p)
{
    p->prev->next = p->next;
    p->next->prev = p->prev;
}
void list_append(particle* head, particle* p)
{
    p->prev = head->prev;
    p->next = head;
    head->prev->next = p;
    head->prev = p;
}
void list_push_front(particle* head, particle* p)
{
    p->next = head->next;
    p->prev = head;
    head->next->prev = p;
    head->next = p;
}

void ring_clear() { Pool_head.pool_next = Pool_head.pool_prev = &Pool_head; }
void ring_unlink(particle_emitter* e)
{
    e->pool_prev->pool_next = e->pool_next;
    e->pool_next->pool_prev = e->pool_prev;
    e->pool_next = e->pool_prev = nullptr;
}
void ring_append(particle_emitter* e)
{
    e->pool_prev = Pool_head.pool_prev;
    e->pool_next = &Pool_head;
    Pool_head.pool_prev->pool_next = e;
    Pool_head.pool_prev = e;
}
bool in_pool(const particle_emitter* e) { return e >= Emitters && e < Emitters + PARTICLE_EMITTER_COUNT; }

bool holds_static(const particle_emitter& e)
{
    return (e.flags & PARTICLE_EMITTER_IN_USE) && !(e.flags & PARTICLE_EMITTER_ARENA) && e.store_offset >= 0 &&
           e.particles != nullptr;
}

// A link into the old block points at the same particle of the new one; sentinel links stay.
particle* moved(particle* link, const particle* old_block, particle* new_block, int32_t n)
{
    // For example, with the old block at store index 500 and the new one at 200, a link to 503
    // becomes a link to 203.
    if (link >= old_block && link < old_block + n) return new_block + (link - old_block);
    return link;
}

float spread(float variance) { return variance != 0.0f ? rand_float(-variance, variance) : 0.0f; }

vector3 add_scaled(const vector3& a, const vector3& b, float s) { return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s}; }

void random_in_cone(vector3* out, const vector3* axis, float min_cosine)
{
    vector3 unit = *axis;
    vector_normalize_safe(&unit);
    vector_random_in_cone(out, &unit, min_cosine);
}

// The samplers copy a sample whose two neighbours are the same one as it is.
void sample_pose(const vfx_emitter& r, float fraction, vector3* position, matrix3* rotation)
{
    vfx_sample_vector(position, fraction, r.position.count, r.position.samples);
    quat q;
    vfx_sample_quat(&q, fraction, r.rotation.count, r.rotation.samples);
    quat_to_matrix(&q, rotation);
}

// The tuning that thins this emitter's spawns: the active record of the effect's named row, else
// the level's default part skip for files of no named row; false when none applies.
bool spawn_tuning(const effect_object* effect, fxtune_record* out)
{
    if (gr_detail_get(GR_DETAIL_VFX_SETTING) == 2) return false;
    const vfx_entry* file = effect != nullptr ? effect->effect : nullptr;
    // A file with a named row is ruled by that row alone: with no active record it spawns
    // unthinned, even if the level has a default skip.
    if (file != nullptr && file->named_row >= 0) {
        const int32_t index = effect_tbl_tuning(file->named_row);
        return index >= 0 && fxtune_get(index, out) && out->active;
    }
    if (!Level_switch_particle_offset) return false;
    fxtune_record_init(out);
    out->part_skip = Level_particle_offset;
    out->active = 1;
    return true;
}

bool viewer_has_night_vision()
{
    const player* p = Render_view_player != nullptr ? Render_view_player : Main_player;
    return p != nullptr && player_night_vision_is_on(p);
}

// The fade factor at t of a life with the given fade-in and fade-out fractions.
float fade(float t, float in, float out)
{
    // With in = 0.2 and out = 0.8 the factor is 0.5 at t = 0.1, 1 at 0.5 and 0.5 again at 0.9. For
    // t from 0 to 1, in = 0 or out = 1 never reaches its division by zero.
    if (t < in) return t / in;
    if (t > out) return (1.0f - t) / (1.0f - out);
    return 1.0f;
}

}  // namespace

const particle_emitter* particle_emitter_pool() { return Emitters; }
int32_t particle_store_buffer() { return Current; }
int32_t particle_store_used() { return Used; }
int32_t particle_emitters_free_count()
{
    int32_t n = 0;
    for (const particle_emitter* e = Pool_head.pool_next; e != nullptr && e != &Pool_head; e = e->pool_next) ++n;
    return n;
}

void particle_emitters_clear_flags()
{
    for (particle_emitter& e : Emitters) e.flags = 0;
}

void particle_pool_init()
{
    ring_clear();
    for (particle_emitter& e : Emitters) {
        e.flags = 0;
        e.particles = nullptr;
        ring_append(&e);
    }
    for (auto& buffer : Store)
        for (particle& p : buffer) p.flags = 0;
    Current = 0;
    Used = 0;
}

// Copies the blocks of static emitters in use, in pool order, to the start of the other buffer,
// which closes the gaps left by freed ones. Source and target are different buffers, so no copy
// can overwrite a block still to be moved. For example, blocks of 100 at 0 and 50 at 300, met in
// that order, end up at 0 and 100 with 150 used.
void particle_store_compact()
{
    const int32_t old = Current;
    Current ^= 1;
    std::memset(Store[Current], 0, sizeof Store[Current]);
    Used = 0;
    for (particle_emitter& e : Emitters) {
        if (!holds_static(e)) continue;
        const int32_t n = e.capacity;
        particle* from = &Store[old][e.store_offset];
        particle* to = &Store[Current][Used];
        std::memcpy(to, from, sizeof(particle) * static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            // Links between particles must follow the block; the links at both ends of a list
            // point at the emitter's sentinels, which do not move.
            to[i].next = moved(to[i].next, from, to, n);
            to[i].prev = moved(to[i].prev, from, to, n);
        }
        // A sentinel points into the block unless its list is empty; then it points at itself and
        // is left alone.
        for (particle* head : {&e.live, &e.free}) {
            head->next = moved(head->next, from, to, n);
            head->prev = moved(head->prev, from, to, n);
        }
        e.store_offset = Used;
        e.particles = to;
        Used += n;
    }
}

particle_emitter* particle_emitter_create(const vfx_data* data, int32_t index, bool static_particles)
{
    if (Pool_head.pool_next == nullptr) particle_pool_init();
    if (data == nullptr || index < 0 || index >= data->emitter_count) return nullptr;
    particle_emitter* e = Pool_head.pool_next;
    if (e == &Pool_head) return nullptr;
    const int32_t n = data->emitters[index].capacity;
    if (n < 1 || n > PARTICLE_STORE_SIZE) return nullptr;
    // The emitter stays on the ring until everything has succeeded, so the early returns below
    // need not put it back. The cleared flags also keep compaction from taking its stale block for
    // one in use.
    e->flags = 0;
    particle* block = nullptr;
    if (!static_particles) {
        e->store_offset = -1;
        e->flags |= PARTICLE_EMITTER_ARENA;
        block = static_cast<particle*>(mem_alloc(static_cast<int32_t>(sizeof(particle)) * n, MEM_TYPE_ARENA_2));
        if (block == nullptr) return nullptr;
    } else {
        // With 3900 used, a request for 200 gives 4100 and forces compaction; if the blocks in use
        // add up to 3000, the new one starts at 3000 and 3200 are used afterwards.
        if (Used + n > PARTICLE_STORE_SIZE) {
            console_printf("COMPACTING VIF PARTICLES\n");
            particle_store_compact();
            console_printf("DONE COMPACTING\n");
        }
        if (Used + n > PARTICLE_STORE_SIZE) {
            console_printf("Skipping vif particle instantiation due to lack of static particles (needed : %d   "
                           "available : %d)!\n",
                           n, PARTICLE_STORE_SIZE - Used);
            return nullptr;
        }
        block = &Store[Current][Used];
        e->store_offset = Used;
        Used += n;
    }
    std::memset(block, 0, sizeof(particle) * static_cast<size_t>(n));
    e->flags |= PARTICLE_EMITTER_IN_USE;
    list_clear(&e->live);
    list_clear(&e->free);
    e->data = data;
    e->index = index;
    e->capacity = static_cast<uint16_t>(n);
    e->effect_position = {0, 0, 0};
    matrix_identity(&e->effect_orientation);
    e->live_count = 0;
    e->fraction = 0.0f;
    e->spawn_remainder = 0.0f;
    e->spawn_counter = 0;
    e->particles = block;
    for (int32_t i = 0; i < n; ++i) list_append(&e->free, &block[i]);
    ring_unlink(e);
    return e;
}

void particle_emitter_free(particle_emitter* e)
{
    if (e == nullptr) return;
    // Lists never set up have null links and are skipped. The particles' flags are cleared while
    // the lists still reach them.
    for (particle* head : {&e->live, &e->free})
        if (head->next != nullptr)
            for (particle* p = head->next; p != head; p = p->next) p->flags = 0;
    list_clear(&e->live);
    list_clear(&e->free);
    e->particles = nullptr;
    // Read before the flags are cleared: without it, freeing twice would append an emitter already
    // on the ring and corrupt the links.
    const bool was_in_use = e->flags & PARTICLE_EMITTER_IN_USE;
    e->flags = 0;
    e->live_count = 0;
    if (in_pool(e) && was_in_use) ring_append(e);
}

// Samples the record's own position and rotation at the fraction and carries both through the
// effect's orientation; the effect's position is added to the point only. The emitter's data must
// be set.
void particle_emitter_set_pose(particle_emitter* e, const vector3* position, const matrix3* orientation, float fraction)
{
    e->effect_position = *position;
    e->effect_orientation = *orientation;
    const vfx_emitter& r = e->data->emitters[e->index];
    vector3 local;
    matrix3 rotation;
    sample_pose(r, fraction, &local, &rotation);
    vector3 world;
    vector_mul_matrix(&local, &world, orientation);
    e->world_position = {world.x + position->x, world.y + position->y, world.z + position->z};
    matrix3& w = e->world_orientation;
    vector_mul_matrix(&rotation.right, &w.right, orientation);
    vector_mul_matrix(&rotation.up, &w.up, orientation);
    vector_mul_matrix(&rotation.forward, &w.forward, orientation);
    // Reversing two rows is a half turn about the third, so handedness is kept. Spawning uses the
    // reversed up row as its main direction.
    vector_negate(&w.right);
    vector_negate(&w.up);
    matrix_orthonormalize(&w);
    e->flags |= PARTICLE_EMITTER_POSED;
}

int32_t particle_emitter_update(const effect_object* effect, particle_emitter* e, const vector3* position,
                                const matrix3* orientation, float fraction)
{
    if (e == nullptr || !(e->flags & PARTICLE_EMITTER_IN_USE) || e->data == nullptr) return 0;
    const float dt = Frametime;
    const vfx_emitter& r = e->data->emitters[e->index];
    e->fraction = fraction;
    // The pose comes first because spawning below reads the world position and orientation.
    // Particles already alive do not follow the emitter, as they move in world space.
    particle_emitter_set_pose(e, position, orientation, fraction);

    const float gravity = (r.flags & 1) ? dt * 9.8f : 0.0f;
    for (particle* p = e->live.next; p != &e->live;) {
        particle* next = p->next;
        p->age += dt;
        if (p->age >= p->life) {
            list_unlink(p);
            list_push_front(&e->free, p);
            p->flags = 0;
            --e->live_count;
        } else {
            // Velocity changes before position, so this frame's gravity already counts in this
            // frame's step. It pulls along world y, whatever the emitter's orientation.
            p->velocity.y -= gravity;
            if (r.flags & 4) p->velocity = add_scaled(p->velocity, r.acceleration, dt);
            p->position = add_scaled(p->position, p->velocity, dt);
        }
        p = next;
    }

    int32_t n = 0;
    float speed = 0.0f;
    // Outside this range nothing spawns, but live particles go on until their lives end.
    if (fraction >= 0.0f && fraction < 1.0f) {
        const float duration = e->data->duration;
        const float rate = vfx_curve_eval_clamped(fraction, duration, r.spawn_rate.count, r.spawn_rate.points);
        speed = vfx_curve_eval_clamped(fraction, duration, r.speed.count, r.speed.points);
        // Carries fractions of a particle over: at 50 per second and 0.03 s a frame the sum is
        // 1.5, so one spawns and 0.5 is kept; the next frame makes 2.0 and spawns two. Without the
        // remainder, low rates would spawn nothing.
        const float acc = rate * dt + e->spawn_remainder;
        n = static_cast<int32_t>(std::floor(acc));
        e->spawn_remainder = acc - static_cast<float>(n);
    } else {
        e->spawn_remainder = 0.0f;
    }

    fxtune_record tuning;
    const bool tuned = n > 0 && spawn_tuning(effect, &tuning);
    const matrix3& w = e->world_orientation;
    // When the free list runs out the remaining spawns are dropped, not carried over. Spawning
    // follows the motion loop, so new particles first move in the next update.
    for (int32_t i = 0; i < n && e->free.next != &e->free; ++i) {
        if (tuned) {
            // Refused particles are counted too, so the test sees a running number, which goes
            // from 65535 back to 0. A refusal uses up its turn in the loop.
            e->spawn_counter = e->spawn_counter >= 0xffff ? 0 : e->spawn_counter + 1;
            if (!fxtune_part_passes(&tuning, e->spawn_counter, e->live_count)) continue;
        }
        particle* p = e->free.next;
        list_unlink(p);
        list_push_front(&e->live, p);
        p->flags |= PARTICLE_ALIVE;
        p->age = 0.0f;
        p->life = r.life * (1.0f + spread(r.life_variance));
        p->random = zq2::rand();
        ++e->live_count;
        const float s = speed * (1.0f + spread(r.speed_variance));
        // Shape 0 spawns on a sphere of diameter width: d picks the spot, within the cone about up
        // or anywhere when the cone is -1 or less, and the velocity runs along d, scattered when
        // the spread is below 1. Width 4 puts particles 2 units from the centre.
        if (r.shape == 0) {
            vector3 d, v;
            if (r.direction_cone <= -1.0f) vector_random_unit(&d);
            else random_in_cone(&d, &w.up, r.direction_cone);
            if (r.spread >= 1.0f) v = d;
            else random_in_cone(&v, &d, r.spread);
            p->position = add_scaled(e->world_position, d, r.width / 2.0f);
            p->velocity = {v.x * s, v.y * s, v.z * s};
        } else if (r.shape == 1) {
            // Shape 1 spawns on a width by height rectangle in the plane of right and forward and
            // sends particles along up, scattered when the spread is below 1.
            const float a = rand_float(-r.width / 2.0f, r.width / 2.0f);
            const float b = rand_float(-r.height / 2.0f, r.height / 2.0f);
            p->position = add_scaled(add_scaled(e->world_position, w.right, a), w.forward, b);
            vector3 v = w.up;
            vector_normalize_safe(&v);
            if (r.spread < 1.0f) random_in_cone(&v, &w.up, r.spread);
            p->velocity = {v.x * s, v.y * s, v.z * s};
        }
        // Other shapes keep whatever position and velocity the particle last had.
    }
    return e->live_count;
}

bool particle_emitter_draw(particle_emitter* e, const fxtune_record* tuning)
{
    if (!sprbatch_state()->enabled || e == nullptr || !(e->flags & PARTICLE_EMITTER_IN_USE) || e->data == nullptr)
        return false;
    const vfx_emitter& r = e->data->emitters[e->index];
    const vfx_texture& t = e->data->textures[r.texture];
    const float base = 2.0f * r.size;
    const bool streaks = r.streak > 0.0f;
    const float first_alpha = t.alpha.count > 0 ? t.alpha.points[0].value : 0.0f;
    bool begun = false, additive = false, doubled = false;
    for (particle* p = e->live.next; p != &e->live; p = p->next) {
        // Particles just spawned have age 0 and are first drawn after the next update has aged
        // them.
        if (!(p->flags & PARTICLE_ALIVE) || !(p->age > 0.0f)) continue;
        const float life_t = p->age / p->life;
        const float size_factor = fade(life_t, r.size_fade_in, r.size_fade_out);
        const float half_extent = size_factor * base;
        float alpha_factor = fade(life_t, r.alpha_fade_in, r.alpha_fade_out);
        if (tuning != nullptr) alpha_factor = std::clamp(alpha_factor * tuning->alpha_scale, 0.0f, 1.0f);
        // Of the texture's alpha curve the first point alone counts: 0.8 there with a factor of
        // 0.5 gives 102.
        int32_t alpha = static_cast<int32_t>(alpha_factor * first_alpha * 255.0f) & 0xFF;
        if (alpha == 0) continue;
        // The batch is begun at the first visible particle, so an emitter with nothing to show
        // opens none and returns false.
        if (!begun) {
            additive = sprbatch_begin_material(&t);
            begun = true;
            doubled = additive && !streaks && viewer_has_night_vision();
        }
        // Under night vision additive quads get double alpha: 102 becomes 204, and values above
        // 127 stop at 255.
        if (doubled) alpha = std::min(alpha * 2, 255);
        if (!streaks) {
            sprbatch_add_quad(&p->position, half_extent, static_cast<uint8_t>(alpha));
            continue;
        }
        vector3 across;
        vector_cross(&gr_view.orient.forward, &across, &p->velocity);
        vector_normalize_safe(&across);
        vector_scale_in_place(&across, half_extent);
        // At speed 15, with size factor and streak both 1, the tail lies 1.6 units behind the
        // particle.
        const vector3 tail = add_scaled(p->position, p->velocity, -(1.6f / 15.0f) * size_factor * r.streak);
        const vector3 side_a = add_scaled(p->position, across, 0.25f);
        const vector3 side_b = add_scaled(p->position, across, -0.25f);
        sprbatch_add_line(&side_a, &side_b, &tail, static_cast<uint8_t>(alpha));
    }
    if (begun) sprbatch_end();
    return additive;
}

// A null texture takes the last branch with bitmap -1. Flag 2 wins over flag 4, and its branch
// alone passes on what the batch reports; the draw relies on this to double the alpha of additive
// batches only.
bool sprbatch_begin_material(const vfx_texture* texture)
{
    const int32_t flags = texture != nullptr ? texture->blend_flags : 0;
    const int32_t bitmap = texture != nullptr ? texture->bitmap : -1;
    if (flags & 2) return sprbatch_begin(0x6110c42u, bitmap, 1);
    if (flags & 4) {
        sprbatch_begin(0x6130c42u, bitmap, 1);
        Sprbatch_subtractive = true;
        return false;
    }
    sprbatch_begin(0x6118c42u, bitmap, 1);
    return false;
}
