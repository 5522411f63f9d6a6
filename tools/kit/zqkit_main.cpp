// zqkit: the content kit's command. "zqkit build <demo sources> <game folder>" writes the demo game folder.
#include "tools/kit/demo_build.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4 || std::strcmp(argv[1], "build") != 0) {
        std::fprintf(stderr, "usage: zqkit build <demo sources> <game folder>\n");
        return 2;
    }
    std::string error;
    if (!kit_build_demo(argv[2], argv[3], &error)) {
        std::fprintf(stderr, "zqkit: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
