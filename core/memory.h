// Memory manager: the scratch arena and three bump arenas (reset only as a whole, running their
// release callbacks), 24 small-block classes of 4..96 bytes carved from one reserved range and
// committed a page at a time, heap blocks for the rest, memory groups and the fixed work buffers.
// Main thread only. mem_init runs first in game main (any allocation also starts it on demand);
// mem_heaps_init creates the arenas. Every bump checks its end: overflow is a fatal stop.
// The work buffers hold nothing between uses, so the scratch arena's top-down allocations may
// come down over their idle part; while they do, the buffers take only what lies below.
#pragma once

#include <cstddef>
#include <cstdint>

// Allocation types of mem_alloc and mem_on_release.
enum : int32_t {
    MEM_TYPE_ARENA_1 = 1,      // whole-run data
    MEM_TYPE_ARENA_2 = 2,      // level data
    MEM_TYPE_ARENA_3 = 3,      // level data
    MEM_TYPE_GENERAL = 4,      // small block up to 96 bytes, else heap
    MEM_TYPE_GROUP = 5,        // as 4, recorded in the current mem_group
    MEM_TYPE_GENERAL_ALT = 6,  // as 4
};

constexpr int32_t MEM_SMALL_CLASS_COUNT = 24;
constexpr int32_t MEM_SMALL_MAX_BYTES = 96;
constexpr int32_t MEM_SMALL_CLASS_WINDOW = 0x80000;                          // 512 KB per class
constexpr int32_t MEM_SMALL_RESERVE_BYTES = MEM_SMALL_CLASS_COUNT * MEM_SMALL_CLASS_WINDOW;  // 12 MB

constexpr int32_t MEM_SCRATCH_SIZE = 0x3C01F;       // 245,791
constexpr int32_t MEM_ARENA_1_SIZE = 4 * 1024 * 1024;
constexpr int32_t MEM_ARENA_2_SIZE = 5 * 1024 * 1024;
constexpr int32_t MEM_ARENA_3_SIZE = 0x18000;       // 96 KB
constexpr int32_t MEM_PARSER_TEXT_BUFFER_SIZE = 0x28000;     // 163,840
constexpr int32_t MEM_SKELETON_TABLE_BUFFER_SIZE = 0x14000;  // 81,920

using mem_reset_callback = void (*)();
using mem_release_callback = void (*)(void* argument);

struct mem_arena {
    const char* name;       // named in the overflow message
    uint8_t* base;
    int32_t used;           // bytes from the bottom
    int32_t top;            // top-down mark; size - 1 when nothing is taken from the top
    int32_t size;
    mem_reset_callback reset_callbacks[2];
};

extern mem_arena Mem_scratch_arena;
extern mem_arena Mem_arena_1;
extern mem_arena Mem_arena_2;
extern mem_arena Mem_arena_3;

// Arena of type 1..3, null otherwise.
mem_arena* mem_arena_of_type(int32_t type);
// The scratch arena, created at its size on first need by tools and tests that never run the
// main loop.
mem_arena* mem_scratch_arena();

struct mem_small_pool {
    int32_t block_size;
    int32_t pages_committed;
    int32_t blocks_in_use;
    int32_t peak_in_use;
    uint8_t* next_page;
    uint32_t free_head;     // offset from the reserve base; MEM_SMALL_NONE when empty
};
constexpr uint32_t MEM_SMALL_NONE = 0xFFFFFFFFu;

// Read-only view of class i (0..23) for statistics and tests.
const mem_small_pool* mem_small_pool_get(int32_t class_index);
// Whether p lies inside the small-block reserve.
bool mem_is_small_block(const void* p);
int32_t mem_page_size();

struct mem_release_node;
struct mem_alloc_node;

struct mem_group {
    mem_alloc_node* allocations;
    mem_release_node* callbacks;
};

// Parser text buffer and skeleton-table buffer: carved from the scratch arena by the main loop.
struct mem_work_buffer {
    const char* name;
    uint8_t* base;
    int32_t size;
    uint8_t valid;
    int32_t used;
};

extern mem_work_buffer Mem_parser_text_buffer;
extern mem_work_buffer Mem_skeleton_table_buffer;

void mem_work_buffer_install(mem_work_buffer* buffer, void* base, int32_t size);
// Rounds base + used up to 16 and takes bytes; past the end is a fatal stop naming the buffer.
void* mem_work_buffer_take(mem_work_buffer* buffer, int32_t bytes);
// Bytes left after rounding base + used up to 16 (0 when not valid).
int32_t mem_work_buffer_available(const mem_work_buffer* buffer);
// Bytes from the base the buffer may use now: its size, or less while the scratch arena's top
// reaches down into it.
int32_t mem_work_buffer_capacity(const mem_work_buffer* buffer);

struct mem_statistics {
    uint64_t total_physical;
    uint64_t available_physical;
    uint64_t total_page_file;   // commit limit: RAM plus swap
    uint64_t available_page_file;
};
extern mem_statistics Mem_statistics;

void mem_init();
int32_t mem_heaps_init();
void mem_status_init();

void* mem_alloc(int32_t bytes, int32_t type);
void mem_free(void* block);
int32_t mem_size_of(const void* block);
void* mem_realloc(void* block, int32_t bytes);
// The plain forwarding entry points.
void* mem_alloc_plain(int32_t bytes, int32_t type);
void mem_free_plain(void* block);
void* mem_realloc_plain(void* block, int32_t bytes);

mem_release_node* mem_on_release(mem_release_callback callback, void* argument, int32_t type);
void mem_release_arena_callbacks(int32_t type);
void mem_group_set_current(mem_group* group);
mem_group* mem_group_current();
void mem_group_release(mem_group* group);

void mem_arena_init(mem_arena* arena, int32_t size);
void* mem_arena_alloc(mem_arena* arena, int32_t bytes);
void* mem_arena_alloc_aligned64(mem_arena* arena, int32_t bytes);
void* mem_arena_alloc_top(mem_arena* arena, int32_t bytes);
void* mem_arena_alloc_top_aligned64(mem_arena* arena, int32_t bytes);
void mem_arena_reset_top(mem_arena* arena);
void mem_arena_reset(mem_arena* arena);
// Arena 2 and then arena 3: what a level holds goes at each level load and unload.
void mem_reset_level_arenas();
int32_t mem_arena_add_reset_callback(mem_arena* arena, mem_reset_callback callback);
bool mem_arena_contains(const mem_arena* arena, const void* address);
int32_t mem_arena_used(const mem_arena* arena);
int32_t mem_arena_size(const mem_arena* arena);
bool mem_arena_in_use(const mem_arena* arena);
bool mem_in_level_arenas(const void* address);
void mem_arena_release_block(mem_arena* arena);
void mem_arena_forget(mem_arena* arena);
void* mem_arena_base(const mem_arena* arena);
