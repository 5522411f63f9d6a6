// Windows Sockets 1.1 datagram calls on POSIX sockets.
#include "platform/sockets/sockets.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Carries Winsock-style datagram calls over to POSIX sockets, one small wrapper per call. A
// wrapper whose system call fails goes through fail, which turns errno into a Winsock code and
// keeps it in Last_error for the calling thread. A later success does not clear that code, so
// sock_last_error means something only right after a failure. Addresses and ports are swapped to
// network order on the way into the system and back on the way out.
static thread_local int Last_error;
// The forced send failure is shared by the whole process, unlike Last_error: a send on any thread
// uses up one of the count.
static std::atomic<int> Forced_send_error;
static std::atomic<int> Forced_send_count;

// Several errno values fold into one code, such as ENOMEM and ENOBUFS. EAGAIN stands alone because
// EWOULDBLOCK has the same value on Linux, and a second case label for it would not compile.
static int winsock_code(int e)
{
    switch (e) {
    case 0: return 0;
    case EINTR: return SOCK_EINTR;
    case EBADF: return SOCK_EBADF;
    case EACCES:
    case EPERM: return SOCK_EACCES;
    case EFAULT: return SOCK_EFAULT;
    case EINVAL: return SOCK_EINVAL;
    case EMFILE:
    case ENFILE: return SOCK_EMFILE;
    case EAGAIN: return SOCK_EWOULDBLOCK;
    case ENOTSOCK: return SOCK_ENOTSOCK;
    case EMSGSIZE: return SOCK_EMSGSIZE;
    case ENOPROTOOPT: return SOCK_ENOPROTOOPT;
    case EAFNOSUPPORT: return SOCK_EAFNOSUPPORT;
    case EADDRINUSE: return SOCK_EADDRINUSE;
    case EADDRNOTAVAIL: return SOCK_EADDRNOTAVAIL;
    case ENETDOWN: return SOCK_ENETDOWN;
    case ENETUNREACH: return SOCK_ENETUNREACH;
    case ENOBUFS:
    case ENOMEM: return SOCK_ENOBUFS;
    case ENOTCONN: return SOCK_ENOTCONN;
    case ECONNREFUSED: return SOCK_ECONNREFUSED;
    case EHOSTUNREACH: return SOCK_EHOSTUNREACH;
    default: return SOCK_EOTHER;
    }
}

// Call it straight after the failing system call, before anything else can overwrite errno. The -1
// lets callers return it directly.
static int fail() { Last_error = winsock_code(errno); return -1; }

static sockaddr_in make_address(uint32_t ip, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons(port);
    return a;
}

int sock_startup(int, int) { return 0; }
void sock_cleanup() {}
void sock_cancel_blocking_call() {}
int sock_last_error() { return Last_error; }

sock_handle sock_open_udp()
{
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (s < 0) {
        fail();
        return SOCK_INVALID;
    }
    return s;
}

int sock_bind_any(sock_handle s, uint16_t port)
{
    // Port 0 lets the system pick a free port, which sock_local_port then reads back.
    sockaddr_in a = make_address(INADDR_ANY, port);
    return bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : fail();
}

int sock_set_broadcast(sock_handle s, bool on)
{
    int v = on ? 1 : 0;
    return setsockopt(s, SOL_SOCKET, SO_BROADCAST, &v, sizeof v) == 0 ? 0 : fail();
}

int sock_set_nonblocking(sock_handle s, bool on)
{
    // F_SETFL replaces the whole set of status flags, so the present ones are read first and just
    // O_NONBLOCK is changed.
    int flags = fcntl(s, F_GETFL);
    if (flags < 0)
        return fail();
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(s, F_SETFL, flags) == 0 ? 0 : fail();
}

int sock_get_receive_buffer(sock_handle s, int* size)
{
    // On Linux the size read back is the kernel's doubled figure, not the one passed to
    // sock_set_receive_buffer.
    socklen_t length = sizeof *size;
    return getsockopt(s, SOL_SOCKET, SO_RCVBUF, size, &length) == 0 ? 0 : fail();
}

int sock_set_receive_buffer(sock_handle s, int size)
{
    return setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) == 0 ? 0 : fail();
}

int sock_local_port(sock_handle s)
{
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return fail();
    return ntohs(a.sin_port);
}

int sock_shutdown_send(sock_handle s)
{
    // An unconnected datagram socket has nothing to shut down; that is not a failure.
    if (shutdown(s, SHUT_WR) == 0 || errno == ENOTCONN)
        return 0;
    return fail();
}

int sock_close(sock_handle s) { return close(s) == 0 ? 0 : fail(); }

int sock_send_to(sock_handle s, const void* data, int length, uint32_t ip, uint16_t port)
{
    // Tested before the arguments and the socket, so a forced failure sends nothing. After
    // sock_force_send_error(SOCK_EWOULDBLOCK, 2), two sends return -1 with 10035 and the third
    // goes out.
    if (Forced_send_count.load() > 0) {
        Forced_send_count--;
        Last_error = Forced_send_error.load();
        return -1;
    }
    // A negative length would turn into a huge size_t in the cast below.
    if (length < 0) {
        Last_error = SOCK_EINVAL;
        return -1;
    }
    sockaddr_in a = make_address(ip, port);
    ssize_t sent = sendto(s, data, static_cast<size_t>(length), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return sent < 0 ? fail() : static_cast<int>(sent);
}

int sock_receive_from(sock_handle s, void* buffer, int size, uint32_t* ip, uint16_t* port)
{
    if (size < 0) {
        Last_error = SOCK_EINVAL;
        return -1;
    }
    sockaddr_in a{};
    socklen_t length = sizeof a;
    // MSG_TRUNC reports the whole datagram's length, so a cut one is recognised.
    ssize_t got = recvfrom(s, buffer, static_cast<size_t>(size), MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &length);
    if (got < 0)
        return fail();
    // The sender is filled in before the length check, so a datagram that is too long still tells
    // who sent it.
    if (ip)
        *ip = ntohl(a.sin_addr.s_addr);
    if (port)
        *port = ntohs(a.sin_port);
    // With size 512 and a 600-byte datagram, got is 600: the call fails although the buffer holds
    // the first 512 bytes. A result of 0 is an empty datagram, not a closed peer.
    if (got > size) {
        Last_error = SOCK_EMSGSIZE;
        return -1;
    }
    return static_cast<int>(got);
}

static int poll_for(sock_handle s, short events)
{
    pollfd p{s, events, 0};
    int n = poll(&p, 1, 0);
    if (n < 0)
        return fail();
    // For a closed descriptor poll itself succeeds and sets POLLNVAL, so errno says nothing and
    // the code is set by hand.
    if (n > 0 && (p.revents & POLLNVAL)) {
        Last_error = SOCK_ENOTSOCK;
        return -1;
    }
    // POLLERR counts as ready, so the caller goes on to the send or receive that picks up the
    // pending error.
    return n > 0 && (p.revents & (events | POLLERR)) ? 1 : 0;
}

int sock_poll_readable(sock_handle s) { return poll_for(s, POLLIN); }
int sock_poll_writable(sock_handle s) { return poll_for(s, POLLOUT); }

int sock_host_name(char* out, int size)
{
    if (!out || size <= 0)
        return -1;
    if (gethostname(out, static_cast<size_t>(size)) != 0)
        return fail();
    // A name cut by gethostname may lack its terminator, so the last byte is forced to zero.
    out[size - 1] = 0;
    return 0;
}

int sock_host_addresses(const char* name, uint32_t* out, int max)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the resolver from listing each address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    // getaddrinfo reports through its own return value, so Last_error keeps its old code here.
    if (!name || getaddrinfo(name, nullptr, &hints, &list) != 0)
        return -1;
    int count = 0;
    for (addrinfo* a = list; a && count < max; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in))
            continue;
        uint32_t ip = ntohl(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
        bool seen = false;
        for (int i = 0; i < count; i++)
            seen = seen || out[i] == ip;
        if (!seen)
            out[count++] = ip;
    }
    freeaddrinfo(list);
    return count > 0 ? count : -1;
}

uint32_t sock_parse_address(const char* text)
{
    in_addr a{};
    if (!text || inet_pton(AF_INET, text, &a) != 1)
        return SOCK_ADDRESS_NONE;
    return ntohl(a.s_addr);
}

void sock_address_text(uint32_t ip, char* out, int size)
{
    // 0x7F000001 prints as 127.0.0.1. The longest text needs 16 bytes with its terminator; a
    // smaller buffer gets a cut but terminated one.
    if (out && size > 0)
        std::snprintf(out, static_cast<size_t>(size), "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255u, (ip >> 8) & 255u,
                      ip & 255u);
}

bool sock_ras_load(const char*, sock_ras_api* api)
{
    if (api)
        *api = {};
    return false;
}

void sock_ras_unload(sock_ras_api* api)
{
    if (api)
        *api = {};
}

void sock_force_send_error(int winsock_error, int count)
{
    // The error is stored before the count, so a sender that sees the new count also finds the new
    // error.
    Forced_send_error = winsock_error;
    Forced_send_count = winsock_error ? count : 0;
}
