// Packs resources behind a program file and writes version.dat.
#include "tools/kit/patch_writer.h"

#include "platform/shell/resources.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/demo_build.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// Appends named resources to a program file and reads back enough of that layout to replace them
// later. kit_patch_pack writes the stub, the payloads, a directory and a fixed-size trailer; the
// trailer is found from the end of the file and leads to the rest. kit_patch_pack_files adds the
// list resource and file access, and the command functions add argument parsing and exit codes.
// The version.dat text is built separately and shared by its own command and the demo step.
void put_u64(kit_bytes* b, uint64_t v)
{
    kit_put_u32(b, static_cast<uint32_t>(v));
    kit_put_u32(b, static_cast<uint32_t>(v >> 32));
}

// Reads back what put_u64 stores, low byte first, by starting at the highest byte and shifting it
// up.
uint64_t get_u64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--)
        v = v << 8 | p[i];
    return v;
}

// Writes a tag byte and then the name: 1 and a 16-bit number for "#N", or 0, a 16-bit length and
// the characters without a terminator. "#12" is stored as the number 12, while "#" and "#12a" are
// stored as text. error must not be null.
bool put_name(kit_bytes* b, const std::string& name, std::string* error)
{
    if (name.size() > 1 && name[0] == '#' && name.find_first_not_of("0123456789", 1) == std::string::npos) {
        unsigned long id = std::stoul(name.substr(1));
        if (id > 0xFFFF) {
            *error = "resource number above 65535: " + name;
            return false;
        }
        kit_put_u8(b, 1);
        kit_put_u16(b, static_cast<uint16_t>(id));
        return true;
    }
    if (name.empty() || name.size() > SHELL_RES_MAX_TEXT || name.find('\0') != std::string::npos) {
        *error = "resource names are 1 to 1023 characters: \"" + name + "\"";
        return false;
    }
    kit_put_u8(b, 0);
    kit_put_u16(b, static_cast<uint16_t>(name.size()));
    kit_put_raw(b, name.data(), name.size());
    return true;
}

}  // namespace

std::vector<uint8_t> kit_patch_file_list(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); i++)
        text += (i ? "\r\n" : "") + names[i];
    return {text.begin(), text.end()};
}

// Makes packing repeatable: a program that was packed before loses its old payloads, directory and
// trailer, so they do not pile up. Without a valid trailer the whole file counts as the stub.
size_t kit_patch_stub_size(const std::vector<uint8_t>& stub)
{
    // A shorter file cannot hold a trailer, and the subtraction below would wrap around.
    if (stub.size() < SHELL_RES_TRAILER_SIZE)
        return stub.size();
    const uint8_t* trailer = stub.data() + stub.size() - SHELL_RES_TRAILER_SIZE;
    if (std::memcmp(trailer, SHELL_RES_MAGIC, sizeof SHELL_RES_MAGIC) != 0)
        return stub.size();
    // This is payload_start, the field kit_patch_pack writes last in the trailer.
    uint64_t start = get_u64(trailer + 24);
    // A start beyond the trailer's own position cannot be right, so such a file is kept whole.
    return start <= stub.size() - SHELL_RES_TRAILER_SIZE ? static_cast<size_t>(start) : stub.size();
}

// Builds the file in a local buffer and moves it to out only at the end, so out is unchanged when
// a name is refused.
bool kit_patch_pack(const std::vector<uint8_t>& stub, const std::vector<kit_resource>& resources,
                    std::vector<uint8_t>* out, std::string* error)
{
    kit_bytes file;
    file.data.assign(stub.begin(), stub.begin() + static_cast<std::ptrdiff_t>(kit_patch_stub_size(stub)));
    uint64_t payload_start = file.data.size();
    std::vector<uint64_t> offsets;
    for (const kit_resource& r : resources) {
        // Offsets count from the start of the file, stub included, not from payload_start.
        offsets.push_back(file.data.size());
        kit_put_raw(&file, r.bytes.data(), r.bytes.size());
    }
    uint64_t dir_offset = file.data.size();
    for (size_t i = 0; i < resources.size(); i++) {
        // Each directory entry is type, name, language, offset and size. Entries vary in length
        // with their names, so a reader has to walk them in order.
        if (!put_name(&file, resources[i].type, error) || !put_name(&file, resources[i].name, error))
            return false;
        kit_put_u16(&file, SHELL_RES_LANG_US_ENGLISH);
        put_u64(&file, offsets[i]);
        put_u64(&file, resources[i].bytes.size());
    }
    uint64_t dir_size = file.data.size() - dir_offset;
    // The trailer's field order and sizes have to match what kit_patch_stub_size reads.
    kit_put_raw(&file, SHELL_RES_MAGIC, sizeof SHELL_RES_MAGIC);
    put_u64(&file, dir_offset);
    kit_put_u32(&file, static_cast<uint32_t>(dir_size));
    kit_put_u32(&file, static_cast<uint32_t>(resources.size()));
    put_u64(&file, payload_start);
    *out = std::move(file.data);
    return true;
}

bool kit_patch_pack_files(const std::string& stub_path, const std::string& out_path,
                          const std::vector<kit_resource>& resources, bool with_list,
                          const std::string& list_file, std::string* error)
{
    std::vector<uint8_t> stub;
    if (!kit_read_file(stub_path, &stub)) {
        *error = "cannot read " + stub_path;
        return false;
    }
    // The list goes in front of the caller's resources and does not name itself.
    std::vector<kit_resource> all;
    if (with_list) {
        kit_resource list{"EXE", "IDR_PATCH_FILE_LIST", {}};
        if (!list_file.empty()) {
            if (!kit_read_file(list_file, &list.bytes)) {
                *error = "cannot read " + list_file;
                return false;
            }
        } else {
            std::vector<std::string> names;
            for (const kit_resource& r : resources)
                names.push_back(r.name);
            list.bytes = kit_patch_file_list(names);
        }
        all.push_back(std::move(list));
    }
    all.insert(all.end(), resources.begin(), resources.end());
    std::vector<uint8_t> packed;
    if (!kit_patch_pack(stub, all, &packed, error))
        return false;
    if (!kit_write_file(out_path, packed)) {
        *error = "cannot write " + out_path;
        return false;
    }
    struct stat st;
    // Carries over the permission bits, so a packed program stays executable; the mask drops the
    // file type bits. A failure here does not change the result.
    if (stat(stub_path.c_str(), &st) == 0)
        chmod(out_path.c_str(), st.st_mode & 07777);
    return true;
}

std::string kit_version_dat(const std::string& version_line)
{
    static const char* const comments[] = {
        "; version.dat: the installed version of the game, read by the update installer.",
        "; Lines that are empty or begin with ';' are comments.",
        "; The first other line holds the version: major minor build language.",
        "; The three numbers are read as C integers: 10 is decimal, 0x10 hexadecimal,",
        "; and a leading 0 makes a number octal, so write 08 and 09 without their 0.",
        "; Without a language the code is ENG.",
        "; Language codes:",
        ";   ENG  English",
        ";   FRE  French",
        ";   GER  German",
        "; An update installs only over an older version of the same language.",
    };
    std::string text;
    for (const char* line : comments)
        text += std::string(line) + "\r\n";
    // The version line is added as given, without a check of its numbers or language.
    return text + version_line + "\r\n";
}

// Returns 2 for wrong usage, 1 when reading, packing or writing fails, and 0 on success.
int kit_patch_command(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: zqkit patch STUB OUT [--type T] [--list FILE | --no-list] NAME=FILE...\n");
        return 2;
    }
    std::string type = "EXE", list_file;
    bool with_list = true;
    std::vector<kit_resource> resources;
    for (int i = 3; i < argc; i++) {
        std::string arg = argv[i];
        // An option that stands last has no value, so it falls through to the usage error below.
        if ((arg == "--type" || arg == "--list") && i + 1 < argc) {
            (arg == "--type" ? type : list_file) = argv[++i];
        } else if (arg == "--no-list") {
            with_list = false;
        } else if (size_t eq = arg.find('='); eq != std::string::npos && eq > 0) {
            // The split is at the first '=', so "a=b=c" stores file "b=c" under the name "a". The
            // resource takes the type in force at this point.
            kit_resource r{type, arg.substr(0, eq), {}};
            if (!kit_read_file(arg.substr(eq + 1), &r.bytes)) {
                std::fprintf(stderr, "zqkit: cannot read %s\n", arg.substr(eq + 1).c_str());
                return 1;
            }
            resources.push_back(std::move(r));
        } else {
            std::fprintf(stderr, "zqkit: patch: expected NAME=FILE, --type, --list or --no-list, not %s\n", argv[i]);
            return 2;
        }
    }
    std::string error;
    if (!kit_patch_pack_files(argv[1], argv[2], resources, with_list, list_file, &error)) {
        std::fprintf(stderr, "zqkit: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int kit_version_dat_command(int argc, char** argv)
{
    // The version line has to arrive as one quoted argument.
    if (argc != 3) {
        std::fprintf(stderr, "usage: zqkit version-dat \"01 00 01 ENG\" OUT\n");
        return 2;
    }
    std::string text = kit_version_dat(argv[1]);
    if (!kit_write_file(argv[2], std::vector<uint8_t>(text.begin(), text.end()))) {
        std::fprintf(stderr, "zqkit: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

// Reads the readme before writing, so a missing source leaves neither file behind.
bool kit_demo_step_patch_files(kit_demo* demo)
{
    std::string version = kit_version_dat("01 00 00 ENG");
    std::vector<uint8_t> readme;
    if (!kit_demo_read_source(demo, "readme.txt", &readme))
        return false;
    if (!kit_write_file(demo->out + "/version.dat", std::vector<uint8_t>(version.begin(), version.end())) ||
        !kit_write_file(demo->out + "/readme.txt", readme)) {
        demo->error = "cannot write version.dat or readme.txt";
        return false;
    }
    return true;
}
