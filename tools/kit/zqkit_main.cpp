// zqkit: the content kit's command. "zqkit build <demo sources> <game folder>" writes the demo game folder.
#include <cstdio>
#include <cstring>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 4 || std::strcmp(argv[1], "build") != 0) {
        std::fprintf(stderr, "usage: zqkit build <demo sources> <game folder>\n");
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(argv[3], ec);
    if (ec) {
        std::fprintf(stderr, "zqkit: cannot create %s: %s\n", argv[3], ec.message().c_str());
        return 1;
    }
    return 0;
}
