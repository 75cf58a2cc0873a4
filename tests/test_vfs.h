// A SQLite VFS for tests, over the default one, that plays the storage a store can meet:
// - a small disk: a write that would make the files of one folder take more than `capacity`
//   bytes fails with SQLITE_FULL, as on a full disk (files not yet written are made, empty);
//   the folder can be given later (watch), for a store whose folder is made after the VFS;
// - a read-only folder: nothing new can be made in it, and files open read-only;
// and counts the write locks taken through it on the thread that made it (the game's): one per
// write transaction, and one per checkpoint that truncates the log; and the syncs (on the thread that made it, and on
// any other). Give its name() as StoreOptions::vfs.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

class TestVfs {
public:
    explicit TestVfs(std::filesystem::path folder = {}) : folder_(std::move(folder)) {
        static std::atomic<int> serial{0};
        name_ = "test-vfs-" + std::to_string(++serial);
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        vfs_.zName = name_.c_str();
        vfs_.pAppData = this;
        vfs_.xOpen = &TestVfs::open;
        vfs_.xDelete = &TestVfs::remove;
        sqlite3_vfs_register(&vfs_, 0);
    }
    ~TestVfs() { sqlite3_vfs_unregister(&vfs_); }
    TestVfs(const TestVfs&) = delete;
    TestVfs& operator=(const TestVfs&) = delete;

    const std::string& name() const { return name_; }
    void watch(std::filesystem::path folder) { folder_ = std::move(folder); }
    // No limit when empty.
    void set_capacity(std::optional<std::uintmax_t> bytes) { capacity_ = bytes; }
    void set_read_only_folder(bool on) { read_only_ = on; }
    // Bytes taken by the files of the folder now.
    std::uintmax_t used() const {
        std::uintmax_t total = 0;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder_, ec))
            if (e.is_regular_file(ec)) total += e.file_size(ec);
        return total;
    }
    int refused_writes() const { return refused_; }
    int write_transactions() const { return transactions_; }
    // Syncs asked for on the thread that made the VFS, and on other threads.
    int syncs_on_own_thread() const { return own_syncs_; }
    int syncs_on_other_threads() const { return other_syncs_; }

private:
    struct File {
        sqlite3_file base;
        TestVfs* owner;
        std::string* path;  // the file's name, for the size of its index (-shm)
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };
    static File* as(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
    static TestVfs* of(sqlite3_vfs* v) { return static_cast<TestVfs*>(v->pAppData); }

    bool room_for(std::uintmax_t growth) {
        if (!capacity_ || growth == 0 || used() + growth <= *capacity_) return true;
        ++refused_;
        return false;
    }

    static int open(sqlite3_vfs* v, const char* name, sqlite3_file* f, int flags, int* out_flags) {
        TestVfs* self = of(v);
        File* file = as(f);
        file->base.pMethods = nullptr;
        if (self->read_only_ && name != nullptr) {
            std::error_code ec;
            if (!std::filesystem::exists(name, ec)) return SQLITE_CANTOPEN;
            if (flags & SQLITE_OPEN_READWRITE)
                flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
        }
        int rc = self->real_->xOpen(self->real_, name, file->real(), flags, out_flags);
        if (rc != SQLITE_OK) return rc;
        file->owner = self;
        file->path = new std::string(name != nullptr ? name : "");
        file->base.pMethods = methods(file->real()->pMethods->iVersion);
        return SQLITE_OK;
    }
    static int remove(sqlite3_vfs* v, const char* name, int sync_dir) {
        TestVfs* self = of(v);
        if (self->read_only_) return SQLITE_IOERR_DELETE;
        return self->real_->xDelete(self->real_, name, sync_dir);
    }

    static const sqlite3_io_methods* methods(int version) {
        static sqlite3_io_methods m = [] {
            sqlite3_io_methods x{};
            x.xClose = [](sqlite3_file* f) {
                File* file = as(f);
                int rc = file->real()->pMethods->xClose(file->real());
                delete file->path;
                return rc;
            };
            x.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 at) {
                return as(f)->real()->pMethods->xRead(as(f)->real(), b, n, at);
            };
            x.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 at) {
                File* file = as(f);
                sqlite3_int64 size = 0;
                file->real()->pMethods->xFileSize(file->real(), &size);
                sqlite3_int64 end = at + n;
                if (!file->owner->room_for(end > size ? static_cast<std::uintmax_t>(end - size) : 0))
                    return SQLITE_FULL;
                return file->real()->pMethods->xWrite(file->real(), b, n, at);
            };
            x.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
                return as(f)->real()->pMethods->xTruncate(as(f)->real(), size);
            };
            x.xSync = [](sqlite3_file* f, int flags) {
                TestVfs* owner = as(f)->owner;
                ++(std::this_thread::get_id() == owner->thread_ ? owner->own_syncs_ : owner->other_syncs_);
                return as(f)->real()->pMethods->xSync(as(f)->real(), flags);
            };
            x.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
                return as(f)->real()->pMethods->xFileSize(as(f)->real(), size);
            };
            x.xLock = [](sqlite3_file* f, int level) { return as(f)->real()->pMethods->xLock(as(f)->real(), level); };
            x.xUnlock = [](sqlite3_file* f, int level) {
                return as(f)->real()->pMethods->xUnlock(as(f)->real(), level);
            };
            x.xCheckReservedLock = [](sqlite3_file* f, int* out) {
                return as(f)->real()->pMethods->xCheckReservedLock(as(f)->real(), out);
            };
            x.xFileControl = [](sqlite3_file* f, int op, void* arg) {
                return as(f)->real()->pMethods->xFileControl(as(f)->real(), op, arg);
            };
            x.xSectorSize = [](sqlite3_file* f) { return as(f)->real()->pMethods->xSectorSize(as(f)->real()); };
            x.xDeviceCharacteristics = [](sqlite3_file* f) {
                return as(f)->real()->pMethods->xDeviceCharacteristics(as(f)->real());
            };
            x.xShmMap = [](sqlite3_file* f, int page, int page_size, int extend, void volatile** out) {
                File* file = as(f);
                const std::filesystem::path index = *file->path + "-shm";
                std::error_code ec;
                if (file->owner->read_only_ && !std::filesystem::exists(index, ec)) return SQLITE_CANTOPEN;
                if (extend) {
                    auto size = std::filesystem::exists(index, ec) ? std::filesystem::file_size(index, ec) : 0;
                    auto want = static_cast<std::uintmax_t>(page + 1) * static_cast<std::uintmax_t>(page_size);
                    if (!file->owner->room_for(want > size ? want - size : 0)) return SQLITE_IOERR_SHMSIZE;
                }
                return file->real()->pMethods->xShmMap(file->real(), page, page_size, extend, out);
            };
            x.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
                // Slot 0 is the write lock of a write-ahead log: one per write transaction.
                int rc = as(f)->real()->pMethods->xShmLock(as(f)->real(), offset, n, flags);
                if (rc == SQLITE_OK && offset == 0 && flags == (SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE) &&
                    std::this_thread::get_id() == as(f)->owner->thread_)
                    ++as(f)->owner->transactions_;
                return rc;
            };
            x.xShmBarrier = [](sqlite3_file* f) { as(f)->real()->pMethods->xShmBarrier(as(f)->real()); };
            x.xShmUnmap = [](sqlite3_file* f, int remove_it) {
                return as(f)->real()->pMethods->xShmUnmap(as(f)->real(), remove_it);
            };
            x.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
                return as(f)->real()->pMethods->xFetch(as(f)->real(), at, n, out);
            };
            x.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) {
                return as(f)->real()->pMethods->xUnfetch(as(f)->real(), at, p);
            };
            return x;
        }();
        m.iVersion = version < 3 ? version : 3;
        return &m;
    }

    std::filesystem::path folder_;
    std::string name_;
    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs vfs_{};
    std::optional<std::uintmax_t> capacity_;
    bool read_only_ = false;
    int refused_ = 0;
    std::atomic<int> transactions_{0};
    std::thread::id thread_ = std::this_thread::get_id();
    std::atomic<int> own_syncs_{0}, other_syncs_{0};
};
