// Texture packages (.peg) loaded by the bitmap manager, every entry and frame then made into a
// texture on a real device (SDL's offscreen driver, OpenGL through Mesa) and released.
#include "tests/fuzz/fuzz_target.h"

#include "core/memory.h"
#include "graphics/bitmap.h"
#include "graphics/gr_d3d_texture.h"
#include "tools/kit/peg_writer.h"

namespace {

// one() writes this same text before each bm_init, so the bitmap manager starts from the same
// animations on every input and only the .peg varies.
const char Kbm_table[] = "#Start\r\n\"blink.kbm\" 2 4\r\n\"wave.kbm\" 3 10\r\n#End\r\n";

void one(const uint8_t* data, size_t size)
{
    // The shutdown comes first because an earlier input may have left early, on a failed load or a
    // fatal error, with its bitmaps still held.
    bm_shutdown();
    fuzz_reset_files();
    fuzz_put_file("kbm.tbl", fuzz_bytes(Kbm_table));
    fuzz_put_file("fuzz.peg", data, size);
    bm_init();
    int32_t index = peg_load("fuzz.peg", nullptr, 0, PEG_OWNER_CALLER, 0, MEM_TYPE_GENERAL);
    if (index < 0)
        return;
    // The index from peg_load serves only as a sign of failure. The package is looked up by name
    // and owner, the same pair that peg_unload takes below.
    const peg_package* package = peg_at(peg_find("fuzz.peg", PEG_OWNER_CALLER));
    for (int32_t i = 0; package != nullptr && package->entries != nullptr && i < package->entry_count; ++i) {
        // A negative slot means the entry has no bitmap to draw from, so it is passed over and the
        // rest still run.
        int32_t head = package->entries[i].slot;
        if (head < 0)
            continue;
        // Frames of an animation sit in consecutive slots from its head: a head at 10 with 3
        // frames gives 10, 11 and 12. Anything else counts as one frame.
        int32_t frames = bm_is_animation_head(head) ? bm_slot_of(head)->frame_count : 1;
        for (int32_t frame = 0; frame < frames; ++frame) {
            int32_t bm = head + frame;
            if (gr_d3d_create_bitmap_texture(bm))
                gr_d3d_release_bitmap_texture(bm, true);
        }
    }
    peg_unload("fuzz.peg", PEG_OWNER_CALLER);
}

// Makes four bytes a pixel, with the frames one after another. The casts wrap at 256, so pixel 100
// becomes 100, 44 (300 - 256), 40, 128.
std::vector<uint8_t> rgba(int w, int h, int frames = 1)
{
    std::vector<uint8_t> px;
    for (int i = 0; i < w * h * frames; ++i)
        px.insert(px.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), 40, 128});
    return px;
}

// A seed the writer refuses ends the run with its message, so a broken seed cannot quietly drop
// out of the corpus.
std::vector<uint8_t> package(const std::vector<kit_peg_image>& images)
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (!kit_peg(images, &bytes, &error)) {
        std::fprintf(stderr, "fuzz peg_package: seed: %s\n", error.c_str());
        std::abort();
    }
    return bytes;
}

void seeds(fuzz_corpus* out)
{
    // 1024 bytes make 256 four-byte colours, and the 64 indices cover 8 x 8 pixels, all of them
    // naming entry 7.
    std::vector<uint8_t> palette(1024, 128), indices(64, 7);
    out->push_back({"layouts.peg", package({kit_peg_image_32("plain.tga", 8, 8, rgba(8, 8)),
                                           kit_peg_image_16("sixteen.tga", 4, 16, rgba(4, 16)),
                                           kit_peg_image_paletted("indexed.tga", 8, 8, palette, indices)})});
    kit_peg_image mipped = kit_peg_image_32("mipped.tga", 16, 16, rgba(16, 16), 1, 0, true);
    // Two frames of 4 x 4 need 32 pixels, hence the third argument of rgba.
    kit_peg_image blink = kit_peg_image_32("blink.tga", 4, 4, rgba(4, 4, 2), 2, 4);
    out->push_back({"mips-and-frames.peg", package({mipped, blink})});
    out->push_back({"misc.peg", fuzz_demo_file("misc.peg")});
}

} // namespace

FUZZ_TARGET(peg_package, fuzz_offscreen_device, seeds, one, "Pool exceeded: %s", "Add %s to kbm.tbl\n", FUZZ_TABLE_FATALS);
