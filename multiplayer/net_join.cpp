// The join handshake: the client's state machine and the server's validation, acceptance and
// player set-up, with the player list that completes a join.
#include "multiplayer/netgame.h"
#include "multiplayer/net_spawn.h"

#include "core/config_store.h"
#include "core/game_state.h"
#include "core/file_index.h"
#include "gameplay/gameplay.h"
#include "gameplay/level_lifecycle.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "multiplayer/net_packet.h"
#include "multiplayer/net/reliable_socket.h"
#include "player_weapons/player.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Filled by netgame_connect and used up by netgame_join_step, one for each request tried.
int32_t Requests_left;
// Level time of the last refused re-join that dropped a player.
float Last_rejoin_time;
// Last_rejoin_time starts at zero, so without this flag a first re-join at level time 3 would seem
// to come within 5 s of an earlier one and be held back.
bool Rejoin_seen;

// The index is the kind passed to netgame_join_failed: 0 when the requests run out, 1 for a
// refusal, 2 when the reliable connection cannot be opened, 3 when no welcome comes in time.
const char* const Failure_texts[4] = {
    "Connection timed out.",
    "Join Request Denied.",
    "Reliable connection timed out.",
    "Welcome packet timed out.",
};

int32_t clamp_i(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

net_player* client_record() { return Netgame_session.client; }

// The client's reply handlers use this to ignore a packet that belongs to another stage of the
// join, such as a repeated or late one.
bool client_joining_in(int32_t state)
{
    const net_player* r = client_record();
    return netgame_is_client() && r != nullptr && r->join_state == state;
}

// Tells whether this address was granted a join request earlier, which a new reliable connection
// needs before it gets a record. The comparison returns 0 for equal addresses.
bool accepted_address(const net_address& a)
{
    const netgame_server_state* s = Netgame_session.server;
    for (int32_t i = 0; s != nullptr && i < s->accepted_count; ++i)
        if (hxnet_address_equal(s->accepted[i], a, true) == 0) return true;
    return false;
}

int32_t index_of(const net_player* r)
{
    for (int32_t i = 0; i < netgame_player_count(); ++i)
        if (netgame_player_at(i) == r) return i;
    return -1;
}

void send_empty(net_player* to, uint8_t type)
{
    net_packet p;
    if (packet_begin(&p, type)) netgame_send_reliable(to, &p, 0);
}

// A game player for a remote id, unless one has it already.
player* create_remote_player(int32_t id, const char* name, int32_t team)
{
    // An id already in use gives null, so a player named in both a player list and a new-player
    // packet is created once. Negative ids, possible in a signed byte, are refused too.
    if (id < 0 || netgame_player_by_id(id) != nullptr) return nullptr;
    player* p = player_create(false);
    if (p == nullptr) return nullptr;
    p->net_id = id;
    std::snprintf(p->name, sizeof p->name, "%s", name);
    p->team = team;
    return p;
}

// The player's own name comes first because the record's copy is a fallback for a record that has
// no player yet.
const char* record_name(const net_player* r) { return r->owner != nullptr ? r->owner->name : r->name; }

}  // namespace

void (*Netgame_version_source)(int32_t* major, int32_t* minor, int32_t* build);

void netgame_version(int32_t* major, int32_t* minor)
{
    int32_t build = 0;
    *major = *minor = 0;
    // Without a version source both numbers stay 0, and these are then what is sent and compared.
    if (Netgame_version_source != nullptr) Netgame_version_source(major, minor, &build);
}

netgame_join_tunables netgame_read_join_tunables()
{
    netgame_join_tunables t;
    t.attempts = config_get_int(&Config_store, "Connection Attempts");
    t.delay_ms = config_get_int(&Config_store, "Connection Attempt Delay");
    t.welcome_timeout_ms = config_get_int(&Config_store, "Welcome packet timeout");
    t.push_latency_ms = config_get_int(&Config_store, "Pushlatency");
    // Lower limits keep a zero or negative setting from ending the join at once or sending
    // requests without a pause: at least 1 attempt, 100 ms between attempts and 1000 ms for the
    // welcome. The push latency is passed on unchanged.
    if (t.attempts <= 1) t.attempts = 1;
    if (t.delay_ms <= 100) t.delay_ms = 100;
    if (t.welcome_timeout_ms <= 1000) t.welcome_timeout_ms = 1000;
    return t;
}

void netgame_join_reset()
{
    Requests_left = 0;
    Rejoin_seen = false;
    Last_rejoin_time = 0.0f;
}

int32_t netgame_join_requests_left() { return Requests_left; }

// Starts a join by setting up the client's record; nothing is sent here. The requests themselves
// come from netgame_join_step.
void netgame_connect(const net_address& server)
{
    net_player* r = client_record();
    if (r == nullptr) return;
    Requests_left = netgame_read_join_tunables().attempts;
    Netgame_connect_address = server;
    r->join_flags |= NETGAME_JOIN_FLAG_JOINING;
    r->join_state = NETGAME_SENDING_REQUESTS;
    // A zero delay lets the first request go without waiting for the configured pause.
    timestamp_set(r->timer, 0);
    std::snprintf(Netgame_status_text, sizeof Netgame_status_text, "Connecting to %u.%u.%u.%u: %u",
                  (server.ip >> 24) & 0xFF, (server.ip >> 16) & 0xFF, (server.ip >> 8) & 0xFF, server.ip & 0xFF,
                  static_cast<unsigned>(server.port));
}

const char* netgame_join_failed_text(int32_t kind)
{
    // A kind outside 0..3 gives an empty text, so netgame_join_failed then shows just its extra
    // text.
    return kind >= 0 && kind < 4 ? Failure_texts[kind] : "";
}

// The status text is set even without a client record. With one, the join enters its failed state
// and the timer decides how long the joining flag stays up, so that the message can be read.
void netgame_join_failed(int32_t kind, const char* extra)
{
    char text[256];
    std::snprintf(text, sizeof text, "%s%s", netgame_join_failed_text(kind), extra != nullptr ? extra : "");
    std::snprintf(Netgame_status_text, sizeof Netgame_status_text, "%s", text);
    net_player* r = client_record();
    if (r == nullptr) return;
    r->join_state = NETGAME_FAILED;
    timestamp_set(r->timer, NETGAME_FAILURE_SHOW_MS);
}

// Has to be called repeatedly: it draws the status text and handles the present state once. The
// step from requests to accepted is made by netgame_handle_join_reply, and the way out of the
// welcome wait by netgame_handle_welcome; this function supplies the timeouts.
void netgame_join_step()
{
    net_player* r = client_record();
    if (r == nullptr) return;
    gr_set_color(255, 255, 255, 255);
    gr_string(0, 0, Netgame_status_text, -1, GR_MODE_2D_BITMAP, true);
    switch (r->join_state) {
    case NETGAME_SENDING_REQUESTS:
        if (!timestamp_elapsed(r->timer)) break;
        // The count is tested after the timer, so the last request also gets its full wait. Three
        // attempts 1000 ms apart go out at 0, 1000 and 2000 ms, and the join fails at 3000 ms.
        if (Requests_left > 0) {
            --Requests_left;
            int32_t major = 0, minor = 0;
            netgame_version(&major, &minor);
            net_packet p;
            if (packet_begin(&p, PKT_JOIN_REQUEST)) {
                packet_write_u32(&p, static_cast<uint32_t>(major));
                packet_write_u32(&p, static_cast<uint32_t>(minor));
                // The server reads four words and a text after the version, so these fields must
                // be written in this order even though they carry nothing here.
                for (int i = 0; i < 4; ++i) packet_write_u32(&p, 0);
                packet_write_string(&p, "");
                netgame_send_to_address(Netgame_connect_address, &p);
            }
            timestamp_set(r->timer, netgame_read_join_tunables().delay_ms);
        } else {
            netgame_join_failed(0, nullptr);
        }
        break;
    case NETGAME_ACCEPTED: {
        int id = -1;
        // The reliable connection is opened after the request is granted, because the server
        // closes connections from addresses it has not accepted. The id doubles as the result:
        // zero or less means failure.
        nw_ConnectToServer(&id, Netgame_connect_address);
        if (id <= 0) {
            netgame_join_failed(2, nullptr);
            break;
        }
        r->socket = id;
        r->owner = Main_player;
        Netgame_server_address = Netgame_connect_address;
        r->address = Netgame_connect_address;
        r->join_state = NETGAME_WAITING_WELCOME;
        // The same timer now measures the wait for the welcome packet; if it runs out first, the
        // join fails with kind 3.
        timestamp_set(r->timer, netgame_read_join_tunables().welcome_timeout_ms);
        break;
    }
    case NETGAME_WAITING_WELCOME:
        if (timestamp_elapsed(r->timer)) netgame_join_failed(3, nullptr);
        break;
    case NETGAME_FAILED:
        // Once the failure has been shown long enough just the joining flag is cleared. The state
        // stays failed until netgame_connect starts over.
        if (timestamp_elapsed(r->timer)) r->join_flags &= ~NETGAME_JOIN_FLAG_JOINING;
        break;
    default:
        break;
    }
}

void netgame_handle_join_reply(net_packet* p, const net_address&)
{
    net_player* r = client_record();
    // Both the state and the joining flag must fit, so a second reply to repeated requests changes
    // nothing.
    if (!client_joining_in(NETGAME_SENDING_REQUESTS) || !(r->join_flags & NETGAME_JOIN_FLAG_JOINING)) return;
    const bool accepted = packet_read_bool(p);
    // The reason is not used, but reading it lets the error check below catch a packet that was
    // cut short.
    packet_read_u32(p);
    if (packet_has_error(p)) return;
    if (accepted)
        r->join_state = NETGAME_ACCEPTED;
    else
        netgame_join_failed(1, nullptr);
}

// Decides on a request without changing anything. The version must match exactly, and the address
// must not have a record yet. The reason is 0 for another version, 7 for a known address and all
// ones when accepted.
bool netgame_validate_join(const netgame_join_request& request, const net_address& sender, uint32_t* reason)
{
    int32_t major = 0, minor = 0;
    netgame_version(&major, &minor);
    if (request.major != static_cast<uint32_t>(major) || request.minor != static_cast<uint32_t>(minor)) {
        *reason = 0;
        return false;
    }
    if (netgame_find_player_by_address(sender) != nullptr) {
        *reason = 7;
        return false;
    }
    *reason = 0xFFFFFFFFu;
    return true;
}

void netgame_handle_join_request(net_packet* p, const net_address& sender)
{
    netgame_server_state* s = Netgame_session.server;
    if (s == nullptr) return;
    netgame_join_request request{};
    request.major = packet_read_u32(p);
    request.minor = packet_read_u32(p);
    for (uint32_t& w : request.words) w = packet_read_u32(p);
    packet_read_string(p, request.text, sizeof request.text);
    // A packet cut short is dropped without an answer; a complete one gets a reply, whether
    // accepted or refused.
    if (packet_has_error(p)) return;
    uint32_t reason = 0;
    const bool accepted = netgame_validate_join(request, sender, &reason);
    if (!accepted) {
        net_player* old = netgame_find_player_by_address(sender);
        // The machine lost its session and asks again: its old entry goes, at most once in 5 s.
        if (old != nullptr && !old->local && (!Rejoin_seen || Level_time - Last_rejoin_time > 5.0f)) {
            Rejoin_seen = true;
            Last_rejoin_time = Level_time;
            // This request is still refused, since the decision was made above. Once the old
            // record is gone, a later request from the same address can pass.
            netgame_remove_record(index_of(old));
        }
    }
    net_packet reply;
    if (packet_begin(&reply, PKT_JOIN_REPLY)) {
        packet_write_bool(&reply, accepted ? 1 : 0);
        packet_write_u32(&reply, reason);
        netgame_send_to_address(sender, &reply);
    }
    // The address is remembered for netgame_handle_new_connection, which turns others away. The
    // search first keeps repeated requests from filling the list with copies.
    if (accepted && !accepted_address(sender) && s->accepted_count < NETGAME_MAX_PLAYERS)
        s->accepted[s->accepted_count++] = sender;
}

void netgame_accept_connections()
{
    // Takes the waiting connections in one call, until nw_Accept returns zero or less.
    for (;;) {
        net_address address{};
        const int id = nw_Accept(&address);
        if (id <= 0) return;
        netgame_handle_new_connection(id, address);
    }
}

void netgame_handle_new_connection(int32_t socket, const net_address& address)
{
    int id = socket;
    if (netgame_find_player_by_address(address) != nullptr) return;
    if (!accepted_address(address)) {
        nw_NewCloseSocket(&id, false);
        return;
    }
    // A free player id is found before a record is added, so running out of ids leaves no unused
    // record behind. Either shortage ends in the same place below.
    const int32_t player_id = netgame_free_player_id();
    net_player* r = player_id >= 0 ? netgame_add_record() : nullptr;
    if (r == nullptr) {
        // A full list: the machine could never pass the gate, so its socket goes now.
        nw_NewCloseSocket(&id, false);
        return;
    }
    r->address = address;
    r->socket = socket;
    // On the server this state means the machine has a connection but has not given its name yet;
    // netgame_handle_player_name accepts a name in this state alone. The fields are filled first
    // because the welcome is sent through this record.
    r->join_state = NETGAME_WAITING_WELCOME;
    r->player_id = static_cast<uint8_t>(player_id);
    net_packet p;
    if (packet_begin(&p, PKT_WELCOME)) {
        packet_write_u32(&p, static_cast<uint32_t>(player_id));
        packet_write_string(&p, Level_file_name);
        netgame_send_unreliable(r, &p, 0);
    }
}

// Accepts 1 to 31 characters without slashes, colons or two dots in a row. "mine.lvl" passes,
// while "../mine.lvl" and "c:mine.lvl" do not.
bool netgame_is_plain_level_name(const char* name)
{
    const size_t n = std::strlen(name);
    if (n == 0 || n > 31) return false;
    return std::strpbrk(name, "/\\:") == nullptr && std::strstr(name, "..") == nullptr;
}

// Takes the player id and level from the server, starts loading the level and answers with the
// client's wishes. That answer makes the server send its settings, the player list and the
// entities.
void netgame_handle_welcome(net_packet* p, const net_address&)
{
    net_player* r = client_record();
    if (!client_joining_in(NETGAME_WAITING_WELCOME)) return;
    const uint32_t id = packet_read_u32(p);
    char level[64];
    packet_read_string(p, level, sizeof level);
    if (packet_has_error(p)) return;
    // The flag and the id are taken before the level is checked. If the level is refused, the
    // state stays at waiting for the welcome and no settings are sent.
    r->join_flags &= ~NETGAME_JOIN_FLAG_JOINING;
    r->player_id = static_cast<uint8_t>(id);
    if (Main_player != nullptr) Main_player->net_id = static_cast<int32_t>(r->player_id);
    // The peer names a level, never a path: only a plain name the file index knows is loaded.
    if (!netgame_is_plain_level_name(level) || fileindex_find(level) == nullptr) return;
    if (level_set_next(level)) gamestate_set(GS_LEVEL_LOAD, false);
    r->join_state = NETGAME_WELCOMED;
    net_packet reply;
    if (packet_begin(&reply, PKT_CLIENT_SETTINGS)) {
        // The two bytes are the wished input rate and the wished updates per second; the server
        // clamps both and turns the second into an interval, here 1000 / 20 = 50 ms.
        packet_write_u8(&reply, 20);
        packet_write_u8(&reply, 20);
        packet_write_float(&reply, r->push_latency);
        netgame_send_reliable(r, &reply, 0);
    }
    if (r->settings == nullptr) r->settings = new (std::nothrow) net_settings{};
    // Settings kept from an earlier session are overwritten too, not just new ones.
    if (r->settings != nullptr) *r->settings = {-1.0f, -1, 0.0f};
    r->settings_time_ms = static_cast<uint32_t>(timer_get(1000));
}

// The server's main set-up step for a joining machine: it fixes the rates, reports them, then
// sends the player list and the entities. The list ends with a request for the name, which leads
// to the last stage of the join.
void netgame_handle_client_settings(net_packet* p, const net_address& sender)
{
    net_player* r = netgame_find_player_by_address(sender);
    if (r == nullptr) return;
    const int32_t rate = packet_read_u8(p);
    const int32_t update = packet_read_u8(p);
    const float latency = packet_read_float(p);
    if (packet_has_error(p)) return;
    r->rate = clamp_i(rate, 5, 60);
    // The clamp before the division keeps the interval between 16 ms (60 a second) and 200 ms (5 a
    // second), so it also fits the single byte it is sent in.
    r->update_interval = 1000 / clamp_i(update, 5, 60);
    // The finite test has to come first: comparisons with NaN are false, so a NaN would pass both
    // limits and be stored.
    r->push_latency = !std::isfinite(latency) ? 0.0f : latency < 0.0f ? 0.0f : latency > 1.0f ? 1.0f : latency;
    net_packet reply;
    if (packet_begin(&reply, PKT_SERVER_SETTINGS)) {
        packet_write_u8(&reply, static_cast<uint8_t>(r->rate));
        packet_write_u8(&reply, static_cast<uint8_t>(r->update_interval & 0xFF));
        // The client sets its own clock from this value, so that the times and stamps in its input
        // batches can be compared with the server's.
        packet_write_float(&reply, Level_time);
        netgame_send_reliable(r, &reply, 0);
    }
    netgame_send_player_list(r);
    netgame_send_entities(r);
    if (r->settings == nullptr) r->settings = new (std::nothrow) net_settings{};
    if (r->settings != nullptr) {
        r->settings->rate = r->rate;
        // Starting from zero lets the first input batch through, since netgame_handle_player_input
        // wants a stamp later than this.
        r->settings->last_input_time = 0.0f;
    }
}

void netgame_handle_server_settings(net_packet* p, const net_address&)
{
    net_player* r = client_record();
    if (!netgame_is_client() || r == nullptr) return;
    const int32_t rate = packet_read_u8(p);
    const int32_t interval = packet_read_u8(p);
    const float level_time = packet_read_float(p);
    if (packet_has_error(p)) return;
    // The rate is clamped again on arrival because a byte can hold values outside 5..60, and the
    // send timing depends on it.
    r->rate = clamp_i(rate, 5, 60);
    r->update_interval = interval;
    if (std::isfinite(level_time)) {
        // The client's level clock jumps to the server's. The copy in the settings is the start of
        // the grid on which netgame_send_batch_step places its sends.
        Level_time = level_time;
        if (r->settings != nullptr) r->settings->level_time = level_time;
    }
}

// Answers with the local player's name. The server may change it to avoid a double, so the final
// form comes back in the name confirmation.
void netgame_handle_name_request(net_packet*, const net_address&)
{
    net_player* r = client_record();
    if (!netgame_is_client() || r == nullptr || Main_player == nullptr) return;
    net_packet p;
    if (packet_begin(&p, PKT_PLAYER_NAME)) {
        packet_write_string(&p, Main_player->name);
        netgame_send_reliable(r, &p, 0);
    }
}

// Changes the name in place until no player in the ring has it; the buffer must hold
// NETGAME_NAME_SIZE bytes. A free name is left as it is.
void netgame_make_unique_name(char* name)
{
    // Numbers are added to a copy of the original, not to the last try: a taken "Ann" becomes
    // "Ann2" and then "Ann3", not "Ann23".
    char base[NETGAME_NAME_SIZE];
    std::snprintf(base, sizeof base, "%s", name);
    auto taken = [](const char* n) {
        const player* p = Player_ring_head;
        if (p == nullptr) return false;
        // The players form a ring, so the body runs once before the test against the head; a plain
        // loop would stop before looking at anyone. The null test also ends the walk on an open
        // list.
        do {
            if (std::strcmp(p->name, n) == 0) return true;
            p = p->next;
        } while (p != Player_ring_head && p != nullptr);
        return false;
    };
    for (int32_t number = 2; taken(name); ++number) {
        char digits[12];
        const int d = std::snprintf(digits, sizeof digits, "%d", number);
        // The base gives way to the number, so a full-length name still changes.
        const int keep = clamp_i(NETGAME_NAME_SIZE - 1 - d, 0, static_cast<int32_t>(std::strlen(base)));
        std::snprintf(name, NETGAME_NAME_SIZE, "%.*s%s", keep, base, digits);
    }
}

// Completes the join on the server: the name is made unique, a game player is created, the
// newcomer gets its final name and the others are told about it.
void netgame_handle_player_name(net_packet* p, const net_address& sender)
{
    net_player* r = netgame_find_player_by_address(sender);
    // Only once, while the machine waits for its name.
    if (r == nullptr || r->local || r->join_state != NETGAME_WAITING_WELCOME) return;
    char name[NETGAME_NAME_SIZE];
    packet_read_string(p, name, sizeof name);
    if (packet_has_error(p)) return;
    // This must come before the player is created, or the name would be found on the new player
    // itself and changed for no reason.
    netgame_make_unique_name(name);
    player* owner = create_remote_player(r->player_id, name, 0);
    // Without a player the state is left as it was, so the machine is not counted as joined.
    if (owner == nullptr) return;
    r->owner = owner;
    std::memcpy(r->name, name, sizeof r->name);
    net_packet confirm;
    if (packet_begin(&confirm, PKT_NAME_CONFIRMED)) {
        packet_write_string(&confirm, name);
        netgame_send_reliable(r, &confirm, 0);
    }
    net_packet announce;
    if (packet_begin(&announce, PKT_NEW_PLAYER)) {
        packet_write_s8(&announce, static_cast<int8_t>(r->player_id));
        packet_write_string(&announce, name);
        for (int32_t i = 0; i < netgame_player_count(); ++i) {
            net_player* other = netgame_player_at(i);
            // The newcomer is left out because it has its own confirmation. It knows the others
            // from the player list sent with the settings.
            if (other != r) netgame_send_reliable(other, &announce, NETGAME_SEND_JOINED_ONLY | NETGAME_SEND_NOT_LOCAL);
        }
    }
    timestamp_set(r->timer, 0);
    // Set after the announcements; from here on the record also receives packets sent to joined
    // players only.
    r->join_state = NETGAME_JOINED;
}

void netgame_handle_name_confirmed(net_packet* p, const net_address&)
{
    net_player* r = client_record();
    if (!client_joining_in(NETGAME_WELCOMED)) return;
    char name[NETGAME_NAME_SIZE];
    packet_read_string(p, name, sizeof name);
    if (packet_has_error(p)) return;
    // The server's form of the name replaces the local one, so a player who sent "Ann" may be
    // called "Ann2" from now on.
    if (Main_player != nullptr) std::snprintf(Main_player->name, sizeof Main_player->name, "%s", name);
    std::memcpy(r->name, name, sizeof r->name);
    r->join_state = NETGAME_JOINED;
}

void netgame_handle_new_player(net_packet* p, const net_address&)
{
    if (!netgame_is_client()) return;
    const int32_t id = packet_read_s8(p);
    char name[NETGAME_NAME_SIZE];
    packet_read_string(p, name, sizeof name);
    if (packet_has_error(p)) return;
    create_remote_player(id, name, 0);
}

// Writes the other players as entries that each start with a 1, and ends the packet with a 0. A
// long list is spread over several packets, each closed with its own 0, so the reader can treat
// them alike.
void netgame_send_player_list(net_player* to)
{
    net_packet p;
    if (!packet_begin(&p, PKT_PLAYER_LIST)) return;
    bool written = false;
    for (int32_t i = 0; i < netgame_player_count(); ++i) {
        const net_player* r = netgame_player_at(i);
        // The receiver is skipped because it already has its own player and must not create a
        // second one.
        if (r->player_id == to->player_id) continue;
        const char* name = record_name(r);
        // A packet is closed when the room left is less than the name's length plus 71. Requiring
        // an entry first prevents an empty packet from being sent when a single name is very long.
        if (packet_room(&p) < static_cast<int32_t>(std::strlen(name)) + 71 && written) {
            packet_write_bool(&p, 0);
            netgame_send_reliable(to, &p, 0);
            if (!packet_begin(&p, PKT_PLAYER_LIST)) return;
            written = false;
        }
        packet_write_bool(&p, 1);
        packet_write_s8(&p, static_cast<int8_t>(r->player_id));
        packet_write_string(&p, name);
        packet_write_u8(&p, static_cast<uint8_t>(r->owner != nullptr ? r->owner->team : 0));
        written = true;
    }
    packet_write_bool(&p, 0);
    netgame_send_reliable(to, &p, 0);
    // The name request follows the list, so the list is sent even when it has no entries and the
    // join still goes on.
    send_empty(to, PKT_NAME_REQUEST);
}

void netgame_handle_player_list(net_packet* p, const net_address&)
{
    if (!netgame_is_client()) return;
    // Stops at the closing 0 or at the end of the packet, whichever comes first.
    while (!packet_at_end(p) && packet_read_bool(p)) {
        const int32_t id = packet_read_s8(p);
        char name[NETGAME_NAME_SIZE];
        packet_read_string(p, name, sizeof name);
        const int32_t team = packet_read_u8(p);
        // The test is made for each entry before its player is created. Players from earlier
        // entries stay if a later one is cut short.
        if (packet_has_error(p)) return;
        create_remote_player(id, name, team);
    }
}

// Connects packet types with the handlers of both roles, whichever role this machine has. A
// handler therefore has to check the role, the join state or the sender's record itself before it
// acts.
void netgame_register_join_handlers()
{
    packet_set_handler(PKT_JOIN_REQUEST, netgame_handle_join_request);
    packet_set_handler(PKT_JOIN_REPLY, netgame_handle_join_reply);
    packet_set_handler(PKT_WELCOME, netgame_handle_welcome);
    packet_set_handler(PKT_CLIENT_SETTINGS, netgame_handle_client_settings);
    packet_set_handler(PKT_SERVER_SETTINGS, netgame_handle_server_settings);
    packet_set_handler(PKT_PLAYER_LIST, netgame_handle_player_list);
    packet_set_handler(PKT_NAME_REQUEST, netgame_handle_name_request);
    packet_set_handler(PKT_PLAYER_NAME, netgame_handle_player_name);
    packet_set_handler(PKT_NEW_PLAYER, netgame_handle_new_player);
    packet_set_handler(PKT_NAME_CONFIRMED, netgame_handle_name_confirmed);
}
