// The render tool's output files, written so that a failed write never
// destroys the file that was there: a regular file (or a name not taken
// yet) is written to a temporary file in the same folder and renamed over
// the name only once it is whole and closed; on any failure the temporary
// file is removed and the old file stays as it was. Anything that is not a
// regular file (a device such as /dev/null or NUL, a FIFO) is written
// directly, as a stream.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

class OutputFile {
  public:
    explicit OutputFile(std::string path);
    ~OutputFile();  // an output not committed leaves no temporary file behind
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Each returns false on a fault, with the system's reason in reason()
    // and the temporary file already removed.
    bool open();
    bool write(const void* data, size_t size);
    // Flushes and closes the file, then puts it in the name's place.
    bool commit();
    // Gives the output up: closes it and removes the temporary file. For a
    // fault found outside the writes, before the process ends (std::exit
    // runs no destructors).
    void abandon();

    const std::string& reason() const { return reason_; }

  private:
    bool failWith(int error);

    std::string path_;       // the name asked for
    std::string target_;     // what is replaced: the name, or where its symbolic link points
    std::string temporary_;  // empty when written directly
    FILE* file_ = nullptr;
    std::string reason_;
};

// The whole of data as the file path: "" on success, else the system's reason.
std::string writeWholeFile(const std::string& path, const void* data, size_t size);

// A test hook, for the tests of what a full disk leaves behind: with the
// environment variable SPINLAB_TEST_FAIL_WRITES_AFTER=N, the writes to
// output files fail with "no space left on device" once N bytes in all
// have been written. Unset, nothing changes.
constexpr const char* TEST_WRITE_FAULT_VARIABLE = "SPINLAB_TEST_FAIL_WRITES_AFTER";
