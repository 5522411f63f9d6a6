// "zq2_config.ini" and "paths.ini" through the configuration store, then the keys the start-up
// reads, as numbers and as texts.
#include "tests/fuzz/fuzz_target.h"

#include "core/config_store.h"
#include "tools/kit/config_writer.h"

namespace {

void one(const uint8_t* data, size_t size)
{
    fuzz_reset_files();
    fuzz_put_file("zq2_config.ini", data, size);
    fuzz_put_file("paths.ini", data, size);
    config_clear(&Config_store);
    // Both files land in the one store, as at start-up.
    if (!config_read_file(&Config_store, "zq2_config.ini") || !config_read_file(&Config_store, "paths.ini"))
        return;
    for (const char* key : {"Screen_width", "Bit_depth", "MovieGroupOnCD", "Override FOV", "VFX_setting"}) {
        char text[16];
        config_get_int(&Config_store, key);
        config_get_float(&Config_store, key);
        config_get_string(&Config_store, key, text, sizeof text);
    }
    for (int32_t i = 0; i < Config_store.count; ++i) {
        char text[300];
        config_get_string(&Config_store, Config_store.entries[i].name, text, sizeof text);
    }
}

void seeds(fuzz_corpus* out)
{
    out->push_back({"zq2_config.ini", fuzz_demo_file("zq2_config.ini")});
    out->push_back({"paths.ini", fuzz_demo_file("paths.ini")});
    std::string written = kit_ini_bytes({{"Screen_width", "640"}, {"VFX_setting", kit_ini_text("High")},
                                         {"Override FOV", "-1.5e3"}, {"Gamma", "2147483648"}});
    out->push_back({"written.ini", fuzz_bytes(written)});
}

} // namespace

FUZZ_TARGET(config_ini, nullptr, seeds, one);
