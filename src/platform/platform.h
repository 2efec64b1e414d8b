// The OS boundary: the Win32 calls the program makes, in their Win32 shapes and names, plus
// the few things that are not calls. The build links exactly one implementation behind it:
// the real KERNEL32 imports, the POSIX emulation, or the scripted fake of the unit tests.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define WINAPI __attribute__((stdcall))
#else
#define WINAPI
#endif

using BOOL = int;
using LONG = int32_t;
using UINT = uint32_t;
using DWORD = uint32_t;
using SIZE_T = uintptr_t;
using WCHAR = char16_t;
using HANDLE = void*;

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(intptr_t{-1});

constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

constexpr DWORD MB_PRECOMPOSED = 1;

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_UTF8 = 65001;

constexpr LONG EXCEPTION_CONTINUE_SEARCH = 0;
constexpr LONG EXCEPTION_CONTINUE_EXECUTION = -1;

// The system's record of a fault; only the platform looks inside it (see FaultView).
struct EXCEPTION_POINTERS;
using LPTOP_LEVEL_EXCEPTION_FILTER = LONG(WINAPI*)(EXCEPTION_POINTERS*);

extern "C" {
HANDLE WINAPI GetStdHandle(DWORD std_handle);
BOOL WINAPI ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* count_read, void* overlapped);
BOOL WINAPI WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* count_written,
                      void* overlapped);
BOOL WINAPI CloseHandle(HANDLE object);
DWORD WINAPI GetLastError();
BOOL WINAPI GetConsoleMode(HANDLE console, DWORD* mode);
UINT WINAPI GetConsoleCP();
UINT WINAPI GetConsoleOutputCP();
UINT WINAPI GetACP();
UINT WINAPI GetOEMCP();
int WINAPI MultiByteToWideChar(UINT code_page, DWORD flags, const char* source, int source_count,
                               WCHAR* target, int target_count);
int WINAPI WideCharToMultiByte(UINT code_page, DWORD flags, const WCHAR* source, int source_count,
                               char* target, int target_count, const char* default_char,
                               BOOL* used_default_char);
LPTOP_LEVEL_EXCEPTION_FILTER WINAPI
SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);
HANDLE WINAPI GetCurrentProcess();
BOOL WINAPI ReadProcessMemory(HANDLE process, const void* address, void* buffer, SIZE_T count,
                              SIZE_T* count_read);
[[noreturn]] void WINAPI ExitProcess(UINT exit_code);
}

// The first address above the current thread's stack (the stack base of the thread block).
uintptr_t current_stack_base();

// Implemented by the program: the platform's process start hands over to it once the
// process is set up (on Linux: SIGPIPE ignored).
[[noreturn]] void process_entry();

// The storage the memory manager hands out. The program asks the OS for no memory while it
// runs: the region is reserved with the image, and its pages are touched only when used.
struct MemoryRegion {
    uint8_t* base;
    size_t size;
};
MemoryRegion process_memory_region();
