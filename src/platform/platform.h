// The OS boundary: the Win32 calls the program makes, in their Win32 shapes and names, plus
// the few things that are not calls. The build links exactly one implementation behind it:
// the real KERNEL32 imports, the emulation over the Linux kernel's system calls, or the
// scripted fake of the unit tests.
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

// The Win32 error numbers that the program and its platforms name, as GetLastError gives them.
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_WRITE_PROTECT = 19;
constexpr DWORD ERROR_NOT_READY = 21;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_CALL_NOT_IMPLEMENTED = 120;
constexpr DWORD ERROR_SEM_TIMEOUT = 121;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_BUSY = 170;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_PIPE_NOT_CONNECTED = 233;
constexpr DWORD ERROR_PARTIAL_COPY = 299;
constexpr DWORD ERROR_NO_SUCH_DEVICE = 433;
constexpr DWORD ERROR_INVALID_ADDRESS = 487;
constexpr DWORD ERROR_NOACCESS = 998;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

constexpr DWORD MB_PRECOMPOSED = 1;

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_UTF8 = 65001;

// The code pages that Windows treats as Unicode: UTF-16LE and BE, UTF-32LE and BE, UTF-7 and
// UTF-8.
constexpr bool is_unicode_code_page(UINT code_page)
{
    switch (code_page) {
    case 1200:
    case 1201:
    case 12000:
    case 12001:
    case 65000:
    case 65001:
        return true;
    default:
        return false;
    }
}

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

// What zero.exe's header reserves for the main thread's stack, which the Linux port reserves
// too; cmake/windows.cmake reads the number from this line for the link.
constexpr uintptr_t main_stack_reservation = 67'107'839;

// Implemented by the program: the platform's process start hands over to it once the
// process is set up (on Linux: SIGPIPE and SIGXFSZ blocked).
[[noreturn]] void process_entry();

// Address space and the memory behind it, in VirtualAlloc's two steps: a reservation takes a
// range that nothing else may use, a commit makes pages of it usable. The memory manager
// reserves once at start, commits as its top rises and releases the whole at the end.
// The unit of a reservation's commit and protection, on both systems.
constexpr uintptr_t page_size = 4096;

constexpr DWORD MEM_COMMIT = 0x1000;
constexpr DWORD MEM_RESERVE = 0x2000;
constexpr DWORD MEM_RELEASE = 0x8000;
constexpr DWORD PAGE_NOACCESS = 0x01;
constexpr DWORD PAGE_READWRITE = 0x04;

extern "C" {
void* WINAPI VirtualAlloc(void* address, SIZE_T size, DWORD allocation_type, DWORD protect);
BOOL WINAPI VirtualFree(void* address, SIZE_T size, DWORD free_type);
}

// ---- The faulting thread's context --------------------------------------------------------
// What the fault filter reads of a fault, whatever shape the platform's own record has. The
// platform behind EXCEPTION_POINTERS is the only one that knows where these live.

constexpr DWORD STATUS_DATATYPE_MISALIGNMENT = 0x80000002;
constexpr DWORD STATUS_BREAKPOINT = 0x80000003;
constexpr DWORD STATUS_SINGLE_STEP = 0x80000004;
constexpr DWORD STATUS_ACCESS_VIOLATION = 0xC0000005;
constexpr DWORD STATUS_IN_PAGE_ERROR = 0xC0000006;
constexpr DWORD STATUS_ILLEGAL_INSTRUCTION = 0xC000001D;
constexpr DWORD STATUS_ARRAY_BOUNDS_EXCEEDED = 0xC000008C;
constexpr DWORD STATUS_FLOAT_DENORMAL_OPERAND = 0xC000008D;
constexpr DWORD STATUS_FLOAT_DIVIDE_BY_ZERO = 0xC000008E;
constexpr DWORD STATUS_FLOAT_INEXACT_RESULT = 0xC000008F;
constexpr DWORD STATUS_FLOAT_INVALID_OPERATION = 0xC0000090;
constexpr DWORD STATUS_FLOAT_OVERFLOW = 0xC0000091;
constexpr DWORD STATUS_FLOAT_STACK_CHECK = 0xC0000092;
constexpr DWORD STATUS_FLOAT_UNDERFLOW = 0xC0000093;
constexpr DWORD STATUS_INTEGER_DIVIDE_BY_ZERO = 0xC0000094;
constexpr DWORD STATUS_INTEGER_OVERFLOW = 0xC0000095;
constexpr DWORD STATUS_PRIVILEGED_INSTRUCTION = 0xC0000096;
constexpr DWORD STATUS_STACK_OVERFLOW = 0xC00000FD;
constexpr DWORD STATUS_CONTROL_C_EXIT = 0xC000013A;
constexpr DWORD STATUS_FLOAT_MULTIPLE_TRAPS = 0xC00002B5;

struct FaultView {
    DWORD exception_code;
    uintptr_t instruction_pointer;
    uintptr_t stack_pointer;
    uintptr_t frame_pointer;
    uint32_t stack_segment; // the selector, zero-extended
};

FaultView read_fault_view(EXCEPTION_POINTERS* pointers);

// Where the thread goes on when the filter answers EXCEPTION_CONTINUE_EXECUTION.
void set_fault_instruction_pointer(EXCEPTION_POINTERS* pointers, uintptr_t address);
