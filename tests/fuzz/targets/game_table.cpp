// game.tbl through its reader: the 24 tokens in order, the two quoted texts bounded.
#include "tests/fuzz/fuzz_target.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gameplay/game_table.h"
#include "tools/kit/game_table_writer.h"

namespace {

void one(const uint8_t* data, size_t size)
{
    gameplay_reset_table();
    // Kept between inputs: a fatal error leaves this function without unwinding.
    static std::string text;
    text.assign(reinterpret_cast<const char*>(data), size);
    gameplay_load_table_text(text.c_str());
    if (std::strlen(Game_table.first_level) >= GAME_TBL_TEXT_SIZE ||
        std::strlen(Game_table.main_menu_music) >= GAME_TBL_TEXT_SIZE)
        std::abort();
}

void seeds(fuzz_corpus* out)
{
    out->push_back({"demo-game.tbl", fuzz_demo_file("game.tbl")});
    out->push_back({"defaults.tbl", fuzz_bytes(kit_game_table_text(kit_game_table_defaults()))});
}

} // namespace

FUZZ_TARGET(game_table, nullptr, seeds, one, FUZZ_TABLE_FATALS);
