// The bitmap manager and texture packages: every image is a handle into one table of 9256
// slots (0-255 made in code, 256 and up named). A name no loaded package supplies draws the
// placeholder until a package holding it loads; unloading points it back. Animated bitmaps
// (".kbm", declared in kbm.tbl) take one slot per frame. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t BM_MAX_SLOTS = 9256;
constexpr int32_t BM_USER_SLOTS = 256;
constexpr int32_t BM_HASH_SIZE = 9257;
constexpr int32_t BM_NAME_POOL_SIZE = 83264;
constexpr int32_t BM_SCRATCH_SIZE = 4194304;
constexpr int32_t BM_NAME_SIZE = 48;
constexpr int32_t BM_KBM_MAX = 64;
constexpr int32_t BM_HIGH_RES_MAX = 200;
constexpr int32_t BM_CCRUNCH_MAX = 1500;

constexpr int32_t PEG_MAX_PACKAGES = 256;
constexpr int32_t PEG_OWNER_CALLER = -1;
constexpr int32_t PEG_OWNER_SHARED = static_cast<int32_t>(0xBAADF00Du);  // meshes and characters
constexpr uint32_t PEG_MAGIC = 0x4B4B4547u;                                 // "GEKK"
constexpr int32_t PEG_HEADER_SIZE = 32;
constexpr int32_t PEG_ENTRY_SIZE = 64;

enum : uint8_t {
    BM_FLAG_NOT_POW2 = 0x04,
    BM_FLAG_TRANSLUCENT = 0x40,
};
// Pixel kinds handed to the texture layer.
enum : int32_t {
    BM_KIND_PALETTED = 1,
    BM_KIND_16 = 5,
    BM_KIND_32 = 7,
};

struct bm_entry {
    uint16_t width, height;
    uint8_t type;
    uint8_t palette_kind;     // 1 small, 2 large, 3 code-made
    uint8_t flags;
    uint8_t frames;
    uint8_t frame_rate;
    uint8_t mip_levels;
    uint16_t spare;           // 150 in code-made entries
    char name[BM_NAME_SIZE];
    uint8_t* pixels;          // null when the entry has no data at hand
    uint32_t data_size;       // bytes readable at pixels (0: unknown, code-made)
    int32_t slot;             // owning handle, -1 until registered
    int16_t override_w, override_h;
};

struct bm_slot {
    const char* name;         // into the name pool; null for user and frame slots
    uint32_t hash;            // 0xFFFFFFFF for user and frame slots
    bm_entry* entry;          // null marks a free user slot
    int32_t spare;
    uint8_t material;
    uint8_t frame_index;      // 1 plain, 0 first slot of an animation, k for its frame k
    uint8_t frame_count;
    uint8_t frame_rate;
};

struct peg_package {
    char name[BM_NAME_SIZE];
    int32_t owner;
    int32_t file_size;
    int32_t entry_count;
    bm_entry* entries;        // null for a package only recorded for its caller
};

// Start and names.
void bm_init();
// Frees what bm_init took and forgets every slot and package (tests, program end).
void bm_shutdown();
uint32_t bm_hash_name(const char* name);
int32_t bm_find(const char* name);
int32_t bm_load(const char* name);
int32_t bm_load_with_frames(const char* name, int32_t* frames, int32_t* rate);
void bm_get_size(int32_t bm, int32_t* w, int32_t* h);
// False for an invalid handle.
bool bm_get_info(int32_t bm, int32_t* w, int32_t* h, int32_t* pixel_count, int32_t* mip_levels);
int32_t bm_get_type(int32_t bm);
const char* bm_get_name(int32_t bm);
int32_t bm_get_material(int32_t bm);
void bm_set_material(int32_t bm, int32_t value);
bool bm_is_translucent(int32_t bm);
void bm_set_translucent(int32_t bm, bool flag);
bm_entry* bm_entry_of(int32_t bm);
const bm_slot* bm_slot_of(int32_t bm);
// Pixels (and palette) of the frame the slot stands for; 0 for an invalid handle, -1 when the
// entry has no data or its data does not cover the frame.
int32_t bm_get_pixels(int32_t bm, uint8_t** pixels, uint8_t** palette);
// Bytes readable from the frame's first byte (its palette for paletted kinds), -1 unknown.
int64_t bm_get_data_size(int32_t bm);
bool bm_is_animation_head(int32_t bm);
int32_t bm_current_frame(int32_t bm);
int32_t bm_bytes_per_pixel(int32_t type);
// One past the largest handle given out.
int32_t bm_next_handle();
// What the named slots and the name pool can still take (names keep their slot for the run).
void bm_named_room(int32_t* slots, int32_t* name_bytes);
// The handle of "misc-static.tga", -1 while the built-in placeholder stands in.
int32_t bm_placeholder();

// Code-made bitmaps; the caller keeps its pixels.
int32_t bm_create_user(int32_t kind, int32_t w, int32_t h, uint8_t* pixels);
int32_t bm_create_user_paletted(int32_t w, int32_t h, uint8_t* pixels);
void bm_detach_user(int32_t bm);

// Packages. memory_type is accepted for its callers; records are kept on the heap, since a
// whole-run package must outlive any arena reset.
int32_t peg_load(const char* name, void* buffer, int32_t buffer_size, int32_t owner, int32_t flag, int32_t memory_type);
void peg_unload(const char* name, int32_t owner);
void peg_unload_index(int32_t index);
void peg_unload_unowned();
int32_t peg_find(const char* name, int32_t owner);
int32_t peg_count();
const peg_package* peg_at(int32_t index);
int32_t peg_load_model(const char* model_name, void* buffer, int32_t buffer_size, int32_t owner, int32_t mode);
// The bitmap names that peg_load(name, owner) would register, as it would register them, read
// from the package's entry table without loading it; none when it is loaded already or unreadable.
void peg_bitmap_names(const char* name, int32_t owner, void (*add)(const char* bitmap, void* context), void* context);

// Reads high_res_hud.tbl (at device set-up); a file that cannot be opened is fatal.
void bm_read_high_res_hud_table();
