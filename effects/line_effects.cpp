// Line effects: eight nodes cycling between a free and an active ring, aged each simulation
// frame and drawn as four crossed fans per view.

#include "effects/line_effects.h"

#include "core/timer.h"
#include "effects/effect_mesh.h"

#include <initializer_list>

namespace {

// Keeps short-lived beams in a fixed set of nodes and draws them. Each node sits on one of two
// circular lists with a sentinel head: a spawn moves the first free node to the end of the active
// list, the frame step ages it and hands it back when its life is over, and the render step walks
// the active list. Until the first reset the links are null; a spawn then sets up the lists
// itself, while frame and render do nothing.
linefx_node Nodes[LINEFX_NODES];
linefx_node Free_head, Active_head;

void ring_clear(linefx_node* head) { head->next = head->prev = head; }
void ring_unlink(linefx_node* n)
{
    // The node keeps its own stale links, so an append must follow.
    n->prev->next = n->next;
    n->next->prev = n->prev;
}
void ring_append(linefx_node* head, linefx_node* n)
{
    n->prev = head->prev;
    n->next = head;
    head->prev->next = n;
    head->prev = n;
}
bool ready() { return Free_head.next != nullptr; }

vector3 unit(vector3 v)
{
    vector_normalize_safe(&v);
    return v;
}

}  // namespace

void linefx_reset()
{
    ring_clear(&Free_head);
    ring_clear(&Active_head);
    for (linefx_node& n : Nodes) ring_append(&Free_head, &n);
}

void linefx_spawn(int32_t owner, const vector3* start, const matrix3* o, float value, const vector3* end)
{
    if (!ready()) linefx_reset();
    linefx_node* n = Free_head.next;
    // With all nodes active the new beam is dropped; running ones are not cut short.
    if (n == &Free_head) return;
    ring_unlink(n);
    ring_append(&Active_head, n);
    n->base = {start->x - o->forward.x, start->y - o->forward.y, start->z - o->forward.z};
    n->end = *end;
    n->orientation = *o;
    // The sum of two perpendicular unit rows is about 1.41 long; scaling it to one keeps the
    // diagonal fans as wide as the straight ones.
    n->across_1 = unit({o->right.x + o->up.x, o->right.y + o->up.y, o->right.z + o->up.z});
    n->across_2 = unit({o->up.x - o->right.x, o->up.y - o->right.y, o->up.z - o->right.z});
    n->value = value;
    n->owner = owner;
    n->age = 0.0f;
}

void linefx_frame()
{
    if (!ready()) return;
    for (linefx_node* n = Active_head.next; n != &Active_head;) {
        // Appending to the free list rewrites n->next, so the successor is read first.
        linefx_node* next = n->next;
        n->age += Frametime;
        if (n->age >= LINEFX_LIFE) {
            ring_unlink(n);
            ring_append(&Free_head, n);
        }
        n = next;
    }
}

void linefx_render()
{
    if (!ready()) return;
    for (linefx_node* n = Active_head.next; n != &Active_head; n = n->next) {
        // t runs from 0 to 1 over the life of 0.75 s: at age 0.375 it is 0.5, giving width 0.25,
        // apex alpha 127 and alpha 63.
        const float t = n->age * 1.3333334f;
        const float width = 0.1f + 0.3f * t;
        const float b = (1.0f - t) * 255.0f;
        const int32_t apex_alpha = static_cast<int32_t>(b);
        const int32_t alpha = static_cast<int32_t>(b / 2.0f);
        // The fan takes its alphas as fractions of 255; the half keeps their integer values.
        const float a = (static_cast<float>(alpha) + 0.5f) / 255.0f;
        const float apex = (static_cast<float>(apex_alpha) + 0.5f) / 255.0f;
        for (const vector3* across : {&n->orientation.up, &n->across_1, &n->orientation.right, &n->across_2})
            linefx_draw_fan(&n->base, &n->end, across, width, a, apex);
    }
}

const linefx_node* linefx_first_active()
{
    return ready() && Active_head.next != &Active_head ? Active_head.next : nullptr;
}
const linefx_node* linefx_next_active(const linefx_node* n)
{
    return n != nullptr && n->next != &Active_head ? n->next : nullptr;
}
