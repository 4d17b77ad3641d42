#include "render/output_file.h"

#include <cerrno>
#include <cstdlib>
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

// Creates a file of that name that did not exist, for writing.
FILE* createExclusively(const std::string& name) {
#ifdef _WIN32
    const int fd =
        _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    FILE* file = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (fd >= 0 && !file) _close(fd);
#else
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    FILE* file = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (fd >= 0 && !file) ::close(fd);
#endif
    return file;
}

// Puts the finished temporary file in the target's place in one step.
int replaceWith(const std::string& temporary, const std::string& target) {
#ifdef _WIN32
    if (MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
    switch (GetLastError()) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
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
#ifndef _WIN32
    // A file this process could not write stays refused, as a direct write
    // would refuse it, rather than replaced; the new one keeps its mode.
    struct stat old;
    const bool replacing = stat(target_.c_str(), &old) == 0;
    if (replacing && access(target_.c_str(), W_OK) != 0) return failWith(errno);
#endif
    static unsigned counter = 0;
    for (int i = 0; i < TEMPORARY_NAME_TRIES; ++i) {
        const std::string name =
            target_ + ".tmp-" + std::to_string(processId()) + "-" + std::to_string(counter++);
        errno = 0;
        file_ = createExclusively(name);
        if (file_) {
            temporary_ = name;
#ifndef _WIN32
            if (replacing) fchmod(fileno(file_), old.st_mode & 07777);
#endif
            return true;
        }
        if (errno != EEXIST) return failWith(errno);
    }
    return failWith(EEXIST);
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
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
    int error = errno;
    errno = 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (flushed && !closed) error = errno;
    if (!flushed || !closed) return failWith(error);
    if (temporary_.empty()) return true;
    error = replaceWith(temporary_, target_);
    if (error != 0) return failWith(error);
    temporary_.clear();
    return true;
}

void OutputFile::abandon() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) std::remove(temporary_.c_str());
    temporary_.clear();
}

bool OutputFile::failWith(int error) {
    reason_ = systemReason(error);
    abandon();
    return false;
}

std::string writeWholeFile(const std::string& path, const void* data, size_t size) {
    OutputFile out(path);
    if (out.open() && out.write(data, size) && out.commit()) return {};
    return out.reason();
}
