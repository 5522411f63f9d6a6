// Temporary path nodes that let bots walk to items in multiplayer, and the goal test of the
// bots' item search.
#include <initializer_list>

#include "entities/ai_path.h"
#include "entities/ai_seams.h"
#include "entities/entity.h"
#include "multiplayer/multi.h"
#include "objects/item.h"
#include "player_weapons/gun.h"
#include "player_weapons/weapon_core.h"
#include "world/path_node.h"

// Gives an item a temporary path node in multiplayer, so that a route search can end at it, and
// judges during the search whether a node's item is worth the trip. Adding a node links it both
// ways to one or two nearby nodes and appends it to Path_node_table. Removing it lowers the later
// table indices by one, so the indices and routes held by entities are repaired before the table
// changes. The goal test reads the shared Item_path_search, whose categories, bot and value must
// be set before a search starts.
item_path_search Item_path_search;

namespace {

constexpr uint32_t ITEM_NODE_FLAGS = 0xE000;
constexpr int32_t MAX_NEIGHBOUR_LINKS = 6;
constexpr float REPOINT_RANGE = 3.0f;

bool linked(const g_path_node* a, const g_path_node* b)
{
    for (int32_t i = 0; i < a->neighbour_count; ++i)
        if (a->neighbours[i] == b) return true;
    return false;
}

int32_t table_index(const g_path_node* node)
{
    for (int32_t i = 0; i < Path_node_table.count; ++i)
        if (Path_node_table.nodes[i] == node) return i;
    return -1;
}

// A node index after the removal of the one at `removed`: its neighbour (or the nearest node
// within 3 units) when it was that one, one lower when it lay behind it.
int32_t repoint(int32_t index, int32_t removed, const g_path_node* node)
{
    // A negative index refers to no node, and a negative removed means the node was not in the
    // table, so no index shifts.
    if (index < 0 || removed < 0) return index;
    // With removed at 5, index 7 becomes 6 and index 4 stays as it is.
    if (index > removed) return index - 1;
    if (index < removed) return index;
    // The node must still be linked and in the table here: its neighbours are read, and the result
    // is already corrected for the coming shift.
    for (int32_t i = 0; i < node->neighbour_count; ++i) {
        const int32_t n = table_index(node->neighbours[i]);
        if (n >= 0) return n > removed ? n - 1 : n;
    }
    int32_t best = -1;
    float best_sq = REPOINT_RANGE * REPOINT_RANGE;
    for (int32_t i = 0; i < Path_node_table.count; ++i) {
        if (i == removed) continue;
        const float d = vector_distance_squared(&Path_node_table.nodes[i]->position, &node->position);
        // The comparison includes equality, so a node exactly 3 units away still counts, and of
        // two equally near nodes the later one wins.
        if (d <= best_sq) best_sq = d, best = i;
    }
    // With nothing in range best is still -1, which is not above removed, so the caller gets -1.
    return best > removed ? best - 1 : best;
}

}  // namespace

void item_add_path_node(item_object* item)
{
    if (!Multiplayer_active || item->type == nullptr || (item->item_flags & ITEM_NO_PATH_NODE)) return;
    // An item holds at most one node. The old one goes before the checks below, so an item that
    // fails them ends up with none.
    item_remove_path_node(item);
    g_path_node* a = nullptr;
    g_path_node* b = nullptr;
    // The search answers one node when the item lies at it, two when it lies on their link.
    if (!nav_find_node_near(&item->head.position, &a, &b) || a == nullptr) return;
    if (b != nullptr && (linked(a, b) || linked(b, a))) return;
    // A node with 6 links still accepts the new one; a node with 7 refuses it.
    if (a->neighbour_count > MAX_NEIGHBOUR_LINKS || (b != nullptr && b->neighbour_count > MAX_NEIGHBOUR_LINKS)) return;
    // A full node pool or table makes no node, as finding none does.
    if (g_path_node_pool_in_use() >= PATH_NODE_POOL_SIZE || Path_node_table.count >= PATH_NODE_TABLE_SIZE) return;
    if (a->neighbour_count >= PATH_NODE_MAX_NEIGHBOURS || (b != nullptr && b->neighbour_count >= PATH_NODE_MAX_NEIGHBOURS))
        return;
    // The node is taken from the pool after every check has passed, so no early return can leave
    // one allocated but unused.
    g_path_node* node = g_path_node_alloc();
    node->position = node->search_position = item->head.position;
    node->flags = ITEM_NODE_FLAGS;
    node->radius = 0.75f;
    node->pass_radius = 0.5f;
    node->height = 2.0f;
    matrix_identity(&node->orientation);
    node->uid = -1;
    // The goal test gets from the node back to its item through this handle.
    node->item_handle = item->head.handle;
    // b is null when one node was found. Each link is written on both sides, so removal has to
    // undo both.
    for (g_path_node* n : {a, b}) {
        if (n == nullptr) continue;
        node->neighbours[node->neighbour_count++] = n;
        n->neighbours[n->neighbour_count++] = node;
    }
    Path_node_table.nodes[Path_node_table.count++] = node;
    item->path_node = node;
}

void item_remove_path_node(item_object* item)
{
    g_path_node* node = item->path_node;
    if (node == nullptr) return;
    item->path_node = nullptr;
    const int32_t removed = table_index(node);
    // This walk runs while the node is still in the table with its links, because repoint reads
    // both.
    for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) {
        bool on_route = false;
        for (int32_t i = 0; i < e->ai.route_length && i < 4; ++i) on_route |= e->ai.route[i] == node;
        e->ai.nav_node = repoint(e->ai.nav_node, removed, node);
        e->ai.nav_node2 = repoint(e->ai.nav_node2, removed, node);
        e->ai.nav_last_node = repoint(e->ai.nav_last_node, removed, node);
        if (on_route) {
            // All route slots are cleared, including those past route_length, before the entity
            // replans.
            for (g_path_node*& r : e->ai.route)
                if (r == node) r = nullptr;
            ai_replan_at_node(e);
        }
    }
    if (removed >= 0) {
        path_node_unlink(&Path_node_table, node);
    } else {
        // A node that is not in the table is detached from its neighbours and returned to the pool
        // directly.
        path_node_detach(node);
        g_path_node_free(node);
    }
}

// Refuses when the bot already has enough ammunition for the weapon; otherwise the item is wanted
// if it lies within the reach computed from the bot's preference for the weapon and the search
// value.
bool item_bot_wants(const entity* bot, const item_object* item, float search_value)
{
    if (bot == nullptr || item == nullptr || item->type == nullptr) return false;
    const int32_t type = item->type->weapon_type;
    static const int32_t pairs[3][2] = {{WT_GLOCK, WT_GLOCK_DUAL}, {WT_MP, WT_MP_DUAL}, {WT_NANO_MP, WT_NANO_MP_DUAL}};
    // The single and paired forms of a gun count as the same weapon here, so holding either one is
    // enough to test its reserve.
    int32_t pair = -1;
    for (const auto& p : pairs) {
        if (type == p[0]) pair = p[1];
        if (type == p[1]) pair = p[0];
    }
    for (const gun* g : bot->guns) {
        if (g == nullptr || (g->weapon_type != type && g->weapon_type != pair)) continue;
        // With a maximum reserve of 100, a bot holding 30 still wants the item and one holding 31
        // does not.
        if (static_cast<float>(g->gun_get_reserve()) > 0.3f * static_cast<float>(g->gun_get_max_reserve()))
            return false;
    }
    const float reach = bot_weapon_reach(bot, search_value, bot_weapon_preference(bot, type));
    return vector_distance(&bot->head.position, &item->head.position) <= reach;
}

bool item_is_path_goal(const path_request* request, const g_path_node* node)
{
    item_object* item = item_from_handle(node->item_handle);
    if (item == nullptr || item->type == nullptr || obj_is_hidden(&item->head)) return false;
    // goal_range is compared with a squared distance, so a value of 100 means 10 units.
    if (vector_distance_squared(&node->search_position, &request->target) > request->goal_range) return false;
    const item_path_search& s = Item_path_search;
    // One shared bit is enough; a categories value of 0 accepts no item.
    if (!(item->type->flags & s.categories)) return false;
    const entity* bot = entity_from_handle(s.bot);
    // A search without a bot, or a grenade item, skips the weapon and reach test.
    if (bot == nullptr || (item->type->flags & ITEM_TYPE_IS_GRENADE)) return true;
    return item_bot_wants(bot, item, s.value);
}
