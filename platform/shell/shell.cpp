// Boxes, the folder browser, the document opener, the window-class test and uninstall entries.
#include "platform/shell/shell.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Serves message boxes, folder choice, document opening, window search and uninstall entries
// through SDL, child programs, libX11 and small text files. Boxes and the folder browser try the
// desktop first when have_display says so, then fall back to stderr and read_line. Child programs
// are located by find_in_path and inherit this environment, which is how they learn the display.
// Uninstall keys are turned into file names by uninstall_id; a key opened by shell_reg_open_key is
// queried and then released with shell_reg_close_key.
extern char** environ;

namespace {

// Tests the variables alone, not whether a display server answers; an empty variable counts as
// unset.
bool have_display()
{
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// One line of stdin without its line end; false at end of input.
bool read_line(std::string* line)
{
    line->clear();
    int c;
    // Tells an empty line from end of input: the newline alone already sets it. The line is left
    // empty in both cases, so callers that ignore the result get No or Cancel.
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line->push_back(static_cast<char>(c));
    }
    while (!line->empty() && (line->back() == '\r' || line->back() == ' ' || line->back() == '\t'))
        line->pop_back();
    return any;
}

// The program found in PATH, or empty.
std::string find_in_path(const char* program)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return {};
    std::string all = path;
    size_t start = 0;
    // The bound includes all.size() so that an empty last element is still tried; an empty element
    // means the current directory. For "/bin:" the starts are 0 and 5, giving "/bin/" and "./"
    // before the program name, and start 6 ends the loop.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        std::string dir = all.substr(start, end - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

// Runs a dialog program and collects its first output line; false on a non-zero exit.
bool run_dialog(const std::vector<std::string>& args, std::string* line)
{
    int pipe_fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the dialog program; it gets just the
    // copy that adddup2 puts on descriptor 1.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    // argv needs writable strings, so it points into copy, which must stay unchanged until the
    // spawn.
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, copy[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go before reading, or the read loop would never see end of
    // file.
    close(pipe_fds[1]);
    std::string out;
    if (spawned == 0) {
        char buffer[512];
        ssize_t n;
        // Reads to the end although one line is kept, so the program cannot block on a full pipe
        // or be stopped by a closed one.
        while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                out.append(buffer, static_cast<size_t>(n));
    }
    close(pipe_fds[0]);
    if (spawned != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A dialog that is cancelled, fails or is killed gives no answer, and line stays as it was.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    *line = out.substr(0, out.find('\n'));
    return true;
}

constexpr const char* UNINSTALL_KEY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The entry's id: the one path component after the uninstall key, usable as a file name.
bool uninstall_id(const char* path, std::string* id)
{
    size_t prefix = std::strlen(UNINSTALL_KEY);
    if (path == nullptr || strncasecmp(path, UNINSTALL_KEY, prefix) != 0)
        return false;
    *id = path + prefix;
    // The id becomes part of a file name, so a separator, "." or ".." is refused: "Game" passes,
    // "Game\Sub" does not. The key prefix is matched without case, but the id keeps its own.
    return !id->empty() && *id != "." && *id != ".." && id->find_first_of("\\/") == std::string::npos;
}

std::string config_home()
{
    const char* home = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG convention asks.
    if (home && *home == '/')
        return home;
    const char* user = std::getenv("HOME");
    return std::string(user ? user : "") + "/.config";
}

}  // namespace

bool shell_message_box(shell_box_kind kind, const char* caption, const char* text)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    bool question = kind == SHELL_BOX_QUESTION;
    if (have_display()) {
        // The button ids carry the answer: 1 is Yes, while No and the OK button both use 0, so
        // pressed == 1 is true for Yes alone.
        const SDL_MessageBoxButtonData yes_no[2] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"}};
        const SDL_MessageBoxButtonData ok[1] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"}};
        Uint32 flags = kind == SHELL_BOX_ERROR     ? SDL_MESSAGEBOX_ERROR
                       : kind == SHELL_BOX_WARNING ? SDL_MESSAGEBOX_WARNING
                                                   : SDL_MESSAGEBOX_INFORMATION;
        SDL_MessageBoxData box = {flags, nullptr, caption, text, question ? 2 : 1, question ? yes_no : ok, nullptr};
        int pressed = -1;
        // When SDL cannot show the box or reports no button, control falls through: a question is
        // then read from stdin and other boxes return false.
        if (SDL_ShowMessageBox(&box, &pressed) == 0 && pressed >= 0)
            return pressed == 1;
    }
    if (!question)
        return false;
    std::string line;
    read_line(&line);
    return strcasecmp(line.c_str(), "y") == 0 || strcasecmp(line.c_str(), "yes") == 0;
}

bool shell_browse_for_folder(const char* title, char* out, size_t out_size)
{
    std::string chosen;
    bool asked = false;
    if (have_display()) {
        std::string zenity = find_in_path("zenity");
        std::string kdialog = zenity.empty() ? find_in_path("kdialog") : std::string();
        if (!zenity.empty()) {
            // Set before the dialog runs. A cancelled dialog returns at once, and one that
            // succeeds must not be followed by the stdin prompt.
            asked = true;
            if (!run_dialog({zenity, "--file-selection", "--directory", std::string("--title=") + title}, &chosen))
                return false;
        } else if (!kdialog.empty()) {
            asked = true;
            if (!run_dialog({kdialog, "--title", title, "--getexistingdirectory"}, &chosen))
                return false;
        }
    }
    if (!asked) {
        std::fprintf(stderr, "%s\n", title);
        std::fflush(stderr);
        read_line(&chosen);
    }
    // The terminator needs a byte too: an out_size of 4 takes at most 3 characters. On failure out
    // is left untouched.
    if (chosen.empty() || chosen.size() >= out_size)
        return false;
    std::memcpy(out, chosen.c_str(), chosen.size() + 1);
    return true;
}

void shell_open(const char* folder, const char* file)
{
    std::string viewer = find_in_path("xdg-open");
    if (viewer.empty())
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // An empty stdin keeps the viewer from taking lines meant for this program's own questions.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The directory changes in the child alone, so a relative file name is looked up in folder and
    // the installer stays where it is.
    posix_spawn_file_actions_addchdir_np(&actions, folder);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own session: the viewer outlives the installer, which does not wait for it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    std::string name = file;
    char* argv[] = {viewer.data(), name.data(), nullptr};
    pid_t pid;
    posix_spawn(&pid, viewer.c_str(), &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
}

// libX11 is loaded only when asked, so the installer starts without it.
bool shell_find_window_class(const char* class_name)
{
    if (class_name == nullptr || !std::getenv("DISPLAY"))
        return false;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11)
        return false;
    // Must match the layout of Xlib's XClassHint, because XGetClassHint fills it through a plain
    // pointer.
    struct class_hint {
        char* res_name;
        char* res_class;
    };
    using display = void;
    using window = unsigned long;
    auto open_display = reinterpret_cast<display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
    auto close_display = reinterpret_cast<int (*)(display*)>(dlsym(x11, "XCloseDisplay"));
    auto default_root = reinterpret_cast<window (*)(display*)>(dlsym(x11, "XDefaultRootWindow"));
    auto query_tree = reinterpret_cast<int (*)(display*, window, window*, window*, window**, unsigned*)>(
        dlsym(x11, "XQueryTree"));
    auto get_class = reinterpret_cast<int (*)(display*, window, class_hint*)>(dlsym(x11, "XGetClassHint"));
    auto x_free = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XFree"));
    bool found = false;
    // The display is opened when all six functions were found, so the code below can call them
    // without further tests.
    display* d = (open_display && close_display && default_root && query_tree && get_class && x_free)
                     ? open_display(nullptr)
                     : nullptr;
    if (d) {
        auto has_class = [&](window w) {
            class_hint hint{nullptr, nullptr};
            // Zero means the window has no class. Otherwise Xlib has allocated both strings, and
            // they are freed whether or not the class matches.
            if (!get_class(d, w, &hint))
                return false;
            bool match = hint.res_class && strcasecmp(hint.res_class, class_name) == 0;
            if (hint.res_name)
                x_free(hint.res_name);
            if (hint.res_class)
                x_free(hint.res_class);
            return match;
        };
        window root_out, parent;
        window* children = nullptr;
        unsigned count = 0;
        if (query_tree(d, default_root(d), &root_out, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; i++) {
                found = has_class(children[i]);
                // A window manager reparents clients into frames: look one level down.
                window* inner = nullptr;
                unsigned inner_count = 0;
                if (!found && query_tree(d, children[i], &root_out, &parent, &inner, &inner_count)) {
                    for (unsigned j = 0; j < inner_count && !found; j++)
                        found = has_class(inner[j]);
                }
                if (inner)
                    x_free(inner);
            }
            if (children)
                x_free(children);
        }
        // The display is closed before the library is unloaded, since close_display points into
        // it.
        close_display(d);
    }
    dlclose(x11);
    return found;
}

// An open key is just a path. Each query opens the file anew and so sees its current text.
struct shell_reg_key {
    std::string file;
};

bool shell_reg_key_file(const char* path, char* out, size_t out_size)
{
    std::string id;
    if (!uninstall_id(path, &id))
        return false;
    std::string file = config_home() + "/zq2/uninstall/" + id + ".ini";
    if (file.size() >= out_size)
        return false;
    std::memcpy(out, file.c_str(), file.size() + 1);
    return true;
}

shell_reg_key* shell_reg_open_key(shell_reg_root, const char* path)
{
    std::string id;
    if (!uninstall_id(path, &id))
        return nullptr;
    std::string relative = "/zq2/uninstall/" + id + ".ini";
    // The user's folder comes first, so an entry there hides one of the same id in the shared
    // folders.
    std::vector<std::string> folders{config_home()};
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string list = dirs && *dirs ? dirs : "/etc/xdg";
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        // Empty and relative elements are skipped: "/etc/xdg:foo:/opt/xdg" adds the first and the
        // last.
        if (end > start && list[start] == '/')
            folders.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    for (const std::string& folder : folders) {
        struct stat st;
        std::string file = folder + relative;
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return new shell_reg_key{file};
    }
    return nullptr;
}

bool shell_reg_query_value(shell_reg_key* key, const char* name, char* out, size_t out_size)
{
    if (key == nullptr || name == nullptr || out == nullptr || out_size == 0)
        return false;
    FILE* f = std::fopen(key->file.c_str(), "r");
    if (!f)
        return false;
    size_t name_len = std::strlen(name);
    bool found = false;
    std::string line;
    // c outlives the inner loop, so a last line without a newline is still examined before EOF
    // ends the search.
    for (int c = 0; !found && c != EOF;) {
        line.clear();
        while ((c = std::fgetc(f)) != EOF && c != '\n')
            line.push_back(static_cast<char>(c));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The '=' must follow the name directly, which keeps "Path" from matching "PathEx=1". The
        // length test comes first so that the index is valid, and the first matching line wins.
        if (line.size() > name_len && line[name_len] == '=' && strncasecmp(line.c_str(), name, name_len) == 0) {
            // Cut to the buffer and always terminated, unlike the registry's own query.
            size_t n = std::min(line.size() - name_len - 1, out_size - 1);
            // For "Version=1.2" and name "version" the value starts at 8 and has 11 - 7 - 1 = 3
            // characters; an out_size of 3 cuts it to "1.".
            std::memcpy(out, line.c_str() + name_len + 1, n);
            out[n] = '\0';
            found = true;
        }
    }
    std::fclose(f);
    return found;
}

void shell_reg_close_key(shell_reg_key* key)
{
    delete key;
}
