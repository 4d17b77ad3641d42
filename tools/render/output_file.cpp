#include "render/output_file.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "app/options.h"
#include "render/system_headers.h"

namespace {

// Tries before giving up on a free temporary name; each taken one is a file
// another run left or is writing.
constexpr int TEMPORARY_NAME_TRIES = 1000;

#ifdef __EMSCRIPTEN__
// Emscripten's getenv sees only a few variables of its own; node has the real ones.
// clang-format off
EM_JS(double, nodeWriteFaultBudget, (), {
    const value = process.env['SPINLAB_TEST_FAIL_WRITES_AFTER'];
    return value !== undefined && /^[0-9]+$/.test(value) ? Number(value) : -1;
});
// clang-format on
#endif

// The test hook's byte budget, -1 when it is not set (see output_file.h).
long long writeFaultBudget() {
#ifdef __EMSCRIPTEN__
    return static_cast<long long>(nodeWriteFaultBudget());
#else
    const char* text = std::getenv(TEST_WRITE_FAULT_VARIABLE);
    if (!text || !*text) return -1;
    char* end = nullptr;
    const long long budget = std::strtoll(text, &end, 10);
    return *end == '\0' && budget >= 0 ? budget : -1;
#endif
}

// How many of size bytes may still be written before the test hook's fault.
size_t bytesBeforeFault(size_t size) {
    static long long remaining = writeFaultBudget();
    if (remaining < 0) return size;
    const size_t allowed =
        static_cast<unsigned long long>(remaining) < size ? static_cast<size_t>(remaining) : size;
    remaining -= static_cast<long long>(allowed);
    return allowed;
}

int processId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

// NAME.tmp-PID-N, N counting up through the run: a name no other process
// takes, and that this one takes once.
std::string temporaryNameFor(const std::string& target) {
    static unsigned counter = 0;
    return target + ".tmp-" + std::to_string(processId()) + "-" + std::to_string(counter++);
}

// Whether the name is written through a temporary file, and which file it
// then replaces. A regular file or a name not taken is; a device, a FIFO
// or a folder is opened directly, which also keeps the system's own
// refusal of a folder or of a name below a file.
#ifdef _WIN32
bool replacedThroughTemporary(const std::string& path, std::string& target) {
    target = path;
    // Opened for no access at all: nothing is read, nothing waits.
    const HANDLE handle =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
    CloseHandle(handle);
    return disk;
}
#else
bool replacedThroughTemporary(const std::string& path, std::string& target) {
    target = path;
    struct stat file;
    if (stat(path.c_str(), &file) != 0) {
        // Not there, unless it is a symbolic link to nowhere, whose target
        // a direct write creates.
        struct stat link;
        return errno == ENOENT && lstat(path.c_str(), &link) != 0;
    }
    if (!S_ISREG(file.st_mode)) return false;
    // A symbolic link stays one: the file it points to is replaced.
    struct stat link;
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (!realpath(path.c_str(), resolved)) return false;
        target = resolved;
    }
    return true;
}
#endif

// Whether the test hook asks for named temporary files (see output_file.h);
// WebAssembly names them all anyway.
[[maybe_unused]] bool namedTemporariesForTests() {
    const char* text = std::getenv(TEST_NAMED_TEMPORARIES_VARIABLE);
    return text && std::strcmp(text, "1") == 0;
}

#ifdef _WIN32
int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
}

// Marks the file for deletion when its last handle closes, or takes the
// mark back: until the commit the system removes it however the process ends.
bool setDeletedOnClose(FILE* file, bool deleted) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    FILE_DISPOSITION_INFO disposition = {static_cast<BOOLEAN>(deleted ? TRUE : FALSE)};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}
#endif

// Creates a file of that name that did not exist, for writing.
FILE* createExclusively(const std::string& name) {
#ifdef _WIN32
    const HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errnoOf(GetLastError());
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EIO;
        return nullptr;
    }
    FILE* file = _fdopen(fd, "wb");
    if (!file) _close(fd);
#else
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    FILE* file = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (fd >= 0 && !file) ::close(fd);
#endif
    return file;
}

// The temporary names that exist, for the signal handler: written by the
// thread that writes the files (the only one that takes the signals), read
// by the handler that interrupts it.
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
constexpr int SIGNAL_SLOTS = 4;
struct NamedTemporary {
    std::atomic<bool> used{false};
    char name[PATH_MAX];
};
NamedTemporary Temporaries[SIGNAL_SLOTS];
const int CLEANED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
sigset_t MaskBeforeHold;

extern "C" void removeTemporariesAndEnd(int signal) {
    for (NamedTemporary& temporary : Temporaries) {
        if (temporary.used.load(std::memory_order_acquire)) unlink(temporary.name);
    }
    // The handler was reset on entry (SA_RESETHAND): raised again, the
    // signal ends the process as it would have without it.
    raise(signal);
}

// Listed before the file is made, so that no moment leaves it unlisted; a
// name found taken may then be removed by a signal in between, but it holds
// this process's id, so it can only be what an earlier process of that id
// left behind.
int listTemporary(const std::string& name) {
    if (name.size() >= PATH_MAX) return -1;  // the system refuses such a name anyway
    for (int i = 0; i < SIGNAL_SLOTS; ++i) {
        NamedTemporary& slot = Temporaries[i];
        if (slot.used.load(std::memory_order_relaxed)) continue;
        std::memcpy(slot.name, name.c_str(), name.size() + 1);
        slot.used.store(true, std::memory_order_release);
        return i;
    }
    return -1;
}

void unlistTemporary(int slot) {
    if (slot >= 0) Temporaries[slot].used.store(false, std::memory_order_release);
}
#else
int listTemporary(const std::string&) {
    return -1;
}
void unlistTemporary(int) {}
#endif

#if defined(__linux__) && defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
// A file in the folder with no name, or -1 with errno set. Linking it later
// goes through /proc/self/fd (linkat's AT_EMPTY_PATH needs a privilege).
int createUnnamed(const std::string& folder) {
    static const bool linkable = access("/proc/self/fd", X_OK) == 0;
    if (!linkable) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::open(folder.c_str(), O_TMPFILE | O_WRONLY, 0666);
}
#endif

// The folder a file of that name is in.
[[maybe_unused]] std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Puts the finished temporary file in the target's place in one step.
int replaceWith(const std::string& temporary, const std::string& target) {
#ifdef _WIN32
    if (MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
    return errnoOf(GetLastError());
#else
    errno = 0;
    return std::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
#endif
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {}

OutputFile::~OutputFile() {
    abandon();
}

bool OutputFile::open() {
    if (!replacedThroughTemporary(path_, target_)) {
        errno = 0;
        file_ = std::fopen(path_.c_str(), "wb");
        return file_ ? true : failWith(errno);
    }
    bool replacing = false;
    unsigned mode = 0;
#ifndef _WIN32
    // A file this process could not write stays refused, as a direct write
    // would refuse it, rather than replaced; the new one keeps its mode.
    struct stat old;
    replacing = stat(target_.c_str(), &old) == 0;
    if (replacing && access(target_.c_str(), W_OK) != 0) return failWith(errno);
    mode = replacing ? old.st_mode & 07777 : 0;
#endif
#if defined(__linux__) && defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
    if (!namedTemporariesForTests()) {
        const int fd = createUnnamed(folderOf(target_));
        if (fd >= 0) {
            file_ = fdopen(fd, "wb");
            if (!file_) {
                ::close(fd);
                return failWith(errno);
            }
            unnamed_ = true;
            if (replacing) fchmod(fd, mode);
            return true;
        }
        // A file system without unnamed files takes a named one.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return failWith(errno);
    }
#endif
    return openNamedTemporary(replacing, mode);
}

bool OutputFile::openNamedTemporary([[maybe_unused]] bool replacing,
                                    [[maybe_unused]] unsigned mode) {
    for (int i = 0; i < TEMPORARY_NAME_TRIES; ++i) {
        const std::string name = temporaryNameFor(target_);
        const int slot = listTemporary(name);
        errno = 0;
        file_ = createExclusively(name);
        if (file_) {
            temporary_ = name;
            signalSlot_ = slot;
#ifdef _WIN32
            deletedOnClose_ = !namedTemporariesForTests() && setDeletedOnClose(file_, true);
#else
            if (replacing) fchmod(fileno(file_), mode);
#endif
            return true;
        }
        const int error = errno;
        unlistTemporary(slot);
        if (error != EEXIST) return failWith(error);
    }
    return failWith(EEXIST);
}

bool OutputFile::nameTemporary() {
#if defined(__linux__) && defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
    const std::string link = "/proc/self/fd/" + std::to_string(fileno(file_));
    for (int i = 0; i < TEMPORARY_NAME_TRIES; ++i) {
        const std::string name = temporaryNameFor(target_);
        const int slot = listTemporary(name);
        errno = 0;
        if (linkat(AT_FDCWD, link.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary_ = name;
            signalSlot_ = slot;
            unnamed_ = false;
            return true;
        }
        const int error = errno;
        unlistTemporary(slot);
        if (error != EEXIST) {
            errno = error;
            return false;
        }
    }
    errno = EEXIST;
#endif
    return false;
}

bool OutputFile::write(const void* data, size_t size) {
    if (!file_) return false;
    const size_t allowed = bytesBeforeFault(size);
    errno = 0;
    if (std::fwrite(data, 1, allowed, file_) != allowed) return failWith(errno);
    return allowed == size ? true : failWith(ENOSPC);
}

bool OutputFile::commit() {
    if (!file_) return false;
    errno = 0;
    bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
    int error = errno;
    // The whole file gets its name only now: the rename needs one.
    if (flushed && unnamed_ && !nameTemporary()) {
        flushed = false;
        error = errno;
    }
#ifdef _WIN32
    if (flushed && deletedOnClose_) {
        if (setDeletedOnClose(file_, false)) {
            deletedOnClose_ = false;
        } else {
            flushed = false;
            error = errnoOf(GetLastError());
        }
    }
#endif
    errno = 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    unnamed_ = false;
    if (flushed && !closed) error = errno;
    if (!flushed || !closed) return failWith(error);
    if (temporary_.empty()) return true;  // written directly
    error = replaceWith(temporary_, target_);
    if (error != 0) return failWith(error);
    unlistTemporary(signalSlot_);
    signalSlot_ = -1;
    temporary_.clear();
    return true;
}

void OutputFile::abandon() {
    // An unnamed file, or one the system deletes on close, goes with its
    // last handle.
    if (file_) std::fclose(file_);
    file_ = nullptr;
    unnamed_ = false;
#ifdef _WIN32
    deletedOnClose_ = false;
#endif
    if (!temporary_.empty()) std::remove(temporary_.c_str());
    unlistTemporary(signalSlot_);
    signalSlot_ = -1;
    temporary_.clear();
}

bool OutputFile::failWith(int error) {
    reason_ = systemReason(error);
    abandon();
    return false;
}

void removeTemporariesOnSignals() {
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
    for (const int signal : CLEANED_SIGNALS) {
        struct sigaction before;
        if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = removeTemporariesAndEnd;
        sigemptyset(&action.sa_mask);
        for (const int other : CLEANED_SIGNALS) sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESETHAND;
        sigaction(signal, &action, nullptr);
    }
#endif
}

void holdSignals() {
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : CLEANED_SIGNALS) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &MaskBeforeHold);
#endif
}

void releaseSignals() {
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
    pthread_sigmask(SIG_SETMASK, &MaskBeforeHold, nullptr);
#endif
}

std::string writeWholeFile(const std::string& path, const void* data, size_t size) {
    OutputFile out(path);
    if (out.open() && out.write(data, size) && out.commit()) return {};
    return out.reason();
}
