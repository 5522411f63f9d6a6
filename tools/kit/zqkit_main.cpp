// zqkit: the content kit's command. "zqkit build <demo sources> <game folder>" writes the demo game folder;
// "zqkit level SOURCE.txt OUT.zql" compiles a level and its texture package (OUT.peg); "zqkit zql-info FILE" lists a level's chunks
// and says whether the game's reader and the geometry checker find it sound;
// "zqkit patch" packs an update installer and "zqkit version-dat" writes its version file.
// "zqkit mesh SRC.txt OUT" and "zqkit anim SRC.txt OUT.zqa" compile meshes and animations, and
// "zqkit mesh-info FILE" and "zqkit anim-info FILE" list their headers and counts;
// "zqkit effect SRC.txt OUT.zqe" compiles an effect file and "zqkit zqe-info FILE" counts its records;
// "zqkit plr-new NAME OUT.plr [--levels K,...] [--limit K:D] [--kills T:N] [--total W:V] [--bot NAME] [--bad-magic]" writes
// a new player profile, "zqkit plr-info FILE" checks one and "zqkit last-used DEVICE FILE OUT" writes the
// last-used-profile file.
#include "tools/kit/demo_build.h"
#include "tools/kit/effect_writer.h"
#include "tools/kit/level_compiler.h"
#include "tools/kit/level_info.h"
#include "tools/kit/level_writer.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/patch_writer.h"
#include "tools/kit/mesh_writer.h"
#include "tools/kit/plr_writer.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    std::string error;
    if (argc >= 2 && std::strcmp(argv[1], "patch") == 0)
        return kit_patch_command(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "version-dat") == 0)
        return kit_version_dat_command(argc - 1, argv + 1);
    // Player profiles.
    if (argc >= 4 && std::strcmp(argv[1], "plr-new") == 0) {
        kit_plr_options options;
        options.name = argv[2];
        if (options.name.empty() || options.name.size() > 11) {
            std::fprintf(stderr, "zqkit: a profile name has 1 to 11 characters\n");
            return 1;
        }
        // NAME OUT come first, the options after them.
        if (!kit_plr_parse_options(argc - 4, argv + 4, &options, &error)) {
            std::fprintf(stderr, "zqkit: %s\n", error.c_str());
            return 1;
        }
        if (!kit_write_file(argv[3], kit_plr_file(options))) {
            std::fprintf(stderr, "zqkit: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "last-used") == 0) {
        std::u16string location, profile;
        for (const char* c = argv[2]; *c; ++c) location += static_cast<char16_t>(static_cast<unsigned char>(*c));
        for (const char* c = argv[3]; *c; ++c) profile += static_cast<char16_t>(static_cast<unsigned char>(*c));
        if (location.size() > 36 || profile.size() > 12) {
            std::fprintf(stderr, "zqkit: a location name has at most 36 characters and a file name 12\n");
            return 1;
        }
        if (!kit_write_file(argv[4], kit_last_used_profile(location, profile))) {
            std::fprintf(stderr, "zqkit: cannot write %s\n", argv[4]);
            return 1;
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "plr-info") == 0) {
        std::vector<uint8_t> bytes;
        kit_plr_info info;
        if (!kit_read_file(argv[2], &bytes) || !kit_plr_read(bytes, &info)) {
            std::fprintf(stderr, "zqkit: %s is no profile file\n", argv[2]);
            return 1;
        }
        std::printf("magic: 0x%X\nname: %s\nstamp: %llu\nchecksum: %s\n", info.magic, info.name.c_str(),
                    static_cast<unsigned long long>(info.stamp), info.checksum_valid ? "valid" : "invalid");
        return kit_plr_valid(info) ? 0 : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "level") == 0) {
        if (!kit_level_compile_file(argv[2], argv[3], &error)) {
            std::fprintf(stderr, "zqkit: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "zql-info") == 0) {
        std::vector<uint8_t> bytes;
        std::string text;
        if (!kit_read_file(argv[2], &bytes)) {
            std::fprintf(stderr, "zqkit: cannot read %s\n", argv[2]);
            return 1;
        }
        bool sound = kit_level_info(bytes, argv[2], &text);
        std::fputs(text.c_str(), sound ? stdout : stderr);
        std::fputs(sound ? "" : "\n", stderr);
        return sound ? 0 : 1;
    }
    if (int rc = kit_mesh_command(argc, argv); rc >= 0)
        return rc;
    if (int rc = kit_effect_command(argc, argv); rc >= 0)
        return rc;
    if (argc != 4 || std::strcmp(argv[1], "build") != 0) {
        std::fprintf(stderr, "usage: zqkit build <demo sources> <game folder>\n"
                             "       zqkit level SOURCE.txt OUT.zql\n"
                             "       zqkit zql-info FILE\n"
                             "       zqkit patch STUB OUT [--type T] [--list FILE | --no-list] NAME=FILE...\n"
                             "       zqkit version-dat \"01 00 01 ENG\" OUT\n"
                             "       zqkit mesh SRC.txt OUT | anim SRC.txt OUT.zqa\n"
                             "       zqkit mesh-info FILE | anim-info FILE\n"
                             "       zqkit effect SRC.txt OUT.zqe | zqe-info FILE\n"
                             "       zqkit plr-new NAME OUT.plr [--levels K,...] [--limit K:D] [--kills T:N] [--total W:V] [--bot NAME] [--bad-magic]\n"
                             "       zqkit plr-info FILE | last-used DEVICE FILE OUT\n");
        return 2;
    }
    if (!kit_build_demo(argv[2], argv[3], &error)) {
        std::fprintf(stderr, "zqkit: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
