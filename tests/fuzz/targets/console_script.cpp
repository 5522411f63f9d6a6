// Console scripts ("gamestart.txt" and the scripts it runs) through the script runner, with
// every command the game registers.
#include "tests/fuzz/fuzz_target.h"

#include "core/console.h"

namespace {

void one(const uint8_t* data, size_t size)
{
    fuzz_reset_files();
    fuzz_put_file("gamestart.txt", data, size);
    console_run_script("gamestart.txt");
}

void seeds(fuzz_corpus* out)
{
    out->push_back({"gamestart.txt", fuzz_demo_file("gamestart.txt")});
    out->push_back({"nested.txt", fuzz_bytes("// a comment\r\nscript gamestart.txt\r\nhelp\r\n" + std::string(300, 'x') +
                                             "\r\n  \r\n")});
}

} // namespace

FUZZ_TARGET(console_script, nullptr, seeds, one, FUZZ_TABLE_FATALS);
