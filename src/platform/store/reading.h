// Reading a store file: telling a file of ours from anything else, and reading all of it, also
// when it cannot be written.
//
// Damage is a file SQLite would take for a new or different database: empty, cut short (not a
// whole number of pages, or fewer pages than its header counts), not a database, a foreign
// schema or layout version, a failed quick_check, a key that is not UTF-8 text. A row whose
// value the store cannot hold (text, a blob, NULL, a number beyond a 32-bit integer or a float)
// is no damage: it is a misfit, kept aside alone (misfits.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/store/sqlite_file.h"

namespace store_detail {

// SQLite takes the missing end of a file that was cut short as zeros, and a file that is empty
// or shorter than a page as a new database, which it would write over: a store file must start
// like a database, be a whole number of pages, and be no shorter than its header says.
std::optional<Failure> check_file_shape(const std::filesystem::path& file);

// Checks that the open database is ours and reads all of it; `blank` when it holds nothing at
// all yet (a file of zero bytes, or one created but never written), which is a new store.
std::optional<Failure> load(sqlite3* db, Content& content, bool& blank);

// Reads a store that cannot be opened for writing, the first way that works: a read-only
// connection (a file locked by another writer, a read-only file with its log and index); a
// copy of the file and its log in a temporary folder (a read-only folder where no index can be
// made, a full disk); the file alone, taken as unchanging (a log or index that is not a file).
// Damage found on the way ends the search.
std::optional<Failure> read_without_writing(const std::filesystem::path& file, const std::string& vfs,
                                            Content& content);

}  // namespace store_detail
