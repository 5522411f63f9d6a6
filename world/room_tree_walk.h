// The depth-first walk over a room's bounding-box tree that the segment, ray and sweep queries
// share. node_test(node) opens a node; face_fn(face) returns true to stop the walk. A room without
// a tree, or a tree deeper than the walk's stack, is answered from the room's whole face list, so
// a query never misses a face (the faces already seen are offered again then).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "world/bbox_tree.h"
#include "world/face.h"
#include "world/room.h"

constexpr int32_t G_ROOM_TREE_WALK_STACK = 1024;

// Returns the face that stopped the walk, or null.
template <typename NodeTest, typename FaceFn>
g_face* g_room_tree_walk(const g_room* room, NodeTest&& node_test, FaceFn&& face_fn)
{
    if (room->bbox_tree != nullptr) {
        const g_bbox* stack[G_ROOM_TREE_WALK_STACK];
        int32_t top = 0;
        bool overflow = false;
        stack[top++] = room->bbox_tree;
        while (top > 0) {
            const g_bbox* node = stack[--top];
            if (!node_test(node)) continue;
            for (g_face* f = node->faces; f != nullptr; f = f->next_in_bbox)
                if (face_fn(f)) return f;
            for (const g_bbox* child : {node->straddle, node->first, node->second}) {
                if (child == nullptr) continue;
                if (top < G_ROOM_TREE_WALK_STACK) stack[top++] = child;
                else overflow = true;
            }
        }
        if (!overflow) return nullptr;
    }
    for (g_face* f = room->faces; f != nullptr; f = f->next)
        if (face_fn(f)) return f;
    return nullptr;
}
