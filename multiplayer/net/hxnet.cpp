// The datagram layer: socket set-up, polling into the three channel queues, sends, addresses,
// traffic statistics and the show_sockets command.
#include "multiplayer/net/hxnet.h"

#include "core/console.h"
#include "core/os_shell.h"
#include "core/timer.h"
#include "multiplayer/net/reliable_socket.h"
#include "platform/sockets/sockets.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

// Opens one UDP socket and moves its datagrams into queues that the rest of the network code reads
// at its own pace. hxnet_init starts the platform's socket layer, binds a port and clears the
// queues; after that hxnet_poll must be called regularly, because nothing reaches a queue without
// it. Each datagram goes from the socket through hxnet_deliver, which picks the queue by the first
// byte, and leaves through hxnet_channel_read. Outgoing data goes through hxnet_raw_send, which
// puts the same byte in front. The socket handle, the ready flag, the last error and the traffic
// counters are shared by all of these, without locks; only the host look-up uses a second thread.
bool Hxnet_use_dialup;

static sock_handle Socket = SOCK_INVALID;
static bool Started;
static bool Ready;
static bool Exit_handler_registered;
static int Port;
// Holds the code of the last noted failure. A later success does not reset it, so it means
// something only straight after a call that reported an error.
static int Net_error;
static hxnet_channel Channels[HXNET_CHANNELS];
static hxnet_statistics Statistics;
static timestamp_unpaused Statistics_timer;

static void note_error() { Net_error = sock_last_error(); }

// Leaves Socket invalid and Ready false, so polls and sends do nothing until hxnet_create_socket
// succeeds again. Calling it with no open socket is harmless.
static void close_socket()
{
    if (Socket != SOCK_INVALID) {
        sock_shutdown_send(Socket);
        sock_close(Socket);
    }
    Socket = SOCK_INVALID;
    Ready = false;
}

// Arms the timer along with zeroing the totals, so the first entry covers one full second from
// here.
static void statistics_clear()
{
    Statistics = {};
    timestamp_unpaused_set(Statistics_timer, 1000);
}

// Once a second: the window grows to 30 seconds, then slides so it always holds the last 30.
static void statistics_tick()
{
    if (!timestamp_unpaused_valid(Statistics_timer)) {
        timestamp_unpaused_set(Statistics_timer, 1000);
        return;
    }
    if (!timestamp_unpaused_elapsed(Statistics_timer))
        return;
    timestamp_unpaused_set(Statistics_timer, 1000);
    // Counts 0 to 28 move on to the next entry, which is still zero. At 29 the last entry is in
    // use, so from there on the arrays slide instead.
    if (Statistics.seconds_filled < HXNET_STATS_SECONDS - 1) {
        Statistics.seconds_filled++;
        return;
    }
    // The last entry already holds a whole second here, so it must move before the next one
    // is counted (growing to 30 without a slide would add two seconds into one entry).
    Statistics.seconds_filled = HXNET_STATS_SECONDS;
    for (auto& by_kind : Statistics.bytes)
        for (auto& by_direction : by_kind)
            for (auto& seconds : by_direction) {
                // Drops the oldest second and moves the others down by one. The last entry keeps
                // its old value after the move, so it is zeroed to start the new second.
                std::memmove(seconds, seconds + 1, sizeof seconds - sizeof seconds[0]);
                seconds[HXNET_STATS_SECONDS - 1] = 0;
            }
}

// Adds to the second in progress. While the window grows, seconds_filled is itself the index of
// that second; once it reaches 30 it would point past the array, so entry 29 is used. The three
// flags serve directly as array indices 0 or 1.
void hxnet_stats_add(int bytes, bool overhead, bool sent, bool channel1)
{
    int second = Statistics.seconds_filled < HXNET_STATS_SECONDS ? Statistics.seconds_filled : HXNET_STATS_SECONDS - 1;
    Statistics.bytes[overhead][sent][channel1][second] += bytes;
}

void hxnet_init(int port)
{
    if (Started) {
        // A second start must not strand the bound socket: its port would stay taken.
        close_socket();
    } else {
        int error = sock_startup(1, 1);
        if (error != 0) {
            os_debug_print("There was an error initializing networking! Error=%d\n", error);
            return;
        }
        Started = true;
    }
    // The handler is registered once per process, even when the library is shut down and started
    // again. If the program has already called hxnet_shutdown, the handler finds Started false and
    // returns.
    if (!Exit_handler_registered) {
        std::atexit(hxnet_shutdown);
        Exit_handler_registered = true;
    }
    // A socket that cannot be opened or bound does not undo the start: the queues and statistics
    // are still set up, and hxnet_is_ready tells the caller whether traffic is possible.
    hxnet_create_socket(port);
    for (hxnet_channel& channel : Channels)
        hxnet_channel_init(&channel);
    statistics_clear();
}

void hxnet_shutdown()
{
    if (!Started)
        return;
    // Order matters here: the socket is closed while the socket layer is still running, and
    // sock_cleanup comes last.
    sock_cancel_blocking_call();
    close_socket();
    sock_cleanup();
    Started = false;
}

// Binds a new socket and sets Ready as the final step. Any earlier socket must be closed first, as
// hxnet_init does, because the stored handle is overwritten. After a failure Ready stays false and
// Net_error holds the reason.
void hxnet_create_socket(int port)
{
    // Accepts 1024 to 65534. Port 80 or 65535, for example, becomes 4200, so the port in use can
    // differ from the one asked for; hxnet_port gives the real one.
    if (port < 1024 || port >= 65535)
        port = HXNET_DEFAULT_PORT;
    Ready = false;
    sock_handle s = sock_open_udp();
    if (s == SOCK_INVALID) {
        note_error();
        os_debug_print("Cannot create TCP socket (%d)!\n", Net_error);
        return;
    }
    if (sock_bind_any(s, static_cast<uint16_t>(port)) != 0) {
        note_error();
        os_debug_print("Couldn't bind TCP socket (%d)! Invalidating TCP\n", Net_error);
        sock_close(s);
        return;
    }
    Socket = s;
    Port = port;
    hxnet_set_socket_options(s);
    // Reliable connections belong to the previous socket, so their records and stored messages are
    // released before the new one is declared ready.
    nw_ResetSockets();
    Ready = true;
}

void hxnet_set_socket_options(int socket)
{
    sock_set_broadcast(socket, true);
    if (sock_set_nonblocking(socket, true) != 0) {
        note_error();
        os_debug_print("Unable to make socket non-blocking -- %d\n", Net_error);
    }
    int current = 0;
    sock_get_receive_buffer(socket, &current);
    // Tries 32768 bytes and halves after each refusal, but never goes below the size already in
    // force, so the buffer is not made smaller. With a current size of 8192 the attempts are
    // 32768, 16384 and 8192; with 65536 there are none.
    for (int size = 32768; size > 0 && size >= current; size /= 2) {
        if (sock_set_receive_buffer(socket, size) == 0)
            break;
        int error = sock_last_error();
        // These two errors mean the option itself is not accepted, so a smaller size would fail as
        // well.
        if (error == SOCK_ENOPROTOOPT || error == SOCK_EINVAL)
            break;
    }
    int final_size = 0;
    sock_get_receive_buffer(socket, &final_size);
    os_debug_print("Receive buffer set to %d\n", final_size);
}

void hxnet_poll()
{
    // Runs before the socket test so that the traffic window keeps moving while no socket is open.
    statistics_tick();
    if (Socket == SOCK_INVALID)
        return;
    uint8_t datagram[HXNET_MAX_DATAGRAM];
    // Empties the socket completely in one call. Datagrams that find their queue full are
    // discarded further on, so a slow reader of one channel does not hold up the others.
    while (sock_poll_readable(Socket) > 0) {
        net_address sender{};
        int length = sock_receive_from(Socket, datagram, sizeof datagram, &sender.ip, &sender.port);
        if (length < 0) {
            // An over-long datagram is gone already; anything else waits for the next poll.
            if (sock_last_error() == SOCK_EMSGSIZE)
                continue;
            break;
        }
        hxnet_deliver(datagram, length, sender);
    }
}

void hxnet_deliver(const uint8_t* datagram, int length, const net_address& sender)
{
    // The length is tested first because an empty datagram has no channel byte to read. Unknown
    // channels are dropped before they are counted.
    if (length < 1 || length > HXNET_MAX_DATAGRAM || datagram[0] >= HXNET_CHANNELS)
        return;
    bool channel1 = datagram[0] == 1;
    // The length counted includes the channel byte, matching what hxnet_raw_send counts. Datagrams
    // are counted before queueing, so one lost to a full queue still shows up as received.
    hxnet_stats_add(length, false, false, channel1);
    hxnet_stats_add(HXNET_OVERHEAD_BYTES, true, false, channel1);
    hxnet_channel_put(&Channels[datagram[0]], datagram + 1, length - 1, sender);
}

// Marking the entries free is enough to empty the queue; old payload bytes stay but are not
// reachable, since readers find an entry by its order number.
void hxnet_channel_init(hxnet_channel* queue)
{
    for (hxnet_channel_entry& entry : queue->entries)
        entry.order = -1;
    queue->next_order = 0;
    queue->oldest = -1;
    queue->newest = -1;
}

// The queue is empty before its first datagram (oldest is -1) and again once oldest has passed
// newest. After orders 0, 1 and 2 have been read, oldest is 3 and newest 2; the next datagram gets
// order 3 and makes both equal.
static bool channel_empty(const hxnet_channel* queue) { return queue->oldest == -1 || queue->oldest > queue->newest; }

// Copies the datagram into whichever entry is free; arrival order lives in the order number, not
// in the position.
void hxnet_channel_put(hxnet_channel* queue, const void* payload, int length, const net_address& sender)
{
    if (length < 0 || length > HXNET_MAX_DATAGRAM)
        return;
    hxnet_channel_entry* free_entry = nullptr;
    for (hxnet_channel_entry& entry : queue->entries)
        if (entry.order == -1) {
            free_entry = &entry;
            break;
        }
    // With all 96 entries taken the new datagram is lost and the older ones are kept. Reliable
    // messages survive this because they are repeated until acknowledged.
    if (!free_entry)
        return;
    // Order numbers are 32-bit: renumber from the oldest before they run out.
    if (queue->next_order == INT32_MAX) {
        if (channel_empty(queue)) {
            queue->next_order = 0;
            queue->oldest = queue->newest = -1;
        } else {
            // Shifts every number by the same amount, so the order among waiting entries is
            // unchanged. With oldest at INT32_MAX - 5, newest at INT32_MAX - 1 and next at
            // INT32_MAX, they become 0, 4 and 5.
            int32_t base = queue->oldest;
            for (hxnet_channel_entry& entry : queue->entries)
                if (entry.order != -1)
                    entry.order -= base;
            queue->oldest -= base;
            queue->newest -= base;
            queue->next_order -= base;
        }
    }
    free_entry->order = queue->next_order;
    free_entry->length = static_cast<uint32_t>(length);
    free_entry->sender = sender;
    if (length > 0)
        std::memcpy(free_entry->payload, payload, static_cast<size_t>(length));
    queue->newest = queue->next_order;
    queue->next_order++;
    if (queue->oldest == -1)
        queue->oldest = queue->newest;
}

// Finds the entry whose number equals oldest, frees it and copies it out. A result of 0 is a real
// datagram with an empty payload; -1 means the queue is empty. The sender may be null if it is not
// wanted.
int hxnet_channel_get(hxnet_channel* queue, void* buffer, int size, net_address* sender)
{
    while (!channel_empty(queue)) {
        hxnet_channel_entry* found = nullptr;
        for (hxnet_channel_entry& entry : queue->entries)
            if (entry.order == queue->oldest) {
                found = &entry;
                break;
            }
        // Advances before anything else is decided, so a missing number or an over-long datagram
        // cannot make the loop find the same place again.
        queue->oldest++;
        if (!found)
            continue;
        found->order = -1;
        int length = static_cast<int>(found->length);
        // Cut, a reliable message would be corrupt; dropped, it is sent again.
        if (length > size)
            continue;
        if (length > 0)
            std::memcpy(buffer, found->payload, static_cast<size_t>(length));
        if (sender)
            *sender = found->sender;
        return length;
    }
    return -1;
}

// A result of 1 does not promise that a read will succeed: if every waiting datagram is longer
// than the reader's buffer, the read drops them and returns -1.
int hxnet_channel_has_data(int channel)
{
    if (channel < 0 || channel >= HXNET_CHANNELS)
        return -1;
    return channel_empty(&Channels[channel]) ? 0 : 1;
}

int hxnet_channel_read(void* buffer, int size, net_address* sender, int channel)
{
    if (channel < 0 || channel >= HXNET_CHANNELS)
        return -1;
    return hxnet_channel_get(&Channels[channel], buffer, size, sender);
}

// Returns the bytes sent including the channel byte, so even an empty payload gives 1 on success.
// 0 means the socket is not ready, -2 that the system has no room now and a later try may work,
// and -1 any other failure. The reliable layer relies on telling -2 from -1.
int hxnet_raw_send(const void* payload, int length, const net_address& address, int channel)
{
    if (length < 0 || length > HXNET_MAX_PAYLOAD || (length > 0 && !payload) || channel < 0 ||
        channel >= HXNET_CHANNELS) {
        Net_error = SOCK_EMSGSIZE;
        return -1;
    }
    if (!Ready)
        return 0;
    uint8_t datagram[HXNET_MAX_DATAGRAM];
    datagram[0] = static_cast<uint8_t>(channel);
    if (length > 0)
        std::memcpy(datagram + 1, payload, static_cast<size_t>(length));
    int sent = sock_send_to(Socket, datagram, length + 1, address.ip, address.port);
    if (sent < 0) {
        note_error();
        return Net_error == SOCK_EWOULDBLOCK ? -2 : -1;
    }
    // Counted only after the system has taken the datagram, so refused sends do not appear in the
    // traffic totals.
    hxnet_stats_add(length + 1, false, true, channel == 1);
    hxnet_stats_add(HXNET_OVERHEAD_BYTES, true, true, channel == 1);
    return sent;
}

int hxnet_can_write()
{
    int result = sock_poll_writable(Socket);
    if (result < 0)
        note_error();
    return result;
}

// Sends on channel 0 and folds every outcome into 1 for handed to the system or 0 for not sent.
// Nothing is kept for a retry, so a caller that gets 0 must send again if the data matters.
int hxnet_send(const net_address& address, const void* payload, int length)
{
    if (!Ready)
        return 0;
    if (address.port == 0) {
        os_debug_print("Network ==> destination port %d invalid in hxnet_send\n", address.port);
        return 0;
    }
    int writable = hxnet_can_write();
    if (writable < 0) {
        os_debug_print("Error on blocking select for write %d\n", Net_error);
        return 0;
    }
    if (writable == 0)
        return 0;
    int sent = hxnet_raw_send(payload, length, address, 0);
    if (sent == -2)
        return 0;
    if (sent < 0) {
        os_debug_print("Couldn't send data! (%d)\n", Net_error);
        return 0;
    }
    return 1;
}

int hxnet_broadcast(int port, const void* payload, int length)
{
    // All bits set is the limited broadcast address 255.255.255.255. A port whose low 16 bits are
    // zero is refused by hxnet_send.
    net_address everyone{0xFFFFFFFFu, static_cast<uint16_t>(port)};
    return hxnet_send(everyone, payload, length);
}

// Returns 0 both when nothing is waiting and for an empty payload, so a caller cannot tell the two
// apart here; hxnet_channel_read can.
int hxnet_receive(void* buffer, int size, net_address* sender)
{
    int length = hxnet_channel_read(buffer, size, sender, 0);
    return length < 0 ? 0 : length;
}

// Empties all three queues, the reliable channel included. Datagrams still inside the socket are
// untouched and arrive with the next poll.
void hxnet_drain()
{
    for (hxnet_channel& channel : Channels)
        hxnet_channel_init(&channel);
}

void hxnet_get_local_address(net_address* out)
{
    uint32_t ip = 0;
    // The dial-up address takes precedence when asked for; a result of 0 falls back to the first
    // address of the host name.
    if (Hxnet_use_dialup)
        ip = hxnet_dialup_address();
    if (ip == 0) {
        // A host name without an address (some containers) gives 0.0.0.0.
        char name[256];
        uint32_t first = 0;
        if (sock_host_name(name, sizeof name) == 0 && sock_host_addresses(name, &first, 1) > 0)
            ip = first;
    }
    out->ip = ip;
    out->port = static_cast<uint16_t>(Port);
}

void hxnet_address_to_text(char* out, int size, const net_address& address)
{
    if (!out || size <= 0)
        return;
    char dotted[16];
    sock_address_text(address.ip, dotted, sizeof dotted);
    std::snprintf(out, static_cast<size_t>(size), "IP: %s:%d", dotted, address.port);
}

int hxnet_address_equal(const net_address& a, const net_address& b, bool compare_port)
{
    if (a.ip != b.ip || (compare_port && a.port != b.port))
        return -1;
    return 0;
}

// Returns 1 as soon as one public address is found, 2 if there are only private ones, and 0 if
// there is neither or the look-up fails.
int hxnet_local_address_kind()
{
    char name[256];
    uint32_t addresses[32];
    if (sock_host_name(name, sizeof name) != 0)
        return 0;
    int count = sock_host_addresses(name, addresses, 32);
    bool private_seen = false;
    for (int i = 0; i < count; i++) {
        uint32_t ip = addresses[i];
        if ((ip >> 24) == 10 || (ip >> 20) == 0xAC1 || (ip >> 16) == 0xC0A8) {
            private_seen = true;
            // Keeps looking, because a public address later in the list outranks a private one.
            // Link-local 169.254/16 and loopback addresses count as neither.
            continue;
        }
        // All of 127/8 is this machine (Debian names the host 127.0.1.1), never a public address.
        if ((ip >> 16) == 0xA9FE || (ip >> 24) == 127)
            continue;
        return 1;
    }
    return private_seen ? 2 : 0;
}

// Asks the Windows remote access library for the address of the active connection. With several
// connections the last one decides. A missing library or entry point, or one failed query, gives
// 0, which callers treat as no address.
uint32_t hxnet_dialup_address()
{
    sock_ras_api api;
    if (!sock_ras_load("rasapi32.dll", &api))
        return 0;
    uint32_t result = 0;
    sock_ras_connection connections[25];
    int count = 0;
    bool failed = !api.enum_connections || !api.connect_status || !api.ppp_ip_address ||
                  api.enum_connections(connections, 25, &count) != 0;
    if (!failed) {
        // The reported count may exceed the array, so it is cut to the 25 entries that exist.
        if (count > 25)
            count = 25;
        os_debug_print("Found %d connections\n", count);
        for (int i = 0; i < count && !failed; i++) {
            os_debug_print("Connection %d:\n", i);
            os_debug_print("Entry Name: %s\n", connections[i].entry_name);
            os_debug_print("Device Type: %s\n", connections[i].device_type);
            os_debug_print("Device Name: %s\n", connections[i].device_name);
            char ip_text[16] = {};
            if (api.connect_status(i) != 0 || api.ppp_ip_address(i, ip_text, sizeof ip_text) != 0) {
                failed = true;
                break;
            }
            ip_text[sizeof ip_text - 1] = 0;
            os_debug_print("\tIP Address: %s\n", ip_text);
            uint32_t ip = sock_parse_address(ip_text);
            result = ip == SOCK_ADDRESS_NONE ? 0 : ip;
        }
    }
    // Reached on success and failure alike, so a loaded library is always released.
    sock_ras_unload(&api);
    return failed ? 0 : result;
}

// The look-up runs on a thread of its own; ending it abandons the job, whose thread then
// writes only into its own record.
namespace {
// Shared by the main thread and one look-up thread, each holding its own reference, so the record
// lives until both have let go. The host is set before the thread starts and not changed later;
// everything written afterwards is atomic.
struct lookup_job {
    std::string host;
    std::atomic<uint32_t> address{0};
    std::atomic<bool> done{false};
    std::atomic<bool> failed{false};
};
std::shared_ptr<lookup_job> Lookup;
}

// Request 1 abandons the current look-up, 2 starts one and 3 asks how it stands: 0 still running,
// 1 found, -1 failed or none in progress. Any other request gives -2. Only one look-up is current
// at a time, and starting a new one abandons the last.
int hxnet_lookup_host(uint32_t* result, int request, const char* host_name)
{
    switch (request) {
    case 1:
        Lookup.reset();
        return 0;
    case 2: {
        Lookup.reset();
        if (result)
            *result = 0;
        auto job = std::make_shared<lookup_job>();
        job->host = host_name ? host_name : "";
        // The thread captures the shared pointer by value, which keeps the job alive even if
        // Lookup is reset while the name is still being resolved.
        std::thread([job] {
            uint32_t first = 0;
            if (sock_host_addresses(job->host.c_str(), &first, 1) > 0) {
                // The address must be stored before done is set: the main thread reads it as soon
                // as it sees done.
                job->address = first;
                job->done = true;
            } else {
                job->failed = true;
            }
        }).detach();
        Lookup = job;
        return 0;
    }
    case 3:
        if (!Lookup)
            return -1;
        if (Lookup->done) {
            if (result)
                *result = Lookup->address;
            // The answer is handed out once. Asking again without a new request 2 returns -1.
            Lookup.reset();
            return 1;
        }
        if (Lookup->failed) {
            Lookup.reset();
            return -1;
        }
        return 0;
    default:
        return -2;
    }
}

bool hxnet_is_ready() { return Ready; }
bool hxnet_is_started() { return Started; }
int hxnet_port() { return Port; }
int hxnet_last_error() { return Net_error; }
const hxnet_statistics& hxnet_get_statistics() { return Statistics; }

// Lists every record that is not free, including connections still being set up and failed ones
// not yet closed.
static void show_sockets_handler()
{
    if (!Console_run)
        return;
    for (int id = 0; id < NW_MAX_SOCKETS; id++) {
        const reliable_socket* s = nw_socket_record(id);
        if (!s || s->state == NW_STATE_FREE)
            continue;
        char dotted[16];
        sock_address_text(s->peer.ip, dotted, sizeof dotted);
        os_debug_print("socket (%d)\n", id);
        os_debug_print("  address : %s\n", dotted);
        os_debug_print("  ping : %d\n", s->ping);
    }
}

CONSOLE_COMMAND(Cmd_show_sockets, "show_sockets", "display all sockets in use", show_sockets_handler);
