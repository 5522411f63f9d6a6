// Parsing the demo's start-up tables and a large generated table, console lines, and the whole
// one-time initialisation on the demo's files (the legal screen's fixed wait left out).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cfile.h"
#include "core/console.h"
#include "core/file_index.h"
#include "core/file_system.h"
#include "spine/game_init.h"
#include "core/localize.h"
#include "core/table_parser.h"
#include "core/vector.h"
#include "tools/kit/byte_writer.h"

namespace {

// Feeds table text held in memory to the parser and a command line to the console, and runs the
// game's initialisation on the demo folder, found relative to this source file. The table
// generator and parse_things are a pair: one writes the fields in the order the other requires, so
// a change to either needs the same change in both. Parser state is initialised once, then opened
// and closed on every pass.
const std::string Demo = std::filesystem::path(__FILE__).parent_path().parent_path() / "demo";

std::string read_text(const std::string& path)
{
    std::vector<uint8_t> bytes;
    kit_read_file(path, &bytes);
    // Gives the text the same CR LF line ends as the generated table, however the file is stored
    // on disk.
    return kit_crlf(std::string(bytes.begin(), bytes.end()));
}

std::string generated_table(int rows)
{
    std::string text = "#Things\r\n";
    char line[256];
    for (int i = 0; i < rows; ++i) {
        // Row 5 becomes thing_0005 with count 35, scale 5.005, offset <5, 0.5, -5.25> and yes. An
        // entry is about 110 characters at 1000 rows; snprintf would cut one that outgrew the
        // buffer.
        std::snprintf(line, sizeof line,
                      "$Name: \"thing_%04d\"\r\n// a comment\r\n$Count: %d\r\n$Scale: %d.%03d\r\n$Offset: <%d, 0.5, "
                      "-%d.25>\r\n$Loud: %s\r\n",
                      i, i * 7, i, i % 1000, i, i, i % 2 ? "yes" : "no");
        text += line;
    }
    return text + "#End\r\n";
}

void parse_things(parse_state* p)
{
    char name[64];
    parse_required_string(p, "#Things");
    // The table has no row count, so the end marker is looked for before each entry.
    while (!parse_optional_string(p, "#End")) {
        parse_required_string(p, "$Name:");
        parse_string(p, name, sizeof name);
        parse_required_string(p, "$Count:");
        benchmark::DoNotOptimize(parse_int(p));
        parse_required_string(p, "$Scale:");
        benchmark::DoNotOptimize(parse_float(p));
        parse_required_string(p, "$Offset:");
        vector3 v;
        parse_vector(p, &v);
        parse_required_string(p, "$Loud:");
        benchmark::DoNotOptimize(parse_bool(p));
    }
}

}  // namespace

static void BM_parse_generated_table(benchmark::State& state)
{
    std::string text = generated_table(static_cast<int>(state.range(0)));
    parse_state p;
    parse_init(&p);
    for (auto _ : state) {
        parse_open_copy(&p, text.c_str());
        parse_things(&p);
        parse_close(&p);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_parse_generated_table)->Arg(100)->Arg(1000);

static void BM_parse_demo_strings_table(benchmark::State& state)
{
    std::string text = read_text(Demo + "/strings.tbl");
    parse_state p;
    parse_init(&p);
    for (auto _ : state) {
        // Clears the strings read by the previous pass, so each pass loads into an empty table.
        // The reset is part of the timed work.
        lang_reset();
        parse_open_memory(&p, text.c_str());
        parse_required_string(&p, "#Strings");
        while (!parse_optional_string(&p, "#End"))
            lang_read_string_entry(&p);
        parse_close(&p);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_parse_demo_strings_table);

static bool Bench_flag;
CONSOLE_BOOL(Cmd_bench_flag, "bench_flag", Bench_flag);

static void BM_console_execute_variable(benchmark::State& state)
{
    console_init_char_classes();
    // An empty hook swallows the console's output, which keeps printing out of the figure.
    console_set_output_hook([](const char*) {});
    for (auto _ : state)
        benchmark::DoNotOptimize(console_execute("bench_flag on"));
    console_set_output_hook(nullptr);
}
BENCHMARK(BM_console_execute_variable);

namespace {
int32_t Bench_now;
// Each call moves the clock on by 3000, giving 3000, 6000 and so on, so a wait that polls it runs
// out after a few reads instead of taking real time.
int32_t bench_now() { return Bench_now += 3000; }
void bench_sleep(int32_t) {}
bool bench_skip() { return true; }
}  // namespace

// Every start-up file of the demo indexed loose, as the game folder has them.
static void BM_one_time_init(benchmark::State& state)
{
    std::string folder = Demo + "/";
    fs_set_program_folder(folder.c_str());
    fileindex_init();
    packfile_table_init();
    osfile_reset_slots();
    for (const char* name : {"strings.tbl", "tips_and_tricks.tbl", "version.ver", "perm_file_list.txt", "gamestart.txt"})
        fileindex_add_file(Program_folder, name, false);
    const game_init_hooks hooks = {bench_now, bench_sleep, bench_skip};
    game_init_set_hooks(&hooks);
    console_set_output_hook([](const char*) {});
    // The index and hooks are set up once outside the loop. Passes after the first run in the same
    // process, on whatever state the earlier ones left.
    for (auto _ : state)
        game_one_time_init();
    console_set_output_hook(nullptr);
    // The hook table is a local of this function, so its pointer is withdrawn before the function
    // returns.
    game_init_set_hooks(nullptr);
    fileindex_free();
}
BENCHMARK(BM_one_time_init);
