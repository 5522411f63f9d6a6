// Items and powerups (items.tbl).
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void item_init();

struct path_request;
struct g_path_node;
// The item module's goal test for a path node that marks an item: within the request's range and
// of a category the request accepts.
bool item_is_path_goal(const path_request* request, const g_path_node* node);
