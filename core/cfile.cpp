// File object: locating, slots, the buffered read, typed and versioned reads and writes.
#include "core/cfile.h"

#include "core/async_read.h"
#include "core/file_index.h"
#include "core/nan_scrub.h"
#include "platform/os/os_file.h"

#include <bit>
#include <cstdio>
#include <cstring>

// Connects a cfile, which holds the name, size and slot number, with a file_slot, which holds the
// OS file, position, read buffer, version and first error. file_open claims a slot, the typed
// reads and writes go through file_read and file_write, and file_close releases it. Versioned
// reads compare the slot's version with a minimum and use a default for fields the file is too old
// to hold, so file_set_version must come before them. The serialise functions choose a direction
// from the open mode.
static_assert(std::endian::native == std::endian::little, "file data is little-endian and copied as stored");

// A slot is free when its mode is 0. A cfile refers to its slot by index into this array.
file_slot File_slots[FILE_SLOT_COUNT];

// Returns null for a null or closed object, which lets the small queries below give a neutral
// answer: position 0, error 0, at end of file.
static file_slot* slot_of(const cfile* f)
{
    if (f == nullptr || f->slot < 0 || f->slot >= FILE_SLOT_COUNT)
        return nullptr;
    return &File_slots[f->slot];
}

void file_init(cfile* f)
{
    // A slot of -1 means closed and a size of -1 means not yet known. Both must be set before
    // other calls, since 0 is a valid slot.
    f->location_id = 0;
    f->located = 0;
    f->path[0] = '\0';
    f->slot = -1;
    f->size = -1;
}

void file_destroy(cfile* f)
{
    if (f->slot >= 0)
        file_close(f);
}

static bool is_absolute(const char* name)
{
    // Recognises a drive letter with a colon, or a leading slash of either kind. The check on
    // name[0] keeps name[1] from being read past an empty string.
    return (name[0] != '\0' && name[1] == ':') || name[0] == '/' || name[0] == '\\';
}

static void set_path(cfile* f, const char* path)
{
    std::snprintf(f->path, sizeof(f->path), "%s", path);
}

bool file_locate(cfile* f, const char* name, int32_t)
{
    if (name == nullptr || name[0] == '\0')
        return false;
    const char* key = name;
    char base[FS_MAX_PATH];
    // An absolute name is looked up by its bare file name, while a relative one is looked up as
    // given.
    if (is_absolute(name)) {
        path_strip_directory(base, name);
        key = base;
    }
    fileindex_entry* entry = fileindex_find(key);
    // A failed lookup leaves the object's earlier path, size and located flag as they were.
    if (entry == nullptr)
        return false;
    f->location_id = 0;
    f->size = entry->size;
    // A loose file takes its path from the index; a packed one keeps the key it was found by.
    if (entry->path != nullptr && !(entry->flags & FILEINDEX_FLAG_PACKED))
        set_path(f, entry->path);
    else
        set_path(f, key);
    f->located = 1;
    return true;
}

static int take_file_slot()
{
    for (int i = 0; i < FILE_SLOT_COUNT; ++i) {
        if (File_slots[i].mode == 0)
            return i;
    }
    return -1;
}

static void start_slot(file_slot& s, cfile* f, int32_t flags, int32_t size, int32_t os_file)
{
    // A nonzero mode is what marks the slot as taken.
    s.mode = flags;
    s.scramble = 0;
    // Fields with a minimum version above 0 read as their defaults until file_set_version raises
    // this.
    s.version = 0;
    s.error = 0;
    s.position = 0;
    s.size = size;
    // Minus one means that the buffer holds nothing usable.
    s.buffer_start = -1;
    s.buffer_position = 0;
    s.buffered_length = 0;
    s.os_file = os_file;
    // The slot points back at the cfile, so the object must not be moved or copied elsewhere while
    // it is open.
    s.owner = f;
    s.written_total = 0;
}

int32_t file_open(cfile* f, const char* name, int32_t flags, int32_t path_set)
{
    // An object that is already open gives up its slot first; otherwise that slot would stay
    // taken.
    if (f->slot >= 0)
        file_close(f);
    if (flags & FILE_READ) {
        if (!file_locate(f, name, path_set) && !(flags & FILE_WRITE))
            return FILE_ERR_NOT_FOUND;
    } else if (flags & FILE_WRITE) {
        if (name == nullptr || name[0] == '\0')
            return FILE_ERR_NOT_FOUND;
        set_path(f, name);
    }
    char base[FS_MAX_PATH];
    if (flags & FILE_WRITE) {
        // The slot is found before the OS file is opened, so running out of slots leaves no OS
        // file behind. It is marked as taken only by start_slot, after the open succeeded.
        int i = take_file_slot();
        if (i < 0)
            return FILE_ERR_NO_SLOT;
        path_strip_directory(base, f->path);
        int os = osfile_open(base, OSFILE_MODE_WRITE);
        if (os < 0)
            return FILE_ERR_IO;
        start_slot(File_slots[i], f, flags, 0, os);
        f->slot = i;
        f->located = 1;
        return 0;
    }
    if (!f->located)
        return FILE_ERR_NOT_FOUND;
    int i = take_file_slot();
    if (i < 0)
        return FILE_ERR_NO_SLOT;
    path_strip_directory(base, f->path);
    int os = osfile_open(base, 0);
    if (os < 0)
        return FILE_ERR_NOT_FOUND;
    // An unknown size becomes 0, and file_read treats the slot's size as the end of the data.
    start_slot(File_slots[i], f, flags, f->size < 0 ? 0 : f->size, os);
    f->slot = i;
    return 0;
}

int32_t file_close(cfile* f)
{
    file_slot* s = slot_of(f);
    if (s == nullptr)
        return 0;
    // A failure while closing is reported only if nothing went wrong before it.
    if (!osfile_close(s->os_file) && s->error == 0)
        s->error = FILE_ERR_IO;
    // Taken before the slot is released. A caller that writes a file can check this one result to
    // learn of an earlier failed write.
    int32_t result = s->error;
    // The index took the size when the name was added, before anything was written: refresh
    // it so that the file reads back whole in this run.
    if (s->mode & FILE_WRITE) {
        char base[FS_MAX_PATH];
        path_strip_directory(base, f->path);
        fileindex_entry* e = fileindex_find(base);
        if (e != nullptr && e->path != nullptr && !(e->flags & FILEINDEX_FLAG_PACKED)) {
            char os_path[FS_MAX_PATH];
            // The OS file is already closed here, so the size covers what was written.
            if (path_resolve_os(e->path, os_path))
                e->size = osfile_get_size(os_path);
            f->size = e->size;
        }
    }
    s->mode = 0;
    s->owner = nullptr;
    s->os_file = -1;
    f->slot = -1;
    return result;
}

void file_close_all()
{
    for (file_slot& s : File_slots) {
        // Closes through the owner, so that each cfile also forgets its slot number.
        if (s.mode != 0 && s.owner != nullptr)
            file_close(s.owner);
    }
}

int32_t file_size(cfile* f, const char* name, int32_t path_set)
{
    if (name != nullptr && !file_locate(f, name, path_set))
        return FILE_ERR_NOT_FOUND;
    // Looks the size up when it is still unknown; a name that is not in the index leaves it at -1.
    if (f->size < 0) {
        char base[FS_MAX_PATH];
        path_strip_directory(base, f->path);
        if (const fileindex_entry* e = fileindex_find(base))
            f->size = e->size;
    }
    return f->size;
}

int32_t file_tell(const cfile* f)
{
    const file_slot* s = slot_of(f);
    return s ? s->position : 0;
}

bool file_eof(const cfile* f)
{
    const file_slot* s = slot_of(f);
    // True at the end even before a read has failed. Reading exactly the last byte sets this but
    // no error.
    return s == nullptr || s->position >= s->size;
}

int32_t file_error(const cfile* f)
{
    const file_slot* s = slot_of(f);
    return s ? s->error : 0;
}

bool file_is_open(const cfile* f)
{
    return f->slot >= 0;
}

int32_t file_test_mode(const cfile* f, int32_t mask)
{
    const file_slot* s = slot_of(f);
    return s ? (s->mode & mask) : 0;
}

bool file_version_at_least(const cfile* f, int32_t n)
{
    const file_slot* s = slot_of(f);
    // A closed file answers false, even for version 0.
    return s != nullptr && s->version >= n;
}

int32_t file_get_version(const cfile* f)
{
    const file_slot* s = slot_of(f);
    return s ? s->version : 0;
}

void file_set_version(cfile* f, int32_t version)
{
    if (file_slot* s = slot_of(f))
        s->version = version;
}

const char* file_get_path(const cfile* f)
{
    return f->path;
}

const char* file_get_base_name(const cfile* f)
{
    // Points into the object's own path, so the result changes with the next locate or open. A
    // path of a/b.txt gives b.txt, and one that ends in a separator gives an empty string.
    const char* last = f->path;
    for (const char* p = f->path; *p != '\0'; ++p) {
        if (path_is_separator(*p))
            last = p + 1;
    }
    return last;
}

static void set_error(file_slot* s, int32_t error)
{
    // The first error wins, because later ones tend to follow from it. A file shorter than its
    // stated size reports FILE_ERR_IO, and the FILE_ERR_EOF set after it is dropped.
    if (s->error == 0)
        s->error = error;
}

int32_t file_seek(cfile* f, int32_t offset, int32_t whence)
{
    file_slot* s = slot_of(f);
    if (s == nullptr || s->os_file < 0)
        return -1;
    // Added up in 64 bits, so that an offset and a position near the limit cannot overflow before
    // the range check.
    int64_t target = offset;
    if (whence == 1)
        target += s->position;
    else if (whence == 2)
        target += file_size(f);
    if (target < 0 || target > INT32_MAX)
        return -1;
    int32_t t = static_cast<int32_t>(target);
    // A target inside the buffered bytes moves two numbers and leaves the OS file alone. With 100
    // bytes buffered from 500, a seek to 550 sets buffer_position to 50, and the next refill still
    // continues at 600.
    if ((s->mode & FILE_READ) && s->buffer_start >= 0 && t >= s->buffer_start &&
        t < s->buffer_start + s->buffered_length) {
        s->buffer_position = t - s->buffer_start;
        s->position = t;
        return 0;
    }
    // Outside the buffer its contents are dropped and the OS file moves. An error already recorded
    // stays, so reads keep returning 0 even after seeking back.
    s->position = t;
    s->buffer_start = -1;
    s->buffer_position = 0;
    s->buffered_length = 0;
    osfile_seek(s->os_file, t, 0);
    return 0;
}

int32_t file_read(cfile* f, void* destination, int32_t n, int32_t min_version)
{
    file_slot* s = slot_of(f);
    // After any error the reads deliver nothing, so a loader can read many fields and check
    // file_error once at the end.
    if (s == nullptr || n <= 0 || s->version < min_version || s->error != 0)
        return 0;
    auto* out = static_cast<uint8_t*>(destination);
    int32_t copied = 0;
    if (s->buffer_start >= 0) {
        // While the buffer is valid, buffer_start + buffer_position equals position. What is left
        // in it is handed out first.
        int32_t held = s->buffered_length - s->buffer_position;
        copied = held < n ? held : n;
        if (copied > 0) {
            std::memcpy(out, s->buffer + s->buffer_position, static_cast<size_t>(copied));
            s->buffer_position += copied;
        } else {
            copied = 0;
        }
    }
    int32_t delivered = copied;
    int32_t rest = n - copied;
    // Bytes are still wanted only when the buffer is used up, so the OS file already stands at
    // this point and needs no seek.
    if (rest > 0) {
        int32_t at = s->position + copied;
        // Never negative: a position past the end reads nothing and reports -1.
        int32_t left = s->size > at ? s->size - at : 0;
        // A small remainder refills the whole buffer, so that the reads after it need no OS call.
        // A large one goes straight to the caller and leaves the buffer empty.
        if (rest < FILE_BUFFER_SIZE) {
            int32_t want = left < FILE_BUFFER_SIZE ? left : FILE_BUFFER_SIZE;
            int32_t got = want > 0 ? file_read_chunked(s->buffer, 1, want, s->os_file) : 0;
            // The amount wanted was already cut to the stated size, so getting less means that the
            // OS file failed or is shorter than the index says.
            if (got < want)
                set_error(s, FILE_ERR_IO);
            s->buffer_start = at;
            s->buffer_position = 0;
            s->buffered_length = got;
            int32_t take = rest < got ? rest : got;
            std::memcpy(out + copied, s->buffer, static_cast<size_t>(take));
            s->buffer_position = take;
            delivered += take;
        } else {
            int32_t want = rest < left ? rest : left;
            int32_t got = want > 0 ? file_read_chunked(out + copied, 1, want, s->os_file) : 0;
            if (got < want)
                set_error(s, FILE_ERR_IO);
            delivered += got;
            s->buffer_start = -1;
            s->buffer_position = 0;
            s->buffered_length = 0;
        }
    }
    s->position += delivered;
    // Asking for more than is left delivers what there is and records the end of file: 10 bytes
    // wanted with 4 left returns 4.
    if (delivered < n)
        set_error(s, FILE_ERR_EOF);
    return delivered;
}

int32_t file_write(cfile* f, const void* data, int32_t n)
{
    file_slot* s = slot_of(f);
    if (s == nullptr)
        return 0;
    // The return value has three meanings: the running total after a success, the recorded error
    // if an earlier call failed, and 0 if this one fails. Checking file_error is the clearer test.
    if (s->error != 0)
        return s->error;
    if (n <= 0)
        return s->written_total;
    int32_t written = 0;
    if (s->scramble & 1) {
        // Scrambled through a copy: the caller's bytes stay as they were.
        uint8_t piece[4096];
        const auto* in = static_cast<const uint8_t*>(data);
        while (written < n) {
            // Works in pieces of up to 4096 bytes; 10,000 bytes go out as 4096, 4096 and 1808.
            int32_t k = n - written < static_cast<int32_t>(sizeof(piece)) ? n - written : static_cast<int32_t>(sizeof(piece));
            std::memcpy(piece, in + written, static_cast<size_t>(k));
            scrambler_apply(&s->scrambler, piece, static_cast<size_t>(k));
            int32_t w = osfile_write(s->os_file, piece, 1, k);
            written += w;
            if (w < k)
                break;
        }
    } else {
        written = osfile_write(s->os_file, data, 1, n);
    }
    // A write cut short is a failed write, so a full disk never passes for a saved file.
    if (written < n) {
        set_error(s, FILE_ERR_WRITE);
        return 0;
    }
    // Both counters move only after a complete write, so a failed one leaves them at the last good
    // total.
    s->position += n;
    s->written_total += n;
    return s->written_total;
}

int32_t file_write_line(cfile* f, const char* text, int32_t length)
{
    file_slot* s = slot_of(f);
    if (s == nullptr)
        return 0;
    if (s->error != 0)
        return s->error;
    if (text == nullptr)
        text = "";
    // A negative length means that the text is null-terminated and gets measured here.
    if (length < 0)
        length = static_cast<int32_t>(std::strlen(text));
    if (length > 0 && osfile_write(s->os_file, text, 1, length) != length) {
        set_error(s, FILE_ERR_WRITE);
        return 0;
    }
    if (osfile_write(s->os_file, "\r\n", 1, 2) != 2) {
        set_error(s, FILE_ERR_WRITE);
        return 0;
    }
    // Returns the size of this line with its two end bytes, not the running total that file_write
    // returns.
    return length + 2;
}

// Typed reads.

template <typename T>
static T read_scalar(cfile* f, int32_t min_version, T def)
{
    file_slot* s = slot_of(f);
    if (s == nullptr || s->version < min_version)
        return def;
    T value;
    // A value cut off by the end of the file counts as missing, so the caller gets the default and
    // not half a number.
    if (file_read(f, &value, static_cast<int32_t>(sizeof(T)), min_version) != static_cast<int32_t>(sizeof(T)))
        return def;
    return value;
}

bool file_read_bool(cfile* f, int32_t min_version, bool def)
{
    file_slot* s = slot_of(f);
    if (s == nullptr || s->version < min_version)
        return def;
    // Read as a byte and compared with 0, because a bool holding a stored value such as 2 would be
    // undefined behaviour.
    uint8_t b;
    if (file_read(f, &b, 1, min_version) != 1)
        return def;
    return b != 0;
}

int8_t file_read_char(cfile* f, int32_t v, int8_t def) { return read_scalar<int8_t>(f, v, def); }
uint8_t file_read_uchar(cfile* f, int32_t v, uint8_t def) { return read_scalar<uint8_t>(f, v, def); }
int16_t file_read_short(cfile* f, int32_t v, int16_t def) { return read_scalar<int16_t>(f, v, def); }
uint16_t file_read_ushort(cfile* f, int32_t v, uint16_t def) { return read_scalar<uint16_t>(f, v, def); }
int32_t file_read_int(cfile* f, int32_t v, int32_t def) { return read_scalar<int32_t>(f, v, def); }
uint32_t file_read_uint(cfile* f, int32_t v, uint32_t def) { return read_scalar<uint32_t>(f, v, def); }

float file_read_float(cfile* f, int32_t min_version, float def)
{
    float value = read_scalar<float>(f, min_version, def);
    // Applied to whatever read_scalar returned, the default included.
    math_zero_nan(&value);
    return value;
}

static bool version_too_low(const cfile* f, int32_t min_version)
{
    const file_slot* s = slot_of(f);
    return s == nullptr || s->version < min_version;
}

void file_read_vector(cfile* f, vector3* out, int32_t min_version, const vector3& def)
{
    if (version_too_low(f, min_version)) {
        *out = def;
        return;
    }
    // Read into a temporary, so a short read leaves the output as it was. The default is used only
    // when the version is too low, unlike in the scalar reads.
    float xyz[3];
    if (file_read(f, xyz, 12, min_version) != 12)
        return;
    *out = {xyz[0], xyz[1], xyz[2]};
    vector_zero_nan(out);
}

void file_read_quat(cfile* f, quat* out, int32_t min_version, const quat& def)
{
    if (version_too_low(f, min_version)) {
        *out = def;
        return;
    }
    out->x = file_read_float(f);
    out->y = file_read_float(f);
    out->z = file_read_float(f);
    out->w = file_read_float(f);
}

void file_read_matrix(cfile* f, matrix3* out, int32_t min_version, const matrix3& def)
{
    if (version_too_low(f, min_version)) {
        *out = def;
        return;
    }
    // The stored order is forward, right, up, as file_write_matrix writes it. The version was
    // checked above, so the rows ask for version 0.
    file_read_vector(f, &out->forward, 0, Default_vector);
    file_read_vector(f, &out->right, 0, Default_vector);
    file_read_vector(f, &out->up, 0, Default_vector);
}

// m<row><column>, rows right, up, forward, taken column by column.
static float* transform_slot(matrix43* m, int i)
{
    vector3* rows[3] = {&m->rot.right, &m->rot.up, &m->rot.forward};
    // Slots 9 to 11 are the origin's x, y and z.
    if (i >= 9) {
        float* o[3] = {&m->origin.x, &m->origin.y, &m->origin.z};
        return o[i - 9];
    }
    // The remainder picks the row and the quotient the column. Slot 5 has row 2 and column 1,
    // which is forward.y.
    vector3* row = rows[i % 3];
    float* c[3] = {&row->x, &row->y, &row->z};
    return c[i / 3];
}

void file_read_transform(cfile* f, matrix43* out, int32_t min_version, const matrix43& def)
{
    if (version_too_low(f, min_version)) {
        *out = def;
        return;
    }
    // Twelve floats in transform_slot's order, the same order file_write_transform uses.
    for (int i = 0; i < 12; ++i)
        *transform_slot(out, i) = file_read_float(f);
}

static int32_t buffer_size(int32_t size)
{
    // A size of -1 is the caller's promise that the buffer has room for 65535 bytes.
    return size == -1 ? 65535 : size;
}

static void copy_default(char* out, int32_t size, const char* def)
{
    if (size <= 0)
        return;
    std::snprintf(out, static_cast<size_t>(size), "%s", def ? def : "");
}

// Consumes n bytes without keeping them.
static void skip_bytes(cfile* f, int32_t n)
{
    uint8_t scratch[256];
    // Stops at the first short read, which has already recorded the error.
    while (n > 0) {
        int32_t k = n < 256 ? n : 256;
        if (file_read(f, scratch, k) != k)
            return;
        n -= k;
    }
}

void file_read_string(cfile* f, char* out, int32_t size, int32_t min_version, const char* def)
{
    size = buffer_size(size);
    if (version_too_low(f, min_version)) {
        copy_default(out, size, def);
        return;
    }
    // The text follows a 16-bit length and has no terminator in the file.
    int32_t n = file_read_ushort(f);
    if (size <= 0) {
        skip_bytes(f, n);
        return;
    }
    // Leaves room for the terminator: 10 stored characters and a size of 8 keep 7.
    int32_t keep = n < size ? n : size - 1;
    int32_t got = keep > 0 ? file_read(f, out, keep) : 0;
    // Ends the string after the bytes that really arrived, so a cut-off file still gives a
    // terminated string.
    out[got] = '\0';
    // The characters that did not fit are read past, so the next field starts in the right place.
    skip_bytes(f, n - keep);
}

void file_read_cstring(cfile* f, char* out, int32_t size, int32_t min_version, const char* def)
{
    size = buffer_size(size);
    if (version_too_low(f, min_version)) {
        // Without a default the buffer keeps its contents, whereas file_read_string would make it
        // empty.
        if (def != nullptr)
            copy_default(out, size, def);
        return;
    }
    int32_t kept = 0;
    for (;;) {
        char c;
        if (file_read(f, &c, 1) != 1 || c == '\0')
            break;
        // Reads on to the terminator even when the buffer is full, so the next field is not read
        // from the middle of this text.
        if (kept + 1 < size)
            out[kept++] = c;
    }
    if (size > 0)
        out[kept] = '\0';
}

void file_read_color(cfile* f, uint8_t* rgba, int32_t min_version, const uint8_t* def)
{
    if (version_too_low(f, min_version)) {
        // The default must point to four bytes whenever the version can be too low.
        std::memcpy(rgba, def, 4);
        return;
    }
    for (int i = 0; i < 4; ++i)
        rgba[i] = file_read_uchar(f, 0, 255);
}

int32_t file_read_text_line(cfile* f, char* out, int32_t size)
{
    int32_t kept = 0;
    char c = '\0';
    bool more = false;
    while (file_read(f, &c, 1) == 1) {
        if (c == '\r' || c == '\n' || c == '\0') {
            // A line break may be followed by more break characters, but a null byte ends the line
            // by itself.
            more = c != '\0';
            break;
        }
        if (kept + 1 < size)
            out[kept++] = c;
    }
    if (size > 0)
        out[kept] = '\0';
    if (more) {
        // Swallows the whole run of line breaks, so blank lines vanish: a, two line ends and b
        // read as a and then b.
        while (file_read(f, &c, 1) == 1) {
            if (c != '\r' && c != '\n') {
                // The first character of the next line was taken to find the end of the run, so it
                // is put back. It came through the buffer, so this seek does not touch the OS
                // file.
                file_seek(f, -1, 1);
                break;
            }
        }
    }
    return kept;
}

int32_t file_read_vectors(cfile* f, vector3* out, int32_t count, int32_t min_version, const vector3& def)
{
    for (int32_t i = 0; i < count; ++i) {
        // With a version that is too low this fills the array with the default and reads nothing.
        file_read_vector(f, &out[i], min_version, def);
        if (file_error(f) != 0)
            return file_error(f);
    }
    return 0;
}

int32_t file_read_ints(cfile* f, int32_t* out, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        // The element that failed has already been given its fallback value when the loop stops;
        // those after it are untouched.
        out[i] = file_read_int(f);
        if (file_error(f) != 0)
            return file_error(f);
    }
    return 0;
}

int32_t file_read_shorts(cfile* f, int16_t* out, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        out[i] = file_read_short(f);
        if (file_error(f) != 0)
            return file_error(f);
    }
    return 0;
}

// Typed writes.

int32_t file_write_bool(cfile* f, int32_t value)
{
    // Any nonzero value is stored as 1, which takes one byte in the file.
    uint8_t b = value != 0 ? 1 : 0;
    return file_write(f, &b, 1);
}

int32_t file_write_char(cfile* f, int8_t value) { return file_write(f, &value, 1); }
int32_t file_write_uchar(cfile* f, uint8_t value) { return file_write(f, &value, 1); }
int32_t file_write_short(cfile* f, int16_t value) { return file_write(f, &value, 2); }
int32_t file_write_ushort(cfile* f, uint16_t value) { return file_write(f, &value, 2); }
int32_t file_write_int(cfile* f, int32_t value) { return file_write(f, &value, 4); }
int32_t file_write_uint(cfile* f, uint32_t value) { return file_write(f, &value, 4); }
int32_t file_write_float(cfile* f, float value) { return file_write(f, &value, 4); }

int32_t file_write_vector(cfile* f, const vector3& v)
{
    float xyz[3] = {v.x, v.y, v.z};
    return file_write(f, xyz, 12);
}

int32_t file_write_quat(cfile* f, const quat& q)
{
    float xyzw[4] = {q.x, q.y, q.z, q.w};
    return file_write(f, xyzw, 16);
}

int32_t file_write_matrix(cfile* f, const matrix3& m)
{
    // Must stay in the order file_read_matrix expects. file_write_transform differs: it takes the
    // rows as right, up, forward and goes column by column.
    file_write_vector(f, m.forward);
    file_write_vector(f, m.right);
    return file_write_vector(f, m.up);
}

int32_t file_write_transform(cfile* f, const matrix43& m)
{
    // transform_slot needs a matrix it could write to, so the values are picked from a copy.
    matrix43 copy = m;
    float values[12];
    for (int i = 0; i < 12; ++i)
        values[i] = *transform_slot(&copy, i);
    return file_write(f, values, 48);
}

int32_t file_write_string(cfile* f, const char* text, int32_t length)
{
    if (text == nullptr)
        text = "";
    if (length < 0)
        length = static_cast<int32_t>(std::strlen(text));
    // The length prefix has 16 bits, so longer text is cut: 70,000 characters are stored as
    // 65,535.
    if (length > 65535)
        length = 65535;
    int32_t r = file_write_ushort(f, static_cast<uint16_t>(length));
    // Empty text is just the prefix. If the prefix failed, the recorded error makes this write
    // return at once.
    if (length != 0)
        r = file_write(f, text, length);
    return r;
}

int32_t file_write_cstring(cfile* f, const char* text)
{
    if (text == nullptr)
        text = "";
    // The extra byte is the terminator that file_read_cstring looks for.
    return file_write(f, text, static_cast<int32_t>(std::strlen(text)) + 1);
}

int32_t file_write_color(cfile* f, const uint8_t* rgba)
{
    return file_write(f, rgba, 4);
}

// The array writers stop at the first failed element and report its error.
template <typename T, typename WriteOne>
static int32_t write_each(cfile* f, const T* v, int32_t count, WriteOne write_one)
{
    for (int32_t i = 0; i < count; ++i) {
        write_one(f, v[i]);
        // Tests the recorded error and not the return value, which can be a running total or an
        // error code.
        if (file_error(f) != 0)
            return file_error(f);
    }
    return 0;
}

int32_t file_write_vectors(cfile* f, const vector3* v, int32_t count)
{
    return write_each(f, v, count, [](cfile* file, const vector3& e) { file_write_vector(file, e); });
}

int32_t file_write_ints(cfile* f, const int32_t* v, int32_t count)
{
    return write_each(f, v, count, [](cfile* file, int32_t e) { file_write_int(file, e); });
}

int32_t file_write_shorts(cfile* f, const int16_t* v, int32_t count)
{
    return write_each(f, v, count, [](cfile* file, int16_t e) { file_write_short(file, e); });
}

// Serialise.

static bool reading(const cfile* f)
{
    // A closed file gives false, so the serialise functions take the write branch, where
    // file_write finds no slot and the value stays unchanged.
    return file_test_mode(f, FILE_READ) != 0;
}

void file_serialize_bool(cfile* f, bool* v, int32_t mv, bool def)
{
    if (reading(f)) *v = file_read_bool(f, mv, def); else file_write_bool(f, *v ? 1 : 0);
}
void file_serialize_char(cfile* f, int8_t* v, int32_t mv, int8_t def)
{
    if (reading(f)) *v = file_read_char(f, mv, def); else file_write_char(f, *v);
}
void file_serialize_uchar(cfile* f, uint8_t* v, int32_t mv, uint8_t def)
{
    if (reading(f)) *v = file_read_uchar(f, mv, def); else file_write_uchar(f, *v);
}
void file_serialize_short(cfile* f, int16_t* v, int32_t mv, int16_t def)
{
    if (reading(f)) *v = file_read_short(f, mv, def); else file_write_short(f, *v);
}
void file_serialize_ushort(cfile* f, uint16_t* v, int32_t mv, uint16_t def)
{
    if (reading(f)) *v = file_read_ushort(f, mv, def); else file_write_ushort(f, *v);
}
void file_serialize_int(cfile* f, int32_t* v, int32_t mv, int32_t def)
{
    if (reading(f)) *v = file_read_int(f, mv, def); else file_write_int(f, *v);
}
void file_serialize_uint(cfile* f, uint32_t* v, int32_t mv, uint32_t def)
{
    if (reading(f)) *v = file_read_uint(f, mv, def); else file_write_uint(f, *v);
}
void file_serialize_float(cfile* f, float* v, int32_t mv, float def)
{
    if (reading(f)) *v = file_read_float(f, mv, def); else file_write_float(f, *v);
}
void file_serialize_vector(cfile* f, vector3* v, int32_t mv, const vector3& def)
{
    if (reading(f)) file_read_vector(f, v, mv, def); else file_write_vector(f, *v);
}
void file_serialize_quat(cfile* f, quat* v, int32_t mv, const quat& def)
{
    if (reading(f)) file_read_quat(f, v, mv, def); else file_write_quat(f, *v);
}
void file_serialize_matrix(cfile* f, matrix3* v, int32_t mv, const matrix3& def)
{
    if (reading(f)) file_read_matrix(f, v, mv, def); else file_write_matrix(f, *v);
}
void file_serialize_transform(cfile* f, matrix43* v, int32_t mv, const matrix43& def)
{
    if (reading(f)) file_read_transform(f, v, mv, def); else file_write_transform(f, *v);
}
void file_serialize_string(cfile* f, char* v, int32_t size, int32_t mv, const char* def)
{
    if (reading(f)) file_read_string(f, v, size, mv, def); else file_write_string(f, v);
}
void file_serialize_bytes(cfile* f, void* data, int32_t n, int32_t mv)
{
    // There is no default here: when the file's version is below mv the data keeps what it held
    // before.
    if (reading(f)) file_read(f, data, n, mv); else file_write(f, data, n);
}
void file_serialize_color(cfile* f, uint8_t* rgba, int32_t mv, const uint8_t* def)
{
    if (reading(f)) file_read_color(f, rgba, mv, def); else file_write_color(f, rgba);
}
void file_serialize_vectors(cfile* f, vector3* v, int32_t count, int32_t mv, const vector3& def)
{
    // The count is not stored in the file, so the reading side must already know it.
    if (reading(f)) file_read_vectors(f, v, count, mv, def); else file_write_vectors(f, v, count);
}

// Whole-file operations.

// The OS path of a located loose file; false for a packed or unlocated one.
static bool located_os_path(cfile* f, const char* name, int32_t path_set, char* out)
{
    if (name != nullptr && !file_locate(f, name, path_set))
        return false;
    if (!f->located)
        return false;
    char base[FS_MAX_PATH];
    path_strip_directory(base, f->path);
    const fileindex_entry* e = fileindex_find(base);
    // A packed file has no OS file of its own that could be deleted or have its attributes
    // changed.
    if (e != nullptr && (e->flags & FILEINDEX_FLAG_PACKED))
        return false;
    return path_resolve_os(f->path, out);
}

int32_t file_checksum(cfile* f, uint32_t* crc_out, const char* name, int32_t path_set)
{
    if (name != nullptr && !file_locate(f, name, path_set))
        return FILE_ERR_NOT_FOUND;
    bool opened_here = false;
    int32_t remembered = 0;
    if (f->slot < 0) {
        // A closed object is opened for the duration and closed again below; an open one is
        // rewound and later put back where it was.
        int32_t r = file_open(f, f->path, FILE_READ, path_set);
        if (r != 0)
            return r;
        opened_here = true;
    } else {
        if (!file_test_mode(f, FILE_READ))
            return FILE_ERR_EOF;
        remembered = file_tell(f);
        file_seek(f, 0, 0);
    }
    crc32_state crc = 0;
    *crc_out = 0;
    uint8_t piece[1024];
    int32_t left = slot_of(f)->size;
    while (left > 0) {
        int32_t k = left < 1024 ? left : 1024;
        int32_t got = file_read(f, piece, k);
        crc = crc32_update(crc, piece, static_cast<size_t>(got));
        *crc_out = crc32_value(crc);
        if (got != k || file_error(f) != 0)
            break;
        left -= k;
    }
    if (opened_here)
        return file_close(f);
    int32_t error = file_error(f);
    file_seek(f, remembered, 0);
    return error;
}

int32_t file_delete(cfile* f, const char* name, int32_t path_set)
{
    if (name != nullptr && !file_locate(f, name, path_set))
        return FILE_ERR_NOT_FOUND;
    if (!f->located)
        return FILE_ERR_NOT_FOUND;
    char os_path[FS_MAX_PATH];
    if (!located_os_path(f, nullptr, path_set, os_path))
        return FILE_ERR_IO;
    return os_file_delete(os_path) ? 0 : FILE_ERR_IO;
}

// The archive bit does not exist here; Windows sets it on every written file, so it reads set.
int32_t file_get_attributes(cfile* f, const char* name, int32_t path_set)
{
    char os_path[FS_MAX_PATH];
    if (!located_os_path(f, name, path_set, os_path))
        return FILE_ERR_IO;
    // A negative answer means that the file could not be examined; otherwise zero is writable and
    // nonzero read-only.
    int32_t ro = os_file_is_read_only(os_path);
    if (ro < 0)
        return FILE_ERR_IO;
    return FILE_ATTR_ARCHIVE | (ro ? FILE_ATTR_READ_ONLY : 0);
}

static int32_t change_attributes(cfile* f, int32_t flags, bool set, const char* name, int32_t path_set)
{
    char os_path[FS_MAX_PATH];
    if (!located_os_path(f, name, path_set, os_path))
        return FILE_ERR_IO;
    // The read-only flag is the one that changes anything on disk. For other flags the call merely
    // checks that the file can be examined and reports success.
    if (flags & FILE_ATTR_READ_ONLY) {
        if (!os_file_set_read_only(os_path, set))
            return FILE_ERR_IO;
    } else if (os_file_is_read_only(os_path) < 0) {
        return FILE_ERR_IO;
    }
    return 0;
}

int32_t file_set_attributes(cfile* f, int32_t flags, const char* name, int32_t path_set)
{
    return change_attributes(f, flags, true, name, path_set);
}

int32_t file_clear_attributes(cfile* f, int32_t flags, const char* name, int32_t path_set)
{
    return change_attributes(f, flags, false, name, path_set);
}
