// The map from the server's entity handles to this machine's: a plain array searched in order.
#include "multiplayer/net_sync.h"

#include "entities/entity.h"

namespace {

// One entry pairs this machine's handle with the server's for the same entity; the first Count
// entries of Pairs are in use.
struct netid_pair {
    int32_t local;
    int32_t server;
};

netid_pair Pairs[NETID_MAP_SIZE];
int32_t Count;

// Later pairs slide down one place, so the order of insertion, and with it the search order, is
// kept.
void remove_at(int32_t i)
{
    for (int32_t j = i + 1; j < Count; ++j) Pairs[j - 1] = Pairs[j];
    --Count;
}

}  // namespace

void netid_add(entity* e, int32_t server_handle)
{
    // A full map drops the new pair without a report, and the entity's sync record then keeps its
    // old server_handle too.
    if (e == nullptr || Count >= NETID_MAP_SIZE) return;
    Pairs[Count++] = {e->head.handle, server_handle};
    if (net_entity_sync* s = netgame_sync_of(e); s != nullptr) s->server_handle = server_handle;
}

int32_t netid_find(int32_t server_handle)
{
    for (int32_t i = 0; i < Count; ++i)
        if (Pairs[i].server == server_handle) return Pairs[i].local;
    return -1;
}

void netid_remove(int32_t server_handle)
{
    for (int32_t i = 0; i < Count; ++i)
        if (Pairs[i].server == server_handle) {
            remove_at(i);
            return;
        }
}

// The walk runs from the end because a removal shifts down just the entries already checked, so
// none is skipped.
void netid_forget_local(int32_t local_handle)
{
    for (int32_t i = Count - 1; i >= 0; --i)
        if (Pairs[i].local == local_handle) remove_at(i);
}

int32_t netid_count() { return Count; }

void netid_clear() { Count = 0; }
