// Memory manager: arenas, small-block classes in one reserve, heap blocks with a size header,
// release callbacks and memory groups, and the fixed work buffers.
#include "core/memory.h"

#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/fatal_error.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
// The macro order matters around the free-list links: a link is written before its block is
// poisoned, and a block is unpoisoned before its link is read, or the manager's own accesses would
// trip the sanitizer.
#define MEM_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define MEM_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#define MEM_SANITIZED 1
#else
#define MEM_SANITIZED 0
#define MEM_POISON(p, n) ((void)(p), (void)(n))
#define MEM_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// Size 0 with top -1 already satisfies top == size - 1, the mark for an arena from whose top
// nothing has been taken.
mem_arena Mem_scratch_arena = {"scratch", nullptr, 0, -1, 0, {nullptr, nullptr}};
mem_arena Mem_arena_1 = {"arena 1", nullptr, 0, -1, 0, {nullptr, nullptr}};
mem_arena Mem_arena_2 = {"arena 2", nullptr, 0, -1, 0, {nullptr, nullptr}};
mem_arena Mem_arena_3 = {"arena 3", nullptr, 0, -1, 0, {nullptr, nullptr}};

// Until mem_work_buffer_install supplies storage the buffer is not valid: capacity and available
// answer 0, and a take is a fatal error.
mem_work_buffer Mem_parser_text_buffer = {"parser text buffer", nullptr, 0, 0, 0};
mem_work_buffer Mem_skeleton_table_buffer = {"skeleton-table buffer", nullptr, 0, 0, 0};

mem_statistics Mem_statistics;

// Nodes are general allocations rather than arena memory, so resetting an arena does not overwrite
// the list that still has to be walked.
struct mem_release_node {
    mem_release_node* next;
    mem_release_callback callback;
    void* argument;
};

struct mem_alloc_node {
    mem_alloc_node* next;
    void* block;
};

namespace {

// A heap block starts with this header so mem_size_of answers the size asked for.
constexpr size_t HEAP_HEADER = 16;

// Stays true after the exit handler has run, so a late allocation does not set up a second
// reserve.
bool Mem_started = false;
// Set at exit; from then on mem_alloc sends small requests to the heap as well.
bool Mem_reserve_released = false;
int32_t Page_size = 4096;
int32_t Pages_per_class = 128;
// Null before mem_init and again once the exit handler has run, while Reserve_lo and Reserve_hi
// keep their values.
uint8_t* Reserve_base = nullptr;
uintptr_t Reserve_lo = 0;  // kept after release so late frees of old blocks are recognised
uintptr_t Reserve_hi = 0;
// Entry c serves blocks of 4 * (c + 1) bytes.
mem_small_pool Small_pools[MEM_SMALL_CLASS_COUNT];
// Indexed by memory type minus one, so arena 1 uses entry 0.
mem_release_node* Arena_callbacks[3];
mem_group* Current_group = nullptr;

bool in_reserve_range(const void* p) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return a >= Reserve_lo && a < Reserve_hi;
}

// Free lists link by 32-bit offsets from the reserve base: a 4-byte block cannot hold a pointer.
uint32_t read_link(const uint8_t* block) {
    uint32_t v;
    std::memcpy(&v, block, sizeof v);
    return v;
}

void write_link(uint8_t* block, uint32_t v) { std::memcpy(block, &v, sizeof v); }

// Opens the next page of the class window and threads its blocks into a list in address order. It
// overwrites free_head, so it may be called only when the class's free list is empty.
bool grow_class(mem_small_pool* pool) {
    if (pool->pages_committed >= Pages_per_class) return false;
    uint8_t* page = pool->next_page;
    // The pool is touched only after this succeeds, so a failure leaves it unchanged and a later
    // call can try the same page again.
    if (mprotect(page, static_cast<size_t>(Page_size), PROT_READ | PROT_WRITE) != 0) return false;
    pool->next_page += Page_size;
    pool->pages_committed += 1;
    // Blocks never straddle pages: with 4096-byte pages and 12-byte blocks, 341 fit and the last 4
    // bytes stay unused.
    int32_t count = Page_size / pool->block_size;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* block = page + i * pool->block_size;
        uint32_t next = i + 1 < count ? static_cast<uint32_t>(block + pool->block_size - Reserve_base)
                                      : MEM_SMALL_NONE;
        write_link(block, next);
        MEM_POISON(block, static_cast<size_t>(pool->block_size));
    }
    pool->free_head = static_cast<uint32_t>(page - Reserve_base);
    return true;
}

void* small_alloc(int32_t bytes) {
    // Rounds up to the class: 1 to 4 bytes give class 0, 5 bytes give (5 - 1) / 4 = 1, the 8-byte
    // blocks. A request for 0 bytes still gets a distinct 4-byte block. The caller must keep bytes
    // within MEM_SMALL_MAX_BYTES.
    int32_t c = bytes <= 0 ? 0 : (bytes - 1) / 4;
    mem_small_pool* pool = &Small_pools[c];
    if (pool->free_head == MEM_SMALL_NONE && !grow_class(pool)) return nullptr;
    uint8_t* block = Reserve_base + pool->free_head;
    MEM_UNPOISON(block, static_cast<size_t>(pool->block_size));
    // The link sits in the block's first four bytes, so it must be read before the caller gets the
    // block; those bytes are not cleared.
    pool->free_head = read_link(block);
    pool->blocks_in_use += 1;
    if (pool->blocks_in_use > pool->peak_in_use) pool->peak_in_use = pool->blocks_in_use;
    return block;
}

// The class of a live small block, or -1 for an address that is not the start of a block.
int32_t small_class_of(const void* p) {
    // The null base covers the time after exit, when the range still matches but the pages may be
    // unmapped.
    if (Reserve_base == nullptr || !in_reserve_range(p)) return -1;
    uintptr_t offset = reinterpret_cast<uintptr_t>(p) - Reserve_lo;
    // Each class owns one fixed window of the reserve, so the address alone tells the class and
    // small blocks need no header.
    int32_t c = static_cast<int32_t>(offset / MEM_SMALL_CLASS_WINDOW);
    const mem_small_pool* pool = &Small_pools[c];
    uintptr_t in_window = offset % MEM_SMALL_CLASS_WINDOW;
    uintptr_t committed = static_cast<uintptr_t>(pool->pages_committed) * Page_size;
    // Pages beyond the committed ones are still inaccessible and have never held a block.
    if (in_window >= committed) return -1;
    uintptr_t in_page = in_window & static_cast<uintptr_t>(Page_size - 1);
    // Both tests below are needed. For 12-byte blocks on a 4096-byte page, offset 4092 is a
    // multiple of 12, yet 4092 + 12 = 4104 runs past the page, so it is the unused tail and not a
    // block.
    uintptr_t block = static_cast<uintptr_t>(pool->block_size);
    // The remainder at a page's end holds no block.
    if (in_page % block != 0 || in_page + block > static_cast<uintptr_t>(Page_size)) return -1;
    return c;
}

// Pushes the block on the head of its class list, so it is the next one handed out. c must be the
// result of small_class_of for this same pointer. Pages are not given back to the system.
void small_free(void* p, int32_t c) {
    mem_small_pool* pool = &Small_pools[c];
    uint8_t* block = static_cast<uint8_t*>(p);
    write_link(block, pool->free_head);
    MEM_POISON(block, static_cast<size_t>(pool->block_size));
    pool->free_head = static_cast<uint32_t>(block - Reserve_base);
    pool->blocks_in_use -= 1;
}

// Stores the requested size at the start of the raw block and returns the address 16 bytes further
// on. Free and realloc must step back by the same amount to reach the pointer malloc gave. bytes
// must not be negative.
void* heap_alloc(int32_t bytes) {
    uint8_t* raw = static_cast<uint8_t*>(std::malloc(HEAP_HEADER + static_cast<size_t>(bytes)));
    if (raw == nullptr) return nullptr;
    int64_t size = bytes;
    std::memcpy(raw, &size, sizeof size);
    return raw + HEAP_HEADER;
}

int32_t heap_size(const void* block) {
    int64_t size;
    std::memcpy(&size, static_cast<const uint8_t*>(block) - HEAP_HEADER, sizeof size);
    return static_cast<int32_t>(size);
}

bool in_any_arena(const void* p) {
    return mem_arena_contains(&Mem_scratch_arena, p) || mem_in_level_arenas(p);
}

// Reset callbacks take no argument, so each arena needs its own function to carry its type number.
void release_arena_1() { mem_release_arena_callbacks(1); }
void release_arena_2() { mem_release_arena_callbacks(2); }
void release_arena_3() { mem_release_arena_callbacks(3); }

void mem_release_at_exit() {
    // The leak checker scans the reserve for heap pointers after this runs, so a sanitized
    // build keeps the mapping; the process ends right after either way.
    if (Reserve_base != nullptr && !MEM_SANITIZED) {
        munmap(Reserve_base, static_cast<size_t>(MEM_SMALL_RESERVE_BYTES));
    }
    // With the base cleared, small_class_of answers -1, so later frees of small blocks return
    // without touching the released pages.
    Reserve_base = nullptr;
    Mem_reserve_released = true;
    std::memset(Small_pools, 0, sizeof Small_pools);
    mem_arena_release_block(&Mem_scratch_arena);
    mem_arena_release_block(&Mem_arena_1);
    mem_arena_release_block(&Mem_arena_2);
    mem_arena_release_block(&Mem_arena_3);
}

[[noreturn]] void arena_overflow(const mem_arena* arena, int32_t bytes) {
    fatal_error("Arena exceeded: %s (%d bytes requested, %d of %d in use)",
                arena->name ? arena->name : "arena", bytes, arena->used, arena->size);
}

// Takes memory from the bottom, or stops with a fatal error; it does not return null. The
// alignment must be a power of two for the mask to work.
void* bump(mem_arena* arena, int32_t bytes, uintptr_t alignment) {
    if (arena->base == nullptr || bytes < 0) arena_overflow(arena, bytes);
    uintptr_t base = reinterpret_cast<uintptr_t>(arena->base);
    // Rounds the address, not the offset, because the base itself may be less aligned. With the
    // base at 16 past a multiple of 64, used 5 and alignment 64, the block starts at offset 48.
    uintptr_t p = (base + static_cast<uintptr_t>(arena->used) + alignment - 1) & ~(alignment - 1);
    // The bottom may grow into the top only while nothing has been taken from the top.
    int64_t limit = arena->top == arena->size - 1 ? arena->size : arena->top;
    // The sum is kept in 64 bits so that a huge request cannot wrap around and pass the limit
    // test.
    int64_t end = static_cast<int64_t>(p - base) + bytes;
    if (end > limit) arena_overflow(arena, bytes);
    arena->used = static_cast<int32_t>(end);
    return reinterpret_cast<void*>(p);
}

int64_t offset_in(const mem_arena* arena, const void* p) {
    return static_cast<int64_t>(reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(arena->base));
}

// Lowest offset the top may come down to. The work buffers sit at the scratch arena's bottom
// (the skeleton-table buffer above the parser's); an idle buffer at the bottom's end gives up
// its bytes, a busy one only the part above what it holds.
int64_t top_floor(const mem_arena* arena) {
    int64_t floor = arena->used;
    if (arena != &Mem_scratch_arena) return floor;
    // The walk goes downward, so the upper buffer comes first; the parser's buffer is reachable
    // only if the one above it is idle.
    for (const mem_work_buffer* buffer : {&Mem_skeleton_table_buffer, &Mem_parser_text_buffer}) {
        // A buffer that is not installed in this arena ends the walk, leaving the floor found so
        // far.
        if (!buffer->valid || !mem_arena_contains(arena, buffer->base)) break;
        int64_t start = offset_in(arena, buffer->base);
        int64_t end = start + buffer->size;
        // The next block starts at the following multiple of 16; anything else above ends the walk.
        int64_t padding = static_cast<int64_t>((16 - (reinterpret_cast<uintptr_t>(buffer->base) + buffer->size) % 16) % 16);
        // The buffer must touch the current floor, directly or across alignment padding. If it
        // ends 4 bytes past a multiple of 16, the padding is 12, and the floor may be end or end +
        // 12.
        if (floor != end && floor != end + padding) break;
        // The bytes above this point may now go to top blocks; mem_work_buffer_capacity shrinks to
        // match once top has moved down.
        floor = start + buffer->used;
        if (buffer->used > 0) break;
    }
    return floor;
}

// Moves top down by the request and then rounds the address down to the alignment. With an aligned
// base, size 1000 and top 999, a 100-byte request gives mark 899, rounded to 896, which is both
// the block's offset and the new top.
void* bump_top(mem_arena* arena, int32_t bytes, uintptr_t alignment) {
    if (arena->base == nullptr || bytes < 0) arena_overflow(arena, bytes);
    uintptr_t base = reinterpret_cast<uintptr_t>(arena->base);
    int64_t floor = top_floor(arena);
    int64_t mark = static_cast<int64_t>(arena->top) - bytes;
    if (mark < floor) arena_overflow(arena, bytes);
    uintptr_t p = (base + static_cast<uintptr_t>(mark)) & ~(alignment - 1);
    // Rounding down can cross the floor even when the unrounded mark did not, hence the second
    // test.
    if (p < base + static_cast<uintptr_t>(floor)) arena_overflow(arena, bytes);
    arena->top = static_cast<int32_t>(p - base);
    return reinterpret_cast<void*>(p);
}

}  // namespace

// Creates the arena on first use, so callers need not have run mem_heaps_init.
mem_arena* mem_scratch_arena() {
    if (Mem_scratch_arena.base == nullptr) mem_arena_init(&Mem_scratch_arena, MEM_SCRATCH_SIZE);
    return &Mem_scratch_arena;
}

mem_arena* mem_arena_of_type(int32_t type) {
    switch (type) {
        case MEM_TYPE_ARENA_1: return &Mem_arena_1;
        case MEM_TYPE_ARENA_2: return &Mem_arena_2;
        case MEM_TYPE_ARENA_3: return &Mem_arena_3;
        default: return nullptr;
    }
}

// If sysinfo fails the figures stay at their cleared values.
void mem_status_init() {
    Mem_statistics = mem_statistics{};
    struct sysinfo info;
    if (sysinfo(&info) == 0) {
        // sysinfo counts in units of mem_unit bytes; a unit of 0 is taken as plain bytes.
        uint64_t unit = info.mem_unit ? info.mem_unit : 1;
        Mem_statistics.total_physical = info.totalram * unit;
        Mem_statistics.available_physical = info.freeram * unit;
        // The page file figures are RAM plus swap, not swap alone.
        Mem_statistics.total_page_file = (info.totalram + info.totalswap) * unit;
        Mem_statistics.available_page_file = (info.freeram + info.freeswap) * unit;
    }
}

// Runs once; further calls return at once. mem_alloc calls it on demand for the general types, so
// allocation works before any explicit start-up.
void mem_init() {
    if (Mem_started) return;
    mem_status_init();
    long page = sysconf(_SC_PAGESIZE);
    // A power of two that divides the class window; anything else falls back to 4 KB pages.
    bool usable = page >= 128 && page <= MEM_SMALL_CLASS_WINDOW && (page & (page - 1)) == 0;
    Page_size = usable ? static_cast<int32_t>(page) : 4096;
    Arena_callbacks[0] = Arena_callbacks[1] = Arena_callbacks[2] = nullptr;
    // These take a reset slot in each arena. mem_arena_init leaves the slots alone, so the
    // registration holds when the arenas get their storage later.
    mem_arena_add_reset_callback(&Mem_arena_1, release_arena_1);
    mem_arena_add_reset_callback(&Mem_arena_2, release_arena_2);
    mem_arena_add_reset_callback(&Mem_arena_3, release_arena_3);
    Pages_per_class = MEM_SMALL_CLASS_WINDOW / Page_size;
    // PROT_NONE claims only the address range; grow_class makes pages usable one at a time.
    void* reserve = mmap(nullptr, static_cast<size_t>(MEM_SMALL_RESERVE_BYTES), PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserve == MAP_FAILED) fatal_error("Could not reserve %d bytes for small blocks",
                                           MEM_SMALL_RESERVE_BYTES);
    Reserve_base = static_cast<uint8_t*>(reserve);
#if MEM_SANITIZED
    // Heap blocks referenced only from small blocks are not leaks.
    __lsan_register_root_region(reserve, static_cast<size_t>(MEM_SMALL_RESERVE_BYTES));
#endif
    Reserve_lo = reinterpret_cast<uintptr_t>(Reserve_base);
    Reserve_hi = Reserve_lo + MEM_SMALL_RESERVE_BYTES;
    for (int32_t i = 0; i < MEM_SMALL_CLASS_COUNT; ++i) {
        // The empty free list makes the first allocation of each class commit its first page.
        Small_pools[i] = mem_small_pool{4 * (i + 1), 0, 0, 0,
                                        Reserve_base + i * MEM_SMALL_CLASS_WINDOW, MEM_SMALL_NONE};
    }
    Mem_started = true;
    // Exit handlers run in reverse order of registration, so objects registered earlier are
    // destroyed after this one and may still free or allocate; the late paths in mem_alloc and
    // mem_free exist for that case.
    std::atexit(mem_release_at_exit);
}

// Calling this again frees the arenas' storage and starts them empty without running their reset
// callbacks, so older pointers into them become invalid.
int32_t mem_heaps_init() {
    mem_init();
    mem_arena_init(&Mem_scratch_arena, MEM_SCRATCH_SIZE);
    mem_arena_init(&Mem_arena_1, MEM_ARENA_1_SIZE);
    mem_arena_init(&Mem_arena_2, MEM_ARENA_2_SIZE);
    mem_arena_init(&Mem_arena_3, MEM_ARENA_3_SIZE);
    return 1;
}

// Returns a pointer into the live table, so its counters change with later allocations; an index
// out of range gives null.
const mem_small_pool* mem_small_pool_get(int32_t class_index) {
    if (class_index < 0 || class_index >= MEM_SMALL_CLASS_COUNT) return nullptr;
    return &Small_pools[class_index];
}

// True for any address in the reserve, even one inside a block, and false once the reserve is gone
// at exit.
bool mem_is_small_block(const void* p) { return Reserve_base != nullptr && in_reserve_range(p); }

int32_t mem_page_size() { return Page_size; }

// The type picks the source. Arena types stop the program when the arena is full, while the
// general types return null on failure, for a negative size or for an unknown type.
void* mem_alloc(int32_t bytes, int32_t type) {
    if (type >= MEM_TYPE_ARENA_1 && type <= MEM_TYPE_ARENA_3) {
        return mem_arena_alloc(mem_arena_of_type(type), bytes);
    }
    if (type < MEM_TYPE_GENERAL || type > MEM_TYPE_GENERAL_ALT || bytes < 0) return nullptr;
    if (!Mem_started) mem_init();
    if (Mem_reserve_released) return heap_alloc(bytes);
    void* block = bytes <= MEM_SMALL_MAX_BYTES ? small_alloc(bytes) : heap_alloc(bytes);
    // Without a current group, a group allocation is an ordinary block that the caller must free.
    if (block != nullptr && type == MEM_TYPE_GROUP && Current_group != nullptr) {
        // The tracking node uses the general type; with the group type each node would need a node
        // of its own without end.
        auto* node = static_cast<mem_alloc_node*>(mem_alloc(sizeof(mem_alloc_node), MEM_TYPE_GENERAL));
        if (node == nullptr) {
            // A block that cannot be recorded is given back, so the group never misses one it was
            // meant to free.
            mem_free(block);
            return nullptr;
        }
        node->block = block;
        node->next = Current_group->allocations;
        Current_group->allocations = node;
    }
    return block;
}

void mem_free(void* block) {
    if (block == nullptr) return;
    // Sorting by address comes first because only heap blocks have a header in front of them;
    // stepping back 16 bytes from a small or arena block would hand std::free a bad pointer.
    if (in_reserve_range(block)) {
        int32_t c = small_class_of(block);
        if (c >= 0) small_free(block, c);
        return;  // not a block start, or the reserve is already gone at exit
    }
    if (in_any_arena(block)) return;  // arena memory goes only with a reset
    std::free(static_cast<uint8_t*>(block) - HEAP_HEADER);
}

// Small blocks report their class size and heap blocks the size asked for: a 5-byte request
// answers 8.
int32_t mem_size_of(const void* block) {
    if (block == nullptr) return 0;
    if (in_reserve_range(block)) {
        int32_t c = small_class_of(block);
        return c >= 0 ? Small_pools[c].block_size : 0;
    }
    // Arena memory has no size header in front of it.
    if (in_any_arena(block)) return 0;
    return heap_size(block);
}

// On failure the result is null and the old block remains valid, so callers should keep the old
// pointer until they have checked.
void* mem_realloc(void* block, int32_t bytes) {
    if (bytes < 0) return nullptr;
    if (block == nullptr) return mem_alloc(bytes, MEM_TYPE_GENERAL);
    if (in_reserve_range(block)) {
        int32_t c = small_class_of(block);
        if (c < 0) return nullptr;
        int32_t old_size = Small_pools[c].block_size;
        // Rounds to the class size: an 8-byte block resized to 5, 6 or 7 bytes stays where it is.
        int32_t rounded = (bytes + 3) & ~3;
        if (rounded == old_size) return block;
        // A change of class always moves the block, shrinking included, and growth past
        // MEM_SMALL_MAX_BYTES moves it to the heap.
        void* fresh = mem_alloc(rounded, MEM_TYPE_GENERAL);
        if (fresh == nullptr) return nullptr;
        std::memcpy(fresh, block, static_cast<size_t>(old_size < rounded ? old_size : rounded));
        mem_free(block);
        return fresh;
    }
    // Arena memory cannot be resized, as nothing records how long the block is.
    if (in_any_arena(block)) return nullptr;
    uint8_t* raw = static_cast<uint8_t*>(block) - HEAP_HEADER;
    // Heap blocks stay on the heap even when shrunk to a small size, so their header remains
    // valid.
    uint8_t* grown = static_cast<uint8_t*>(std::realloc(raw, HEAP_HEADER + static_cast<size_t>(bytes)));
    if (grown == nullptr) return nullptr;
    // realloc carried over the old size in the header, so it must be replaced.
    int64_t size = bytes;
    std::memcpy(grown, &size, sizeof size);
    return grown + HEAP_HEADER;
}

void* mem_alloc_plain(int32_t bytes, int32_t type) { return mem_alloc(bytes, type); }
void mem_free_plain(void* block) { mem_free(block); }
void* mem_realloc_plain(void* block, int32_t bytes) { return mem_realloc(block, bytes); }

// Registers a callback for the reset of an arena or the release of the current group. Other types,
// or the group type with no current group, have no list and give null, as does a failed
// allocation.
mem_release_node* mem_on_release(mem_release_callback callback, void* argument, int32_t type) {
    mem_release_node** list = nullptr;
    if (type >= MEM_TYPE_ARENA_1 && type <= MEM_TYPE_ARENA_3) list = &Arena_callbacks[type - 1];
    else if (type == MEM_TYPE_GROUP && Current_group != nullptr) list = &Current_group->callbacks;
    if (list == nullptr) return nullptr;
    auto* node = static_cast<mem_release_node*>(mem_alloc(sizeof(mem_release_node), MEM_TYPE_GENERAL));
    if (node == nullptr) return nullptr;
    node->callback = callback;
    node->argument = argument;
    node->next = *list;
    *list = node;
    return node;
}

namespace {

// Newest first; each node is unlinked before its callback runs.
void run_release_list(mem_release_node** list) {
    // The head is read anew each turn, so a callback may register another on the same list and it
    // runs in this same pass.
    while (*list != nullptr) {
        mem_release_node* node = *list;
        *list = node->next;
        if (node->callback != nullptr) node->callback(node->argument);
        mem_free(node);
    }
}

}  // namespace

void mem_release_arena_callbacks(int32_t type) {
    if (type < MEM_TYPE_ARENA_1 || type > MEM_TYPE_ARENA_3) return;
    run_release_list(&Arena_callbacks[type - 1]);
}

// Only the pointer is kept: the group must outlive its time as the current one, and the previous
// group is not released. Null ends tracking.
void mem_group_set_current(mem_group* group) { Current_group = group; }

mem_group* mem_group_current() { return Current_group; }

// Callbacks run before the blocks are freed, so they may still use the group's memory. mem_free
// and mem_realloc do not update the group's list, so its blocks must not be freed or resized one
// by one. Both lists end empty and the group can be used again.
void mem_group_release(mem_group* group) {
    if (group == nullptr) return;
    run_release_list(&group->callbacks);
    while (group->allocations != nullptr) {
        mem_alloc_node* node = group->allocations;
        group->allocations = node->next;
        mem_free(node->block);
        mem_free(node);
    }
}

// Replaces any storage the arena had. A size of 0 or less, or a failed malloc, leaves a null base
// and size 0, and any later allocation from the arena is then a fatal error.
void mem_arena_init(mem_arena* arena, int32_t size) {
    std::free(arena->base);
    arena->base = size > 0 ? static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size))) : nullptr;
    arena->size = arena->base != nullptr ? size : 0;
    arena->used = 0;
    arena->top = arena->size - 1;
}

void* mem_arena_alloc(mem_arena* arena, int32_t bytes) { return bump(arena, bytes, 16); }

void* mem_arena_alloc_aligned64(mem_arena* arena, int32_t bytes) { return bump(arena, bytes, 64); }

void* mem_arena_alloc_top(mem_arena* arena, int32_t bytes) { return bump_top(arena, bytes, 16); }

void* mem_arena_alloc_top_aligned64(mem_arena* arena, int32_t bytes) {
    return bump_top(arena, bytes, 64);
}

// Gives back the top blocks together, since they cannot be freed singly, and lets the bottom grow
// to the full size again.
void mem_arena_reset_top(mem_arena* arena) { arena->top = arena->size - 1; }

// The callbacks run after the counters are cleared but before the fill, so they can still read the
// old contents. Anything they allocate from this arena is overwritten by the fill.
void mem_arena_reset(mem_arena* arena) {
    arena->used = 0;
    arena->top = arena->size - 1;
    for (mem_reset_callback callback : arena->reset_callbacks) {
        if (callback != nullptr) callback();
    }
    if (arena->base != nullptr) std::memset(arena->base, 0xCD, static_cast<size_t>(arena->size));
}

void mem_reset_level_arenas() {
    mem_arena_reset(&Mem_arena_2);
    mem_arena_reset(&Mem_arena_3);
}

// Returns the slot taken, 0 or 1; 2 means both were occupied and the callback was not stored.
int32_t mem_arena_add_reset_callback(mem_arena* arena, mem_reset_callback callback) {
    for (int32_t i = 0; i < 2; ++i) {
        if (arena->reset_callbacks[i] == nullptr) {
            arena->reset_callbacks[i] = callback;
            return i;
        }
    }
    return 2;
}

// Tests against the whole block, whether or not the address has been handed out.
bool mem_arena_contains(const mem_arena* arena, const void* address) {
    if (arena->base == nullptr) return false;
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    uintptr_t base = reinterpret_cast<uintptr_t>(arena->base);
    return a >= base && a < base + static_cast<uintptr_t>(arena->size);
}

int32_t mem_arena_used(const mem_arena* arena) { return arena->used; }

int32_t mem_arena_size(const mem_arena* arena) { return arena->size; }

// Looks at the bottom only; an arena holding nothing but top blocks counts as not in use.
bool mem_arena_in_use(const mem_arena* arena) { return arena->used != 0; }

bool mem_in_level_arenas(const void* address) {
    return mem_arena_contains(&Mem_arena_1, address) || mem_arena_contains(&Mem_arena_2, address) ||
           mem_arena_contains(&Mem_arena_3, address);
}

// Only the base is cleared; size, used and top keep their values until mem_arena_init.
void mem_arena_release_block(mem_arena* arena) {
    std::free(arena->base);
    arena->base = nullptr;
}

// Drops the storage without freeing it, so whoever else holds the pointer must do so.
void mem_arena_forget(mem_arena* arena) {
    arena->base = nullptr;
    arena->size = 0;
}

void* mem_arena_base(const mem_arena* arena) { return arena->base; }

// The buffer only borrows the storage. A null base marks it not installed, while a size of 0 or
// less leaves it installed but with no room.
void mem_work_buffer_install(mem_work_buffer* buffer, void* base, int32_t size) {
    buffer->base = static_cast<uint8_t*>(base);
    buffer->size = base != nullptr && size > 0 ? size : 0;
    buffer->used = 0;
    buffer->valid = base != nullptr ? 1 : 0;
}

namespace {

int64_t work_buffer_aligned_offset(const mem_work_buffer* buffer) {
    uintptr_t base = reinterpret_cast<uintptr_t>(buffer->base);
    // Aligns the address to 16, counting from the real base: with an aligned base and used 20, the
    // next piece starts at 32.
    uintptr_t p = (base + static_cast<uintptr_t>(buffer->used) + 15) & ~static_cast<uintptr_t>(15);
    return static_cast<int64_t>(p - base);
}

}  // namespace

// Top blocks in the scratch arena may have claimed the buffer's upper part, so the room ends at
// the arena's top. A 1000-byte buffer at offset 0 with top at 600 has a capacity of 600.
int32_t mem_work_buffer_capacity(const mem_work_buffer* buffer) {
    if (!buffer->valid || buffer->base == nullptr) return 0;
    const mem_arena* scratch = &Mem_scratch_arena;
    if (scratch->top == scratch->size - 1 || !mem_arena_contains(scratch, buffer->base)) return buffer->size;
    int64_t below_top = scratch->top - offset_in(scratch, buffer->base);
    if (below_top < 0) return 0;
    return below_top < buffer->size ? static_cast<int32_t>(below_top) : buffer->size;
}

void* mem_work_buffer_take(mem_work_buffer* buffer, int32_t bytes) {
    const char* name = buffer->name ? buffer->name : "work buffer";
    if (!buffer->valid || buffer->base == nullptr) fatal_error("Work buffer not installed: %s", name);
    int64_t offset = work_buffer_aligned_offset(buffer);
    int32_t capacity = mem_work_buffer_capacity(buffer);
    // The alignment padding counts against the capacity too, and the 64-bit sum cannot wrap.
    if (bytes < 0 || offset + bytes > capacity) {
        fatal_error("Work buffer exceeded: %s (%d bytes requested, %d of %d in use)", name, bytes,
                    buffer->used, capacity);
    }
    buffer->used = static_cast<int32_t>(offset + bytes);
    return buffer->base + offset;
}

// Gives the largest size a take would accept now. With an aligned base, used 20 and capacity 30,
// the next piece would start at 32, so the answer is 0.
int32_t mem_work_buffer_available(const mem_work_buffer* buffer) {
    if (!buffer->valid || buffer->base == nullptr) return 0;
    int64_t left = mem_work_buffer_capacity(buffer) - work_buffer_aligned_offset(buffer);
    return left > 0 ? static_cast<int32_t>(left) : 0;
}
