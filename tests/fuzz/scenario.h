// One run of the program as the fuzzer chooses it: the bytes of standard input and how
// ReadFile hands them over, what WriteFile does with each report and output line, the code
// pages and handles the process is started with, the address space the memory manager may
// reserve and the commits the system refuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fake_platform/fake_platform.h"

// The layout of the fuzzer's bytes; make_seeds.py writes the same layout. A missing byte
// reads as 0, so every input decodes, and an input of all zeros is a plain run.
//
//   byte 0      the process: bits 0-2 code pages (code_page_settings), bit 3 standard output
//               is a console, bit 4 standard error is a console, bits 5-7 handle setting
//               (see HandleSetting)
//   byte 1      the address space VirtualAlloc may reserve: 0 for the fake's default, else
//               (16 + bits 0-3) << (bits 4-7 + 11) bytes, from 34 KiB, below the smallest
//               reservation the memory manager asks for, up to the fake's whole capacity
//   byte 2      bit n set refuses commit n + 1, counted from the memory manager's set-up,
//               which commits nothing: the first is made when a block outgrows the image's room
//   byte 3      bits 0-1 how many WriteFile calls on standard output are scripted,
//               bits 2-5 how many on standard error
//   then        one byte per scripted WriteFile: bit 7 set fails the call with
//               write_errors[bits 0-2]; otherwise the call takes at most bits 0-6 bytes
//   next byte   the largest count one ReadFile hands over; 0 for as many as asked
//   next byte   bits 0-3 how many read events follow
//   then        two bytes per read event: how many standard-input bytes come before it,
//               and what happens there: bits 0-1 kind (ReadEventKind), bits 2-5 the
//               error of a failure (read_errors)
//   the rest    standard input
inline constexpr size_t scenario_header_size = 4;

enum class ReadEventKind : uint8_t {
    boundary,    // only a read boundary: the bytes go on in the next ReadFile
    end_of_data, // one ReadFile succeeds with 0 bytes, as a terminal's end-of-file does
    broken_pipe, // one ReadFile fails with ERROR_BROKEN_PIPE, which is also the end
    failure,     // one ReadFile fails with the error
};

struct InputSegment {
    std::string bytes;
    ReadEventKind then = ReadEventKind::boundary;
    DWORD error = 0;
};

struct CodePageSetting {
    UINT console_input;
    UINT console_output;
    UINT ansi;
    UINT oem;
};

enum class HandleSetting : uint8_t {
    normal,
    input_null,     // GetStdHandle gives 0 for standard input
    input_invalid,  // and here the invalid handle value
    output_unknown, // standard output is a handle that no write succeeds on
    error_unknown,  // the same for standard error
    both_unknown,   // for both
};

struct Scenario {
    CodePageSetting code_pages;
    bool output_console = false;
    bool error_console = false;
    HandleSetting handles = HandleSetting::normal;
    size_t memory_size = 0; // 0: the fake's default address space
    std::set<int> refused_commits;
    std::vector<WriteStep> output_writes;
    std::vector<WriteStep> error_writes;
    uint8_t read_granule = 0;
    std::vector<InputSegment> segments; // the last one ends with a plain boundary
};

Scenario decode_scenario(const uint8_t* data, size_t size);

// Whether memory may run out: the address space is not the default one, or a commit is
// refused.
bool memory_limited(const Scenario& scenario);

// What GetStdHandle gives in this scenario for STD_INPUT_HANDLE, _OUTPUT_ and _ERROR_.
HANDLE scenario_input_handle(const Scenario& scenario);
HANDLE scenario_output_handle(const Scenario& scenario);
HANDLE scenario_error_handle(const Scenario& scenario);

// The ReadFile script as the fuzzer split it: every segment in reads of at most the granule.
std::vector<ReadStep> split_reads(const Scenario& scenario);
// The same input with no split but the ones the events force: each run of bytes between two
// events is handed over in as few reads as the program asks for.
std::vector<ReadStep> whole_reads(const Scenario& scenario);

// All standard-input bytes, in order, whatever happens between them.
std::string all_input(const Scenario& scenario);

// The code the program stores for one of the OS errors a scenario scripts, as its table of
// expectations lists it.
uint16_t expected_mapped_code(DWORD os_error);

std::string describe(const Scenario& scenario);
