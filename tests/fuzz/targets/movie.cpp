// Movies (.bik; any container FFmpeg probes) through the movie layer: opened, every frame
// decoded and copied into a buffer as the movie player copies it, then closed.
#include "tests/fuzz/fuzz_target.h"

#include <vector>

#include "platform/bink/bink.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/movie_writer.h"

namespace {

void one(const uint8_t* data, size_t size)
{
    fuzz_reset_files();
    fuzz_put_file("fuzz.bik", data, size);
    bink_handle movie = bink_open((fuzz_game_folder() + "fuzz.bik").c_str(), 0);
    if (movie == nullptr)
        return;
    bink_summary summary{};
    bink_get_summary(movie, &summary);
    std::vector<uint8_t> target(320 * 240 * 4);
    for (uint32_t frame = 0; frame < summary.total_frames && frame < 64; ++frame) {
        if (bink_do_frame(movie) != 0)
            break;
        // Centred as the player centres it, so a large movie is clipped on every side.
        int32_t x = (320 - static_cast<int32_t>(summary.width)) / 2, y = (240 - static_cast<int32_t>(summary.height)) / 2;
        bink_copy_to_buffer(movie, target.data(), 320 * 4, 240, x, y, BINK_SURFACE_32 | BINK_SURFACE_COPY_ALL);
        bink_next_frame(movie);
    }
    bink_close(movie);
}

void seeds(fuzz_corpus* out)
{
    std::string path = fuzz_game_folder() + "seed.bik";
    kit_movie movie;
    movie.width = 32;
    movie.height = 16;
    movie.frames = 3;
    movie.sample_rate = 11025;
    std::vector<uint8_t> bytes;
    if (!kit_movie_write(path, movie) || !kit_read_file(path, &bytes))
        std::abort();
    out->push_back({"small.bik", bytes});
}

} // namespace

FUZZ_TARGET(movie, nullptr, seeds, one);
