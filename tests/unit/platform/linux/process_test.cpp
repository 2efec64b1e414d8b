#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/linux/last_error.h"
#include "platform/platform.h"

namespace {

constexpr DWORD sentinel = 0xdeadbeef;

TEST(ProcessStart, IgnoresTheSignalsThatAWriteCanRaise)
{
    for (int signal_number : {SIGPIPE, SIGXFSZ}) {
        SCOPED_TRACE(sigabbrev_np(signal_number));
        struct sigaction current;
        ASSERT_EQ(sigaction(signal_number, nullptr, &current), 0);
        EXPECT_EQ(current.sa_handler, SIG_IGN);
    }
}

TEST(ExitProcess, EndsWithTheExitCode)
{
    EXPECT_EXIT(ExitProcess(106), testing::ExitedWithCode(106), "");
}

TEST(ReadProcessMemory, ReadsTheOwnProcess)
{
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
        ASSERT_EQ(munmap(mapped_ + page_size_, page_size_), 0);
    }
    void TearDown() override { munmap(mapped_, page_size_); }

    size_t page_size_ = 0;
    char* mapped_ = nullptr;
};

TEST_F(UnmappedMemory, ReadFailsWithoutFaulting)
{
    char copy[8];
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
    EXPECT_FALSE(ReadProcessMemory(GetCurrentProcess(), mapped_ + page_size_ - 4, copy, sizeof copy,
                                   &count_read));
    EXPECT_EQ(count_read, 4u);
    EXPECT_EQ(std::string(copy, 4), "mmmm");
    EXPECT_EQ(GetLastError(), ERROR_PARTIAL_COPY);
}

// A seccomp profile that makes every process_vm_readv fail with EPERM and lets all else pass.
bool refuse_memory_reads()
{
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_process_vm_readv, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog profile{static_cast<unsigned short>(std::size(program)), program};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &profile) == 0;
}

extern "C" const char __executable_start[];

// Where the call is refused, the executable's own code is still read, directly; everything else
// fails as the refusal says (EPERM: access denied).
bool reads_only_own_code_when_refused()
{
    static const char data[] = "data";
    const void* code = reinterpret_cast<const void*>(&refuse_memory_reads);
    uint8_t bytes[16] = {};
    SIZE_T count_read = 0;
    if (!refuse_memory_reads())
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
        GetLastError() == 5;
    return code_read && header_read && data_refused;
}

TEST(ReadProcessMemory, ReadsTheOwnCodeWhereTheCallIsRefused)
{
    EXPECT_EXIT(_exit(reads_only_own_code_when_refused() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(ReadProcessMemory, RefusesAnotherProcessHandle)
{
    int value = 7;
    int copy = 0;
    set_last_error(sentinel);
    EXPECT_FALSE(ReadProcessMemory(reinterpret_cast<HANDLE>(intptr_t{4}), &value, &copy,
                                   sizeof value, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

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
        fields >> std::hex >> mapping.start >> dash >> mapping.end >> mapping.permissions >>
            offset >> device >> inode >> mapping.name;
        if (address >= mapping.start && address < mapping.end)
            return mapping;
    }
    return {};
}

// The stack of zero.exe's header: 67,107,839 bytes reserved, in whole pages 64 MiB, of which all
// but the guard at the bottom may be used; the fault handlers' 64 KiB lie above it.
constexpr uintptr_t stack_reservation = uintptr_t{64} << 20;
constexpr uintptr_t signal_stack = uintptr_t{64} << 10;

TEST(CurrentStackBase, IsTheTopOfTheMainThreadsOwnStack)
{
    auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    uintptr_t base = current_stack_base();
    EXPECT_LT(frame, base);
    EXPECT_GT(frame, base - stack_reservation);
    Mapping stack = mapping_holding(frame);
    EXPECT_EQ(stack.permissions, "rw-p");
    EXPECT_EQ(stack.name, "") << "not the kernel's [stack]";
    EXPECT_EQ(stack.end, base + signal_stack) << "the signal stack in the same mapping";
    Mapping guard = mapping_holding(base - stack_reservation);
    EXPECT_EQ(guard.permissions, "---p") << "the guard at the bottom of the reservation";
    EXPECT_EQ(guard.start, base - stack_reservation);
    EXPECT_EQ(guard.end, stack.start);
    EXPECT_GT(stack.start - guard.start, 64u * 1024) << "room to report an overflow";
    EXPECT_EQ(current_stack_base(), base) << "the second call gives the same";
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
    void* base = VirtualAlloc(nullptr, 65536, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(base, nullptr);
    struct Case {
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
        if (line.starts_with("VmData:"))
            return std::stoul(line.substr(7)) * 1024;
    }
    return 0;
}

// A limit 32 MiB above what the process has: a commit of 64 MiB exceeds it, one of 1 MiB not.
bool commit_is_refused_under_a_data_limit()
{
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
