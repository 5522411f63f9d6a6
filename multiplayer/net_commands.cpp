// The console's only ways into a network game: `net_host` starts a server on a level and
// `net_join` joins one. Nothing else opens the game's datagram socket.
#include "core/console.h"
#include "core/game_state.h"
#include "gameplay/game_flow_commands.h"
#include "gameplay/game_table.h"
#include "gameplay/gameplay.h"
#include "gameplay/level_lifecycle.h"
#include "multiplayer/multi.h"
#include "multiplayer/net/hxnet.h"
#include "multiplayer/netgame.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns two console lines into a running session. Each command reads and checks all its arguments
// before start_on_port opens the socket, so a usage error leaves any session as it was. It then
// starts the server or client role and, where a level is needed, names it with level_set_next
// before asking for the GS_LEVEL_LOAD state. The console's argument globals are overwritten by
// each console_get_arg call, so a value is used or copied before the next one is read.
const char* const HOST_USAGE = "Usage: net_host <level>[,<port>]\n";
const char* const JOIN_USAGE = "Usage: net_join <address>[,<server port>[,<own port>]]\n";

// The next integer after a comma: false at the end of the line; a bad value fails the command.
bool next_port(int* port, bool* bad)
{
    // A missing port is no error: bad stays false and the caller's default stays in port.
    if (console_get_arg(CONSOLE_ARG_COMMA | CONSOLE_ARG_NONE) & CONSOLE_ARG_NONE) return false;
    // The type test comes first because Console_arg_int has a meaning only after an integer was
    // read.
    if (!(console_get_arg(CONSOLE_ARG_INT) & CONSOLE_ARG_INT) || Console_arg_int < 1 || Console_arg_int > 65535) {
        *bad = true;
        return false;
    }
    *port = Console_arg_int;
    return true;
}

// Start-up on the port; false (the session ended again) when the port cannot be opened.
bool start_on_port(int port)
{
    // The port has to be set before start-up, which is when the socket is opened.
    netgame_set_port(port);
    netgame_startup();
    if (hxnet_is_ready()) return true;
    console_printf("Could not open UDP port %d for a network game\n", port);
    netgame_shutdown();
    return false;
}

}  // namespace

bool netgame_parse_address(const char* text, uint32_t* ip)
{
    // Takes the word "localhost" or exactly four decimal parts; ip is written only on success.
    if (std::strcmp(text, "localhost") == 0) {
        *ip = 0x7F000001u;
        return true;
    }
    uint32_t value = 0;
    const char* s = text;
    for (int part = 0; part < 4; ++part) {
        if (*s < '0' || *s > '9') return false;
        uint32_t octet = 0;
        int digits = 0;
        while (*s >= '0' && *s <= '9') {
            octet = octet * 10 + static_cast<uint32_t>(*s++ - '0');
            // Checked after each digit, so 256 and 0001 both fail and octet cannot overflow on a
            // long run of digits.
            if (++digits > 3 || octet > 255) return false;
        }
        value = (value << 8) | octet;
        if (part < 3 && *s++ != '.') return false;
    }
    // Anything after the fourth part, such as a colon and a port, makes the address invalid.
    if (*s != '\0') return false;
    *ip = value;
    return true;
}

namespace {

void net_host_command()
{
    if (Console_help) {
        console_printf("%s", HOST_USAGE);
        return;
    }
    if (!Console_run) return;
    if (!(console_get_arg(CONSOLE_ARG_WORD | CONSOLE_ARG_QUOTED | CONSOLE_ARG_NONE) &
          (CONSOLE_ARG_WORD | CONSOLE_ARG_QUOTED))) {
        console_printf("%s", HOST_USAGE);
        return;
    }
    char file[GAMEPLAY_LEVEL_NAME_MAX + 1];
    if (!gameplay_level_file_for(Console_arg_typed, file, sizeof file)) {
        console_printf("%s", HOST_USAGE);
        return;
    }
    int port = NETGAME_DEFAULT_PORT;
    bool bad = false;
    // The result is ignored because false means either no port or a wrong one; bad tells them
    // apart.
    next_port(&port, &bad);
    if (bad) {
        console_printf("%s", HOST_USAGE);
        return;
    }
    if (!start_on_port(port) || !level_set_next(file)) return;
    netgame_start_server();
    Multiplayer_active = 0;
    gamestate_set(GS_LEVEL_LOAD, false);
}

void net_join_command()
{
    if (Console_help) {
        console_printf("%s", JOIN_USAGE);
        return;
    }
    if (!Console_run) return;
    uint32_t ip = 0;
    if (!(console_get_arg(CONSOLE_ARG_WORD | CONSOLE_ARG_QUOTED | CONSOLE_ARG_NONE) &
          (CONSOLE_ARG_WORD | CONSOLE_ARG_QUOTED)) ||
        !netgame_parse_address(Console_arg_typed, &ip)) {
        console_printf("%s", JOIN_USAGE);
        return;
    }
    int server_port = NETGAME_DEFAULT_PORT, own_port = NETGAME_DEFAULT_PORT;
    bool bad = false;
    // The own port is looked for only after a server port, so with one number given the own port
    // keeps its default.
    if (next_port(&server_port, &bad)) next_port(&own_port, &bad);
    if (bad) {
        console_printf("%s", JOIN_USAGE);
        return;
    }
    if (!start_on_port(own_port)) return;
    // The socket was opened on the own port; the server port goes only into the address. next_port
    // limited it to 65535, so the cast loses nothing.
    netgame_start_client(net_address{ip, static_cast<uint16_t>(server_port)});
    // The join steps in the in-game frame: with no level playing, the game's first one starts.
    if (!level_is_loaded() && gamestate_current() != GS_LEVEL_LOAD && Game_table.first_level[0] != '\0') {
        char file[GAMEPLAY_LEVEL_NAME_MAX + 1];
        if (gameplay_level_file_for(Game_table.first_level, file, sizeof file) && level_set_next(file)) {
            Multiplayer_active = 0;
            gamestate_set(GS_LEVEL_LOAD, false);
        }
    }
}

}  // namespace

CONSOLE_COMMAND(Cmd_net_host, "net_host", "Hosts a network game on a level", net_host_command);
CONSOLE_COMMAND(Cmd_net_join, "net_join", "Joins a network game", net_join_command);
