// Lights. The current list is built from the active list rather than the table's first slots,
// so a release in a low slot neither hides a light in use nor lists a free record.
#include "world/light.h"

#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "core/matrix.h"
#include "graphics/gr_view.h"
#include "world/world_game_calls.h"

// Keeps a fixed table of lights, a circular list threading those in use in order of allocation,
// and a separate array of pointers, the current list, that callers fill and read. Allocating,
// releasing or clearing lights empties the current list, so it has to be filled again afterwards.
// light_list_apply must run after the list is filled and before light_list_get_info when camera
// space is on. Building and applying the list do nothing until light_clear_all has run once with
// lighting enabled.
bool Lighting_enabled = true;
bool Dynamic_lightmaps = true;
bool Light_camera_space;
int32_t Light_extra_count;

CONSOLE_BOOL(Cmd_lighting, "lighting", Lighting_enabled);
CONSOLE_BOOL(Cmd_dynamic_lightmaps, "dynamic_lightmaps", Dynamic_lightmaps);

namespace {

light Table[LIGHT_MAX];
light Active;  // sentinel of the active list
int32_t Active_count;
bool Not_yet_cleared = true;
float Ambient[3] = {1.0f, 1.0f, 1.0f};
light* List[LIGHT_MAX];
int32_t List_count;
bool List_valid;

// Static storage starts with null links. Linked to itself, the sentinel stands for an empty list,
// and adding or unlinking a light needs no null checks.
void ensure_sentinel() {
    if (Active.next == nullptr) Active.next = Active.prev = &Active;
}

bool valid_index(int32_t i) { return i >= 0 && i < LIGHT_MAX; }

}  // namespace

void light_init() {}

// Takes the lowest free slot but links it at the tail, so list order is age and not index. Returns
// -1 when all 256 slots are taken; the current list has been emptied even then.
int32_t light_alloc() {
    ensure_sentinel();
    light_list_clear();
    for (int32_t i = 0; i < LIGHT_MAX; ++i) {
        light& l = Table[i];
        if (l.type != LIGHT_FREE) continue;
        // Wiped before linking, because this also clears next and prev.
        l = light{};
        l.type = LIGHT_POINT;  // claimed; the creator sets the kind
        l.prev = Active.prev;
        l.next = &Active;
        Active.prev->next = &l;
        Active.prev = &l;
        ++Active_count;
        return i;
    }
    return -1;
}

int32_t light_create_point(int32_t owner, const vector3* position, float radius, float intensity, float r, float g,
                           float b, uint8_t flag, int32_t a, int32_t b_value) {
    int32_t i = light_alloc();
    if (i < 0) return -1;
    light& l = Table[i];
    l.owner = owner;
    l.type = LIGHT_POINT;
    l.position = *position;
    l.radius = radius;
    // The colour is stored already multiplied: intensity 2 with red 0.5 gives 1.0.
    l.r = intensity * r;
    l.g = intensity * g;
    l.b = intensity * b;
    l.on = 1;
    l.flag = flag;
    l.value_a = a;
    l.value_b = b_value;
    l.references = 0;
    l.radius_squared = radius * radius;
    return i;
}

void light_release(int32_t index) {
    light_list_clear();
    if (!valid_index(index) || Table[index].type == LIGHT_FREE) return;
    light& l = Table[index];
    // A light starts with 0 references, so one release frees it. With 2, the first release leaves
    // 1 and the light stays; the second frees it.
    if (--l.references >= 1) return;
    l.type = LIGHT_FREE;
    l.prev->next = l.next;
    l.next->prev = l.prev;
    l.next = l.prev = nullptr;
    --Active_count;
}

// Invalidates every index handed out before. With lighting disabled it leaves the table as it is.
void light_clear_all() {
    if (!Lighting_enabled) return;
    for (light& l : Table) l = light{};
    Active.next = Active.prev = &Active;
    Active_count = 0;
    Not_yet_cleared = false;
    light_list_clear();
}

void light_set_ambient(float r, float g, float b, uint8_t keep_screen) {
    Ambient[0] = r;
    Ambient[1] = g;
    Ambient[2] = b;
    const world_game_calls& calls = World_game_calls;
    // The hook is optional and is tested before it is called.
    if (keep_screen == 0 && calls.loading_screen_shown && calls.loading_screen_shown()) calls.loading_record_ambient(r, g, b);
}

void light_get_ambient(float* r, float* g, float* b) {
    *r = Ambient[0];
    *g = Ambient[1];
    *b = Ambient[2];
}

light* light_get(int32_t index) { return valid_index(index) ? &Table[index] : nullptr; }

void light_get_position(int32_t index, vector3* out) {
    if (valid_index(index)) *out = Table[index].position;
}

void light_set_on(int32_t index, bool on) {
    if (valid_index(index)) Table[index].on = on ? 1 : 0;
}

bool light_is_on(int32_t index) { return valid_index(index) && Table[index].on != 0; }

void light_get_radius(int32_t index, float*, float* radius) {
    if (valid_index(index)) *radius = Table[index].radius;
}

int32_t light_active_count() { return Active_count; }

void light_list_reset() { light_list_clear(); }

void light_list_clear() {
    List_count = 0;
    List_valid = false;
}

// Appends without emptying the list first, so calling it twice lists the lights twice; call
// light_list_clear before it for a fresh list.
void light_list_all() {
    ensure_sentinel();
    for (light* l = Active.next; l != &Active && List_count < LIGHT_MAX; l = l->next) List[List_count++] = l;
    List_valid = true;
}

// Empties the list and marks it valid, whatever the arguments.
int32_t light_list_build(g_room*, const vector3*, float, int32_t, int32_t) {
    if (!Lighting_enabled || Not_yet_cleared) return 0;
    List_valid = true;
    List_count = 0;
    return 0;  // rooms carry no light list
}

void light_list_apply() {
    if (!Lighting_enabled || Not_yet_cleared || !Light_camera_space) return;
    vector3 origin;
    matrix3 rot;
    gr_get_view(&origin, &rot);
    for (int32_t i = 0; i < List_count; ++i) {
        light* l = List[i];
        if (l->type != LIGHT_POINT) continue;
        vector3 d;
        // With a view at x 2 whose right axis is +x, a light at x 5 gets camera x 3.
        vector_sub(&d, &l->position, &origin);
        // Times the transpose of the rotation: the offset along each of the view's axes.
        l->camera_position = {vector_dot(&d, &rot.right), vector_dot(&d, &rot.up), vector_dot(&d, &rot.forward)};
    }
}

int32_t light_list_count() { return List_count; }
bool light_list_valid() { return List_valid; }
light* light_list_get(int32_t i) { return i >= 0 && i < List_count ? List[i] : nullptr; }

// Stores the caller's pointer, so the record must outlive its place in the list. The valid flag is
// left as it was.
bool light_list_append(light* l) {
    if (List_count >= LIGHT_MAX) return false;
    List[List_count++] = l;
    return true;
}

// Removes the first match only and closes the gap, keeping the order of the rest; a light not in
// the list changes nothing.
void light_list_remove(light* l) {
    light** end = List + List_count;
    light** at = std::find(List, end, l);
    if (at == end) return;
    std::copy(at + 1, end, at);
    --List_count;
}

void light_list_get_info(int32_t i, vector3* position, float*, float* radius, float* r, float* g, float* b,
                         uint8_t* flag) {
    const light* l = light_list_get(i);
    // The outputs stay untouched for an index outside the list, so the caller has to set them
    // beforehand.
    if (l == nullptr) return;
    *position = Light_camera_space ? l->camera_position : l->position;
    *radius = l->radius;
    *r = l->r;
    *g = l->g;
    *b = l->b;
    *flag = l->flag;
}
