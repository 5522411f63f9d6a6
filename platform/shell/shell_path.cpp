// Path joins, existence tests and whole-file copies.
#include "platform/shell/shell_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

bool shell_path_append(char* buf, size_t size, const char* more)
{
    if (buf == nullptr || more == nullptr || size == 0)
        return false;
    while (*more == '/')
        more++;
    size_t len = strnlen(buf, size);
    if (len == size)
        return false;
    bool slash = len > 0 && buf[len - 1] != '/' && *more != '\0';
    size_t need = len + (slash ? 1 : 0) + std::strlen(more) + 1;
    if (need > size)
        return false;
    if (slash)
        buf[len++] = '/';
    std::memcpy(buf + len, more, std::strlen(more) + 1);
    return true;
}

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

bool shell_copy_file(const char* from, const char* to, bool fail_if_exists)
{
    int in = open(from, O_RDONLY | O_CLOEXEC);
    struct stat source;
    if (in < 0)
        return false;
    if (fstat(in, &source) != 0 || !S_ISREG(source.st_mode)) {
        close(in);
        return false;
    }
    mode_t mode = source.st_mode & 07777;
    struct stat target;
    if (!fail_if_exists && stat(to, &target) == 0)
        mode = (target.st_mode & 07777) | S_IWUSR;

    if (fail_if_exists) {
        int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode | S_IWUSR);
        bool ok = out >= 0 && copy_contents(in, out);
        if (out >= 0) {
            ok = fchmod(out, mode) == 0 && ok;
            ok = close(out) == 0 && ok;
            if (!ok)
                unlink(to);
        }
        close(in);
        return ok;
    }

    std::string temp = std::string(to) + ".XXXXXX";
    int out = mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = copy_contents(in, out) && fchmod(out, mode) == 0 && fsync(out) == 0;
    ok = close(out) == 0 && ok;
    close(in);
    ok = ok && rename(temp.c_str(), to) == 0;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

bool shell_set_file_writable(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && chmod(path, (st.st_mode & 07777) | S_IWUSR) == 0;
}
