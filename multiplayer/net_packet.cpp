// The packet object and its codec, the per-frame receive step, the gate and the send helpers.
#include "multiplayer/net_packet.h"

#include "core/memory.h"
#include "multiplayer/netgame.h"
#include "multiplayer/net/reliable_socket.h"

#include <cmath>
#include <cstring>

namespace {

// Indexed by packet type. It holds the routing table only once packet_fill_directions has copied
// it in, so that call must come before packet_dispatch is used.
uint8_t Directions[PKT_TYPE_COUNT];
// Slots start null and stay so until packet_set_handler fills them; packet_dispatch drops a packet
// whose slot is null.
packet_handler Handlers[PKT_TYPE_COUNT];
// Shared by the datagram and reliable paths. Packets attached to it point straight into these
// bytes, so a handler must copy whatever it wants to keep: the next receive overwrites them.
uint8_t Receive_buffer[NETGAME_RECEIVE_BUFFER];

// A failed check sets the error flag and leaves the cursor where it was. The flag stays set
// through later successful reads, so a handler can read a whole payload and test packet_has_error
// once at the end.
bool readable(net_packet* p, int32_t count)
{
    if (p->mode != PACKET_READING || p->end - p->cursor < count) {
        p->error = 1;
        return false;
    }
    return true;
}

// Unlike readable, this leaves the error flag alone: writers report lack of room only through
// their return value.
bool writable(const net_packet* p, int32_t count)
{
    return p->mode == PACKET_WRITING && packet_room(p) >= count;
}

void put_be(uint8_t* out, uint32_t value, int count)
{
    // Most significant byte first: 0x1234 with count 2 shifts by 8, then by 0, giving 0x12, 0x34.
    for (int i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(value >> (8 * (count - 1 - i)));
}

uint32_t get_be(const uint8_t* in, int count)
{
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) v = (v << 8) | in[i];
    return v;
}

// All or nothing: when the value does not fit, neither the buffer nor the cursor changes.
bool write_be(net_packet* p, uint32_t value, int count)
{
    if (!writable(p, count)) return false;
    put_be(p->cursor, value, count);
    p->cursor += count;
    return true;
}

// A failed read returns 0, which looks the same as a genuine zero; only the error flag tells them
// apart.
uint32_t read_be(net_packet* p, int count)
{
    if (!readable(p, count)) return 0;
    uint32_t v = get_be(p->cursor, count);
    p->cursor += count;
    return v;
}

void release(net_packet* p)
{
    // Only a buffer allocated by packet_begin is freed. Attached bytes belong to the caller and
    // are merely let go. Clearing the pointers and the flag below makes a repeated release do
    // nothing.
    if (p->owned) mem_free(p->begin);
    p->begin = p->end = p->cursor = nullptr;
    p->owned = false;
    p->mode = PACKET_EMPTY;
    p->error = 0;
    p->type = 0;
}

// A scaled value as its truncated fixed-point step; non-finite values count as 0 so the cast is
// defined, and the range is held so an overscaled value cannot wrap.
int32_t scaled_steps(float value, float scale, int32_t steps)
{
    const float f = scale != 0.0f ? value / scale * static_cast<float>(steps) : 0.0f;
    if (!std::isfinite(f)) return 0;
    const float t = std::trunc(f);
    // With steps 127 and scale 1, 0.5 gives 63.5 and truncates to 63, 2.0 gives 254 and is held at
    // 127, and -2.0 is held at -128. The lower bound is one step further out, matching the range
    // of a signed 8 or 16-bit integer.
    return t > steps ? steps : t < -steps - 1 ? -steps - 1 : static_cast<int32_t>(t);
}

using vector_writer = bool (*)(net_packet*, const vector3*, float);
using vector_reader = bool (*)(net_packet*, vector3*, float);

bool write_matrix_rows(net_packet* p, const matrix3* m, float scale, int32_t bytes, vector_writer write)
{
    // Room for all three rows is checked first, so a matrix is never left half written. The
    // forward, up, right order must match read_matrix_rows.
    if (!writable(p, bytes)) return false;
    return write(p, &m->forward, scale) && write(p, &m->up, scale) && write(p, &m->right, scale);
}

bool read_matrix_rows(net_packet* p, matrix3* m, float scale, vector_reader read)
{
    // The results are stored before being combined because a direct && chain would stop at the
    // first failure and leave later rows unassigned.
    const bool a = read(p, &m->forward, scale);
    const bool b = read(p, &m->up, scale);
    const bool c = read(p, &m->right, scale);
    return a && b && c;
}

// Takes an unused scale so that plain float vectors fit the vector_reader signature.
bool read_vector_float(net_packet* p, vector3* v, float) { return packet_read_vector(p, v); }

}  // namespace

net_packet::~net_packet() { release(this); }

// Sets the fields without freeing anything, so it is meant for a packet that owns no buffer;
// packet_reset is the call for one already in use.
void packet_construct(net_packet* p)
{
    p->begin = p->end = p->cursor = nullptr;
    p->error = p->type = 0;
    p->mode = PACKET_EMPTY;
    p->owned = false;
}

void packet_destroy(net_packet* p) { release(p); }
void packet_reset(net_packet* p) { release(p); }

// Drops whatever the packet held before. If the allocation fails the packet stays empty, and every
// later write returns false.
bool packet_begin(net_packet* p, uint8_t type)
{
    release(p);
    p->begin = static_cast<uint8_t*>(mem_alloc(PACKET_BUFFER_SIZE, MEM_TYPE_GENERAL));
    if (p->begin == nullptr) return false;
    p->owned = true;
    p->begin[0] = type;
    // Placeholder for the length, which packet_finish fills in once it is known.
    p->begin[1] = p->begin[2] = 0;
    p->type = type;
    p->cursor = p->begin + PACKET_HEADER_SIZE;
    p->end = p->begin + PACKET_BUFFER_SIZE;
    p->mode = PACKET_WRITING;
    return true;
}

void packet_finish(net_packet* p)
{
    if (p->mode != PACKET_WRITING) return;
    // The length counts the header and is taken from the cursor, so seeking back before finishing
    // cuts off what lies beyond.
    const int32_t length = static_cast<int32_t>(p->cursor - p->begin);
    put_be(p->begin + 1, static_cast<uint32_t>(length), 2);
    p->end = p->cursor;
    p->cursor = p->begin + PACKET_HEADER_SIZE;
    // From here the packet can be read back or sent, and further writes are refused. A second
    // packet_finish returns at the mode check.
    p->mode = PACKET_READING;
}

// Borrows the bytes without copying, so they must outlive the packet's use, and the three header
// bytes must be present. A length out of range leaves the packet empty, which packet_dispatch
// ignores.
void packet_attach(net_packet* p, const uint8_t* bytes)
{
    release(p);
    const int32_t length = static_cast<int32_t>(get_be(bytes + 1, 2));
    if (length < PACKET_HEADER_SIZE || length >= PACKET_BUFFER_SIZE) return;
    // Read-only use: the reader never writes through these pointers.
    p->begin = const_cast<uint8_t*>(bytes);
    p->end = p->begin + length;
    p->cursor = p->begin + PACKET_HEADER_SIZE;
    p->type = bytes[0];
    p->mode = PACKET_READING;
}

void packet_seek(net_packet* p, int32_t offset, int32_t whence)
{
    if (p->mode == PACKET_EMPTY) return;
    // Whence 1 counts from the start of the header, 2 from the end, 3 from the payload, and any
    // other value from the current position.
    uint8_t* from = whence == 1 ? p->begin : whence == 2 ? p->end : whence == 3 ? p->begin + PACKET_HEADER_SIZE
                                                                                 : p->cursor;
    // Worked out as an offset and clamped before a pointer is formed: at position 10, an offset of
    // -50 gives -40 and lands on 0.
    const ptrdiff_t at = (from - p->begin) + offset;
    const ptrdiff_t last = p->end - p->begin;
    p->cursor = p->begin + (at < 0 ? 0 : at > last ? last : at);
}

uint8_t packet_read_u8(net_packet* p) { return static_cast<uint8_t>(read_be(p, 1)); }
int8_t packet_read_s8(net_packet* p) { return static_cast<int8_t>(read_be(p, 1)); }
bool packet_read_bool(net_packet* p) { return read_be(p, 1) != 0; }
uint16_t packet_read_u16(net_packet* p) { return static_cast<uint16_t>(read_be(p, 2)); }
uint32_t packet_read_u32(net_packet* p) { return read_be(p, 4); }

float packet_read_float(net_packet* p)
{
    const uint32_t bits = read_be(p, 4);
    float f;
    // Copies the bit pattern unchanged, so infinities and NaNs from the wire reach the caller;
    // only the scaled formats exclude them.
    std::memcpy(&f, &bits, 4);
    return f;
}

float packet_read_scaled16(net_packet* p, float scale)
{
    // The cast to int16_t restores the sign. 5.0 at scale 10 is sent as 16383 and comes back as
    // about 4.9998, since the writer truncates. Both sides must use the same scale.
    return static_cast<float>(static_cast<int16_t>(read_be(p, 2))) * (1.0f / 32767.0f) * scale;
}

float packet_read_scaled8(net_packet* p, float scale)
{
    return static_cast<float>(static_cast<int8_t>(read_be(p, 1))) * (1.0f / 127.0f) * scale;
}

// Consumes the string up to its terminator even when the buffer is too small, so the next field
// still lines up: with size 4, "hello" is stored as "hel" and the cursor moves 6 bytes. A string
// without a terminator ends at the packet's end without setting the error flag.
void packet_read_string(net_packet* p, char* buffer, int32_t size)
{
    if (size > 0) buffer[0] = '\0';
    if (!readable(p, 1)) return;
    int32_t kept = 0;
    while (p->cursor < p->end) {
        const char c = static_cast<char>(*p->cursor++);
        if (c == '\0') break;
        if (kept < size - 1) buffer[kept++] = c;
    }
    if (size > 0) buffer[kept] = '\0';
}

// A short read is not an error here: it copies what is left and returns that count, so the caller
// must compare it with what it asked for.
int32_t packet_read_bytes(net_packet* p, void* buffer, int32_t count)
{
    if (p->mode != PACKET_READING || count <= 0) return 0;
    const int32_t left = static_cast<int32_t>(p->end - p->cursor);
    const int32_t n = count < left ? count : left;
    std::memcpy(buffer, p->cursor, static_cast<size_t>(n));
    p->cursor += n;
    return n;
}

namespace {

// Three components through one scalar reader; true when all three were there.
template <typename Read>
bool read_components(net_packet* p, vector3* v, int32_t bytes, Read read)
{
    // Tested before the reads move the cursor. With 8 bytes left of 12, x and y are read, z
    // becomes 0, the error flag is set and the result is false.
    const bool ok = p->mode == PACKET_READING && p->end - p->cursor >= bytes;
    v->x = read(p);
    v->y = read(p);
    v->z = read(p);
    return ok;
}

}  // namespace

bool packet_read_vector(net_packet* p, vector3* v) { return read_components(p, v, 12, packet_read_float); }

bool packet_read_vector16(net_packet* p, vector3* v, float scale)
{
    return read_components(p, v, 6, [scale](net_packet* q) { return packet_read_scaled16(q, scale); });
}

bool packet_read_vector8(net_packet* p, vector3* v, float scale)
{
    return read_components(p, v, 3, [scale](net_packet* q) { return packet_read_scaled8(q, scale); });
}

bool packet_read_matrix(net_packet* p, matrix3* m) { return read_matrix_rows(p, m, 1.0f, read_vector_float); }
bool packet_read_matrix16(net_packet* p, matrix3* m, float scale)
{
    return read_matrix_rows(p, m, scale, packet_read_vector16);
}
bool packet_read_matrix8(net_packet* p, matrix3* m, float scale)
{
    return read_matrix_rows(p, m, scale, packet_read_vector8);
}

bool packet_write_u8(net_packet* p, uint8_t value) { return write_be(p, value, 1); }
bool packet_write_s8(net_packet* p, int8_t value) { return write_be(p, static_cast<uint8_t>(value), 1); }

// An out-of-range value is refused rather than wrapped, and nothing is written.
bool packet_write_s8_checked(net_packet* p, int32_t value)
{
    if (value < -128 || value > 127) return false;
    return packet_write_s8(p, static_cast<int8_t>(value));
}

// Only exactly 1 is sent as true; a value such as 2 goes out as 0.
bool packet_write_bool(net_packet* p, int32_t value) { return write_be(p, value == 1 ? 1 : 0, 1); }
bool packet_write_u16(net_packet* p, uint16_t value) { return write_be(p, value, 2); }
bool packet_write_u32(net_packet* p, uint32_t value) { return write_be(p, value, 4); }
bool packet_write_s32(net_packet* p, int32_t value) { return write_be(p, static_cast<uint32_t>(value), 4); }

bool packet_write_float(net_packet* p, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return write_be(p, bits, 4);
}

bool packet_write_bytes(net_packet* p, const void* bytes, int32_t count)
{
    if (count < 0 || !writable(p, count)) return false;
    std::memcpy(p->cursor, bytes, static_cast<size_t>(count));
    p->cursor += count;
    return true;
}

bool packet_write_string(net_packet* p, const char* text)
{
    // The terminator is sent too, because packet_read_string stops at it: "abc" takes 4 bytes. The
    // string goes in whole or not at all.
    return packet_write_bytes(p, text, static_cast<int32_t>(std::strlen(text)) + 1);
}

bool packet_write_scaled16(net_packet* p, float value, float scale)
{
    // Passing through int16_t keeps the two's complement bits: -1.0 at scale 1 becomes -32767 and
    // is sent as 0x8001.
    return write_be(p, static_cast<uint16_t>(static_cast<int16_t>(scaled_steps(value, scale, 32767))), 2);
}

bool packet_write_scaled8(net_packet* p, float value, float scale)
{
    return write_be(p, static_cast<uint8_t>(static_cast<int8_t>(scaled_steps(value, scale, 127))), 1);
}

bool packet_write_vector(net_packet* p, const vector3* v)
{
    // The check for all 12 bytes comes first so that a full packet cannot end up with only x or y
    // written.
    return writable(p, 12) && packet_write_float(p, v->x) && packet_write_float(p, v->y) &&
           packet_write_float(p, v->z);
}

bool packet_write_vector16(net_packet* p, const vector3* v, float scale)
{
    return writable(p, 6) && packet_write_scaled16(p, v->x, scale) && packet_write_scaled16(p, v->y, scale) &&
           packet_write_scaled16(p, v->z, scale);
}

bool packet_write_vector8(net_packet* p, const vector3* v, float scale)
{
    return writable(p, 3) && packet_write_scaled8(p, v->x, scale) && packet_write_scaled8(p, v->y, scale) &&
           packet_write_scaled8(p, v->z, scale);
}

bool packet_write_matrix(net_packet* p, const matrix3* m)
{
    // The lambda drops the scale to match vector_writer; 36 is three rows of 12 bytes.
    return write_matrix_rows(p, m, 1.0f, 36, [](net_packet* q, const vector3* v, float) {
        return packet_write_vector(q, v);
    });
}
bool packet_write_matrix16(net_packet* p, const matrix3* m, float scale)
{
    return write_matrix_rows(p, m, scale, 18, packet_write_vector16);
}
bool packet_write_matrix8(net_packet* p, const matrix3* m, float scale)
{
    return write_matrix_rows(p, m, scale, 9, packet_write_vector8);
}

// An empty packet counts as being at its end, so a loop that reads until then stops at once.
bool packet_at_end(const net_packet* p) { return p->mode == PACKET_EMPTY || p->cursor >= p->end; }
bool packet_has_error(const net_packet* p) { return p->error != 0; }
void packet_set_error(net_packet* p) { p->error = 1; }
uint8_t packet_get_type(const net_packet* p) { return p->type; }
const uint8_t* packet_data(const net_packet* p) { return p->begin; }

int32_t packet_total_length(const net_packet* p)
{
    // Gives 0 while the packet is still being written, so it must be finished before its length is
    // used for sending.
    return p->mode == PACKET_READING ? static_cast<int32_t>(p->end - p->begin) : 0;
}

int32_t packet_room(const net_packet* p)
{
    if (p->mode != PACKET_WRITING) return 0;
    // Measured against PACKET_MAX_LENGTH, not against end, which marks the whole allocated buffer
    // during writing.
    return static_cast<int32_t>(p->begin + PACKET_MAX_LENGTH - p->cursor);
}

void packet_fill_directions()
{
    // The position in the list is the packet type, so entries must stay in type order.
    static const uint8_t table[PKT_TYPE_COUNT] = {
        PACKET_TO_NOBODY,
        PACKET_TO_SERVER, PACKET_TO_CLIENT, PACKET_TO_CLIENT, PACKET_TO_SERVER,   // 1-4
        PACKET_TO_CLIENT, PACKET_TO_CLIENT, PACKET_TO_CLIENT, PACKET_TO_SERVER,   // 5-8
        PACKET_TO_CLIENT, PACKET_TO_CLIENT, PACKET_TO_SERVER, PACKET_TO_CLIENT,   // 9-12
        PACKET_TO_SERVER, PACKET_TO_CLIENT, PACKET_TO_CLIENT, PACKET_TO_SERVER,   // 13-16
        PACKET_TO_BOTH,                                                           // 17
    };
    std::memcpy(Directions, table, sizeof Directions);
}

uint8_t packet_direction(int32_t type)
{
    // The type comes straight from the wire and may exceed the table. Such types go to nobody,
    // which also keeps packet_dispatch from indexing Handlers out of range.
    return type >= 0 && type < PKT_TYPE_COUNT ? Directions[type] : static_cast<uint8_t>(PACKET_TO_NOBODY);
}

void packet_set_handler(int32_t type, packet_handler handler)
{
    // Type 0 cannot be registered. A second call for a type replaces its handler, and null removes
    // it.
    if (type > 0 && type < PKT_TYPE_COUNT) Handlers[type] = handler;
}

void packet_dispatch(net_packet* p, const net_address& sender)
{
    if (p->mode != PACKET_READING) return;
    const uint8_t direction = packet_direction(p->type);
    const bool client = netgame_is_client();
    const bool server = netgame_is_server();
    if (!(direction == PACKET_TO_BOTH || (direction == PACKET_TO_CLIENT && client) ||
          (direction == PACKET_TO_SERVER && server)))
        return;
    // A joining machine is not yet an accepted sender, so the server lets its join request
    // through; everything else must come from a sender netgame_accepts_sender approves.
    if (!(server && p->type == PKT_JOIN_REQUEST) && !netgame_accepts_sender(sender)) return;
    if (Handlers[p->type] != nullptr) Handlers[p->type](p, sender);
}

// Walks packets laid end to end and returns the bytes consumed. In 20 bytes, packets of 8 and 12
// give 20; if the second claims 15, that exceeds the 12 left, so the walk stops and returns 8.
int32_t netgame_split_datagram(const uint8_t* bytes, int32_t length, const net_address& sender)
{
    int32_t offset = 0;
    while (length - offset >= PACKET_HEADER_SIZE) {
        const int32_t size = static_cast<int32_t>(get_be(bytes + offset + 1, 2));
        // The lower bound also guarantees progress, since a size of 0 would leave the offset
        // unchanged forever. After a bad size the next packet's start is unknown, so the rest is
        // dropped.
        if (size < PACKET_HEADER_SIZE || size >= PACKET_BUFFER_SIZE || size > length - offset) break;
        net_packet p;
        packet_attach(&p, bytes + offset);
        packet_dispatch(&p, sender);
        offset += size;
    }
    return offset;
}

void netgame_receive_all()
{
    hxnet_poll();
    net_address sender{};
    while (hxnet_channel_has_data(0) == 1) {
        const int n = hxnet_receive(Receive_buffer, NETGAME_RECEIVE_BUFFER, &sender);
        // A client discards the whole datagram here. A server cannot, because a join request comes
        // from an address it does not know yet; packet_dispatch checks each packet instead.
        if (netgame_is_client() && !netgame_accepts_sender(sender)) continue;
        netgame_split_datagram(Receive_buffer, n, sender);
    }
    auto drain = [](net_player* r) {
        // The socket is tested again on every pass because a handler run by the split may have
        // changed it.
        while (r->socket != -1) {
            const int got = nw_ReceiveReliable(r->socket, Receive_buffer, NETGAME_RECEIVE_BUFFER);
            if (got <= 0) break;
            netgame_split_datagram(Receive_buffer, got, r->address);
        }
    };
    if (netgame_is_server()) {
        // A handler may remove entries: look each one up again by index.
        for (int32_t i = 0; i < netgame_player_count(); ++i) {
            net_player* r = netgame_player_at(i);
            if (r != nullptr && !r->local) drain(r);
        }
    } else if (netgame_is_client() && netgame_local_record() != nullptr) {
        // A client's reliable link is the socket in its own local record, and handlers receive
        // that record's address as the sender.
        drain(netgame_local_record());
    }
}

void netgame_send_to_address(const net_address& address, net_packet* p)
{
    if (p->mode == PACKET_WRITING) packet_finish(p);
    hxnet_send(address, p->begin, packet_total_length(p));
}

namespace {

void send_to(net_player* r, net_packet* p, uint32_t flags, bool reliable)
{
    if (r == nullptr) return;
    if ((flags & NETGAME_SEND_JOINED_ONLY) && r->join_state != NETGAME_JOINED) return;
    // The first recipient finishes the packet; later ones in a send to all find it in reading mode
    // and reuse the same bytes.
    if (p->mode == PACKET_WRITING) packet_finish(p);
    if (p->mode != PACKET_READING) return;
    if (!r->local) {
        if (reliable) {
            // A player without a reliable socket is skipped silently, with no fallback to an
            // unreliable send.
            if (r->socket != -1) nw_SendReliable(r->socket, p->begin, packet_total_length(p));
        } else {
            hxnet_send(r->address, p->begin, packet_total_length(p));
        }
        return;
    }
    if (flags & NETGAME_SEND_NOT_LOCAL) return;
    // Handlers read from the cursor: each local delivery starts at the payload.
    packet_seek(p, 0, 3);
    // Local delivery skips the network and runs the handler before the send returns, but the
    // direction and sender checks still apply.
    packet_dispatch(p, r->address);
    // The handler has moved the cursor; rewinding leaves the packet ready to be read again from
    // its payload.
    packet_seek(p, 0, 3);
}

}  // namespace

void netgame_send_unreliable(net_player* player, net_packet* p, uint32_t flags) { send_to(player, p, flags, false); }
void netgame_send_reliable(net_player* player, net_packet* p, uint32_t flags) { send_to(player, p, flags, true); }

void netgame_send_unreliable_all(net_packet* p, uint32_t flags)
{
    // The count is read again on each pass because a local delivery may run a handler that changes
    // the player list; send_to ignores a null entry.
    for (int32_t i = 0; i < netgame_player_count(); ++i) send_to(netgame_player_at(i), p, flags, false);
}

void netgame_send_reliable_all(net_packet* p, uint32_t flags)
{
    for (int32_t i = 0; i < netgame_player_count(); ++i) send_to(netgame_player_at(i), p, flags, true);
}
