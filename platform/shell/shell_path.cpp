// Path joins, existence tests and whole-file copies.
#include "platform/shell/shell_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Joins paths in fixed buffers, tests what exists and copies or compares whole files. A copy opens
// its source through open_source, chooses a mode and lets finish_copy write and flush the data; a
// failed one removes the file it made. shell_copy_file can do the whole replacement, while
// shell_stage_copy and shell_replace_file split it into a slow copy and a quick rename. Copying
// and comparing use static buffers, so neither may run in two threads at once.
bool shell_path_append(char* buf, size_t size, const char* more)
{
    if (buf == nullptr || more == nullptr || size == 0)
        return false;
    while (*more == '/')
        more++;
    size_t len = strnlen(buf, size);
    // No terminator within size means buf is not a valid string to extend.
    if (len == size)
        return false;
    bool slash = len > 0 && buf[len - 1] != '/' && *more != '\0';
    // Joining "game" to "/opt" needs 4 + 1 + 4 + 1 = 10 bytes; a smaller buffer is refused before
    // anything in it changes.
    size_t need = len + (slash ? 1 : 0) + std::strlen(more) + 1;
    if (need > size)
        return false;
    if (slash)
        buf[len++] = '/';
    std::memcpy(buf + len, more, std::strlen(more) + 1);
    return true;
}

// True for directories too. stat follows links, so a link to nothing counts as missing.
bool shell_path_file_exists(const char* path)
{
    struct stat st;
    return path != nullptr && stat(path, &st) == 0;
}

bool shell_path_is_directory(const char* path)
{
    struct stat st;
    return path != nullptr && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

static bool write_all(int fd, const char* data, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, data, n);
        if (w < 0 && errno == EINTR)
            continue;
        // Zero progress counts as failure, or the loop could spin forever.
        if (w <= 0)
            return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

static bool copy_contents(int in, int out)
{
    static char buffer[1 << 20];
    for (;;) {
        ssize_t r = read(in, buffer, sizeof buffer);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return false;
        if (r == 0)
            return true;
        if (!write_all(out, buffer, static_cast<size_t>(r)))
            return false;
    }
}

// The mode a copy over `to` takes: its old mode plus owner write, or the source's.
static mode_t copy_mode(const struct stat& source, const char* to)
{
    struct stat target;
    // A replaced file keeps its permissions but becomes writable by its owner: 0555 turns into
    // 0755. With no target, a source of 0444 stays 0444.
    return to != nullptr && stat(to, &target) == 0 ? (target.st_mode & 07777) | S_IWUSR : source.st_mode & 07777;
}

static int open_source(const char* from, struct stat* source)
{
    int in = open(from, O_RDONLY | O_CLOEXEC);
    // fstat describes the file actually opened. Directories and devices are refused, and the
    // caller owns the returned descriptor.
    if (in >= 0 && (fstat(in, source) != 0 || !S_ISREG(source->st_mode))) {
        close(in);
        return -1;
    }
    return in;
}

// Copies in to out whole, with its mode, flushed to disk; closes out.
static bool finish_copy(int in, int out, mode_t mode)
{
    // fchmod sets the exact mode, which the umask would have narrowed at creation. The flush comes
    // before any rename, so a new name does not point at unwritten data.
    bool ok = copy_contents(in, out) && fchmod(out, mode) == 0 && fsync(out) == 0;
    // close stands first so that it runs even when the copy failed; its own error counts as well.
    return close(out) == 0 && ok;
}

bool shell_copy_file(const char* from, const char* to, bool fail_if_exists)
{
    struct stat source;
    int in = open_source(from, &source);
    if (in < 0)
        return false;

    if (fail_if_exists) {
        mode_t mode = source.st_mode & 07777;
        // O_EXCL joins the existence test and the creation in one step. If the file exists, out is
        // negative and the unlink below leaves it alone.
        int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode | S_IWUSR);
        bool ok = out >= 0 && finish_copy(in, out, mode);
        if (out >= 0 && !ok)
            unlink(to);
        close(in);
        return ok;
    }

    mode_t mode = copy_mode(source, to);
    // The temporary file lies beside the target because rename works within one file system. Until
    // that rename the old target stays whole.
    std::string temp = std::string(to) + ".XXXXXX";
    int out = mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = finish_copy(in, out, mode);
    close(in);
    ok = ok && rename(temp.c_str(), to) == 0;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

bool shell_stage_copy(const char* from, const char* staged, const char* mode_of)
{
    struct stat source;
    int in = open_source(from, &source);
    if (in < 0)
        return false;
    mode_t mode = copy_mode(source, mode_of);
    // A copy cut short by an earlier run goes first; a new file of our own takes its place.
    unlink(staged);
    int out = open(staged, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode | S_IWUSR);
    bool ok = out >= 0 && finish_copy(in, out, mode);
    close(in);
    if (out >= 0 && !ok)
        unlink(staged);
    return ok;
}

bool shell_replace_file(const char* from, const char* to)
{
    if (rename(from, to) != 0)
        return false;
    // The rename outlives a crash only once its folder is on disk.
    std::string folder = to;
    size_t slash = folder.rfind('/');
    // "/a/b" gives "/a", "/b" gives "/" and "b" gives ".".
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        // The file is already replaced here, so a failed flush does not change the result.
        fsync(dir);
        close(dir);
    }
    return true;
}

bool shell_files_equal(const char* a, const char* b)
{
    struct stat sa, sb;
    int fa = open_source(a, &sa);
    int fb = fa >= 0 ? open_source(b, &sb) : -1;
    bool same = fa >= 0 && fb >= 0 && sa.st_size == sb.st_size;
    static char buffer_a[1 << 16], buffer_b[1 << 16];
    while (same) {
        ssize_t ra = read(fa, buffer_a, sizeof buffer_a);
        if (ra < 0 && errno == EINTR)
            continue;
        if (ra <= 0) {
            same = ra == 0;
            break;
        }
        // A read may return less than asked, so b is read until it matches a's block in length; an
        // early end makes the files unequal.
        ssize_t got = 0;
        while (got < ra) {
            ssize_t rb = read(fb, buffer_b + got, static_cast<size_t>(ra - got));
            if (rb < 0 && errno == EINTR)
                continue;
            if (rb <= 0)
                break;
            got += rb;
        }
        same = got == ra && std::memcmp(buffer_a, buffer_b, static_cast<size_t>(ra)) == 0;
    }
    if (fa >= 0)
        close(fa);
    if (fb >= 0)
        close(fb);
    return same;
}
