// The `quit` console command: asks the state stack for the end of the program, so a script
// ends the game in the same orderly way as the menus do.
#include "core/console.h"
#include "core/game_state.h"

namespace {

void quit_handler()
{
    // Forced, so a quit wins over a request made earlier in the same frame (a script that
    // loads a level and then quits still ends).
    if (Console_run)
        gamestate_set(GS_QUIT, true);
}

} // namespace

CONSOLE_COMMAND(Cmd_quit, "quit", "Quit the game", quit_handler);
