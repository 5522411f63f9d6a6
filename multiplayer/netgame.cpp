// The network session: roles, records, start-up and shutdown, the per-frame step and look-ups.
#include "multiplayer/netgame.h"

#include "core/game_state.h"
#include "core/memory.h"
#include "multiplayer/net_chat.h"
#include "multiplayer/net_input.h"
#include "multiplayer/net_spawn.h"
#include "multiplayer/net_packet.h"
#include "multiplayer/net_sync.h"
#include "multiplayer/net/reliable_socket.h"
#include "objects/object_pool.h"
#include "player_weapons/player.h"
#include "entities/entity.h"

#include <cstring>
#include <new>

// Keeps this machine's single network session and carries it from start-up through hosting or
// joining to shutdown. netgame_startup registers the packet handlers and initialises the network;
// netgame_start_client or netgame_start_server then sets the role and creates the state that goes
// with it. From there netgame_frame receives packets and runs the client or the server step, and
// does nothing while there is no role. The look-ups search either the server's record list or the
// separate ring of game players; a record's owner pointer joins the two.
netgame_session Netgame_session = {NETGAME_ROLE_NONE, nullptr, nullptr};
net_address Netgame_server_address;
net_address Netgame_connect_address;
char Netgame_status_text[NETGAME_STATUS_SIZE];

namespace {

// Separate from the role: it becomes true at the end of netgame_startup, before a client or server
// role has been chosen.
bool Started;
int Port = NETGAME_DEFAULT_PORT;

// Walks the circular player list once from its head and stops early when f returns true. An empty
// list makes no call.
template <typename F>
void for_each_game_player(F f)
{
    player* p = Player_ring_head;
    if (p == nullptr) return;
    do {
        // Read before f runs, so the walk does not touch p again after the call.
        player* next = p->next;
        if (f(p)) return;
        p = next;
    } while (p != Player_ring_head && p != nullptr);
}

// The list owns its records, so each is freed, with its socket closed, before the block that
// points to them.
void free_server_state(netgame_server_state* s)
{
    if (s == nullptr) return;
    for (int32_t i = 0; i < s->player_count; ++i) netgame_free_record(s->players[i]);
    delete s;
}

// Frees the role's state; a client record's end leaves the game.
void reset_session()
{
    // Cleared first, so netgame_is_networked already answers false while the records are freed and
    // the game state changes.
    Netgame_session.role = NETGAME_ROLE_NONE;
    if (Netgame_session.client != nullptr) {
        netgame_free_record(Netgame_session.client);
        Netgame_session.client = nullptr;
        gamestate_set(GS_LEAVE_GAME, false);
    }
    free_server_state(Netgame_session.server);
    Netgame_session.server = nullptr;
    netgame_sync_reset();
}

}  // namespace

bool netgame_is_networked() { return Netgame_session.role != NETGAME_ROLE_NONE; }
bool netgame_is_client() { return Netgame_session.role == NETGAME_ROLE_CLIENT; }
bool netgame_is_server()
{
    return Netgame_session.role == NETGAME_ROLE_SERVER || Netgame_session.role == NETGAME_ROLE_DEDICATED;
}
bool netgame_is_dedicated_server() { return Netgame_session.role == NETGAME_ROLE_DEDICATED; }
bool netgame_is_started() { return Started; }

// A client gets the record of its server, a listen server gets entry 0, which netgame_start_server
// adds for the host. A dedicated server has no player of its own and gets null, so callers must
// test the result.
net_player* netgame_local_record()
{
    if (Netgame_session.role == NETGAME_ROLE_CLIENT) return Netgame_session.client;
    if (Netgame_session.role == NETGAME_ROLE_SERVER) return netgame_player_at(0);
    return nullptr;
}

net_player* netgame_new_record()
{
    net_player* r = new (std::nothrow) net_player{};
    if (r == nullptr) return nullptr;
    // The other fields start at zero, but for a socket -1 is the mark for none;
    // netgame_free_record would try to close a 0.
    r->socket = -1;
    return r;
}

void netgame_free_record(net_player* r)
{
    if (r == nullptr) return;
    if (r->socket != -1) nw_NewCloseSocket(&r->socket, true);
    delete r->settings;
    delete r;
}

// Only stores the number. netgame_startup hands it to hxnet_init, so it must be set before
// start-up to count.
void netgame_set_port(int port) { Port = port; }

void netgame_startup()
{
    // A repeated start-up ends the running session first, which frees its records and restores the
    // frame limits.
    if (Started) netgame_shutdown();
    frametime_unlimit();
    packet_fill_directions();
    netgame_register_join_handlers();
    chat_register_handlers();
    netgame_register_sync_handlers();
    hxnet_init(Port);
    chat_init_hud();
    netgame_join_reset();
    Started = true;
}

// State that already exists is kept, so setting the same role again loses no records. The role is
// set even when the allocation fails, which is why the start functions test the pointer
// afterwards.
void netgame_set_role(int32_t role)
{
    Netgame_session.role = role;
    if (role == NETGAME_ROLE_CLIENT && Netgame_session.client == nullptr) {
        Netgame_session.client = netgame_new_record();
    } else if ((role == NETGAME_ROLE_SERVER || role == NETGAME_ROLE_DEDICATED) && Netgame_session.server == nullptr) {
        Netgame_session.server = new (std::nothrow) netgame_server_state{};
    }
}

void netgame_start_client(const net_address& server)
{
    hxnet_drain();
    netgame_set_role(NETGAME_ROLE_CLIENT);
    net_player* r = Netgame_session.client;
    if (r == nullptr) return;
    // The tunable is in milliseconds and the record holds seconds: 50 becomes 0.05.
    r->push_latency = static_cast<float>(netgame_read_join_tunables().push_latency_ms) * 0.001f;
    netgame_connect(server);
}

void netgame_start_server()
{
    hxnet_drain();
    netgame_set_role(NETGAME_ROLE_SERVER);
    netgame_server_state* s = Netgame_session.server;
    if (s == nullptr) return;
    hxnet_get_local_address(&s->local_address);
    Netgame_server_address = s->local_address;
    hxnet_drain();
    if (Netgame_session.role == NETGAME_ROLE_DEDICATED) return;
    net_player* host = netgame_add_record();
    if (host == nullptr) return;
    host->local = 1;
    host->address = s->local_address;
    // The host takes id 0 and is marked joined at once with no join flags, so it goes through no
    // handshake. Its socket stays -1.
    host->player_id = 0;
    host->join_flags = 0;
    host->join_state = NETGAME_JOINED;
    host->push_latency = static_cast<float>(netgame_read_join_tunables().push_latency_ms) * 0.001f;
    host->lag = 0.0f;
    host->update_interval = 0;
    // Without a main player the owner stays null, and netgame_server_frame makes the same link in
    // a later frame.
    if (Main_player != nullptr) {
        Main_player->net_id = 0;
        host->owner = Main_player;
        std::memcpy(host->name, Main_player->name, sizeof host->name);
    }
}

// Can also run with no session: null state is passed over, and the game is left only if a client
// record existed.
void netgame_shutdown()
{
    Started = false;
    reset_session();
    frametime_restore_limits();
    chat_release_entry();
}

void netgame_client_frame()
{
    net_player* r = Netgame_session.client;
    if (r == nullptr) return;
    // The flag is tested before the state, so a failed or joined state takes effect only once the
    // joining flag is clear.
    if (r->join_flags & NETGAME_JOIN_FLAG_JOINING) {
        netgame_join_step();
    } else if (r->join_state == NETGAME_FAILED) {
        // This frees r through reset_session, so r must not be used after the call.
        netgame_shutdown();
    } else if (r->join_state == NETGAME_JOINED) {
        netgame_send_batch_step();
        netgame_spawn_queue_step();
    }
}

void netgame_server_frame()
{
    // A server started from the start-up script has no main player yet: the host's record
    // takes it once it exists.
    net_player* host = netgame_local_record();
    if (host != nullptr && host->owner == nullptr && Main_player != nullptr) {
        Main_player->net_id = 0;
        host->owner = Main_player;
        std::memcpy(host->name, Main_player->name, sizeof host->name);
    }
    // The host's own player is carried like a joined one, so the others see it move: the entity it
    // came into the level with gets its rings here.
    if (host != nullptr && host->owner != nullptr)
        if (entity* e = entity_from_handle(player_entity_handle(host->owner)); e != nullptr)
            if (const net_entity_sync* s = netgame_sync_of(e); s != nullptr && s->history.capacity == 0)
                netgame_attach_rings(e);
    netgame_accept_connections();
    netgame_server_derive_states();
    netgame_send_state_lists();
}

void netgame_frame()
{
    if (!netgame_is_networked()) return;
    // Runs before the role's step, so that step works with the packets received this frame.
    netgame_receive_all();
    chat_draw_output();
    if (netgame_is_client())
        netgame_client_frame();
    else if (netgame_is_server())
        netgame_server_frame();
}

// Zero without server state, so the record searches below make no pass and return null.
int32_t netgame_player_count()
{
    return Netgame_session.server != nullptr ? Netgame_session.server->player_count : 0;
}

net_player* netgame_player_at(int32_t index)
{
    const netgame_server_state* s = Netgame_session.server;
    if (s == nullptr || index < 0 || index >= s->player_count) return nullptr;
    return s->players[index];
}

net_player* netgame_add_record()
{
    netgame_server_state* s = Netgame_session.server;
    if (s == nullptr || s->player_count >= NETGAME_MAX_PLAYERS) return nullptr;
    net_player* r = netgame_new_record();
    // The count grows only after a successful allocation. No null entry therefore lies below
    // player_count, and the loops that use entries untested rely on that.
    if (r != nullptr) s->players[s->player_count++] = r;
    return r;
}

void netgame_remove_record(int32_t index)
{
    netgame_server_state* s = Netgame_session.server;
    if (s == nullptr || index < 0 || index >= s->player_count) return;
    net_player* r = s->players[index];
    // Has to come before netgame_free_record, which closes with true; false closes without a close
    // message.
    if (r->socket != -1) nw_NewCloseSocket(&r->socket, false);
    // The dropped machine's player and entity go with it, so its id is free again.
    if (r->owner != nullptr && !r->local) {
        // The entity is found through the player, so it must be deleted first.
        if (entity* e = player_get_entity(r->owner)) obj_delete(&e->head);
        player_delete(r->owner);
        r->owner = nullptr;
    }
    netgame_free_record(r);
    // Closes the gap and keeps join order. Removing index 1 of 4 moves entries 2 and 3 to 1 and 2,
    // then clears slot 3. Indexes held from before the call may now mean another record.
    for (int32_t i = index; i + 1 < s->player_count; ++i) s->players[i] = s->players[i + 1];
    s->players[--s->player_count] = nullptr;
}

net_player* netgame_find_player_by_address(const net_address& address)
{
    for (int32_t i = 0; i < netgame_player_count(); ++i) {
        net_player* r = netgame_player_at(i);
        // A result of 0 means the addresses match, as in a comparison function, despite the name.
        if (hxnet_address_equal(r->address, address, true) == 0) return r;
    }
    return nullptr;
}

net_player* netgame_find_record_by_id(int32_t id)
{
    for (int32_t i = 0; i < netgame_player_count(); ++i) {
        net_player* r = netgame_player_at(i);
        if (r->player_id == id) return r;
    }
    return nullptr;
}

// A server accepts only addresses in its record list. A client accepts a single address: the one
// it is connecting to while the joining flag is set, and the server address after that. With no
// role everything is refused.
bool netgame_accepts_sender(const net_address& address)
{
    if (netgame_is_server()) return netgame_find_player_by_address(address) != nullptr;
    if (!netgame_is_client()) return false;
    const net_player* r = Netgame_session.client;
    const bool joining = r != nullptr && (r->join_flags & NETGAME_JOIN_FLAG_JOINING);
    return hxnet_address_equal(joining ? Netgame_connect_address : Netgame_server_address, address, true) == 0;
}

player* netgame_player_of_entity(const game_object* obj)
{
    player* found = nullptr;
    if (obj == nullptr) return nullptr;
    for_each_game_player([&](player* p) {
        if (p->entity_handle == obj->handle) found = p;
        return found != nullptr;
    });
    return found;
}

player* netgame_player_by_id(int32_t id)
{
    player* found = nullptr;
    for_each_game_player([&](player* p) {
        if (p->net_id == id) found = p;
        return found != nullptr;
    });
    return found;
}

// Tries ids upwards and stops at 255 because a record stores its id in eight bits. Records and
// game players are both checked, since a record can lack an owner. With records 0 and 1 and a game
// player holding 2, the result is 3; -1 means all are taken.
int32_t netgame_free_player_id()
{
    for (int32_t id = 0; id < 256; ++id) {
        if (netgame_find_record_by_id(id) != nullptr) continue;
        if (netgame_player_by_id(id) != nullptr) continue;
        return id;
    }
    return -1;
}
