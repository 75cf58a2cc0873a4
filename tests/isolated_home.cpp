// No test may reach the player's own progress: every test process runs with a home and a data
// folder of its own (a fresh temporary folder, removed at exit), and so does every copy of the
// game a test starts, since it inherits them. A test that forgets --data-dir finds nothing of the
// player's, and leaves nothing behind.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

namespace {

struct IsolatedHome {
    std::string folder;

    IsolatedHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ballclimb-home-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();  // no test may run on the player's home
        folder = pattern;
        ::setenv("HOME", folder.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    }
    ~IsolatedHome() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

const IsolatedHome isolated_home;

}  // namespace
