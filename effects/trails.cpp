// Trails: trails.tbl, the 16 trail slots, the shared particle pool and the drawing.
#include "effects/trails.h"

#include <strings.h>

#include <cmath>
#include <cstdio>

#include "core/console.h"
#include "core/table_parser.h"
#include "core/timer.h"
#include "graphics/sprite_batch.h"
#include "graphics/bitmap.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_mode.h"

// Runs particle trails out of fixed arrays whose members are joined by index into circular rings:
// free particles, each trail's particles and the running trails. trail_start puts a slot on the
// running ring and trail_set_position only stores the new head; the work happens in trail_frame,
// which ages particles, hands expired ones back to the free ring and emits new ones along the path
// covered since the last emission. trail_render walks the same rings and feeds the sprite batch
// without changing them. trail_pool_init has to run before the first frame, because the free ring
// starts out empty and nothing can be emitted from it.
trail_type Trail_types[TRAIL_TYPE_MAX];
int32_t Trail_type_count;
trail Trails[TRAIL_MAX];
trail_segment Trail_segments[TRAIL_SEGMENT_MAX];

namespace {

// Rings are circular through indices; a head of -1 is an empty ring.
int32_t Free_head = -1;
int32_t Free_count = 0;
int32_t Running_head = -1;
int32_t Running_count = 0;

// The head's free_prev is the tail, so appending needs no search and no separate tail index.
// Particles come back at the tail and are taken at the head, so the one that has been free longest
// is reused first.
void free_ring_append(int32_t i) {
    trail_segment& s = Trail_segments[i];
    if (Free_head < 0) {
        s.free_next = s.free_prev = i;
        Free_head = i;
    } else {
        const int32_t tail = Trail_segments[Free_head].free_prev;
        s.free_prev = tail;
        s.free_next = Free_head;
        Trail_segments[tail].free_next = i;
        Trail_segments[Free_head].free_prev = i;
    }
    ++Free_count;
}

// Returns -1 when the pool is dry. The taken particle keeps its stale free links; free_ring_append
// overwrites them when it returns.
int32_t free_ring_take() {
    if (Free_head < 0) return -1;
    const int32_t i = Free_head;
    trail_segment& s = Trail_segments[i];
    if (s.free_next == i) {
        Free_head = -1;
    } else {
        Trail_segments[s.free_prev].free_next = s.free_next;
        Trail_segments[s.free_next].free_prev = s.free_prev;
        Free_head = s.free_next;
    }
    --Free_count;
    return i;
}

// Adds at the tail, so a trail's ring runs from its oldest particle at first_segment to its
// newest.
void trail_ring_append(trail& t, int32_t i) {
    trail_segment& s = Trail_segments[i];
    if (t.first_segment < 0) {
        s.trail_next = s.trail_prev = i;
        t.first_segment = i;
    } else {
        const int32_t tail = Trail_segments[t.first_segment].trail_prev;
        s.trail_prev = tail;
        s.trail_next = t.first_segment;
        Trail_segments[tail].trail_next = i;
        Trail_segments[t.first_segment].trail_prev = i;
    }
    ++t.segment_count;
}

// Takes the particle off the trail only. The caller must pass it to free_ring_append, or the pool
// loses it for good.
void trail_ring_unlink(trail& t, int32_t i) {
    trail_segment& s = Trail_segments[i];
    if (s.trail_next == i) {
        t.first_segment = -1;
    } else {
        Trail_segments[s.trail_prev].trail_next = s.trail_next;
        Trail_segments[s.trail_next].trail_prev = s.trail_prev;
        if (t.first_segment == i) t.first_segment = s.trail_next;
    }
    --t.segment_count;
}

void running_append(int32_t slot) {
    trail& t = Trails[slot];
    if (Running_head < 0) {
        t.next = t.prev = slot;
        Running_head = slot;
    } else {
        const int32_t tail = Trails[Running_head].prev;
        t.prev = tail;
        t.next = Running_head;
        Trails[tail].next = slot;
        Trails[Running_head].prev = slot;
    }
    ++Running_count;
}

// Call it only for a trail without particles: first_segment is reset without returning anything to
// the free ring, so particles still linked would be lost.
void trail_free(int32_t slot) {
    trail& t = Trails[slot];
    if (t.next == slot) {
        Running_head = -1;
    } else {
        Trails[t.prev].next = t.next;
        Trails[t.next].prev = t.prev;
        if (Running_head == slot) Running_head = t.next;
    }
    --Running_count;
    t.flags = 0;
    t.first_segment = -1;
    t.segment_count = 0;
}

// The ring has no end mark, so the walk is bounded by the count taken before the loop;
// segment_count itself shrinks as particles expire. A particle whose age equals the lifetime
// exactly stays for one more frame.
void age_particles(trail& t, const trail_type& type, float dt) {
    int32_t left = t.segment_count;
    int32_t i = t.first_segment;
    while (left-- > 0) {
        const int32_t next = Trail_segments[i].trail_next;
        Trail_segments[i].age += dt;
        if (Trail_segments[i].age > type.particle_lifetime) {
            trail_ring_unlink(t, i);
            free_ring_append(i);
        }
        i = next;
    }
}

// Drops n particles from `from` along u at the step; a dry pool ends the run early.
void emit(trail& t, const trail_type& type, const vector3& from, const vector3& u, float step, int32_t n) {
    for (int32_t k = 0; k < n; ++k) {
        const int32_t i = free_ring_take();
        if (i < 0) return;
        trail_segment& s = Trail_segments[i];
        s.size = type.radius;
        s.age = 0.0f;
        // The first particle lies at the start point and the last one step short of the end: step
        // 0.5 and n 3 give 0, 0.5 and 1.0. The end point is left to the next run, which starts
        // there.
        const float along = step * static_cast<float>(k);
        s.position = {from.x + u.x * along, from.y + u.y * along, from.z + u.z * along};
        trail_ring_append(t, i);
    }
}

// The first call after trail_start drops one particle at the head and makes that the emission
// point. Later calls fill the line from the last emission point to the head.
void emit_step(trail& t, const trail_type& type) {
    if (!(t.flags & TRAIL_STARTED)) {
        t.flags |= TRAIL_STARTED;
        t.last_emission = t.head;
        emit(t, type, t.head, {0, 0, 0}, 0.0f, 1);
        return;
    }
    // A type without a spacing emits nothing (it would divide by zero below).
    if (!(type.particles_per_meter > 0.0f)) return;
    const vector3 old = t.last_emission;
    vector3 u = {t.head.x - old.x, t.head.y - old.y, t.head.z - old.z};
    const float d = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    // A head that has not moved leaves u at zero and avoids dividing by zero.
    if (d > 0.0f) u = {u.x / d, u.y / d, u.z / d};
    const double whole = std::floor(static_cast<double>(d) * type.particles_per_meter + 0.5);
    // A head that jumps far asks for more than the pool holds; the pool bounds the run.
    const int32_t n = whole > TRAIL_SEGMENT_MAX ? TRAIL_SEGMENT_MAX + 1 : static_cast<int32_t>(whole);
    // Rounding to the nearest count leaves a remainder that is carried over, so spacing stays even
    // across frames. With 4 per meter and d 1.1, whole is 4 and the carry 0.1, putting the
    // emission point 0.1 behind the head. With d 1.2, whole is 5 and the carry -0.05, so the point
    // lies slightly ahead of it.
    const float carry = d - static_cast<float>(whole) / type.particles_per_meter;
    t.last_emission = {t.head.x - u.x * carry, t.head.y - u.y * carry, t.head.z - u.z * carry};
    // A short move rounds to no particles; its carry equals d, so the emission point has stayed
    // where it was and slow movement adds up until a particle is due.
    if (n <= 0) return;
    const vector3 moved = {t.last_emission.x - old.x, t.last_emission.y - old.y, t.last_emission.z - old.z};
    // Normally this is one over particles_per_meter. When n was capped it comes out wider, so the
    // particles stretch over the whole jump instead of bunching at its start.
    const float step = std::sqrt(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z) / static_cast<float>(n);
    emit(t, type, old, u, step, n);
}

// Rows are written from index 0 again, so after a reload a running trail takes its settings from
// whatever row now has its type index.
void parse_table(parse_state* p) {
    Trail_type_count = 0;
    parse_required_string(p, "#Trails");
    while (parse_optional_string(p, "$Name:")) {
        // Rows beyond the eighth are read into a scratch record and dropped.
        trail_type scratch;
        trail_type& t = Trail_type_count < TRAIL_TYPE_MAX ? Trail_types[Trail_type_count] : scratch;
        parse_string(p, t.name, sizeof t.name);
        parse_required_string(p, "$Bitmap:");
        char bitmap[64];
        parse_string(p, bitmap, sizeof bitmap);
        t.bitmap = bm_load(bitmap);
        parse_required_string(p, "$Radius:");
        t.radius = parse_float(p);
        parse_required_string(p, "$Particle Lifetime:");
        t.particle_lifetime = parse_float(p);
        parse_required_string(p, "$Particles Per Meter:");
        t.particles_per_meter = parse_float(p);
        parse_required_string(p, "$Additive:");
        t.additive = parse_bool(p);
        if (Trail_type_count < TRAIL_TYPE_MAX) ++Trail_type_count;
    }
    parse_required_string(p, "#End");
}

void reload_trails_table() {
    if (Console_run) trail_tbl_load();
}
}  // namespace

CONSOLE_COMMAND(Cmd_reload_trails_table, "reload_trails_table", "Reload trails.tbl", reload_trails_table);

void trail_tbl_load() {
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, "trails.tbl");
    parse_table(&p);
    parse_close(&p);
    parse_destroy(&p);
}

void trail_tbl_load_text(const char* text) {
    parse_state p;
    parse_init(&p);
    parse_open_memory(&p, text);
    parse_table(&p);
    parse_close(&p);
    parse_destroy(&p);
}

// Drops all running trails and puts the particles on the free ring in index order. Slot numbers
// handed out earlier no longer stand for a trail; the type table is left alone.
void trail_pool_init() {
    Free_head = -1;
    Free_count = 0;
    for (int32_t i = 0; i < TRAIL_SEGMENT_MAX; ++i) free_ring_append(i);
    for (trail& t : Trails) {
        t.flags = 0;
        t.first_segment = -1;
        t.segment_count = 0;
    }
    Running_head = -1;
    Running_count = 0;
}

int32_t trail_type_find(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < Trail_type_count; ++i)
        if (strcasecmp(Trail_types[i].name, name) == 0) return i;
    return -1;
}

int32_t trail_start(int32_t type, const vector3* position) {
    if (gr_detail_get(GR_DETAIL_PARTICLE_TRAILS) == 0) return -1;
    if (type < 0 || type >= Trail_type_count || position == nullptr) return -1;
    for (int32_t slot = 0; slot < TRAIL_MAX; ++slot) {
        trail& t = Trails[slot];
        if (t.flags & TRAIL_IN_USE) continue;
        // Plain assignment clears the started and stopping bits of the slot's former trail.
        // last_emission needs no value here, as emit_step sets it while the started bit is clear.
        t.flags = TRAIL_IN_USE;
        t.type = type;
        t.head = *position;
        t.first_segment = -1;
        t.segment_count = 0;
        running_append(slot);
        return slot;
    }
    return -1;
}

// Nothing is emitted here, so of several moves within a frame only the last counts. The slot is
// not checked for being in use: an owner must drop the number after trail_stop, since a new trail
// may receive it.
void trail_set_position(int32_t slot, const vector3* position) {
    if (slot < 0 || slot >= TRAIL_MAX || position == nullptr) return;
    Trails[slot].head = *position;
}

// Only marks the trail. It emits no more, its particles age out, and trail_frame frees the slot
// once none are left.
void trail_stop(int32_t slot) {
    if (slot < 0 || slot >= TRAIL_MAX) return;
    if (Trails[slot].flags & TRAIL_IN_USE) Trails[slot].flags |= TRAIL_STOPPING;
}

void trail_frame() {
    int32_t left = Running_count;
    int32_t slot = Running_head;
    while (left-- > 0 && slot >= 0) {
        trail& t = Trails[slot];
        const int32_t next = t.next;
        const trail_type& type = Trail_types[t.type];
        // Ageing comes before emission, so expired particles are available again and new ones
        // start the frame at age 0.
        age_particles(t, type, Frametime);
        if (!(t.flags & TRAIL_STOPPING)) {
            emit_step(t, type);
        } else if (t.segment_count == 0) {
            // Only a stopped trail lets its slot go: its owner has dropped the number.
            trail_free(slot);
        }
        slot = next;
    }
}

// Fades linearly from 255 to 0, rounded to nearest. With lifetime 2, age 0 gives 255, age 1 gives
// floor(255.5 - 127.5) = 128 and age 2 gives 0. A lifetime that is zero, negative or NaN gives 0.
int32_t trail_particle_alpha(float age, float lifetime) {
    if (!(lifetime > 0.0f)) return 0;
    const float a = std::floor(255.5f - age / lifetime * 255.0f);
    return a > 255.0f ? 255 : a < 0.0f ? 0 : static_cast<int32_t>(a);
}

void trail_render() {
    int32_t left = Running_count;
    int32_t slot = Running_head;
    while (left-- > 0 && slot >= 0) {
        const trail& t = Trails[slot];
        const trail_type& type = Trail_types[t.type];
        const gr_mode mode = gr_mode_make(1, 2, 3, type.additive ? 2 : 3, 1, 3);
        bool begun = false;
        int32_t i = t.first_segment;
        for (int32_t k = 0; k < t.segment_count; ++k) {
            const trail_segment& s = Trail_segments[i];
            i = s.trail_next;
            const int32_t alpha = trail_particle_alpha(s.age, type.particle_lifetime);
            if (alpha < 1) continue;
            // The batch opens at the first visible particle, so a trail with nothing to show opens
            // none. If it cannot be opened the trail is skipped, and sprbatch_end is called only
            // after a successful begin.
            if (!begun) begun = sprbatch_begin(mode, type.bitmap, 1);
            if (!begun) break;
            sprbatch_add_sprite(s.position.x, s.position.y, s.position.z, s.size, static_cast<uint8_t>(alpha), 255,
                                255, 255, 0.0f, 0.0f, nullptr, nullptr, nullptr, nullptr);
        }
        if (begun) sprbatch_end();
        slot = t.next;
    }
}

int32_t trail_running_count() { return Running_count; }
int32_t trail_free_segment_count() { return Free_count; }
