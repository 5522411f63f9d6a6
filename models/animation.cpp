// The animation table, its block pool, the background queue and the sampling of .zqa images.
#include "models/animation.h"

#include "core/cfile.h"
#include "core/console.h"
#include "core/fatal_error.h"
#include "core/file_index.h"
#include "models/skeleton.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Keeps a fixed table of animations, brings in their .zqa images and samples bone and morph keys
// from them. A record found by name gets its image from a direct load, the background queue or a
// caller's buffer, and accept checks the image before it is used. Pool images take whole blocks,
// and an allocation without room evicts unreferenced images, lowest last_use first. The flags say
// whose memory data points at and must change together with it. Sampling reads the image in place
// and relies on the bounds checked at acceptance.
animation Anims[ANIM_MAX];
// Bone tracks each loaded image holds (found when it is validated); sampling stays below it.
int32_t Bone_tracks[ANIM_MAX];

alignas(64) uint8_t Pool[ANIM_BLOCKS * ANIM_BLOCK_SIZE];
// One byte per pool block, 1 while taken. It does not say which image owns a block; that follows
// from the record's data and size.
uint8_t Block_used[ANIM_BLOCKS + 1];

// Only the head is ever being read, which is why one completion serves the whole queue. Entries
// behind it carry ANIM_LOADING and have no completion yet.
animation* Queue[ANIM_QUEUE_SIZE];
int32_t Queue_count;
async_completion Shared_completion;

const char* const Motion_list[] = {
#include "models/motion_list.inc"
};

// Copies instead of casting, because offsets inside an image need not be aligned.
int32_t read_i32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

int16_t read_i16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

float read_f32(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// Length of a name without its extension.
size_t stem_length(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    return dot ? static_cast<size_t>(dot - name) : std::strlen(name);
}

// Lengths are compared first, so "walk" matches "Walk.zqa" but not "walk_fast.zqa".
bool same_stem(const char* a, const char* b)
{
    size_t n = stem_length(a);
    return n == stem_length(b) && strncasecmp(a, b, n) == 0;
}

void zqa_name(const animation* a, char* out, size_t size)
{
    std::snprintf(out, size, "%.*s.zqa", static_cast<int>(stem_length(a->file_name)), a->file_name);
}

bool in_pool(const void* p)
{
    auto* b = static_cast<const uint8_t*>(p);
    return b >= Pool && b < Pool + sizeof Pool;
}

int32_t index_of(const animation* a) { return static_cast<int32_t>(a - Anims); }

// Checks the image and records its bone tracks; a bad one goes, with a console line.
bool accept(animation* a)
{
    const char* reason = "no data";
    int32_t tracks = 0;
    if (a->data && anim_validate(a->data, a->size, &reason, &tracks)) {
        Bone_tracks[index_of(a)] = tracks;
        return true;
    }
    char name[ANIM_NAME_SIZE];
    zqa_name(a, name, sizeof name);
    console_printf("Animation %s refused: %s\n", name, reason);
    // A caller's buffer is dropped together with its ownership flags, so the record can be loaded
    // again later. A pool image gives its blocks back instead.
    if (a->flags & (ANIM_LOCKED | ANIM_LEVEL_BUFFER)) {
        a->data = nullptr;
        a->flags &= ~(ANIM_LOCKED | ANIM_LEVEL_BUFFER | ANIM_LOADED);
    } else {
        anim_mem_free(a);
    }
    return false;
}

void queue_remove(int32_t i)
{
    // Closes the gap and keeps the order: with 4 entries, removing index 1 moves 2.
    std::memmove(&Queue[i], &Queue[i + 1], static_cast<size_t>(Queue_count - i - 1) * sizeof(Queue[0]));
    --Queue_count;
}

// Starts the head's read; false (and the record back to unloaded) when it cannot start.
bool start_read(animation* a)
{
    char name[ANIM_NAME_SIZE];
    zqa_name(a, name, sizeof name);
    // The record takes the .zqa name here; anim_find still finds it because it compares stems.
    std::snprintf(a->file_name, sizeof a->file_name, "%s", name);
    const fileindex_entry* entry = fileindex_find(name);
    if (entry && entry->size > 0) {
        a->completion = &Shared_completion;
        // Cleared before the request, or the end of the previous read would be taken for this one.
        flag_clear(&Shared_completion.done);
        flag_clear(&Shared_completion.result);
        a->data = anim_mem_alloc(entry->size);
        // Must be set before anim_mem_free can run, which works out the number of blocks from it.
        a->size = entry->size;
        if (a->data && async_request_entry(entry, a->data, &Shared_completion))
            return true;
        if (a->data)
            anim_mem_free(a);
    }
    if (!entry)
        console_printf("Unable to load %s as an animation file.  File probably doesn't exist.\n", name);
    a->completion = nullptr;
    a->data = nullptr;
    a->flags &= ~(ANIM_LOADING | ANIM_LOADED);
    return false;
}

} // namespace

// Drops records, block map and queue without waiting, so no background read may be in flight when
// this is called.
void anim_init()
{
    for (animation& a : Anims) {
        a = animation{};
        a.sound_set = -1;
    }
    std::memset(Bone_tracks, 0, sizeof Bone_tracks);
    std::memset(Block_used, 0, sizeof Block_used);
    Queue_count = 0;
    skeleton_load_table();
    flag_clear(&Shared_completion.done);
    flag_clear(&Shared_completion.result);
}

// Ignores extension and case and returns the first match. An empty file_name marks a free record
// and is skipped.
animation* anim_find(const char* name)
{
    if (!name)
        return nullptr;
    for (animation& a : Anims)
        if (a.file_name[0] && same_stem(a.file_name, name))
            return &a;
    return nullptr;
}

// Compares the whole name including the extension, unlike anim_find. A known name returns its
// existing record, and a full table returns null.
animation* anim_register(const char* file_name)
{
    for (animation& a : Anims)
        if (a.file_name[0] && strcasecmp(a.file_name, file_name) == 0)
            return &a;
    for (animation& a : Anims)
        if (!a.file_name[0]) {
            std::snprintf(a.file_name, sizeof a.file_name, "%s", file_name);
            return &a;
        }
    return nullptr;
}

// Takes the first run of free blocks that is long enough. If there is none, it evicts one image
// and searches again, until a run fits or nothing can be evicted and null is returned. Each
// eviction clears ANIM_LOADED, so the loop ends.
uint8_t* anim_mem_alloc(int32_t bytes)
{
    if (bytes <= 0)
        return nullptr;
    int32_t n = (bytes + ANIM_BLOCK_SIZE - 1) / ANIM_BLOCK_SIZE;
    for (;;) {
        for (int32_t s = 0; s + n <= ANIM_BLOCKS;) {
            int32_t k = 0;
            while (k < n && !Block_used[s + k])
                ++k;
            if (k == n) {
                std::memset(&Block_used[s], 1, static_cast<size_t>(n));
                return Pool + static_cast<size_t>(s) * ANIM_BLOCK_SIZE;
            }
            // Block s + k is taken, so no run can include it: with s = 3 and k = 2, block 5 is
            // taken and the search resumes at 6.
            s += k + 1;
        }
        animation* victim = nullptr;
        for (animation& a : Anims) {
            // Only a loaded pool image without references, locks or a caller's buffer may go. A
            // data pointer to an unreferenced image can therefore become stale at the next
            // allocation; hold a reference to keep it.
            if (!a.file_name[0] || !(a.flags & ANIM_LOADED) || a.references > 0 ||
                (a.flags & (ANIM_LOCKED | ANIM_LEVEL_BUFFER)) || !in_pool(a.data))
                continue;
            if (!victim || a.last_use < victim->last_use)
                victim = &a;
        }
        if (!victim)
            return nullptr;
        anim_mem_free(victim);
    }
}

void anim_mem_free(animation* a)
{
    // Only pool blocks go back to the map; a caller's memory is only forgotten.
    if (a->data && in_pool(a->data)) {
        int32_t first = static_cast<int32_t>((a->data - Pool) / ANIM_BLOCK_SIZE);
        // Same rounding as in anim_mem_alloc, so size must not change between the two calls or the
        // wrong number of blocks is released.
        int32_t count = (a->size + ANIM_BLOCK_SIZE - 1) / ANIM_BLOCK_SIZE;
        if (first + count > ANIM_BLOCKS)
            count = ANIM_BLOCKS - first;
        std::memset(&Block_used[first], 0, static_cast<size_t>(count > 0 ? count : 0));
    }
    a->data = nullptr;
    a->flags &= ~ANIM_LOADED;
}

int32_t anim_mem_blocks_used()
{
    int32_t n = 0;
    for (int32_t i = 0; i < ANIM_BLOCKS; ++i)
        n += Block_used[i];
    return n;
}

// Loads at once, without the queue. The result is the file size even if memory ran out or the
// image was refused, so success shows in ANIM_LOADED; 0 means an unknown name, an image already
// loaded or a file that did not open.
int32_t anim_load(const char* name, void* buffer)
{
    animation* a = anim_find(name);
    if (!a || (a->flags & ANIM_LOADED))
        return 0;
    char file_name[ANIM_NAME_SIZE];
    zqa_name(a, file_name, sizeof file_name);
    cfile f;
    file_init(&f);
    if (file_open(&f, file_name, FILE_READ, FILE_PATH_DEFAULT) < 0) {
        console_printf("Unable to load %s as an animation file.  File probably doesn't exist.\n", file_name);
        file_destroy(&f);
        return 0;
    }
    int32_t size = file_size(&f);
    a->size = size;
    // A caller's buffer must hold the whole file. Without one the pool is used, which may evict
    // other images.
    a->data = buffer ? static_cast<uint8_t*>(buffer) : anim_mem_alloc(size);
    if (a->data) {
        // A caller's buffer is not the pool's: it is forgotten, never freed, at level unload.
        a->flags |= ANIM_LOADED | (buffer ? ANIM_LEVEL_BUFFER : 0);
        if (file_read(&f, a->data, size) != size) {
            console_printf("Animation %s refused: read failed\n", file_name);
            // anim_mem_free clears just ANIM_LOADED, so the ownership flag has to go here.
            a->flags &= ~ANIM_LEVEL_BUFFER;
            anim_mem_free(a);
        } else {
            accept(a);
        }
    }
    file_close(&f);
    file_destroy(&f);
    return size;
}

animation* anim_attach_buffer(const char* name, void* buffer, int32_t size, int32_t ready)
{
    animation* a = anim_find(name);
    if (!a)
        return nullptr;
    // A locked record is returned as it is and the new buffer is ignored; other records must have
    // no data yet.
    if (a->flags & ANIM_LOCKED)
        return a;
    if (a->data)
        return nullptr;
    a->size = size;
    a->data = static_cast<uint8_t*>(buffer);
    // With ready set, the image is locked and survives level unload and anim_unload_all. Otherwise
    // the buffer counts as the level's and is forgotten with it.
    a->flags |= ready ? (ANIM_LOCKED | ANIM_LOADED) : (ANIM_LEVEL_BUFFER | ANIM_LOADED);
    return accept(a) ? a : nullptr;
}

void anim_queue_add(animation* a)
{
    if (!a || (a->flags & (ANIM_LOADING | ANIM_LOADED)))
        return;
    // A full queue refuses: the record stays unloaded and a later request tries again.
    if (Queue_count >= ANIM_QUEUE_SIZE)
        return;
    a->flags |= ANIM_LOADING;
    Queue[Queue_count++] = a;
    // Only an entry added to an empty queue starts its read here; later ones start from
    // anim_queue_service when they reach the head.
    if (Queue_count == 1 && !start_read(a))
        queue_remove(0);
}

int32_t anim_queue_count() { return Queue_count; }

// Moves the queue on by at most one step. False means the head's read is still running; true means
// the queue was empty or the head has left it, whether it loaded or failed.
bool anim_queue_service()
{
    async_update();
    if (Queue_count == 0)
        return true;
    animation* head = Queue[0];
    // An entry that moved up after its predecessor finished has no completion yet, so its read
    // starts now.
    if (!head->completion) {
        if (start_read(head))
            return false;
        queue_remove(0);
        return true;
    }
    if (!flag_is_set(&head->completion->done))
        return false;
    // The result is taken before the flags are cleared, since the next entry uses the same
    // completion.
    bool failed = async_read_result(head->completion) != 0;
    flag_clear(&Shared_completion.done);
    flag_clear(&Shared_completion.result);
    head->completion = nullptr;
    head->flags &= ~ANIM_LOADING;
    queue_remove(0);
    if (failed) {
        console_printf("Animation %s refused: read failed\n", head->file_name);
        // ANIM_LOADED is not set yet, but the blocks still go back, because the release tests the
        // data pointer and not the flag.
        anim_mem_free(head);
    } else {
        head->flags |= ANIM_LOADED;
        accept(head);
    }
    return true;
}

// Returns the image, loading it first if needed, so the call can block on file reading. Null means
// the load failed.
const uint8_t* anim_get_data(animation* a)
{
    if (!a)
        return nullptr;
    if (a->data && (a->flags & ANIM_LOADED))
        return a->data;
    // A read may already be in flight for the head, so it is waited for instead of starting a
    // second one. If it fails, the direct load below tries once more.
    if (Queue_count > 0 && Queue[0] == a) {
        while (!anim_queue_service()) {
        }
        if (a->flags & ANIM_LOADED)
            return a->data;
    } else {
        for (int32_t i = 1; i < Queue_count; ++i)
            if (Queue[i] == a) {
                // A waiting entry has no read running, so it can leave the queue and be loaded
                // directly without waiting for those ahead.
                queue_remove(i);
                a->flags &= ~ANIM_LOADING;
                break;
            }
    }
    anim_load(a->file_name, nullptr);
    return (a->flags & ANIM_LOADED) ? a->data : nullptr;
}

// Drops the pointers without freeing, as the memory belongs to the caller. Must run before that
// memory is reused.
void anim_forget_level_buffers()
{
    for (animation& a : Anims) {
        if (a.flags & ANIM_LEVEL_BUFFER) {
            a.data = nullptr;
            a.flags &= ~(ANIM_LEVEL_BUFFER | ANIM_LOADED);
        }
    }
}

void anim_unload_all(bool all)
{
    // Finishes all queued reads first, so none can still write into blocks that are freed below.
    while (Queue_count > 0)
        anim_queue_service();
    anim_forget_level_buffers();
    for (animation& a : Anims) {
        // Locked images stay in either case; ANIM_KEEP protects an image only when all is false.
        // References are not consulted here, unlike in an eviction.
        if ((a.flags & ANIM_LOADED) && !(a.flags & ANIM_LOCKED) && (all || !(a.flags & ANIM_KEEP))) {
            if (a.completion) {
                async_wait(a.completion);
                a.completion = nullptr;
            }
            anim_mem_free(&a);
            a.flags &= ~(ANIM_LOADING | ANIM_LEVEL_BUFFER);
        }
    }
    flag_clear(&Shared_completion.done);
}

// Loads just those listed motions that are already registered; the list itself adds no records.
void anim_preload_motions()
{
    for (animation& a : Anims) {
        if (!a.file_name[0])
            continue;
        for (const char* motion : Motion_list)
            if (same_stem(a.file_name, motion) && !(a.flags & ANIM_LOADED))
                anim_load(a.file_name, nullptr);
    }
}

bool anim_is_loaded(const animation* a) { return a && (a->flags & ANIM_LOADED); }
bool anim_is_loading(const animation* a) { return a && (a->flags & ANIM_LOADING); }
bool anim_is_state(const animation* a) { return a && (a->flags & ANIM_STATE); }
// A count above zero keeps a pool image from being evicted by anim_mem_alloc.
void anim_add_ref(animation* a) { ++a->references; }
void anim_release_ref(animation* a)
{
    // Stops at zero, so an extra release cannot make the count negative.
    if (a->references > 0)
        --a->references;
}
int32_t anim_index(const animation* a) { return index_of(a); }
animation* anim_by_index(int32_t index) { return index >= 0 && index < ANIM_MAX ? &Anims[index] : nullptr; }

// Checks that the morph tables and bone tracks lie within the image, because sampling follows
// their offsets without testing them again. Both reason and tracks may be null.
bool anim_validate(const uint8_t* data, int32_t size, const char** reason, int32_t* tracks)
{
    auto fail = [&](const char* why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (!data || size < ANIM_HEADER_SIZE)
        return fail("shorter than a header");
    int32_t m = read_i32(data + 28), k = read_i32(data + 32);
    if (read_i32(data + 36) < 0 || read_i32(data + 40) < 0)
        return fail("negative ramp");
    int32_t limit = size;
    if (m < 0)
        return fail("negative morph vertex count");
    if (m > 0) {
        // Sums are 64 bits wide so that large counts cannot wrap past the size test. The morph
        // section holds k ticks of 4 bytes, 24 bytes of bounds and 3 bytes per vertex and key: 100
        // vertices with 10 keys take 40 + 24 + 3000 = 3064.
        int64_t idx = read_i32(data + 72), morph = read_i32(data + 76);
        if (k < 1)
            return fail("morph section without keys");
        if (idx < ANIM_HEADER_SIZE || idx + 2LL * m > size)
            return fail("morph index table outside the file");
        if (morph < ANIM_HEADER_SIZE || morph + 4LL * k + 24 + 3LL * m * k > size)
            return fail("morph section outside the file");
        limit = static_cast<int32_t>(idx < morph ? idx : morph);
    }
    // The offsets run up to the first byte any offset points at.
    int32_t n = 0;
    // The image stores no track count, so it is worked out: the limit drops to the lowest offset
    // seen. If the first offset is ANIM_HEADER_SIZE + 12 and none is lower, the table has room for
    // three entries and n ends at 3.
    for (; ANIM_HEADER_SIZE + 4 * (n + 1) <= limit; ++n) {
        int64_t off = read_i32(data + ANIM_HEADER_SIZE + 4 * n);
        if (off < ANIM_HEADER_SIZE + 4LL * (n + 1))
            return fail("bone track offset inside the offset table");
        if (off + 8 > size)
            return fail("bone track outside the file");
        // A track has 8 bytes of weight and counts, then 12 bytes per rotation key and 16 per
        // translation key: 2 and 1 give 8 + 24 + 16 = 48.
        int32_t r = read_i16(data + off + 4), t = read_i16(data + off + 6);
        if (r < 0 || t < 0 || off + 8 + 12LL * r + 16LL * t > size)
            return fail("bone track keys outside the file");
        if (off < limit)
            limit = static_cast<int32_t>(off);
    }
    if (tracks)
        *tracks = n;
    return true;
}

namespace {

// Sampling has no fallback for a missing image and stops the program, whereas the tick and morph
// queries return 0 or false.
const uint8_t* data_for_sampling(animation* a)
{
    const uint8_t* d = anim_get_data(a);
    if (!d)
        fatal_error("Animation %s could not be loaded for sampling", a ? a->file_name : "(none)");
    return d;
}

// The bone's track, null beyond the offsets the image holds.
const uint8_t* track(animation* a, const uint8_t* d, int32_t bone)
{
    // Such a bone has weight 0, the identity rotation and a zero translation, so a skeleton may
    // have more bones than the image has tracks.
    if (bone < 0 || bone >= Bone_tracks[index_of(a)])
        return nullptr;
    return d + read_i32(d + ANIM_HEADER_SIZE + 4 * bone);
}

float weight_of(const uint8_t* t)
{
    float w = t ? read_f32(t) : 0.0f;
    return w < 0.00001f ? 0.0f : w;
}

// Index a with tick(a) <= tick < tick(a + 1), given first < tick < last.
int32_t key_search(const uint8_t* keys, int32_t stride, int32_t count, int32_t tick)
{
    int32_t lo = 0, hi = count - 1;
    // With ticks 0, 10, 20, 30 and tick 15, lo becomes 1, then hi becomes 2, and the result is 1.
    while (hi - lo > 1) {
        int32_t mid = (lo + hi) / 2;
        if (read_i32(keys + mid * stride) <= tick)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// How far tick lies from key tick a towards b (b > a). Key ticks are the file's: their
// distances need more than 32 bits.
float span_fraction(int32_t tick, int32_t a, int32_t b)
{
    return static_cast<float>(static_cast<int64_t>(tick) - a) / static_cast<float>(static_cast<int64_t>(b) - a);
}

// A key is its tick followed by four signed 16-bit parts, 12 bytes in all.
quat rotation_key(const uint8_t* key)
{
    return {read_i16(key + 4) * ANIM_ROTATION_SCALE, read_i16(key + 6) * ANIM_ROTATION_SCALE,
            read_i16(key + 8) * ANIM_ROTATION_SCALE, read_i16(key + 10) * ANIM_ROTATION_SCALE};
}

vector3 translation_key(const uint8_t* key) { return {read_f32(key + 4), read_f32(key + 8), read_f32(key + 12)}; }

} // namespace

int32_t anim_start_tick(animation* a)
{
    const uint8_t* d = anim_get_data(a);
    return d ? read_i32(d + 16) : 0;
}

int32_t anim_end_tick(animation* a)
{
    const uint8_t* d = anim_get_data(a);
    return d ? read_i32(d + 20) : 0;
}

bool anim_has_morph(animation* a)
{
    const uint8_t* d = anim_get_data(a);
    return d && read_i32(d + 28) > 0;
}

float anim_bone_weight_raw(animation* a, int32_t bone)
{
    const uint8_t* d = data_for_sampling(a);
    return weight_of(track(a, d, bone));
}

// Scales the track's weight by the ramps at both ends of the animation and gives 0 outside it. For
// weight 1, ticks 0 to 100, ramp in 10 and ramp out 20, tick 5 gives 0.5 and tick 90 gives 10 / 20
// = 0.5.
float anim_bone_weight(animation* a, int32_t bone, int32_t tick)
{
    const uint8_t* d = data_for_sampling(a);
    float w = weight_of(track(a, d, bone));
    int64_t t = static_cast<int64_t>(tick) - read_i32(d + 16);
    int64_t length = static_cast<int64_t>(read_i32(d + 20)) - read_i32(d + 16);
    int32_t ramp_in = read_i32(d + 36), ramp_out = read_i32(d + 40);
    if (t < 0)
        return 0.0f;
    // Tested before the ramp out, so where the two overlap the ramp in alone applies.
    if (ramp_in > 0 && t < ramp_in)
        return w * static_cast<float>(t) / static_cast<float>(ramp_in);
    if (t > length)
        return 0.0f;
    if (ramp_out > 0 && t > length - ramp_out)
        return w * static_cast<float>(length - t) / static_cast<float>(ramp_out);
    return w;
}

void anim_sample_rotation(animation* a, quat* out, int32_t bone, int32_t tick)
{
    const uint8_t* d = data_for_sampling(a);
    const uint8_t* t = track(a, d, bone);
    int32_t count = t ? read_i16(t + 4) : 0;
    if (count <= 0) {
        *out = {0.0f, 0.0f, 0.0f, 1.0f};
        return;
    }
    const uint8_t* keys = t + 8;
    // Ticks before the first or after the last key hold that key. These two tests also ensure what
    // key_search needs: a tick strictly between the ends, and so at least two keys.
    if (tick <= read_i32(keys)) {
        *out = rotation_key(keys);
        return;
    }
    if (tick >= read_i32(keys + (count - 1) * 12)) {
        *out = rotation_key(keys + (count - 1) * 12);
        return;
    }
    int32_t k = key_search(keys, 12, count, tick);
    const uint8_t* ka = keys + k * 12;
    const uint8_t* kb = ka + 12;
    int32_t ta = read_i32(ka), tb = read_i32(kb);
    quat qa = rotation_key(ka), qb = rotation_key(kb);
    // Acceptance does not check that key ticks rise, so a span of zero or less returns the earlier
    // key instead of being divided by.
    if (tick == ta || tb <= ta) {
        *out = qa;
        return;
    }
    quat_slerp(out, &qa, &qb, span_fraction(tick, ta, tb));
}

void anim_sample_translation(animation* a, vector3* out, int32_t bone, int32_t tick)
{
    const uint8_t* d = data_for_sampling(a);
    const uint8_t* t = track(a, d, bone);
    int32_t count = t ? read_i16(t + 6) : 0;
    if (count <= 0) {
        *out = {0.0f, 0.0f, 0.0f};
        return;
    }
    // Translation keys follow the rotation keys: after 2 of those they start 8 + 24 = 32 bytes
    // into the track.
    const uint8_t* keys = t + 8 + 12 * read_i16(t + 4);
    if (tick <= read_i32(keys)) {
        *out = translation_key(keys);
        return;
    }
    if (tick >= read_i32(keys + (count - 1) * 16)) {
        *out = translation_key(keys + (count - 1) * 16);
        return;
    }
    int32_t k = key_search(keys, 16, count, tick);
    const uint8_t* ka = keys + k * 16;
    const uint8_t* kb = ka + 16;
    int32_t ta = read_i32(ka), tb = read_i32(kb);
    vector3 va = translation_key(ka), vb = translation_key(kb);
    float f = tb > ta ? span_fraction(tick, ta, tb) : 0.0f;
    *out = {va.x + (vb.x - va.x) * f, va.y + (vb.y - va.y) * f, va.z + (vb.z - va.z) * f};
}

// Writes up to ANIM_MAX_MORPH entries to both arrays, which must have that much room or at least
// the image's vertex count, and returns how many were written; 0 means no morph.
int32_t anim_sample_morph(animation* a, vector3* positions, uint16_t* indices, int32_t tick)
{
    const uint8_t* d = data_for_sampling(a);
    int32_t m = read_i32(d + 28), k = read_i32(d + 32);
    if (m <= 0)
        return 0;
    const uint8_t* section = d + read_i32(d + 76);
    const uint8_t* index_table = d + read_i32(d + 72);
    int32_t ka = 0, kb = 0;
    float f = 0.0f;
    if (tick <= read_i32(section)) {
        ka = kb = 0;
    } else if (tick >= read_i32(section + 4 * (k - 1))) {
        ka = kb = k - 1;
    } else {
        // Finds the first key after the tick, stopping at the last one. With ticks 0, 10, 20 and
        // tick 12, kb is 2, ka is 1 and f is 0.2.
        kb = 1;
        while (kb < k - 1 && read_i32(section + 4 * kb) <= tick)
            ++kb;
        ka = kb - 1;
        int32_t ta = read_i32(section + 4 * ka), tb = read_i32(section + 4 * kb);
        f = tb > ta ? span_fraction(tick, ta, tb) : 0.0f;
    }
    // After the ticks come three minimum and three maximum floats, one per axis, shared by all
    // keys; the packed positions follow.
    const uint8_t* bounds = section + 4 * k;
    float lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
        lo[i] = read_f32(bounds + 4 * i);
        hi[i] = read_f32(bounds + 12 + 4 * i);
    }
    const uint8_t* frames = bounds + 24;
    int32_t n = m < ANIM_MAX_MORPH ? m : ANIM_MAX_MORPH;
    for (int32_t j = 0; j < n; ++j) {
        // The step from key to key is the stored count m, not the capped n, or later keys would be
        // read from the wrong place.
        const uint8_t* pa = frames + (static_cast<size_t>(ka) * m + j) * 3;
        const uint8_t* pb = frames + (static_cast<size_t>(kb) * m + j) * 3;
        float c[3];
        for (int i = 0; i < 3; ++i) {
            // A byte spans the axis range from 0 at the minimum to 255 at the maximum: for -1 to
            // 1, byte 51 gives -1 + 2 * 51 / 255 = -0.6.
            float va = lo[i] + (hi[i] - lo[i]) * pa[i] / 255.0f;
            float vb = lo[i] + (hi[i] - lo[i]) * pb[i] / 255.0f;
            c[i] = va + (vb - va) * f;
        }
        positions[j] = {c[0], c[1], c[2]};
        indices[j] = static_cast<uint16_t>(read_i16(index_table + 2 * j));
    }
    return n;
}
