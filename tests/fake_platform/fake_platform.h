// The scripted fake behind platform.h: every call is logged, and its results come from a
// script that each test sets up. How ExitProcess ends a "process" is in fake_process.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

using CallLog = std::vector<std::string>;

// One ReadFile call: success with these bytes, or failure with the error when it is not 0.
// A call takes at most the count asked for; the rest of the bytes go to the next call.
struct ReadStep {
    std::string bytes;
    DWORD error = 0;
};

// One WriteFile call: takes bytes_taken bytes (all when negative), or fails with the error
// when it is not 0.
struct WriteStep {
    int32_t bytes_taken = -1;
    DWORD error = 0;
};

inline ReadStep read_fails(DWORD error) { return {"", error}; }
inline WriteStep write_takes(int32_t count) { return {count, 0}; }
inline WriteStep write_fails(DWORD error) { return {-1, error}; }

// What a WriteFile call was given, and what it reported.
struct WriteRecord {
    HANDLE handle;
    std::string bytes;
    DWORD taken;
    bool succeeded;
};

// The handles GetStdHandle gives by default; only these three are open in the fake.
inline HANDLE const fake_stdin = reinterpret_cast<HANDLE>(uintptr_t{0x1000});
inline HANDLE const fake_stdout = reinterpret_cast<HANDLE>(uintptr_t{0x1001});
inline HANDLE const fake_stderr = reinterpret_cast<HANDLE>(uintptr_t{0x1002});

// What GetLastError gives until a call fails, so that code reading a stale error shows.
constexpr DWORD last_error_sentinel = 0xdeadbeef;

// The first address above the main thread's stack, taken on that thread as the tests start.
uintptr_t main_thread_stack_top();

// The fake's answers that a test may change, each at its default here; reset() brings them
// all back.
struct FakeSettings {
    UINT acp = 1252;
    UINT oem_code_page = 437;
    UINT console_input_code_page = 437;
    UINT console_output_code_page = 437;
    // The handles on which GetConsoleMode succeeds.
    std::set<HANDLE> consoles;
    // What current_stack_base gives; by default the top of the main thread's stack, so that
    // every frame of a test lies below it.
    uintptr_t stack_base = main_thread_stack_top();
    // Run after each call has been logged, with its log entry, so that a test can act at a
    // chosen moment of a run. Calls made from inside it do not run it again.
    std::function<void(const std::string&)> after_call;

  protected:
    // What GetStdHandle gives for standard input, output and error (set_std_handle).
    HANDLE std_handles[3] = {fake_stdin, fake_stdout, fake_stderr};
};

class FakePlatform : public FakeSettings {
  public:
    // The default settings and script, an empty log, and every global of the runtime as at
    // load, the memory manager set up afresh within the default address space.
    void reset();

    // Appended to the script of standard input; once it is used up, ReadFile succeeds with 0
    // bytes, the end of the data.
    void script_read_file(std::vector<ReadStep> steps);
    // Appended to the script of one output handle; once it is used up, every byte is taken.
    void script_write_file(HANDLE handle, std::vector<WriteStep> steps);
    void script_write_file(WriteStep step) { script_write_file(fake_stdout, {step}); }

    // GetStdHandle's answer for STD_INPUT_HANDLE, STD_OUTPUT_HANDLE or STD_ERROR_HANDLE.
    void set_std_handle(DWORD which, HANDLE handle);

    // ReadProcessMemory fails on these bytes, whatever the real memory holds.
    void mark_unreadable(const void* address, size_t size);

    // The address space VirtualAlloc may reserve, as a limit on it would allow: larger
    // reservations are refused with error 8. Any reservation is given up, and the memory
    // manager is set up again at once, empty, in the image's room: it reserves within this
    // size when a block first outgrows the room. The commits are counted afresh.
    void set_memory_size(size_t size);
    static constexpr size_t memory_capacity = size_t{64} << 20;
    static constexpr size_t default_memory_size = size_t{8} << 20;
    // The commits that fail with error 8, by their number since the reset or the last
    // set_memory_size (1 is the first, made when a block first outgrows the image's room), as
    // a limit on the committed memory would refuse them.
    std::set<int> refused_commits;
    // Where the reservation lies, null when there is none; its pages stay without access
    // until a commit opens them, so a touch of memory not committed faults.
    uint8_t* reservation() const { return reservation_base; }
    size_t reservation_size() const { return reserved_size; }
    size_t committed_bytes() const;

    const CallLog& calls() const { return log; }
    // Only the calls of one function, e.g. calls("WriteFile").
    CallLog calls(const std::string& function) const;
    void clear_calls() { log.clear(); }

    const std::vector<WriteRecord>& writes() const { return write_records; }
    // The bytes the handle took, in order.
    std::string written_to(HANDLE handle) const;
    // The counts the WriteFile calls on one handle were given.
    std::vector<DWORD> write_sizes(HANDLE handle) const;

    // The filters SetUnhandledExceptionFilter was given, in order.
    std::vector<LPTOP_LEVEL_EXCEPTION_FILTER> installed_filters;
    // The output buffers of the converting MultiByteToWideChar calls: the UTF-16 temporaries,
    // and the answer of the question about a page's lead bytes.
    std::vector<const WCHAR*> wide_buffers;

    // Logs one call, then runs after_call; the first step of every platform function.
    void record(std::string entry);

  private:
    friend struct FakeCalls; // the platform functions, in fake_platform.cpp

    struct ReadScript {
        std::vector<ReadStep> steps;
        size_t next = 0;
        size_t offset = 0; // into the bytes of steps[next]
    };
    struct WriteScript {
        HANDLE handle;
        std::vector<WriteStep> steps;
        size_t next = 0;
    };

    CallLog log;
    std::vector<WriteRecord> write_records;
    ReadScript input_script;
    std::vector<WriteScript> output_scripts;
    std::vector<std::pair<uintptr_t, uintptr_t>> unreadable; // [begin, end)
    DWORD last_error = last_error_sentinel;
    LPTOP_LEVEL_EXCEPTION_FILTER filter = nullptr;
    size_t memory_size = default_memory_size;
    uint8_t* reservation_base = nullptr;
    size_t reserved_size = 0;
    size_t released_size = 0;
    std::vector<bool> committed_pages;
    int commit_calls = 0;
    bool in_after_call = false;
};

extern FakePlatform fake;

// A readable name for a handle in the call log: stdin, stdout, stderr, null, invalid, or hex.
std::string handle_name(HANDLE handle);
