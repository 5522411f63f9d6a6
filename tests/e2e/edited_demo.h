// A game folder built by the kit from a copy of demo/ that the test changes first, and zq2 run on
// it with the leak check off (a fatal stop ends the program without its releases).
#pragma once

#include "run_game.h"

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

namespace e2e {

struct edited_demo {
    game_folder folder;
    fs::path source;

    explicit edited_demo(const char* label) : folder(label, false)
    {
        source = folder.root / "demo";
        copy_demo_sources(source);
    }
    void set(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(source / name, std::ios::binary) << bytes;
    }
    bool build() const
    {
        std::string command = std::string("\"") + ZQKIT_BINARY + "\" build \"" + source.string() + "\" \"" +
                              folder.game.string() + "\" > \"" + (folder.root / "kit.log").string() + "\" 2>&1";
        return std::system(command.c_str()) == 0;
    }
    game_run run() const
    {
        leak_check_off();
        return start_game(folder, "run");
    }
    // With the game's clock read from outside (e2e::game_clock), whose settings keep these options.
    template <typename Clock>
    game_run run(const Clock& clock) const
    {
        leak_check_off();
        return start_game(folder, "run", clock.settings());
    }
    // The child inherits this process's environment first, so the option is changed here.
    static void leak_check_off() { setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0", 1); }
};

// The demo level's text with the guards unarmed: their shots kick the view when they hit, are
// heard in the mix, and stray ones break the window.
inline std::string unarmed_guards(const std::string& level)
{
    return std::regex_replace(level, std::regex("(\nentity \"guard\"[^\n]*) gun glock"), "$1");
}

// The demo level's text without the hint its start shows, which holds the help box for 30 s.
inline std::string without_start_hint(const std::string& level)
{
    return std::regex_replace(std::regex_replace(level, std::regex(",e_hint_start"), ""),
                              std::regex("\nevent e_hint_start [^\n]*"), "");
}

// The demo level's text without the guards' talk, which names them.
inline std::string without_guard_talk(const std::string& level)
{
    return std::regex_replace(level, std::regex("\n(conversation guard_talk|line |trigger t_guard_talk)[^\n]*"), "");
}

// The demo level's text without its guards; the gallery's gate trigger lists its guard and their
// talk names them, so they go with them.
inline std::string without_guards(const std::string& level)
{
    return std::regex_replace(without_guard_talk(level),
                              std::regex("\n(entity \"guard\"|trigger t_gallery_gate)[^\n]*"), "");
}

// The demo level's text with nothing that moves on its own, for pictures compared across runs:
// no desk fan, steam vent, rocks of the slab's pre-cut or talking radio head, and unarmed guards.
inline std::string still_hall(std::string level)
{
    for (const char* moving : {"\nclutter \"fan\"[^\n]*", "\neffect [^\n]*", "\nevent [^ ]+ Carvex_Pregame[^\n]*",
                               "\nevent e_radio [^\n]*", ",e_radio\\b"})
        level = std::regex_replace(level, std::regex(moving), "");
    return unarmed_guards(level);
}

}  // namespace e2e
