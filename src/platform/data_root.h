// Where the game's own files (scenes/ and assets/) are, for the build tree and for an installed
// copy alike.
#pragma once

#include <string>

// The folder that holds the running program, from /proc/self/exe (links resolved); empty where
// that cannot be read (no /proc, the browser's build).
std::string running_program_folder();

// The folder of scenes/ and assets/, in this order: `override_dir` (BALLCLIMB_DATA) when set and
// not empty; else `program_folder`/`from_program` when it holds scenes/scene_0.json, which is
// where an install puts them (bin/../share/ballclimb), wherever the tree was installed or moved
// to; else `source_dir`, the source folder the build tree was made from.
std::string find_data_root(const char* override_dir, const std::string& program_folder, const std::string& from_program,
                           const std::string& source_dir);
