// The level compiler's text input (zqkit level); whatever it compiles must be a level the
// kit's own chunk lister can walk.
#include "tests/fuzz/fuzz_target.h"

#include <string>

#include "tools/kit/byte_writer.h"
#include "tools/kit/level_compiler.h"
#include "tools/kit/level_writer.h"

namespace {

// Compiles the input as level text and hands the resulting bytes straight to the describer, so the
// two kit halves check each other.
void one(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> level;
    std::string error;
    // Rejected text is an ordinary outcome, since most mutated inputs are not valid levels; only a
    // level that compiles and then cannot be described counts as a failure.
    if (!kit_level_compile(text, &level, &error))
        return;
    std::string description;
    if (!kit_level_describe(level, &description)) {
        std::fprintf(stderr, "fuzz level_source: the compiler wrote a level it cannot describe: %s\n",
                     description.c_str());
        std::abort();
    }
}

void seeds(fuzz_corpus* out)
{
    std::vector<uint8_t> demo;
    // The demo level is a required seed: a missing source tree stops the run here rather than
    // leaving the corpus thinner without notice.
    if (!kit_read_file(std::string(ZQ2_SOURCE_DIR) + "/demo/levels/demo.txt", &demo))
        std::abort();
    out->push_back({"demo.txt", demo});
    // Kept small, with several statements on a line split by semicolons, so mutations soon reach
    // the separators as well as the keywords.
    out->push_back({"every-keyword.txt",
                    fuzz_bytes("level \"Keywords\"\ncarve_texture \"c.tga\" ; ambient 1 2 3 ; fog 4 5 6 7 8\n"
                               "bake_ambient 0.5\ntexture w \"w.tga\" ; texture f \"f.tga\"\n"
                               "room a -4 0 -4  4 3 4  walls=w floor=f ceiling=w\n"
                               "room b  4 0 -2  8 3 2  walls=w floor=f\n"
                               "portal a b  4 0 -1  4 2 1\n"
                               "block a slab -3 0 2  -1 2 3 tex=w carvable grid=1\n"
                               "light 0 2 0 radius 6 255 200 100\nstart 0 0.1 0 heading 45\n")});
}

} // namespace

FUZZ_TARGET(level_source, nullptr, seeds, one);
