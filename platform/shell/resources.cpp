// The appended resource directory: mapped once, checked whole before any entry is believed.
#include "platform/shell/resources.h"
#include "platform/shell/shell_test.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Maps a program file, reads the directory at its end into a list of entries and answers lookups
// from that list. shell_module_open maps and parse_directory checks; a module whose directory
// fails keeps no entries, so enumeration and lookup find nothing in it. Entries hold offsets into
// the mapping, and text names point at strings the module owns, so results die with
// shell_module_close. The program's own module stays in Self, opened on first use and again after
// shell_module_set_self_path.
struct shell_res_entry {
    shell_res_name type;
    shell_res_name name;
    uint16_t language;
    uint64_t offset;
    uint64_t size;
};

struct shell_module {
    const uint8_t* map = nullptr;
    size_t map_size = 0;
    std::vector<shell_res_entry> entries;   // empty when the directory is missing or bad
};

namespace {

std::string Self_path = "/proc/self/exe";
shell_module* Self = nullptr;

// Builds the number from its highest byte down, so neither host byte order nor alignment matters:
// bytes 09 04 give 0x04 first, then 0x0409. At most 8 bytes fit.
uint64_t get_le(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; i--)
        v = v << 8 | p[i];
    return v;
}

// A cursor over the directory. Reads go through take, which compares with left before it moves, so
// a cut-off entry fails instead of running past the directory.
struct dir_reader {
    const uint8_t* p;
    size_t left;
    bool take(size_t n, const uint8_t** out)
    {
        if (n > left)
            return false;
        *out = p;
        p += n;
        left -= n;
        return true;
    }
    bool number(int bytes, uint64_t* v)
    {
        const uint8_t* at;
        if (!take(static_cast<size_t>(bytes), &at))
            return false;
        *v = get_le(at, bytes);
        return true;
    }
    // Text names point into the mapping; they are copied to owned storage afterwards.
    bool name(shell_res_name* out, std::vector<std::string>* texts)
    {
        uint64_t kind, value;
        if (!number(1, &kind) || !number(2, &value))
            return false;
        if (kind == 1) {
            *out = {true, static_cast<uint16_t>(value), nullptr};
            return true;
        }
        const uint8_t* bytes;
        if (kind != 0 || value == 0 || value > SHELL_RES_MAX_TEXT || !take(value, &bytes))
            return false;
        std::string text(reinterpret_cast<const char*>(bytes), value);
        // Names are later compared as C strings, where an embedded zero would make this one match
        // a shorter name.
        if (text.find('\0') != std::string::npos)
            return false;
        texts->push_back(std::move(text));
        *out = {false, 0, nullptr};
        return true;
    }
};

// Owned texts live in one block per module so the entries can point at them.
struct module_storage : shell_module {
    std::vector<std::string> texts;
};

bool parse_directory(module_storage* m)
{
    const uint8_t* base = m->map;
    size_t size = m->map_size;
    if (size < SHELL_RES_TRAILER_SIZE)
        return false;
    const uint8_t* trailer = base + size - SHELL_RES_TRAILER_SIZE;
    if (std::memcmp(trailer, SHELL_RES_MAGIC, sizeof SHELL_RES_MAGIC) != 0)
        return false;
    uint64_t dir_offset = get_le(trailer + 8, 8);
    uint64_t dir_size = get_le(trailer + 16, 4);
    uint64_t count = get_le(trailer + 20, 4);
    uint64_t payload_start = get_le(trailer + 24, 8);
    uint64_t dir_end = size - SHELL_RES_TRAILER_SIZE;
    // The directory must fill the space up to the trailer exactly: in a 1000-byte file dir_end is
    // 968, so offset 900 demands size 68. Testing the offset first keeps the subtraction from
    // wrapping.
    if (dir_offset > dir_end || dir_size != dir_end - dir_offset || payload_start > dir_offset)
        return false;
    // Tested before count sizes the vectors, so a wild number cannot ask for huge memory: 68
    // directory bytes hold at most 68 / 24 = 2 entries.
    if (count == 0 || count > dir_size / SHELL_RES_MIN_ENTRY_SIZE)
        return false;

    dir_reader r{base + dir_offset, static_cast<size_t>(dir_size)};
    std::vector<shell_res_entry> entries(count);
    // Positions in texts, -1 for a numeric name. Pointers taken now could dangle, because a
    // growing vector moves its strings and short ones may keep their characters inside the string
    // object.
    std::vector<int> type_text(count, -1), name_text(count, -1);
    for (uint64_t i = 0; i < count; i++) {
        shell_res_entry& e = entries[i];
        size_t before = m->texts.size();
        if (!r.name(&e.type, &m->texts))
            return false;
        if (m->texts.size() != before)
            type_text[i] = static_cast<int>(before);
        before = m->texts.size();
        if (!r.name(&e.name, &m->texts))
            return false;
        if (m->texts.size() != before)
            name_text[i] = static_cast<int>(before);
        uint64_t language;
        if (!r.number(2, &language) || !r.number(8, &e.offset) || !r.number(8, &e.size))
            return false;
        e.language = static_cast<uint16_t>(language);
        // Comparing the offset with dir_offset first keeps the subtraction from wrapping. With the
        // directory at 900, a payload at 800 may have 100 bytes but not 101. The size cap lets
        // shell_sizeof_resource narrow to 32 bits without loss.
        if (e.offset < payload_start || e.offset > dir_offset || e.size > dir_offset - e.offset ||
            e.size > 0x7FFFFFFFu)
            return false;
    }
    if (r.left != 0)
        return false;
    // The text vector no longer grows: its strings can be pointed at.
    for (uint64_t i = 0; i < count; i++) {
        if (type_text[i] >= 0)
            entries[i].type.text = m->texts[static_cast<size_t>(type_text[i])].c_str();
        if (name_text[i] >= 0)
            entries[i].name.text = m->texts[static_cast<size_t>(name_text[i])].c_str();
    }
    m->entries = std::move(entries);
    return true;
}

bool same_name(const shell_res_name& a, const shell_res_name& b)
{
    if (a.numeric != b.numeric)
        return false;
    return a.numeric ? a.id == b.id : strcasecmp(a.text, b.text) == 0;
}

// A text name is compared as a string, a number byte by byte: id 10 is the field 0A 00, id 0x0409
// is 09 04 00, and id 0x0100 is 00 01 00.
bool field_names(const char* field, const shell_res_name& n)
{
    if (field == nullptr)
        return false;
    if (!n.numeric)
        return strcasecmp(field, n.text) == 0;
    auto bytes = reinterpret_cast<const uint8_t*>(field);
    // The low byte first; a number below 256 ends its field at byte 1.
    if (bytes[0] != (n.id & 0xFF))
        return false;
    if (bytes[0] == 0)
        return bytes[1] == (n.id >> 8) && bytes[2] == 0;
    return bytes[1] == (n.id >> 8) && (bytes[1] == 0 || bytes[2] == 0);
}

}  // namespace

// Returns a module even when the file cannot be opened or mapped; it then has no entries but must
// still be closed.
shell_module* shell_module_open(const char* path)
{
    auto* m = new module_storage;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            m->map = static_cast<const uint8_t*>(map);
            m->map_size = static_cast<size_t>(st.st_size);
            // Texts may already be stored when a later entry fails, so both lists are emptied.
            if (!parse_directory(m)) {
                m->entries.clear();
                m->texts.clear();
            }
        }
    }
    if (fd >= 0)
        close(fd);
    return m;
}

void shell_module_close(shell_module* module)
{
    if (module == nullptr)
        return;
    if (module->map)
        munmap(const_cast<uint8_t*>(module->map), module->map_size);
    // Forgetting the closed module makes the next shell_module_self open a fresh one.
    if (module == Self)
        Self = nullptr;
    // The object was made as module_storage and the base has no virtual destructor, so it must be
    // deleted as the derived type.
    delete static_cast<module_storage*>(module);
}

shell_module* shell_module_self()
{
    if (Self == nullptr)
        Self = shell_module_open(Self_path.c_str());
    return Self;
}

void shell_module_set_self_path(const char* path)
{
    shell_module_close(Self);
    Self_path = path ? path : "/proc/self/exe";
}

// Returns true also when fn stops the walk. While fn asks for more it must not close the module,
// whose entries the loop is still reading.
bool shell_enum_resource_types(shell_module* module, shell_res_type_fn fn, void* param)
{
    if (module == nullptr || module->entries.empty())
        return false;
    std::vector<const shell_res_name*> types;   // a handful, however many names
    for (const shell_res_entry& e : module->entries) {
        bool seen = false;
        for (size_t j = 0; j < types.size() && !seen; j++)
            seen = same_name(*types[j], e.type);
        if (seen)
            continue;
        types.push_back(&e.type);
        if (!fn(module, e.type, param))
            break;
    }
    return true;
}

bool shell_enum_resource_names(shell_module* module, const shell_res_name& type, shell_res_name_fn fn,
                               void* param)
{
    if (module == nullptr || module->entries.empty())
        return false;
    for (const shell_res_entry& e : module->entries) {
        if (same_name(e.type, type) && !fn(module, e.type, e.name, param))
            break;
    }
    return true;
}

// The first match in directory order wins. Language is not compared, so of two entries that differ
// only in it the earlier is returned.
const shell_res_entry* shell_find_resource(shell_module* module, const char* name, const char* type)
{
    if (module == nullptr)
        return nullptr;
    for (const shell_res_entry& e : module->entries) {
        if (field_names(name, e.name) && field_names(type, e.type))
            return &e;
    }
    return nullptr;
}

// The resource must come from this same module, since its offset is applied to this mapping.
const void* shell_load_resource(shell_module* module, const shell_res_entry* resource)
{
    if (module == nullptr || resource == nullptr)
        return nullptr;
    return module->map + resource->offset;
}

const void* shell_lock_resource(const void* loaded)
{
    return loaded;
}

uint32_t shell_sizeof_resource(shell_module*, const shell_res_entry* resource)
{
    return resource ? static_cast<uint32_t>(resource->size) : 0;
}
