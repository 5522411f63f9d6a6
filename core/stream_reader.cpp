// Stream reader: memory-mode reads walk the block; file-mode reads forward to the file object.
#include "core/stream_reader.h"

#include "core/cfile.h"

#include <cstdio>
#include <cstring>

// Gives callers one set of read functions over two sources, a block of memory or an open file
// object. In file mode calls pass straight to the file; otherwise they work on the reader's own
// position, version and error, mostly through take, which checks bounds before it copies.
// Versioned reads return the caller's default without consuming anything when the data's version
// is below the one asked for. Opening clears the whole reader, so set the version afterwards. An
// error in memory mode stays set until the reader is opened again.
void stream_init(stream_reader* s)
{
    *s = stream_reader{};
    s->mode = STREAM_MODE_NONE;
    s->size = -1;
}

void stream_open_memory(stream_reader* s, const void* data, int32_t size, const char* name)
{
    stream_init(s);
    s->mode = STREAM_MODE_MEMORY;
    // The block is not copied, so it must outlive the reads.
    s->data = static_cast<const uint8_t*>(data);
    s->size = size < 0 ? 0 : size;
    std::snprintf(s->name, sizeof(s->name), "%s", name ? name : "");
}

void stream_attach_file(stream_reader* s, cfile* file)
{
    stream_init(s);
    s->mode = STREAM_MODE_FILE;
    s->file = file;
}

// A file-mode reader with a null file counts as neither file nor memory, so its reads end in
// take's error instead of reaching through the null pointer.
static bool is_file(const stream_reader* s)
{
    return s->mode == STREAM_MODE_FILE && s->file != nullptr;
}

static bool is_memory(const stream_reader* s)
{
    return s->mode == STREAM_MODE_MEMORY;
}

int32_t stream_tell(const stream_reader* s)
{
    return is_file(s) ? file_tell(s->file) : s->position;
}

int32_t stream_seek(stream_reader* s, int32_t offset, int32_t whence)
{
    if (is_file(s))
        return file_seek(s->file, offset, whence);
    // Only a forward skip that stays inside the block; compared without overflow.
    if (is_memory(s) && whence == 1 && offset > 0 && offset < s->size - s->position) {
        s->position += offset;
        return 0;
    }
    // Landing exactly on the end is refused too: with size 10 and position 4, a skip of 5 works
    // and a skip of 6 sets the error.
    s->error = -1;
    return -1;
}

bool stream_eof(const stream_reader* s)
{
    // A reader that was only initialised is at its end, as position 0 is not below size -1.
    return is_file(s) ? file_eof(s->file) : s->position >= s->size;
}

int32_t stream_error(const stream_reader* s)
{
    return is_file(s) ? file_error(s->file) : s->error;
}

// Closes the attached file, so the caller must not close it again. In memory mode nothing happens
// and the block stays the caller's.
void stream_close(stream_reader* s)
{
    if (is_file(s))
        file_close(s->file);
}

const char* stream_get_name(const stream_reader* s)
{
    return is_file(s) ? file_get_base_name(s->file) : s->name;
}

// In file mode the version lives in the file object, so code using that file directly sees the
// change as well.
void stream_set_version(stream_reader* s, int32_t version)
{
    if (is_file(s))
        file_set_version(s->file, version);
    else
        s->version = version;
}

int32_t stream_get_version(const stream_reader* s)
{
    return is_file(s) ? file_get_version(s->file) : s->version;
}

bool stream_version_at_least(const stream_reader* s, int32_t n)
{
    return is_file(s) ? file_version_at_least(s->file, n) : s->version >= n;
}

// Memory mode: width bytes from the block, or error -1 and nothing when they are not all there.
static bool take(stream_reader* s, void* out, int32_t width)
{
    // Subtracting the position keeps a huge width from overflowing the test. A failed read moves
    // nothing, so a smaller one may still succeed afterwards.
    if (!is_memory(s) || width < 0 || width > s->size - s->position) {
        s->error = -1;
        return false;
    }
    // Copied as it stands, so values must be stored in the machine's own byte order; memcpy also
    // copes with unaligned positions.
    std::memcpy(out, s->data + s->position, static_cast<size_t>(width));
    s->position += width;
    return true;
}

int32_t stream_read_bytes(stream_reader* s, void* destination, int32_t n)
{
    if (is_file(s))
        return file_read(s->file, destination, n, 0);
    // All or nothing: a request for more than is left returns 0 and leaves destination untouched.
    return take(s, destination, n) ? n : 0;
}

template <typename T>
static T take_value(stream_reader* s)
{
    T v{};
    // A failed read gives zero, so callers tell it from a stored zero by stream_error.
    if (!take(s, &v, static_cast<int32_t>(sizeof(T))))
        return T{};
    return v;
}

uint8_t stream_read_byte(stream_reader* s)
{
    return is_file(s) ? file_read_uchar(s->file) : take_value<uint8_t>(s);
}

int16_t stream_read_short(stream_reader* s)
{
    return is_file(s) ? file_read_short(s->file) : take_value<int16_t>(s);
}

uint16_t stream_read_ushort(stream_reader* s)
{
    return is_file(s) ? file_read_ushort(s->file) : take_value<uint16_t>(s);
}

int32_t stream_read_int(stream_reader* s)
{
    return is_file(s) ? file_read_int(s->file) : take_value<int32_t>(s);
}

int32_t stream_read_shorts(stream_reader* s, int16_t* destination, int32_t count)
{
    if (is_file(s))
        return file_read_shorts(s->file, destination, count);
    // Dividing the bytes left keeps count * 2 from overflowing; with 5 bytes left, a count of 2 is
    // the largest accepted.
    if (count < 0 || count > (s->size - s->position) / 2) {
        s->error = -1;
        return -1;
    }
    // The test above guarantees that this succeeds, so its result is not needed.
    take(s, destination, count * 2);
    return 0;
}

static bool too_low(const stream_reader* s, int32_t min_version)
{
    return s->version < min_version;
}

uint8_t stream_read_byte_v(stream_reader* s, int32_t min_version, uint8_t def)
{
    if (is_file(s))
        return file_read_uchar(s->file, min_version, def);
    // def stands for data too old to hold the field; a read that runs past the block gives 0, not
    // def.
    return too_low(s, min_version) ? def : take_value<uint8_t>(s);
}

bool stream_read_bool(stream_reader* s, int32_t min_version, bool def)
{
    if (is_file(s))
        return file_read_bool(s->file, min_version, def);
    return too_low(s, min_version) ? def : take_value<uint8_t>(s) != 0;
}

int32_t stream_read_int_v(stream_reader* s, int32_t min_version, int32_t def)
{
    if (is_file(s))
        return file_read_int(s->file, min_version, def);
    return too_low(s, min_version) ? def : take_value<int32_t>(s);
}

uint32_t stream_read_uint_v(stream_reader* s, int32_t min_version, uint32_t def)
{
    if (is_file(s))
        return file_read_uint(s->file, min_version, def);
    return too_low(s, min_version) ? def : take_value<uint32_t>(s);
}

float stream_read_float(stream_reader* s, int32_t min_version, float def)
{
    if (is_file(s))
        return file_read_float(s->file, min_version, def);
    return too_low(s, min_version) ? def : take_value<float>(s);
}

void stream_read_vector(stream_reader* s, vector3* out, int32_t min_version, const vector3& def)
{
    if (is_file(s)) {
        file_read_vector(s->file, out, min_version, def);
        return;
    }
    if (too_low(s, min_version)) {
        *out = def;
        return;
    }
    float xyz[3];
    // Taken as one piece, so a short block leaves out unchanged rather than half filled, unlike
    // the single-value reads, which give zero.
    if (take(s, xyz, 12))
        *out = {xyz[0], xyz[1], xyz[2]};
}

void stream_read_quat(stream_reader* s, quat* out, int32_t min_version, const quat& def)
{
    if (is_file(s)) {
        file_read_quat(s->file, out, min_version, def);
        return;
    }
    if (too_low(s, min_version)) {
        *out = def;
        return;
    }
    float xyzw[4];
    if (take(s, xyzw, 16))
        *out = {xyzw[0], xyzw[1], xyzw[2], xyzw[3]};
}

void stream_read_color(stream_reader* s, uint8_t* rgba, int32_t min_version, const uint8_t* def)
{
    if (is_file(s)) {
        file_read_color(s->file, rgba, min_version, def);
        return;
    }
    if (too_low(s, min_version)) {
        std::memcpy(rgba, def, 4);
        return;
    }
    // Byte by byte, so a block with two bytes left fills two components and sets the others to 0.
    for (int i = 0; i < 4; ++i)
        rgba[i] = stream_read_byte_v(s, 0, 0);
}

void stream_read_matrix(stream_reader* s, matrix3* out, int32_t min_version, const matrix3& def)
{
    if (is_file(s)) {
        file_read_matrix(s->file, out, min_version, def);
        return;
    }
    if (too_low(s, min_version)) {
        *out = def;
        return;
    }
    // The stored order is forward, right, up. The version was tested above, so the inner reads ask
    // for version 0.
    stream_read_vector(s, &out->forward, 0, Default_vector);
    stream_read_vector(s, &out->right, 0, Default_vector);
    stream_read_vector(s, &out->up, 0, Default_vector);
}

void stream_read_transform(stream_reader* s, matrix43* out, int32_t min_version, const matrix43& def)
{
    if (is_file(s)) {
        file_read_transform(s->file, out, min_version, def);
        return;
    }
    if (too_low(s, min_version)) {
        *out = def;
        return;
    }
    // m<row><column>, rows right, up, forward, column by column, then the origin.
    vector3* rows[3] = {&out->rot.right, &out->rot.up, &out->rot.forward};
    // The file order is right.x, up.x, forward.x, right.y and so on, nine floats before the
    // origin. It differs from the row-by-row order of stream_read_matrix, so the two layouts
    // cannot be exchanged.
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            float v = stream_read_float(s, 0, 0.0f);
            float* c[3] = {&rows[row]->x, &rows[row]->y, &rows[row]->z};
            *c[column] = v;
        }
    }
    out->origin.x = stream_read_float(s, 0, 0.0f);
    out->origin.y = stream_read_float(s, 0, 0.0f);
    out->origin.z = stream_read_float(s, 0, 0.0f);
}

static void copy_default(char* out, int32_t size, const char* def)
{
    if (size > 0)
        std::snprintf(out, static_cast<size_t>(size), "%s", def ? def : "");
}

void stream_read_string(stream_reader* s, char* out, int32_t size, int32_t min_version, const char* def)
{
    if (is_file(s)) {
        file_read_string(s->file, out, size, min_version, def);
        return;
    }
    // -1 means no stated limit: the buffer is treated as 65535 bytes.
    if (size == -1)
        size = 65535;
    if (too_low(s, min_version)) {
        copy_default(out, size, def);
        return;
    }
    int32_t n = stream_read_ushort(s);
    // One byte is kept for the terminator: a stored length of 10 with size 8 keeps 7 characters.
    int32_t keep = n < size ? n : (size > 0 ? size - 1 : 0);
    if (keep > 0 && !take(s, out, keep))
        keep = 0;
    if (size > 0)
        out[keep] = '\0';
    // The characters that did not fit are still consumed, 3 in that example, so the next read
    // starts behind the string. An error ends the loop, since nothing more can be taken.
    for (int32_t i = keep; i < n && s->error == 0; ++i)
        take_value<uint8_t>(s);
}

void stream_read_cstring(stream_reader* s, char* out, int32_t max_length, int32_t min_version, const char* def)
{
    if (is_file(s)) {
        file_read_cstring(s->file, out, max_length, min_version, def);
        return;
    }
    int32_t size = max_length == -1 ? 65535 : max_length;
    if (too_low(s, min_version)) {
        copy_default(out, size, def);
        return;
    }
    // Treated as the buffer's size so that the terminator always fits.
    int32_t kept = 0;
    // Reads on to the zero byte even when the buffer is full: "hello" with size 4 keeps "hel" and
    // advances 6 bytes. The end of the block also ends the string, without setting the error.
    while (s->position < s->size) {
        char c = static_cast<char>(s->data[s->position++]);
        if (c == '\0')
            break;
        if (kept + 1 < size)
            out[kept++] = c;
    }
    if (size > 0)
        out[kept] = '\0';
}
