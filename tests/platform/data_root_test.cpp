// Where the game finds its scenes and assets: BALLCLIMB_DATA, then an installed copy beside the
// program, then the build tree's source folder.
#include "platform/data_root.h"

#include <filesystem>
#include <optional>
#include <ostream>

#include <gtest/gtest.h>

#include "fixture.h"

namespace {

namespace fs = std::filesystem;

// Checks which folder find_data_root returns when an override, an installed copy and a source
// folder compete. Each table case says what exists on disk; the parameterised test builds that
// layout in a fresh temporary folder, calls the function and compares the path it gets with the
// place the case names. Separate tests cover an empty override, an unknown program folder or
// install path, and the folder reported for the running program.
struct RootCase {
    const char* name;
    // The text itself is not used, just whether there is a value: the test passes a path inside
    // its own temporary folder instead.
    std::optional<std::string> override_dir;  // BALLCLIMB_DATA, nullopt when unset
    bool installed_data;                      // prefix/share/ballclimb/scenes/scene_0.json exists
    bool scenes_folder_only;                  // prefix/share/ballclimb/scenes/ exists, no scene_0.json
    const char* expected;                     // "override", "installed" or "source"
};

void PrintTo(const RootCase& c, std::ostream* os) { *os << c.name; }

class DataRoot : public ::testing::TestWithParam<RootCase> {};

TEST_P(DataRoot, TakesTheFirstPlaceThatHoldsTheData) {
    const RootCase& c = GetParam();
    TempDir dir;
    fs::create_directories(dir / "prefix/bin");
    if (c.installed_data) dir.write("prefix/share/ballclimb/scenes/scene_0.json", "{}");
    if (c.scenes_folder_only) fs::create_directories(dir / "prefix/share/ballclimb/scenes");
    // Neither this folder nor the override's is created, so both must be returned without having
    // to exist.
    const std::string source = (dir / "source").string();
    const std::string override_dir = (dir / "elsewhere").string();

    // The install is found from prefix/bin through "..", yet the result is compared as text with
    // prefix/share/ballclimb, so the ".." must be folded away.
    std::string got = find_data_root(c.override_dir ? override_dir.c_str() : nullptr, (dir / "prefix/bin").string(),
                                     "../share/ballclimb", source);

    std::string want = std::string(c.expected) == "override"    ? override_dir
                       : std::string(c.expected) == "installed" ? (dir / "prefix/share/ballclimb").string()
                                                                : source;
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Places, DataRoot,
                         ::testing::Values(RootCase{"override_beats_an_install", "set", true, false, "override"},
                                           RootCase{"override_alone", "set", false, false, "override"},
                                           RootCase{"installed_copy", std::nullopt, true, false, "installed"},
                                           RootCase{"build_tree", std::nullopt, false, false, "source"},
                                           RootCase{"scenes_folder_without_scenes", std::nullopt, false, true,
                                                    "source"}),
                         [](const ::testing::TestParamInfo<RootCase>& info) { return std::string(info.param.name); });

TEST(DataRootEdges, EmptyOverrideAndUnknownProgramFolderFallThrough) {
    TempDir dir;
    EXPECT_EQ(find_data_root("", "", "../share/ballclimb", "/src"), "/src");
    // A build that knows no path from its program to its data (the browser's) skips the install.
    dir.write("prefix/share/ballclimb/scenes/scene_0.json", "{}");
    // The program folder and an installed scene both exist here, so the empty relative path alone
    // must lead to "/src".
    fs::create_directories(dir / "prefix/bin");
    EXPECT_EQ(find_data_root(nullptr, (dir / "prefix/bin").string(), "", "/src"), "/src");
}

TEST(DataRootEdges, RunningProgramFolderHoldsThisTestProgram) {
    std::string folder = running_program_folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / "ballclimb_tests")) << folder;
}

}  // namespace
