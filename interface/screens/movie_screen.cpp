// The movie screen: the start-up movie, or the interlude and the karma's ending before the
// credits.
#include "interface/screens/movie_screen.h"

#include "audio_input/movie.h"
#include "audio_input/music.h"
#include "core/game_state.h"
#include "gameplay/gameplay.h"
#include "gameplay/level_lifecycle.h"
#include "interface/front_end.h"
#include "interface/menu_screens.h"
#include "interface/screens/loading_screen.h"
#include "interface/ui/menu_widgets.h"
#include "player_weapons/player.h"
#include "player_weapons/profile.h"

#include <cstdio>

movie_screen_state Movie_screen = {{"kvn-v.pss", ""}, 1, 0};

namespace {

void credits_after_movies()
{
    menu_begin_loading_screen(0);
    menu_load_frontend(nullptr);
    menu_play_music();
    // The main menu gets ready underneath, as after the movie browser.
    menu_main_enter(GS_MOVIE_BROWSER);
    menu_loading_overlay();
    gamestate_set(GS_CREDITS, false);
}

} // namespace

movie_screen_calls Movie_screen_calls = {movie_play, credits_after_movies};

void movie_screen_calls_reset() { Movie_screen_calls = {movie_play, credits_after_movies}; }

void menu_queue_credits_after_movie() { Movie_screen.credits_after = 1; }

const char* menu_movie_pick_ending()
{
    int32_t karma = Main_player ? Main_player->karma : 0;
    if (karma < 0) karma = 0;
    if (karma > MOVIE_KARMA_MAX) karma = MOVIE_KARMA_MAX;
    const float k = static_cast<float>(karma) * (1.0f / 8500.0f);
    // Ending a, b, c, d are the profile's seen bytes 0 to 3.
    struct ending {
        float below;
        const char* movie;
        int32_t seen;
    };
    static const ending Endings[] = {
        {0.166666f, "mv-7c.pss", 2}, {0.333333f, "mv-7d.pss", 3}, {0.833333f, "mv-7b.pss", 1}, {2.0f, "mv-7a.pss", 0}};
    for (const ending& e : Endings)
        if (k < e.below) {
            Profile_slots[0].extras[e.seen] = 1;
            return e.movie;
        }
    return Endings[3].movie;
}

void menu_movie_enter(int)
{
    if (Ending_pending) menu_reset_input();
    else menu_start_fade_out(1000);
    snd_stream_fade_out(100);
    if (Movie_screen.credits_after) {
        std::snprintf(Movie_screen.names[0], MOVIE_NAME_SIZE, "%s", "mv-6.pss");
        std::snprintf(Movie_screen.names[1], MOVIE_NAME_SIZE, "%s", menu_movie_pick_ending());
        Movie_screen.count = 2;
    }
    if (level_is_loaded()) level_unload(false);
}

void menu_movie_frame(int)
{
    if (snd_stream_is_active()) return;
    // The ending movies skip only on accept or back; the start-up one on any key.
    const int flags = Movie_screen.credits_after ? 0 : MOVIE_ANY_KEY_SKIPS;
    for (int32_t i = 0; i < Movie_screen.count && i < MOVIE_LIST_MAX; ++i)
        Movie_screen_calls.play(Movie_screen.names[i], flags);
    if (Movie_screen.credits_after) Movie_screen_calls.after_movies();
    else gamestate_pop();
    Movie_screen.credits_after = 0;
}
