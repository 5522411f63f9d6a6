// Program resources in place of the executable's resource section: ELF carries none, so a
// resource directory is appended to the program file and read back through /proc/self/exe.
// File layout, little-endian: [program][payloads][directory][trailer]. The trailer is the last
// 32 bytes: "ZQ2RSRC1", u64 directory offset, u32 directory size, u32 entry count, u64 payload
// start. Each entry: type, name (each u8 kind 0 text: u16 length 1..1023 and the bytes; kind 1
// numeric: u16 id), u16 language, u64 offset, u64 size. A directory that does not check out
// against the file means no resources at all. Payloads are mapped, never copied.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr char SHELL_RES_MAGIC[8] = {'Z', 'Q', '2', 'R', 'S', 'R', 'C', '1'};
constexpr size_t SHELL_RES_TRAILER_SIZE = 32;
constexpr size_t SHELL_RES_MIN_ENTRY_SIZE = 3 + 3 + 2 + 8 + 8;
constexpr size_t SHELL_RES_MAX_TEXT = 1023;
constexpr uint16_t SHELL_RES_LANG_US_ENGLISH = 0x0409;

struct shell_module;
struct shell_res_entry;

// A resource type or name as enumeration reports it: text, or a 16-bit number.
struct shell_res_name {
    bool numeric;
    uint16_t id;
    const char* text;   // null for a numeric name
};

// The running program's own module (mapped on first use); never null.
shell_module* shell_module_self();
// Opens another file's resources (the kit reads back what it packed); free with shell_module_close.
shell_module* shell_module_open(const char* path);
void shell_module_close(shell_module* module);

// Both call fn for every distinct type (directory order of first appearance) or every name of
// one type (directory order) while fn returns true; false when the module has no resources.
using shell_res_type_fn = bool (*)(shell_module* module, const shell_res_name& type, void* param);
using shell_res_name_fn = bool (*)(shell_module* module, const shell_res_name& type,
                                   const shell_res_name& name, void* param);
bool shell_enum_resource_types(shell_module* module, shell_res_type_fn fn, void* param);
bool shell_enum_resource_names(shell_module* module, const shell_res_name& type, shell_res_name_fn fn,
                               void* param);

// Finds a resource by name and type fields: text compared without case, or a number held in the
// field's first two bytes (little-endian, a zero after); fields are at least 3 bytes. Null
// when absent.
const shell_res_entry* shell_find_resource(shell_module* module, const char* name, const char* type);
// The resource's data (mapped with the module); null for a null resource.
const void* shell_load_resource(shell_module* module, const shell_res_entry* resource);
const void* shell_lock_resource(const void* loaded);
uint32_t shell_sizeof_resource(shell_module* module, const shell_res_entry* resource);
