// Little-endian byte building and whole-file writes for the kit.
#include "tools/kit/byte_writer.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

// data must not point into b's own vector, because vector::insert does not allow a source range
// inside the vector it grows.
void kit_put_raw(kit_bytes* b, const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    b->data.insert(b->data.end(), p, p + n);
}

// Moves the bit pattern of v, not its value, into a wider integer and sends it out by shifts, so
// floats and integers share one path. T can have at most eight bytes, the size of u. On a
// little-endian host a uint16_t of 0x1234 gives 34 12.
template <typename T>
static void put_le(kit_bytes* b, T v)
{
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    uint64_t u = 0;
    std::memcpy(&u, bytes, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i)
        b->data.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void kit_put_u8(kit_bytes* b, uint8_t v) { b->data.push_back(v); }
void kit_put_i16(kit_bytes* b, int16_t v) { put_le(b, v); }
void kit_put_u16(kit_bytes* b, uint16_t v) { put_le(b, v); }
void kit_put_i32(kit_bytes* b, int32_t v) { put_le(b, v); }
void kit_put_u32(kit_bytes* b, uint32_t v) { put_le(b, v); }
void kit_put_f32(kit_bytes* b, float v) { put_le(b, v); }

void kit_put_cstring(kit_bytes* b, const std::string& text)
{
    kit_put_raw(b, text.data(), text.size());
    b->data.push_back(0);
}

void kit_put_string16(kit_bytes* b, const std::string& text)
{
    // Cut first so that the length and the characters agree: 70000 characters write the length
    // 65535 and as many bytes, where a bare cast to 16 bits would write 4464.
    size_t n = text.size() > 65535 ? 65535 : text.size();
    kit_put_u16(b, static_cast<uint16_t>(n));
    kit_put_raw(b, text.data(), n);
}

void kit_put_vector(kit_bytes* b, const vector3& v)
{
    kit_put_f32(b, v.x);
    kit_put_f32(b, v.y);
    kit_put_f32(b, v.z);
}

void kit_put_quat(kit_bytes* b, const quat& q)
{
    kit_put_f32(b, q.x);
    kit_put_f32(b, q.y);
    kit_put_f32(b, q.z);
    kit_put_f32(b, q.w);
}

void kit_put_matrix(kit_bytes* b, const matrix3& m)
{
    kit_put_vector(b, m.forward);
    kit_put_vector(b, m.right);
    kit_put_vector(b, m.up);
}

void kit_put_transform(kit_bytes* b, const matrix43& m)
{
    // The rows are taken as right, up, forward, not in kit_put_matrix's order. The first three
    // floats are therefore right.x, up.x and forward.x, and with the origin the whole takes twelve
    // floats.
    const vector3* rows[3] = {&m.rot.right, &m.rot.up, &m.rot.forward};
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            const float c[3] = {rows[row]->x, rows[row]->y, rows[row]->z};
            kit_put_f32(b, c[column]);
        }
    }
    kit_put_vector(b, m.origin);
}

bool kit_write_file(const std::string& path, const std::vector<uint8_t>& data)
{
    std::error_code ec;
    std::filesystem::path p(path);
    // A bare file name has no parent folder to make. The error code is not looked at: if the
    // folder could not be made, fopen fails below and the caller gets false.
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path(), ec);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    // Empty data skips fwrite, as its pointer may be null, and leaves a file of no bytes.
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose stands first so that it runs even after a short write; its result counts because
    // buffered bytes may fail only when they are flushed.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

bool kit_read_file(const std::string& path, std::vector<uint8_t>* data)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    // Old contents go only once the file is open, so a failed open leaves the caller's data as it
    // was.
    data->clear();
    uint8_t piece[65536];
    size_t n;
    while ((n = std::fread(piece, 1, sizeof(piece), f)) > 0)
        data->insert(data->end(), piece, piece + n);
    std::fclose(f);
    return true;
}

std::string kit_crlf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // Steps over the LF of a CR-LF pair, which would otherwise come out as a second line
            // end. Text that already has CR-LF thus passes unchanged, and "a\rb\nc" becomes
            // "a\r\nb\r\nc".
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}
