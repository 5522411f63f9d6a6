// Operating-system files on POSIX: open, read, write, seek, size, delete, folders, the owner
// write bit, and background reads done by one worker thread (an overlapped read whose status
// word holds OS_READ_PENDING until the worker has finished). Handles are file descriptors,
// -1 for none. The read and write entry points go through a table that tests may replace
// to inject failures (short writes, failing reads).
#pragma once

#include <atomic>
#include <cstdint>

constexpr int32_t OS_READ_PENDING = 259;

// Results of os_file_make_folder, in the roles of the Windows codes.
constexpr int32_t OS_FOLDER_MADE = 0;
constexpr int32_t OS_FOLDER_ACCESS_DENIED = 5;
constexpr int32_t OS_FOLDER_EXISTS = 183;
constexpr int32_t OS_FOLDER_FAILED = -1;

int32_t os_file_open_read(const char* path);
// Creates or empties the file.
int32_t os_file_create(const char* path);
bool os_file_close(int32_t handle);
// Bytes read (0 at the end), -1 on failure.
int32_t os_file_read(int32_t handle, void* buffer, int32_t bytes);
int32_t os_file_write(int32_t handle, const void* buffer, int32_t bytes);
// New position, -1 on failure; whence 0 start, 1 current, 2 end.
int64_t os_file_seek(int32_t handle, int64_t offset, int32_t whence);
int64_t os_file_size(int32_t handle);
int64_t os_file_size_at(const char* path); // -1 when it does not open
bool os_file_truncate(int32_t handle, int64_t size);
bool os_file_delete(const char* path);
int32_t os_file_make_folder(const char* path);
bool os_file_exists(const char* path);
// -1 unreadable, else whether the owner write bit is clear.
int32_t os_file_is_read_only(const char* path);
bool os_file_set_read_only(const char* path, bool read_only);

struct os_file_io {
    int32_t (*read)(int32_t handle, void* buffer, int32_t bytes);
    int32_t (*write)(int32_t handle, const void* buffer, int32_t bytes);
};
// Replaces read and write; null restores the real ones.
void os_file_set_io(const os_file_io* io);

struct os_overlapped {
    std::atomic<int32_t> status;      // OS_READ_PENDING while the worker reads, then 0 or an errno
    std::atomic<int32_t> transferred; // bytes delivered
};

// Queues a read of bytes at offset into buffer on the worker thread; false when it could not
// be queued. The buffer and record must stay put until status leaves OS_READ_PENDING.
bool os_file_read_overlapped(int32_t handle, void* buffer, int32_t bytes, int64_t offset,
                             os_overlapped* record);
// Waits for the worker to finish every queued read and stops it.
void os_file_overlapped_shutdown();
