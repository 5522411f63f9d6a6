// The executable's entry: hands the command line to the game's own start-up.
#include "spine/game_main.h"
#include "platform/os/window.h"

#include <string>

int main(int argc, char** argv)
{
    os_catch_close_signals();
    std::string command_line;
    for (int i = 1; i < argc; i++) {
        if (i > 1)
            command_line += ' ';
        command_line += argv[i];
    }
    return WinMain(nullptr, nullptr, command_line.c_str(), 0);
}
