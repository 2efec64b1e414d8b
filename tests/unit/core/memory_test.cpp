// The memory manager's two ways of ending the program, and what it promises to the strings
// built on it: released space comes back, and a block keeps its contents when it grows.
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/error_state.h"
#include "core/memory.h"
#include "fake_platform/runtime_fixture.h"

namespace {

using SetUpMemory = FakePlatformTest;
using AllocateMemory = FakePlatformTest;
using ReleaseMemory = FakePlatformTest;
using ResizeMemory = FakePlatformTest;

constexpr size_t small_region = 4096;

} // namespace

TEST_F(AllocateMemory, ExhaustionEndsWith203AndAReport)
{
    fake.set_memory_size(small_region);
    start_streams();
    EXPECT_EQ(run_until_exit([] { allocate_memory(small_region); }), 203u);
    std::vector<std::string> report = lines_of(fake.written_to(fake_stderr));
    ASSERT_GE(report.size(), 3u);
    EXPECT_TRUE(report[0].starts_with("Runtime error 203 at $")) << report[0];
    EXPECT_EQ(report.back(), "");
    EXPECT_EQ(error_state.error_code, 203);
}

// A block whose end, with the room kept for errors above it, is exactly the end of a region
// that is committed to the last byte needs no further commit.
TEST_F(AllocateMemory, ABlockMayEndExactlyAtTheEndOfTheRegion)
{
    struct Case {
        size_t size;
        std::optional<uint32_t> exit;
        const char* why;
    };
    // The 4 KiB region of the manager's own, less a block header and the room kept for errors.
    const Case cases[] = {
        {4096 - 16 - 1024, std::nullopt, "ends exactly at the end"},
        {4096 - 16 - 1024 + 1, 203u, "one byte more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fake.reset();
        fake.set_memory_size(4096);
        ASSERT_EQ(fake.reservation(), nullptr);
        start_streams();
        size_t size = c.size;
        EXPECT_EQ(run_until_exit([size] { allocate_memory(size); }), c.exit);
    }
}

TEST_F(ReleaseMemory, BlockItDoesNotOwnEndsWith204)
{
    struct Case {
        void* (*block)();
        const char* why;
    };
    static uint8_t outside[64];
    const Case cases[] = {
        {[]() -> void* { return outside + 16; }, "memory outside the region"},
        {[]() -> void* {
             void* block = allocate_memory(32);
             allocate_memory(32);
             release_memory(block);
             return block;
         },
         "a block already released"},
        {[]() -> void* { return static_cast<uint8_t*>(allocate_memory(64)) + 1; },
         "a pointer that is not where a block starts"},
        {[]() -> void* {
             auto* block = static_cast<uint8_t*>(allocate_memory(64));
             std::memset(block, 0, 64);
             return block + 16;
         },
         "a pointer into the middle of a block"},
        {[]() -> void* { return static_cast<uint8_t*>(allocate_memory(64)) + 4096; },
         "a pointer into the region above the top"},
        {[]() -> void* {
             auto* block = static_cast<uint8_t*>(allocate_memory(64));
             std::memcpy(block + 64 - memory_block_overhead, block - memory_block_overhead,
                         memory_block_overhead);
             return block + 64;
         },
         "a pointer exactly at the top, behind a copy of a live header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (bool resize : {false, true}) {
            fake.reset();
            fake.set_memory_size(small_region * 4);
            void* block = c.block();
            auto exit = run_until_exit([block, resize] {
                if (resize)
                    resize_memory(block, 8);
                else
                    release_memory(block);
            });
            EXPECT_EQ(exit, 204u) << (resize ? "resize_memory" : "release_memory");
        }
    }
}

TEST_F(ReleaseMemory, ReleasedSpaceCanBeAllocatedAgain)
{
    size_t largest = largest_allocation(small_region);
    auto exit = run_until_exit([largest] {
        void* first = allocate_memory(largest / 2);
        void* second = allocate_memory(largest / 4);
        release_memory(first); // below a block in use: waits for it
        release_memory(second);
        release_memory(allocate_memory(largest));
    });
    EXPECT_FALSE(exit.has_value()) << "ended with " << *exit;
}

TEST_F(ResizeMemory, KeepsTheContents)
{
    auto* lower = static_cast<uint8_t*>(allocate_memory(100));
    auto* upper = static_cast<uint8_t*>(allocate_memory(100));
    std::memset(lower, 'L', 100);
    std::memset(upper, 'U', 100);
    lower = static_cast<uint8_t*>(resize_memory(lower, 1000));
    upper = static_cast<uint8_t*>(resize_memory(upper, 1000));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(lower), 100), std::string(100, 'L'));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(upper), 100), std::string(100, 'U'));
    std::memset(upper, 'u', 1000);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(lower), 100), std::string(100, 'L'))
        << "the grown blocks do not overlap";
}

TEST_F(SetUpMemory, ReservesAsMuchAsTheLimitAllows)
{
    struct Case {
        size_t limit;
        const char* why;
    };
    const Case cases[] = {
        {size_t{8} << 20, "a limit far below the first size asked for"},
        {size_t{5} << 20, "a limit between two sizes asked for"},
        {size_t{64} << 10, "the smallest reservation asked for"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fake.reset();
        fake.set_memory_size(c.limit);
        EXPECT_EQ(memory_state.base, fake.reservation());
        EXPECT_LE(memory_state.reserved, c.limit);
        EXPECT_GT(memory_state.reserved, c.limit / 4 * 3) << "at most a quarter is lost";
        EXPECT_GE(fake.committed_bytes(), memory_kept_for_errors)
            << "the room kept for errors is committed from the start";
    }
}

// Below the smallest reservation the manager works in a small region of its own: the
// typical run still answers, and a line that does not fit is a report of 203.
TEST_F(SetUpMemory, WithoutAnyReservationTheTypicalRunStillAnswers)
{
    struct Case {
        std::string input;
        uint32_t status;
        const char* why;
    };
    const Case cases[] = {
        {"12\r\nhello\r\n", 0, "the typical input"},
        {"12\r\n" + std::string(20000, 'a') + "\r\n", 203, "a line that does not fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fake.reset();
        fake.set_memory_size(4096);
        EXPECT_EQ(fake.reservation(), nullptr);
        fake.script_read_file({{c.input}});
        EXPECT_EQ(run_process(), c.status);
        std::string report = fake.written_to(fake_stderr);
        EXPECT_EQ(report.starts_with("Runtime error 203 at $"), c.status == 203) << report;
        EXPECT_EQ(fake.written_to(fake_stdout), c.status == 0 ? "0\r\n" : "");
    }
}

TEST_F(AllocateMemory, CommitsInGrowingStepsAsTheTopRises)
{
    fake.set_memory_size(size_t{32} << 20);
    fake.clear_calls();
    constexpr size_t grown = size_t{16} << 20;
    auto exit = run_until_exit([] {
        void* block = allocate_memory(255);
        for (size_t size = 510; size <= grown; size += 255)
            block = resize_memory(block, size);
        // The fake opens only committed pages: a touch of any other faults.
        std::memset(block, 'x', grown);
    });
    ASSERT_FALSE(exit.has_value()) << "ended with " << *exit;
    size_t commits = fake.calls("VirtualAlloc").size();
    EXPECT_GT(commits, 0u);
    EXPECT_LT(commits, 40u) << "a step grows with what is committed";
    EXPECT_GE(fake.committed_bytes(), grown + memory_kept_for_errors);
}

// A commit may ask for more than it needs; refused, it takes what it needs. Refused that too,
// memory has run out.
TEST_F(AllocateMemory, RefusedCommitFallsBackToWhatIsNeededThenEndsWith203)
{
    struct Case {
        std::set<int> refused;
        std::optional<uint32_t> exit;
        size_t committed;
        const char* why;
    };
    // 1 MiB, its header and the room kept for errors: 1 MiB and 1,040 bytes, whose last page
    // ends at 1 MiB and 4 KiB. The set-up committed 64 KiB.
    const Case cases[] = {
        // The first commit is the set-up's.
        {{2},
         std::nullopt,
         (size_t{1} << 20) + 4096,
         "the generous commit refused, the needed one granted, to the page"},
        {{2, 3}, 203u, size_t{64} << 10, "both refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fake.reset();
        start_streams();
        fake.refused_commits = c.refused;
        EXPECT_EQ(run_until_exit([] { allocate_memory(size_t{1} << 20); }), c.exit);
        EXPECT_EQ(fake.committed_bytes(), c.committed);
    }
}

TEST_F(ReleaseMemory, TheEndGivesTheReservationBack)
{
    void* reservation = fake.reservation();
    ASSERT_NE(reservation, nullptr);
    fake.clear_calls();
    release_process_memory();
    EXPECT_EQ(fake.calls(), (CallLog{"VirtualFree(+0, 0)"}));
    EXPECT_EQ(fake.reservation(), nullptr);
    EXPECT_EQ(run_until_exit([] { allocate_memory(16); }), 203u) << "nothing is left to allocate";
}
