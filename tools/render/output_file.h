// The render tool's output files, written so that a failed or interrupted
// write never destroys the file that was there: a regular file (or a name
// not taken yet) is written to a temporary file in the same folder and put
// in the name's place only once it is whole and closed; on any failure the
// temporary file is removed and the old file stays as it was. Anything that
// is not a regular file (a device such as /dev/null or NUL, a FIFO) is
// written directly, as a stream.
//
// The temporary file has no name while it is written where the system
// allows it (Linux's O_TMPFILE; on Windows a file the system deletes when
// the process ends without committing it), so that even a killed process
// leaves nothing; elsewhere it is NAME.tmp-PID-N, and SIGINT, SIGTERM and
// SIGHUP remove it before the process ends by the signal (see
// removeTemporariesOnSignals).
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
    bool openNamedTemporary(bool replacing, unsigned mode);
    bool nameTemporary();  // links an unnamed temporary file under a name, for the rename

    std::string path_;       // the name asked for
    std::string target_;     // what is replaced: the name, or where its symbolic link points
    std::string temporary_;  // the temporary file's name; empty while it has none
    bool unnamed_ = false;   // the file is written without a name (until nameTemporary)
    int signalSlot_ = -1;    // where the signal handler finds temporary_, or -1
#ifdef _WIN32
    bool deletedOnClose_ = false;  // the system deletes it when it is closed
#endif
    FILE* file_ = nullptr;
    std::string reason_;
};

// The whole of data as the file path: "" on success, else the system's reason.
std::string writeWholeFile(const std::string& path, const void* data, size_t size);

// Where temporary files have names, the handlers that remove them: SIGINT,
// SIGTERM and SIGHUP (each one the process does not ignore) remove the
// temporary file being written, then end the process by the same signal.
// Call once at start-up, before any other thread starts, and start the
// threads between holdSignals() and releaseSignals(): they inherit the held
// signals and never take them, so the handler always interrupts the thread
// that writes the files. No-ops on Windows and in WebAssembly.
void removeTemporariesOnSignals();
void holdSignals();
void releaseSignals();

// Test hooks, for the tests of what a full disk or a signal leaves behind:
// with the environment variable SPINLAB_TEST_FAIL_WRITES_AFTER=N, the
// writes to output files fail with "no space left on device" once N bytes
// in all have been written; with SPINLAB_TEST_NAMED_TEMPORARIES=1 every
// temporary file has a name, as on a system without unnamed files. Unset,
// nothing changes.
constexpr const char* TEST_WRITE_FAULT_VARIABLE = "SPINLAB_TEST_FAIL_WRITES_AFTER";
constexpr const char* TEST_NAMED_TEMPORARIES_VARIABLE = "SPINLAB_TEST_NAMED_TEMPORARIES";
