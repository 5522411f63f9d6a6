// IPv4 datagram sockets with the calls and error codes of Windows Sockets 1.1, on POSIX.
// Addresses and ports cross this interface in host byte order; the conversion to network
// order happens here, at the send and receive. Every wait is a poll with a zero time-out, and
// errors read back through sock_last_error as the Winsock codes the networking library prints.
// There is no dial-up networking here: the remote-access library never loads.
#pragma once

#include <cstdint>

using sock_handle = int;
constexpr sock_handle SOCK_INVALID = -1;

// The Winsock codes of the errno values a datagram socket can report.
enum : int {
    SOCK_EINTR = 10004,
    SOCK_EBADF = 10009,
    SOCK_EACCES = 10013,
    SOCK_EFAULT = 10014,
    SOCK_EINVAL = 10022,
    SOCK_EMFILE = 10024,
    SOCK_EWOULDBLOCK = 10035,
    SOCK_ENOTSOCK = 10038,
    SOCK_EMSGSIZE = 10040,
    SOCK_ENOPROTOOPT = 10042,
    SOCK_EAFNOSUPPORT = 10047,
    SOCK_EADDRINUSE = 10048,
    SOCK_EADDRNOTAVAIL = 10049,
    SOCK_ENETDOWN = 10050,
    SOCK_ENETUNREACH = 10051,
    SOCK_ENOBUFS = 10055,
    SOCK_ENOTCONN = 10057,
    SOCK_ECONNREFUSED = 10061,
    SOCK_EHOSTUNREACH = 10065,
    SOCK_EOTHER = 10000,   // anything else
};

constexpr uint32_t SOCK_ADDRESS_NONE = 0xFFFFFFFFu;   // an unreadable address text

int sock_startup(int major, int minor);   // 0: nothing to start on this platform
void sock_cleanup();
void sock_cancel_blocking_call();         // nothing blocks here
int sock_last_error();                    // Winsock code of the last failed call on this thread

sock_handle sock_open_udp();              // SOCK_INVALID on failure
int sock_bind_any(sock_handle s, uint16_t port);
int sock_set_broadcast(sock_handle s, bool on);
int sock_set_nonblocking(sock_handle s, bool on);
int sock_get_receive_buffer(sock_handle s, int* size);
int sock_set_receive_buffer(sock_handle s, int size);
int sock_local_port(sock_handle s);       // the bound port, -1 on failure
int sock_shutdown_send(sock_handle s);
int sock_close(sock_handle s);

// Bytes sent, or -1 with the error set.
int sock_send_to(sock_handle s, const void* data, int length, uint32_t ip, uint16_t port);
// Bytes received, or -1 with the error set. A datagram longer than size is consumed and
// reported as SOCK_EMSGSIZE, as Winsock does, never handed over cut.
int sock_receive_from(sock_handle s, void* buffer, int size, uint32_t* ip, uint16_t* port);
// 1 when ready, 0 when not, -1 on error; they never wait.
int sock_poll_readable(sock_handle s);
int sock_poll_writable(sock_handle s);

int sock_host_name(char* out, int size);
// The host's IPv4 addresses (host order), at most max; the count, or -1 when the name has none.
int sock_host_addresses(const char* name, uint32_t* out, int max);
uint32_t sock_parse_address(const char* text);   // dotted text; SOCK_ADDRESS_NONE when unreadable
void sock_address_text(uint32_t ip, char* out, int size);

// The remote-access entry points; the library is never present, so the loader fails.
struct sock_ras_connection {
    char entry_name[257];
    char device_type[17];
    char device_name[129];
};
struct sock_ras_api {
    int (*enum_connections)(sock_ras_connection* out, int max, int* count);
    int (*connect_status)(int connection);
    int (*ppp_ip_address)(int connection, char* out, int size);
};
bool sock_ras_load(const char* library_name, sock_ras_api* api);
void sock_ras_unload(sock_ras_api* api);

// Tests: the next sends fail with this Winsock code (count sends; 0 clears).
void sock_force_send_error(int winsock_error, int count = 1);
