// POSIX files and the background-read worker.
#include "platform/os/os_file.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Wraps POSIX descriptors in two separate paths. Ordinary reads and writes run on the caller's
// thread through the Io table, whose real functions loop until the full count, the end of the file
// or an error. Background reads go into a queue guarded by one mutex; a worker thread, started by
// the first request, takes them out, calls pread directly and reports through the caller's record.
// Shutdown drains that queue before it joins the thread, and a later request starts a new one.
static int32_t real_read(int32_t handle, void* buffer, int32_t bytes)
{
    int32_t total = 0;
    while (total < bytes) {
        ssize_t n = ::read(handle, static_cast<char*>(buffer) + total, static_cast<size_t>(bytes - total));
        if (n < 0) {
            // A signal interrupted the call before any byte moved, so the same range is simply
            // asked for again.
            if (errno == EINTR)
                continue;
            // Progress wins over the error: if 1000 of 4096 bytes arrived before the failure, 1000
            // is returned, and -1 only when nothing was read.
            return total > 0 ? total : -1;
        }
        if (n == 0)
            break;
        total += static_cast<int32_t>(n);
    }
    return total;
}

static int32_t real_write(int32_t handle, const void* buffer, int32_t bytes)
{
    int32_t total = 0;
    while (total < bytes) {
        ssize_t n = ::write(handle, static_cast<const char*>(buffer) + total, static_cast<size_t>(bytes - total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return total > 0 ? total : -1;
        }
        if (n == 0)
            break;
        total += static_cast<int32_t>(n);
    }
    return total;
}

static os_file_io Io = {real_read, real_write};

void os_file_set_io(const os_file_io* io)
{
    // Each member falls back by itself, so a test can replace reads and keep real writes.
    Io.read = (io && io->read) ? io->read : real_read;
    Io.write = (io && io->write) ? io->write : real_write;
}

int32_t os_file_open_read(const char* path)
{
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    // Opening a folder read-only succeeds on POSIX, so folders have to be turned away here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

int32_t os_file_create(const char* path)
{
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd < 0 ? -1 : fd;
}

bool os_file_close(int32_t handle)
{
    return handle >= 0 && ::close(handle) == 0;
}

int32_t os_file_read(int32_t handle, void* buffer, int32_t bytes)
{
    if (handle < 0 || bytes < 0)
        return -1;
    return Io.read(handle, buffer, bytes);
}

int32_t os_file_write(int32_t handle, const void* buffer, int32_t bytes)
{
    if (handle < 0 || bytes < 0)
        return -1;
    return Io.write(handle, buffer, bytes);
}

int64_t os_file_seek(int32_t handle, int64_t offset, int32_t whence)
{
    // Any whence other than 1 or 2 seeks from the start.
    int w = whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET;
    off_t r = ::lseek(handle, static_cast<off_t>(offset), w);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t os_file_size(int32_t handle)
{
    struct stat st;
    if (::fstat(handle, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

int64_t os_file_size_at(const char* path)
{
    struct stat st;
    if (::stat(path, &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_size);
}

bool os_file_truncate(int32_t handle, int64_t size)
{
    return ::ftruncate(handle, static_cast<off_t>(size)) == 0;
}

bool os_file_delete(const char* path)
{
    return ::unlink(path) == 0;
}

int32_t os_file_make_folder(const char* path)
{
    if (::mkdir(path, 0755) == 0)
        return OS_FOLDER_MADE;
    // This also covers a plain file of that name, not just a folder.
    if (errno == EEXIST)
        return OS_FOLDER_EXISTS;
    if (errno == EACCES || errno == EPERM)
        return OS_FOLDER_ACCESS_DENIED;
    return OS_FOLDER_FAILED;
}

bool os_file_exists(const char* path)
{
    struct stat st;
    return ::stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

int32_t os_file_is_read_only(const char* path)
{
    struct stat st;
    if (::stat(path, &st) != 0)
        return -1;
    return (st.st_mode & S_IWUSR) == 0 ? 1 : 0;
}

bool os_file_set_read_only(const char* path, bool read_only)
{
    struct stat st;
    if (::stat(path, &st) != 0)
        return false;
    mode_t mode = st.st_mode & 07777;
    // Only the owner's bit changes: 0664 becomes 0464 and later 0664 again, with the other
    // permissions kept.
    mode = read_only ? (mode & ~static_cast<mode_t>(S_IWUSR)) : (mode | S_IWUSR);
    return ::chmod(path, mode) == 0;
}

// One worker serves every background read in arrival order.
struct overlapped_job {
    // The descriptor must stay open until the job is done, since the worker uses it later.
    int32_t handle;
    void* buffer;
    int32_t bytes;
    int64_t offset;
    os_overlapped* record;
};

// Never destroyed: a joinable std::thread destroyed at exit aborts the process, and any exit()
// (the disc prompt's Cancel, a return from main without the file-system shutdown) may come
// while the worker lives. The process end stops the thread.
struct overlapped_worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<overlapped_job> jobs;
    std::thread thread;
    bool running = false;
    bool stop = false;
    // Jobs taken from the queue but not yet finished; an empty queue alone does not mean that all
    // reads are done.
    int busy = 0;
};

static overlapped_worker& worker()
{
    static overlapped_worker* w = new overlapped_worker;
    return *w;
}

static void worker_main()
{
    overlapped_worker& w = worker();
    std::unique_lock<std::mutex> lock(w.mutex);
    for (;;) {
        // The condition is checked under the lock, so a job queued before the worker starts
        // waiting is not missed.
        w.wake.wait(lock, [&w] { return w.stop || !w.jobs.empty(); });
        // A stop takes effect only once the queue is empty.
        if (w.jobs.empty() && w.stop)
            break;
        overlapped_job job = w.jobs.front();
        w.jobs.pop_front();
        ++w.busy;
        // The lock is released during the disk read so that callers can queue more without waiting
        // for it.
        lock.unlock();

        int32_t total = 0;
        int32_t error = 0;
        while (total < job.bytes) {
            // pread leaves the descriptor's position alone, so background reads do not disturb
            // os_file_read on the same handle. After 40 of 100 bytes at offset 1000, the next pass
            // asks for 60 at 1040.
            ssize_t n = ::pread(job.handle, static_cast<char*>(job.buffer) + total,
                                static_cast<size_t>(job.bytes - total), static_cast<off_t>(job.offset + total));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                // A failure must never be stored as 0, which means success.
                error = errno != 0 ? errno : EIO;
                break;
            }
            // The end of the file is no error: the status becomes 0 and the count is short.
            if (n == 0)
                break;
            total += static_cast<int32_t>(n);
        }
        job.record->transferred.store(total);
        // The status is written last: the main thread reads the count only after it changes.
        job.record->status.store(error);

        lock.lock();
        --w.busy;
        if (w.jobs.empty() && w.busy == 0)
            w.idle.notify_all();
    }
}

bool os_file_read_overlapped(int32_t handle, void* buffer, int32_t bytes, int64_t offset, os_overlapped* record)
{
    if (handle < 0 || buffer == nullptr || bytes < 0 || record == nullptr)
        return false;
    record->transferred.store(0);
    // Set before the job is queued; afterwards it could overwrite the result of a worker that had
    // already finished, and the caller would wait forever.
    record->status.store(OS_READ_PENDING);
    overlapped_worker& w = worker();
    std::lock_guard<std::mutex> lock(w.mutex);
    if (!w.running) {
        w.stop = false;
        w.thread = std::thread(worker_main);
        w.running = true;
    }
    w.jobs.push_back({handle, buffer, bytes, offset, record});
    w.wake.notify_one();
    return true;
}

void os_file_overlapped_shutdown()
{
    overlapped_worker& w = worker();
    {
        std::unique_lock<std::mutex> lock(w.mutex);
        if (!w.running)
            return;
        // Waiting gives up the mutex, which the worker needs to finish its jobs.
        w.idle.wait(lock, [&w] { return w.jobs.empty() && w.busy == 0; });
        w.stop = true;
        w.wake.notify_all();
    }
    // Joined with the mutex released, because the worker must take it again to see the stop and
    // leave.
    w.thread.join();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.running = false;
}
