// Background whole-file reads and chunked synchronous loads. At most 20 requests wait in
// arrival order; async_update (once a frame) ends at most the oldest, writing the result word
// before the done flag of the requester's completion record. A request names a path and the
// offset of the file's first byte, so files inside packfiles stream too. On the 9x family
// (os_get_version 2..4) each poll reads the head in 4 KB chunks for about 1 ms; otherwise a
// platform worker thread reads in the background. Game code touches the queue on the main
// thread only.
#pragma once

#include <cstdint>

#include "core/flag_word.h"
#include "platform/os/os_file.h"

constexpr int32_t ASYNC_QUEUE_CAPACITY = 20;
constexpr int32_t ASYNC_9X_CHUNK = 4096;
constexpr int32_t ASYNC_9X_BUDGET_US = 1000;
constexpr int32_t FILE_CHUNK_SIZE = 32768;

struct fileindex_entry;

struct async_completion {
    flag_word done;   // 1 once the request has ended
    flag_word result; // 0 success, -1 failure
};

struct async_read_request {
    char file_name[260];
    async_completion* completion;
    int32_t bytes_left;
    uint8_t* buffer;
    int64_t offset; // of the file's first byte inside the OS file (packfiles)
};

// A queued request: requests stay in fixed records while the worker writes their status; only
// the queue's order moves.
struct async_queued_request {
    async_read_request request;
    int32_t handle;
    int32_t size;
    os_overlapped overlapped;
};

bool async_request_read(const char* file_name, int32_t size, void* buffer, async_completion* completion);
bool async_request_read_at(const char* file_name, int64_t offset, int32_t size, void* buffer,
                           async_completion* completion);
// A file of the index, loose or packed; reads the entry's whole size.
bool async_request_entry(const fileindex_entry* entry, void* buffer, async_completion* completion);
bool async_start_request(const async_read_request* request);
// Polls the queue's head (async_complete_head); once a frame.
void async_update();
// 2 done, 1 pending, 0 failed.
int32_t async_poll_request(async_queued_request* request);
// Polls the head; a done or failed head gets its result word, then its done flag, its handle
// closed, and leaves the queue. Anything but the head is left alone.
void async_complete_head(async_queued_request* request);
int32_t async_queue_count();
void async_set_result(async_completion* completion, int32_t value);
int32_t async_read_result(async_completion* completion);
void async_wait(async_completion* completion);
// Waits for reads in flight, closes every queued file and empties the queue.
void async_shutdown();

using progress_callback = void (*)(int32_t);
int32_t progress_set_callback(progress_callback callback, int32_t interval_ms);
void progress_poll();
// Set each frame by the static level renderer and honoured by the device's present; every
// progress poll clears it, so frames presented during a load are not held back.
extern uint8_t gr_frame_cap_request;

// Reads item_size * count bytes from OS-file slot in 32 KB pieces with a progress poll before
// each; returns the whole items read.
int32_t file_read_chunked(void* destination, int32_t item_size, int32_t count, int slot);
