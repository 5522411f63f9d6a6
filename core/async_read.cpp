// Asynchronous read queue over the platform's background reads, progress hook, chunked reads.
#include "core/async_read.h"

#include "core/file_index.h"
#include "core/file_system.h"
#include "core/os_shell.h"
#include "core/timer.h"
#include "platform/os/os_file.h"

#include <cstdio>
#include <cstring>

// Accepts background reads into fixed records and finishes them in arrival order, and also runs
// the progress hook for blocking loads. The request functions narrow down to async_start_request,
// which opens the file, claims a record and appends its index to Order. Later async_update polls
// the oldest record and, once it has ended, reports to the requester and frees it. Blocking loads
// use file_read_chunked, which calls progress_poll between pieces.
static async_queued_request Records[ASYNC_QUEUE_CAPACITY];
static uint8_t Record_used[ASYNC_QUEUE_CAPACITY];
// The first Queue_count entries are indexes into Records, oldest first.
static int32_t Order[ASYNC_QUEUE_CAPACITY];
static int32_t Queue_count = 0;

// async_start_request and async_poll_request both branch on this and must agree: on this path
// starting a request just seeks, and the polls do the reading.
static bool polled_path()
{
    int v = os_get_version();
    return v >= OS_VERSION_95 && v <= OS_VERSION_ME;
}

int32_t async_queue_count()
{
    return Queue_count;
}

void async_set_result(async_completion* completion, int32_t value)
{
    completion->result.exchange(value);
}

int32_t async_read_result(async_completion* completion)
{
    // Comparing with 0 and storing 0 changes nothing, so this is an atomic load. If the word holds
    // -1 the comparison fails, expected becomes -1 and that is returned.
    int32_t expected = 0;
    completion->result.compare_exchange_strong(expected, 0);
    return expected;
}

void async_wait(async_completion* completion)
{
    if (completion == nullptr)
        return;
    if (flag_is_set(&completion->done))
        flag_clear(&completion->done);
    else
        flag_set(&completion->done);
}

// Closes the gap in Order and leaves the records where they are, because a worker may still be
// writing to another record's status. Removing index 0 from {4, 0, 2} leaves {0, 2}.
static void remove_record(int32_t order_index)
{
    int32_t r = Order[order_index];
    Record_used[r] = 0;
    for (int32_t i = order_index; i + 1 < Queue_count; ++i)
        Order[i] = Order[i + 1];
    --Queue_count;
}

bool async_start_request(const async_read_request* request)
{
    // A full queue refuses before anything is opened.
    if (request == nullptr || Queue_count >= ASYNC_QUEUE_CAPACITY)
        return false;
    char os_path[FS_MAX_PATH];
    if (!path_resolve_os(request->file_name, os_path))
        return false;
    int32_t handle = os_file_open_read(os_path);
    if (handle < 0)
        return false;

    // The search ends inside the array: the queue is not full, and each queued request occupies
    // one record.
    int32_t r = 0;
    while (Record_used[r])
        ++r;
    async_queued_request& q = Records[r];
    // The request is copied, so the caller's struct may be temporary. The buffer and completion it
    // points to must live until the request ends.
    q.request = *request;
    q.handle = handle;
    // Keeps the full length for the final check, while bytes_left counts down on the polled path.
    q.size = request->bytes_left;
    // A reused record still holds the status of its last read, so both words are cleared before a
    // new one starts.
    q.overlapped.status.store(0);
    q.overlapped.transferred.store(0);
    Record_used[r] = 1;
    Order[Queue_count++] = r;

    if (polled_path()) {
        if (os_file_seek(handle, request->offset, 0) < 0) {
            remove_record(Queue_count - 1);
            os_file_close(handle);
            return false;
        }
        return true;
    }
    if (!os_file_read_overlapped(handle, q.request.buffer, q.size, request->offset, &q.overlapped)) {
        // Not left queued: a request that never started would otherwise end as a success.
        remove_record(Queue_count - 1);
        os_file_close(handle);
        disc_prompt(0);
        return false;
    }
    return true;
}

bool async_request_read_at(const char* file_name, int64_t offset, int32_t size, void* buffer,
                           async_completion* completion)
{
    if (file_name == nullptr || buffer == nullptr || size < 1 || offset < 0)
        return false;
    // A name that does not fit with its terminator is refused; cutting it short would name a
    // different file.
    if (std::strlen(file_name) >= sizeof(async_read_request::file_name))
        return false;
    async_read_request request{};
    std::snprintf(request.file_name, sizeof(request.file_name), "%s", file_name);
    request.completion = completion;
    request.bytes_left = size;
    request.buffer = static_cast<uint8_t*>(buffer);
    request.offset = offset;
    return async_start_request(&request);
}

bool async_request_read(const char* file_name, int32_t size, void* buffer, async_completion* completion)
{
    return async_request_read_at(file_name, 0, size, buffer, completion);
}

bool async_request_entry(const fileindex_entry* entry, void* buffer, async_completion* completion)
{
    if (entry == nullptr)
        return false;
    // A packed entry is read from its packfile at the entry's offset, a loose one from the start
    // of its own file.
    if (entry->flags & FILEINDEX_FLAG_PACKED) {
        const char* packfile = packfile_get_path(entry->packfile_id);
        if (packfile == nullptr)
            return false;
        return async_request_read_at(packfile, entry->offset, entry->size, buffer, completion);
    }
    return async_request_read(entry->path, entry->size, buffer, completion);
}

int32_t async_poll_request(async_queued_request* request)
{
    async_queued_request& q = *request;
    if (polled_path()) {
        int32_t t0 = timer_get(1000000);
        for (;;) {
            int32_t want = q.request.bytes_left < ASYNC_9X_CHUNK ? q.request.bytes_left : ASYNC_9X_CHUNK;
            int32_t n = os_file_read(q.handle, q.request.buffer, want);
            // A short read fails the whole request, even if earlier chunks arrived.
            if (n != want)
                return 0;
            q.request.buffer += n;
            q.request.bytes_left -= n;
            if (q.request.bytes_left == 0)
                return 2;
            // The time is checked after a chunk, so each poll makes progress. A 10,000-byte file
            // is read as 4096, 4096 and 1808 bytes, over one poll or several.
            if (timer_get(1000000) - t0 >= ASYNC_9X_BUDGET_US)
                return 1;
        }
    }
    int32_t status = q.overlapped.status.load();
    if (status == OS_READ_PENDING)
        return 1;
    // Only a read that succeeded and delivered the whole file counts as done.
    if (status == 0 && q.overlapped.transferred.load() == q.size)
        return 2;
    return 0;
}

void async_update()
{
    // A later request that has already finished waits until those ahead of it are removed.
    if (Queue_count > 0)
        async_complete_head(&Records[Order[0]]);
}

void async_complete_head(async_queued_request* request)
{
    if (Queue_count == 0 || request != &Records[Order[0]])
        return;
    async_queued_request& q = *request;
    int32_t state = async_poll_request(&q);
    if (state == 1)
        return;
    // The completion is optional; without one the request ends silently.
    if (q.request.completion != nullptr) {
        async_set_result(q.request.completion, state == 2 ? 0 : -1);
        flag_set(&q.request.completion->done);
    }
    os_file_close(q.handle);
    remove_record(0);
}

void async_shutdown()
{
    // Comes first so that no worker is still using a handle or record when the loop closes them.
    // The dropped requests do not get their done flag set.
    os_file_overlapped_shutdown();
    while (Queue_count > 0) {
        os_file_close(Records[Order[0]].handle);
        remove_record(0);
    }
}

static bool Progress_installed = false;
static progress_callback Progress_fn = nullptr;
static int32_t Progress_interval = 0;
static int32_t Progress_due = 0;

int32_t progress_set_callback(progress_callback callback, int32_t interval_ms)
{
    if (callback == nullptr) {
        Progress_installed = false;
        Progress_fn = nullptr;
        return 0;
    }
    Progress_installed = true;
    Progress_fn = callback;
    Progress_interval = interval_ms;
    // The first call falls due one interval from now, not at once.
    Progress_due = timer_get(1000) + interval_ms;
    return Progress_due;
}

uint8_t gr_frame_cap_request;

void progress_poll()
{
    os_pump_messages();
    // Frames presented during a load are not held back.
    gr_frame_cap_request = 0;
    if (!Progress_installed || Progress_fn == nullptr)
        return;
    int32_t now = timer_get(1000);
    // With an interval of 100 and a due time of 1100, a poll at 1100 does nothing and one at 1101
    // calls back and sets 1201. Counting from now means a long gap leads to one call, not a burst.
    if (now > Progress_due) {
        Progress_due = now + Progress_interval;
        Progress_fn(0);
    }
}

int32_t file_read_chunked(void* destination, int32_t item_size, int32_t count, int slot)
{
    if (item_size <= 0 || count <= 0)
        return 0;
    // Multiplied in 64 bits: 65536 items of 32768 bytes make 2147483648, one past INT32_MAX, and
    // such a request reads nothing.
    int64_t total_bytes = static_cast<int64_t>(item_size) * count;
    if (total_bytes > INT32_MAX)
        return 0;
    int32_t left = static_cast<int32_t>(total_bytes);
    int32_t done = 0;
    auto* out = static_cast<uint8_t*>(destination);
    while (left > 0) {
        progress_poll();
        int32_t piece = left <= FILE_CHUNK_SIZE ? left : FILE_CHUNK_SIZE;
        int32_t n = osfile_read(slot, out + done, 1, piece);
        if (n <= 0)
            break;
        done += n;
        left -= n;
        // A short piece means the file ended or failed, so no further read is tried.
        if (n < piece)
            break;
    }
    // Rounds down to whole items: 10 bytes of 4-byte items return 2, though the 2 extra bytes are
    // in the destination too.
    return done / item_size;
}
