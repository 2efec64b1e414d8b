#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/linux/last_error.h"
#include "platform/linux/process.h"
#include "platform/linux/system_calls.h"
#include "platform/platform.h"

namespace {

constexpr DWORD sentinel = 0xdeadbeef;

// A write to a pipe without a reader, or beyond the file-size limit, fails instead of ending
// the process; a fault signal that the parent blocked reaches the handlers all the same.
TEST(ProcessStart, BlocksTheSignalsThatAWriteCanRaiseAndNoFaultSignal)
{
    sigset_t blocked;
    ASSERT_EQ(sigprocmask(SIG_BLOCK, nullptr, &blocked), 0);
    for (int signal_number : {SIGPIPE, SIGXFSZ})
        EXPECT_TRUE(sigismember(&blocked, signal_number)) << sigabbrev_np(signal_number);
    for (int signal_number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGINT})
        EXPECT_FALSE(sigismember(&blocked, signal_number)) << sigabbrev_np(signal_number);
}

// The start finds the environment and, behind it, the auxiliary vector where the kernel put
// them: the C library's start read the same initial stack.
TEST(ProcessStart, ReadsTheEnvironmentAndTheKernelEntryThatTheKernelPassed)
{
    const char* const* environment = process_environment();
    ASSERT_NE(environment, nullptr);
    size_t count = 0;
    for (; environ[count] != nullptr; ++count)
        EXPECT_STREQ(environment[count], environ[count]);
    EXPECT_EQ(environment[count], nullptr);
    EXPECT_EQ(kernel_entry, getauxval(AT_SYSINFO));
}

// A seccomp profile that makes each of the calls fail with the error and lets all else pass.
bool refuse_system_calls(std::initializer_list<long> numbers, int error)
{
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    for (long number : numbers) {
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(number), 0, 1));
        program.push_back(
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<uint32_t>(error)));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog profile{static_cast<unsigned short>(program.size()), program.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &profile) == 0;
}

// Where the kernel refuses exit_group, exit ends the process with the code all the same, and
// where it refuses both, the default action of a fault ends it. The alarm ends a process that
// would go on instead.
TEST(ExitProcess, EndsTheProcessWhateverTheKernelRefuses)
{
    EXPECT_EXIT(ExitProcess(106), testing::ExitedWithCode(106), "");
    EXPECT_EXIT(
        {
            alarm(5);
            if (refuse_system_calls({SYS_exit_group}, EPERM))
                ExitProcess(106);
        },
        testing::ExitedWithCode(106), "");
    EXPECT_EXIT(
        {
            alarm(5);
            if (refuse_system_calls({SYS_exit_group, SYS_exit}, EPERM))
                ExitProcess(106);
        },
        testing::KilledBySignal(SIGSEGV), "");
}

TEST(ReadProcessMemory, ReadsTheOwnProcess)
{
    // The size includes the terminator, so 11 bytes are copied and the copy can be compared as a
    // string.
    const char source[] = "frame link";
    char copy[sizeof source] = {};
    SIZE_T count_read = 0;
    EXPECT_TRUE(ReadProcessMemory(GetCurrentProcess(), source, copy, sizeof source, &count_read));
    EXPECT_EQ(count_read, sizeof source);
    EXPECT_STREQ(copy, source);
}

// Two pages, the second unmapped again: reads from there fault in a plain load.
class UnmappedMemory : public testing::Test {
  protected:
    void SetUp() override
    {
        page_size_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* pages = mmap(nullptr, 2 * page_size_, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(pages, MAP_FAILED);
        mapped_ = static_cast<char*>(pages);
        memset(mapped_, 'm', page_size_);
        // Mapping two pages and giving one back puts the hole directly behind the mapped page,
        // which the read across the end relies on.
        ASSERT_EQ(munmap(mapped_ + page_size_, page_size_), 0);
    }
    // The second page is already gone, so only the first is left to unmap.
    void TearDown() override { munmap(mapped_, page_size_); }

    size_t page_size_ = 0;
    char* mapped_ = nullptr;
};

TEST_F(UnmappedMemory, ReadFailsWithoutFaulting)
{
    char copy[8];
    // Starts at a value other than 0, so the 0 expected below must have been stored by the failing
    // call.
    SIZE_T count_read = sentinel;
    set_last_error(sentinel);
    EXPECT_FALSE(ReadProcessMemory(GetCurrentProcess(), mapped_ + page_size_, copy, sizeof copy,
                                   &count_read));
    EXPECT_EQ(count_read, 0u);
    EXPECT_EQ(GetLastError(), 998u);
}

TEST_F(UnmappedMemory, ReadAcrossTheEndIsAPartialCopy)
{
    char copy[8] = {};
    SIZE_T count_read = 0;
    set_last_error(sentinel);
    // Starts 4 bytes before the end of the mapped page and asks for 8, so four bytes can be copied
    // before the hole is reached.
    EXPECT_FALSE(ReadProcessMemory(GetCurrentProcess(), mapped_ + page_size_ - 4, copy, sizeof copy,
                                   &count_read));
    EXPECT_EQ(count_read, 4u);
    EXPECT_EQ(std::string(copy, 4), "mmmm");
    EXPECT_EQ(GetLastError(), ERROR_PARTIAL_COPY);
}

// A symbol the linker defines at the start of the executable's image, where its ELF header lies.
extern "C" const char __executable_start[];

// Where the call is refused, the executable's own code is still read, directly; everything else
// fails as the refusal says.
bool reads_only_own_code_when_refused(int error, DWORD windows_error)
{
    static const char data[] = "data";
    const void* code = reinterpret_cast<const void*>(&refuse_system_calls);
    uint8_t bytes[16] = {};
    SIZE_T count_read = 0;
    if (!refuse_system_calls({SYS_process_vm_readv}, error))
        return false;
    bool code_read =
        ReadProcessMemory(GetCurrentProcess(), code, bytes, sizeof bytes, &count_read) &&
        count_read == sizeof bytes && memcmp(bytes, code, sizeof bytes) == 0;
    bool header_read =
        ReadProcessMemory(GetCurrentProcess(), __executable_start, bytes, 4, nullptr) &&
        memcmp(bytes,
               "\x7f"
               "ELF",
               4) == 0;
    set_last_error(sentinel);
    bool data_refused =
        !ReadProcessMemory(GetCurrentProcess(), data, bytes, sizeof data, nullptr) &&
        GetLastError() == windows_error;
    return code_read && header_read && data_refused;
}

TEST(ReadProcessMemory, ReadsTheOwnCodeWhereTheCallIsRefused)
{
    EXPECT_EXIT(_exit(reads_only_own_code_when_refused(EPERM, ERROR_ACCESS_DENIED) ? 0 : 1),
                testing::ExitedWithCode(0), "")
        << "refused as a seccomp profile refuses it";
    EXPECT_EXIT(_exit(reads_only_own_code_when_refused(EFAULT, ERROR_NOACCESS) ? 0 : 1),
                testing::ExitedWithCode(0), "")
        << "refused with the error of an unmapped address";
}

TEST(ReadProcessMemory, RefusesAnotherProcessHandle)
{
    int value = 7;
    int copy = 0;
    set_last_error(sentinel);
    // Address, buffer and size are all valid here, which leaves the handle as the one reason to
    // refuse.
    EXPECT_FALSE(ReadProcessMemory(reinterpret_cast<HANDLE>(intptr_t{4}), &value, &copy,
                                   sizeof value, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// The default values stand for no mapping: mapping_holding returns them when no line holds the
// address.
struct Mapping {
    uintptr_t start = 0;
    uintptr_t end = 0;
    std::string permissions;
    std::string name;
};

// The line of /proc/self/maps whose range holds the address.
Mapping mapping_holding(uintptr_t address)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        Mapping mapping;
        std::istringstream fields(line);
        char dash;
        std::string offset, device, inode;
        // A line begins like "1000-3000 rw-p": std::hex applies to both addresses and `dash` takes
        // the character between them. An anonymous mapping has no name field, so the last
        // extraction fails and leaves the name empty, as the stack test expects.
        fields >> std::hex >> mapping.start >> dash >> mapping.end >> mapping.permissions >>
            offset >> device >> inode >> mapping.name;
        // The end address is the first one past the mapping, so it does not belong to it.
        if (address >= mapping.start && address < mapping.end)
            return mapping;
    }
    return {};
}

// The stack of zero.exe's header: 67,107,839 bytes reserved, in whole pages 64 MiB. From the
// bottom: the signal stack of 64 KiB, one page without access, the stack the thread runs on.
constexpr uintptr_t stack_reservation = uintptr_t{64} << 20;
constexpr uintptr_t signal_stack = uintptr_t{64} << 10;

TEST(CurrentStackBase, IsTheTopOfTheMainThreadsOwnStack)
{
    auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    uintptr_t base = current_stack_base();
    EXPECT_LT(frame, base);
    Mapping stack = mapping_holding(frame);
    EXPECT_EQ(stack.permissions, "rw-p");
    EXPECT_EQ(stack.name, "") << "not the kernel's [stack]";
    EXPECT_EQ(stack.end, base);
    Mapping tripwire = mapping_holding(stack.start - 1);
    EXPECT_EQ(tripwire.permissions, "---p");
    EXPECT_EQ(tripwire.start, base - stack_reservation + signal_stack);
    EXPECT_EQ(tripwire.end, stack.start) << "one page";
    EXPECT_EQ(tripwire.end - tripwire.start, 4096u);
    Mapping room = mapping_holding(tripwire.start - 1);
    EXPECT_EQ(room.permissions, "rw-p") << "the signal stack, usable before any fault";
    EXPECT_EQ(room.start, base - stack_reservation);
    EXPECT_EQ(current_stack_base(), base) << "the second call gives the same";
}

// The trim under each limit of address space or data, in a child: the stack keeps a sixteenth
// of the tighter limit, at least 128 KiB and at most the whole reservation, at its top; the
// signal stack and the tripwire move up to its new bottom, and what lies below is given back.
// The limits are lifted again before anything is checked, which allocates.
std::string stack_kept_under(rlim_t address_space, rlim_t data, uintptr_t kept)
{
    rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    rlimit as_limit{address_space, RLIM_INFINITY};
    rlimit data_limit{data, RLIM_INFINITY};
    uintptr_t top = current_stack_base();
    if (setrlimit(RLIMIT_AS, &as_limit) != 0 || setrlimit(RLIMIT_DATA, &data_limit) != 0)
        return "setrlimit";
    fit_main_stack_to_limits();
    fit_main_stack_to_limits();
    setrlimit(RLIMIT_AS, &unlimited);
    setrlimit(RLIMIT_DATA, &unlimited);
    uintptr_t bottom = top - kept;
    if (main_stack().base != bottom || main_stack().top != top)
        return "main_stack() from " + std::to_string(main_stack().base);
    if (Mapping room = mapping_holding(bottom);
        room.start != bottom || room.end != bottom + signal_stack)
        return "no signal stack at the bottom";
    if (Mapping tripwire = mapping_holding(bottom + signal_stack);
        tripwire.permissions != "---p" || tripwire.end != bottom + signal_stack + 4096)
        return "no tripwire above the signal stack";
    if (kept == stack_reservation)
        return "";
    if (mapping_holding(bottom - 1).end == bottom)
        return "the range below is still mapped";
    stack_t alternate;
    if (sigaltstack(nullptr, &alternate) != 0 || alternate.ss_sp != reinterpret_cast<void*>(bottom))
        return "the kernel has another signal stack";
    return "";
}

TEST(FitMainStackToLimits, KeepsASixteenthOfTheTighterLimit)
{
    constexpr rlim_t none = RLIM_INFINITY;
    constexpr rlim_t mib = 1 << 20;
    struct Case {
        rlim_t address_space;
        rlim_t data;
        uintptr_t kept;
    };
    const Case cases[] = {
        {none, none, stack_reservation}, {1024 * mib, none, stack_reservation},
        {32 * mib, none, 2 * mib},       {none, 16 * mib, 1 * mib},
        {32 * mib, 8 * mib, 512 * 1024}, {66000 * 1024, none, 4124 * 1024}, // in whole pages
        {1 * mib, none, 128 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "-v " << c.address_space / 1024 << " -d " << c.data / 1024);
        EXPECT_EXIT(
            {
                std::string problem = stack_kept_under(c.address_space, c.data, c.kept);
                fputs(problem.c_str(), stderr);
                _exit(problem.empty() ? 0 : 1);
            },
            testing::ExitedWithCode(0), "^$");
    }
}

// On the kernel's stack the signal stack takes what the room from the bottom of the mapping to
// the start's frame leaves above it: one page of tripwire and 16 KiB for the thread.
TEST(SignalStackFitting, TakesTheRoomLeftOnTheKernelsStackUpTo64KiB)
{
    constexpr uintptr_t kib = 1024;
    const std::pair<uintptr_t, size_t> cases[] = {
        {0, 0},
        {32 * kib, 0},
        {36 * kib, 16 * kib},
        {40 * kib, 20 * kib},
        {60 * kib, 40 * kib},
        {84 * kib, 64 * kib},
        {88 * kib, 64 * kib},
        {1024 * kib, 64 * kib},
    };
    for (auto [room, fitting] : cases)
        EXPECT_EQ(signal_stack_fitting(room), fitting) << "room of " << room / kib << " KiB";
}

TEST(VirtualAlloc, ReservesWithoutAccessCommitsForUseAndReleases)
{
    constexpr SIZE_T size = SIZE_T{64} << 20;
    auto* base = static_cast<uint8_t*>(VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(base, nullptr);
    auto start = reinterpret_cast<uintptr_t>(base);
    EXPECT_EQ(start % 4096, 0u);
    Mapping reserved = mapping_holding(start);
    EXPECT_EQ(reserved.permissions, "---p");
    EXPECT_GE(reserved.end, start + size) << "the reservation is one mapping";

    // A commit takes the whole pages that hold the range, and makes them present before
    // their first touch.
    EXPECT_EQ(VirtualAlloc(base + 100, 5000, MEM_COMMIT, PAGE_READWRITE), base);
    unsigned char present[3] = {};
    ASSERT_EQ(mincore(base, 3 * 4096, present), 0);
    EXPECT_EQ(present[0] & 1, 1);
    EXPECT_EQ(present[1] & 1, 1);
    EXPECT_EQ(present[2] & 1, 0) << "beyond the commit";
    base[0] = 1;
    base[8191] = 2;
    EXPECT_EQ(mapping_holding(start).permissions, "rw-p");
    EXPECT_EQ(mapping_holding(start + 8192).permissions, "---p");

    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
    EXPECT_NE(mapping_holding(start).start, reserved.start) << "the range is unmapped";
}

TEST(VirtualAlloc, RefusalsSetTheErrorWindowsGives)
{
    // The reservation that several cases work on. Every refused call must leave it whole, or the
    // release at the end of the test would fail.
    void* base = VirtualAlloc(nullptr, 65536, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(base, nullptr);
    struct Case {
        // A std::function, because some of the lambdas capture `base` and so cannot become plain
        // function pointers. The pointer VirtualAlloc returns converts to bool, so null counts as
        // a refusal.
        std::function<bool()> call;
        DWORD error;
        const char* why;
    };
    const Case cases[] = {
        {[] { return VirtualAlloc(nullptr, SIZE_T{0xFFFF0000}, MEM_RESERVE, PAGE_NOACCESS); }, 8,
         "more address space than a 32-bit process has"},
        {[] { return VirtualAlloc(nullptr, 0, MEM_RESERVE, PAGE_NOACCESS); }, 87, "no size"},
        {[base] { return VirtualAlloc(base, 4096, MEM_COMMIT, 0x40); }, 87,
         "a protection the emulation does not give"},
        {[] { return VirtualFree(nullptr, 0, MEM_RELEASE) != FALSE; }, 487,
         "nothing reserved there"},
        {[base] {
             return VirtualFree(static_cast<uint8_t*>(base) + 4096, 0, MEM_RELEASE) != FALSE;
         },
         487, "a release names the reservation's base"},
        {[base] { return VirtualFree(base, 4096, MEM_RELEASE) != FALSE; }, 87,
         "a release takes no size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        set_last_error(sentinel);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
}

// A data limit is charged by the pages made writable, so it refuses a commit, not the
// reservation.
// The data the process already has, from /proc/self/status, in bytes.
size_t data_in_use()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The kernel gives this figure in kB. The label's 7 characters are cut off, and stoul
        // skips the blanks and stops at the unit, so "VmData: 1200 kB" gives 1,228,800 bytes.
        if (line.starts_with("VmData:"))
            return std::stoul(line.substr(7)) * 1024;
    }
    return 0;
}

// A limit 32 MiB above what the process has: a commit of 64 MiB exceeds it, one of 1 MiB not.
bool commit_is_refused_under_a_data_limit()
{
    // The first reservation fits the main stack to the limits, which would give back more than
    // the limit below leaves: let it happen before the limit is set.
    VirtualFree(VirtualAlloc(nullptr, page_size, MEM_RESERVE, PAGE_NOACCESS), 0, MEM_RELEASE);
    rlim_t allowed = data_in_use() + (SIZE_T{32} << 20);
    rlimit limit{allowed, allowed};
    setrlimit(RLIMIT_DATA, &limit);
    auto* base =
        static_cast<uint8_t*>(VirtualAlloc(nullptr, SIZE_T{256} << 20, MEM_RESERVE, PAGE_NOACCESS));
    return base != nullptr &&
           VirtualAlloc(base, SIZE_T{64} << 20, MEM_COMMIT, PAGE_READWRITE) == nullptr &&
           GetLastError() == 8 &&
           VirtualAlloc(base, SIZE_T{1} << 20, MEM_COMMIT, PAGE_READWRITE) == base;
}

TEST(VirtualAlloc, CommitBeyondTheDataLimitFailsWithNotEnoughMemory)
{
    EXPECT_EXIT(_exit(commit_is_refused_under_a_data_limit() ? 0 : 1), testing::ExitedWithCode(0),
                "");
}

} // namespace
