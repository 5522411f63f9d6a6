// Glass shards: the pool, the room rings, launches, flight and the level-start reset.
#include "effects/glass_shards.h"

#include "core/console.h"
#include "core/random.h"
#include "core/timer.h"
#include "effects/glass_shatter.h"
#include "graphics/bitmap.h"
#include "graphics/sprite_batch.h"
#include "objects/physics.h"

#include <algorithm>
#include <cmath>

// Keeps a fixed pool of glass shards moving between one free ring and circular rings held per
// room. glass_init must run first: it fills the free ring and empties the room lists. A new shard
// then goes through glass_shard_alloc, gets an owner, glass_shard_attach, a launch and
// glass_shard_set_life. glass_shard_frame moves the launched shards and returns expired ones to
// the free ring, while sprbatch_add_glass_piece draws one shard as a fading quad.
glass_room_list Glass_room_lists[GLASS_ROOM_LIST_SIZE];
int32_t Glass_room_list_count;
bool Glass_use_vfx_renderer = true;
int32_t Glass_bitmap = -1;

CONSOLE_BOOL(Cmd_fast_glass, "fast_glass", Glass_use_vfx_renderer);

namespace {

constexpr float PI = 3.14159265358979f;

glass_shard Shards[GLASS_SHARD_POOL_SIZE];
// Head of the ring of unused shards. It is null before glass_init and whenever the whole pool is
// out.
glass_shard* Free_ring;
int32_t In_use;

// The head's prev is the tail, so appending needs no walk. The shard must be in no other ring,
// because both of its links are overwritten.
void ring_append(glass_shard** head, glass_shard* s)
{
    if (*head == nullptr) {
        s->next = s->prev = s;
        *head = s;
        return;
    }
    glass_shard* tail = (*head)->prev;
    s->prev = tail;
    s->next = *head;
    tail->next = s;
    (*head)->prev = s;
}

// Clears the links of the removed shard: glass_shard_unlink reads a null next as "in no ring".
// Removing the head promotes the next shard.
void ring_remove(glass_shard** head, glass_shard* s)
{
    if (s->next == s) {
        *head = nullptr;
    } else {
        s->prev->next = s->next;
        s->next->prev = s->prev;
        if (*head == s) *head = s->next;
    }
    s->next = s->prev = nullptr;
}

glass_room_list* list_of(const g_room* room)
{
    for (int32_t i = 0; i < Glass_room_list_count; ++i)
        if (Glass_room_lists[i].room == room) return &Glass_room_lists[i];
    return nullptr;
}

// Calls fn on every shard of every ring; fn may unlink and free the shard it is given.
template <typename Fn>
void for_each_shard(Fn&& fn)
{
    for (int32_t i = 0; i < Glass_room_list_count; ++i) {
        glass_shard* s = Glass_room_lists[i].first;
        if (s == nullptr) continue;
        // A ring has no null end, so the tail is noted before the walk starts. The successor and
        // the end test are also taken before fn runs, because freeing s relinks it into the free
        // ring.
        glass_shard* last = s->prev;
        for (;;) {
            glass_shard* next = s->next;
            const bool end = s == last;
            fn(s);
            if (end) break;
            s = next;
        }
    }
}

// Damage up to 30 gives 1, 45 gives 1.5, and 60 or more gives 2.
float damage_scale(float damage) { return std::clamp(damage / 30.0f, 1.0f, 2.0f); }

void shard_move(glass_shard* s)
{
    const float dt = Frametime;
    // The position uses the velocity from before this frame's gravity, which first shows in the
    // next frame's movement.
    s->centre.x += s->velocity.x * dt;
    s->centre.y += s->velocity.y * dt;
    s->centre.z += s->velocity.z * dt;
    s->velocity.y -= dt * physics_get_gravity();
    matrix3 turn, turned;
    matrix_from_axis_angle(&turn, &s->spin_axis, dt * s->spin_speed);
    matrix_multiply(&s->orientation, &turned, &turn);  // turn · orientation
    s->orientation = turned;
}

}  // namespace

void glass_init()
{
    Free_ring = nullptr;
    // Each shard is wiped before it is appended, so no link from an earlier level survives in the
    // rebuilt ring.
    for (glass_shard& s : Shards) {
        s = glass_shard{};
        ring_append(&Free_ring, &s);
    }
    In_use = 0;
    for (glass_room_list& l : Glass_room_lists) l = {};
    Glass_room_list_count = 0;
    glass_shatter_level_start();
    Glass_bitmap = bm_load(GLASS_SHARD_BITMAP);
}

bool glass_shard_alloc(glass_shard** out, g_room* room)
{
    glass_shard* s = nullptr;
    const bool fresh = In_use < GLASS_SHARD_POOL_SIZE && Free_ring != nullptr;
    if (fresh) {
        s = Free_ring;
        ring_remove(&Free_ring, s);
        ++In_use;
    } else {
        // With nothing free, a flying shard is taken. The asking room's ring is only remembered
        // here and used as a last resort, so a new cut does not eat its own shards while another
        // room has some.
        glass_room_list* own = nullptr;
        for (int32_t i = 0; i < Glass_room_list_count && s == nullptr; ++i) {
            glass_room_list& l = Glass_room_lists[i];
            if (l.first == nullptr) continue;
            if (l.room == room) own = &l;
            else s = l.first;
        }
        if (s == nullptr && own != nullptr) s = own->first;
        // The stolen shard skips the free ring, so In_use stays as it was.
        if (s != nullptr) glass_shard_unlink(s);
    }
    *out = s;
    if (s != nullptr) {
        s->owner = nullptr;
        timestamp_invalidate(s->death);
    }
    return fresh;
}

bool glass_shard_attach(glass_shard* shard)
{
    glass_room_list* list = list_of(shard->owner);
    if (list == nullptr && Glass_room_list_count < GLASS_ROOM_LIST_SIZE) {
        list = &Glass_room_lists[Glass_room_list_count++];
        *list = {shard->owner, nullptr};
    }
    // Every slot taken: one whose ring has emptied serves the new room.
    for (int32_t i = 0; list == nullptr && i < GLASS_ROOM_LIST_SIZE; ++i)
        if (Glass_room_lists[i].first == nullptr) {
            list = &Glass_room_lists[i];
            list->room = shard->owner;
        }
    if (list == nullptr) return false;
    // Appending at the tail keeps the oldest shard at the head, which is where glass_shard_alloc
    // steals from.
    ring_append(&list->first, shard);
    return true;
}

// The ring is found through the owner, so the owner must still be the room the shard was attached
// under. It is cleared only after the removal.
void glass_shard_unlink(glass_shard* shard)
{
    if (glass_room_list* list = list_of(shard->owner); list != nullptr && shard->next != nullptr)
        ring_remove(&list->first, shard);
    shard->owner = nullptr;
}

// The shard must already be out of its room's ring. It joins the tail while allocation takes the
// head, so the shard freed longest ago is reused first.
void glass_shard_free(glass_shard* shard)
{
    ring_append(&Free_ring, shard);
    if (In_use > 0) --In_use;
}

// Call it after the launch, since it adds the remaining start delay to a flight time of 1245 to
// 1756 ms. A shard that hangs for 600 ms therefore still gets its full flight.
void glass_shard_set_life(glass_shard* shard)
{
    shard->life_ms = 1245 + (zq2::rand() & 511);
    if (timestamp_valid(shard->start_delay)) shard->life_ms += std::max(0, timestamp_time_left(shard->start_delay));
    timestamp_set(shard->death, shard->life_ms);
}

void glass_shard_launch_directed(glass_shard* shard, const vector3* point, const vector3* direction, float damage)
{
    vector3 axis = *direction;
    vector_normalize_safe(&axis);
    vector_random_in_cone(&shard->velocity, &axis, 0.97f);
    const float d = std::max(vector_distance(point, &shard->centre), 0.1f);
    const float s = damage_scale(damage);
    // Shards nearer than the damage scale fly at once, the others hang and then simply drop. With
    // damage 45 the scale is 1.5: a shard 1 unit away leaves at 6 to 12 units per second, one 2
    // units away waits about 500 to 650 ms.
    if (s > d) {
        timestamp_invalidate(shard->start_delay);
        vector_scale_in_place(&shard->velocity, rand_float(4.0f * s, 8.0f * s));
    } else {
        const int delay = static_cast<int>(rand_float(100.0f, 250.0f)) + static_cast<int>(200.0f * d);
        timestamp_set(shard->start_delay, delay);
        shard->velocity = {0, 0, 0};
    }
}

void glass_shard_launch_radial(glass_shard* shard, const vector3* point, float damage)
{
    timestamp_invalidate(shard->start_delay);
    vector3 away;
    vector_sub(&away, &shard->centre, point);
    vector_normalize_safe(&away);
    vector_random_in_cone(&shard->velocity, &away, 0.97f);
    vector_scale_in_place(&shard->velocity, 4.0f * damage_scale(damage));
}

void glass_shard_frame()
{
    for_each_shard([](glass_shard* s) {
        if (timestamp_valid(s->death) && timestamp_elapsed(s->death)) {
            glass_shard_unlink(s);
            glass_shard_free(s);
            return;
        }
        if (timestamp_valid(s->start_delay)) {
            if (!timestamp_elapsed(s->start_delay)) return;
            // Clearing the delay lets later frames skip the test. The shard starts to move in this
            // same frame.
            timestamp_invalidate(s->start_delay);
        }
        shard_move(s);
    });
}

void glass_remove_shards_near(const vector3* position, float radius)
{
    for_each_shard([&](glass_shard* s) {
        if (vector_approx_distance(position, &s->centre) >= radius) return;
        glass_shard_unlink(s);
        glass_shard_free(s);
    });
}

bool glass_shard_under_foot(const entity*) { return false; }

int32_t glass_shards_in_use() { return In_use; }

void sprbatch_add_glass_piece(const glass_shard* s)
{
    if (s == nullptr || !sprbatch_start_triangles() || !sprbatch_quad_room()) return;
    float alpha = 128.0f;
    if (s->death.value != -1 && s->life_ms > 0) {
        // Alpha falls in a straight line over the whole life, hanging time included: 750 ms left
        // of 1500 gives 64.
        float f = static_cast<float>(timestamp_time_left(s->death)) / static_cast<float>(s->life_ms);
        alpha = 128.0f * std::clamp(f, 0.0f, 1.0f);
    }
    if (alpha < 1.0f) return;
    const uint32_t c = sprbatch_argb(sprbatch_rgba(255, 255, 255, static_cast<uint8_t>(alpha)));
    for (int32_t k = 0; k < 4; ++k) {
        vector3 p;
        // The offset is turned by the current orientation before the centre is added, so the quad
        // tumbles about its own middle.
        vector_mul_matrix(&s->corners[k].offset, &p, &s->orientation);
        p = {p.x + s->centre.x, p.y + s->centre.y, p.z + s->centre.z};
        sprbatch_put_vertex(k, p, c, s->corners[k].s, s->corners[k].t);
    }
    sprbatch_commit_quad();
}
