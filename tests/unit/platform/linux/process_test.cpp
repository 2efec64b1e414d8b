#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/linux/last_error.h"
#include "platform/platform.h"

namespace {

constexpr DWORD sentinel = 0xdeadbeef;

TEST(ProcessStart, IgnoresSigpipe)
{
    struct sigaction current;
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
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
        std::string permissions, offset, device, inode;
        fields >> std::hex >> mapping.start >> dash >> mapping.end >> permissions >> offset >>
            device >> inode >> mapping.name;
        if (address >= mapping.start && address < mapping.end)
            return mapping;
    }
    return {};
}

TEST(CurrentStackBase, IsTheEndOfTheMainThreadsStackMapping)
{
    auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    Mapping stack = mapping_holding(frame);
    EXPECT_EQ(stack.name, "[stack]");
    EXPECT_EQ(current_stack_base(), stack.end);
    EXPECT_EQ(current_stack_base(), stack.end) << "the second call gives the kept value";
}

TEST(ProcessMemoryRegion, IsOneWritableMappingOf512MiB)
{
    MemoryRegion region = process_memory_region();
    ASSERT_NE(region.base, nullptr);
    ASSERT_EQ(region.size, size_t{512} << 20);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(region.base) % 16, 0u);
    region.base[0] = 1;
    region.base[region.size - 1] = 2;
    auto base = reinterpret_cast<uintptr_t>(region.base);
    Mapping mapping = mapping_holding(base);
    EXPECT_LE(mapping.start, base);
    EXPECT_GE(mapping.end, base + region.size) << "the region is one mapping";
    MemoryRegion again = process_memory_region();
    EXPECT_EQ(again.base, region.base);
    EXPECT_EQ(again.size, region.size);
}

} // namespace
