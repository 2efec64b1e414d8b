// The memory manager's two ways of ending the program, and what it promises to the strings
// built on it: a run that needs little memory asks the system for none, released space comes
// back, and a block keeps its contents when it grows, also when it outgrows the image's room.
#include <algorithm>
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

// The largest block that the room holds with the room kept for errors above it: the 4 KiB
// room less a block header and the kept 1 KiB.
constexpr size_t largest_in_room = 4096 - 16 - 1024;

bool in_room(const void* block)
{
    auto address = reinterpret_cast<uintptr_t>(block);
    auto room = reinterpret_cast<uintptr_t>(memory_room);
    return address >= room && address < room + 4096;
}

bool in_reservation(const void* block)
{
    auto address = reinterpret_cast<uintptr_t>(block);
    auto base = reinterpret_cast<uintptr_t>(fake.reservation());
    return fake.reservation() != nullptr && address >= base &&
           address < base + fake.reservation_size();
}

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

// A size so large that rounding it up would wrap around is refused like any other.
TEST_F(AllocateMemory, SizesNearTheEndOfTheAddressSpaceEndWith203)
{
    for (size_t size : {SIZE_MAX, SIZE_MAX - 8, SIZE_MAX - 15, SIZE_MAX / 2}) {
        SCOPED_TRACE(size);
        for (bool resize : {false, true}) {
            fake.reset();
            void* block = allocate_memory(16);
            auto exit = run_until_exit([block, resize, size] {
                if (resize)
                    resize_memory(block, size);
                else
                    allocate_memory(size);
            });
            EXPECT_EQ(exit, 203u) << (resize ? "resize_memory" : "allocate_memory");
        }
    }
}

// A block whose end, with the room kept for errors above it, is exactly the end of the room
// stays there and asks the system for nothing; one byte more needs a reservation, and
// where none can be had, memory has run out.
TEST_F(AllocateMemory, TheRoomHoldsBlocksUpToItsLastByte)
{
    struct Case {
        size_t memory_size;
        size_t size;
        std::optional<uint32_t> exit;
        bool reserves;
        const char* why;
    };
    const Case cases[] = {
        {FakePlatform::default_memory_size, largest_in_room, std::nullopt, false,
         "ends exactly at the end of the room"},
        {FakePlatform::default_memory_size, largest_in_room + 1, std::nullopt, true,
         "one byte more: into a reservation"},
        {small_region, largest_in_room, std::nullopt, false,
         "no reservation possible: the room is enough"},
        {small_region, largest_in_room + 1, 203u, false, "no reservation possible: 203"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fake.reset();
        fake.set_memory_size(c.memory_size);
        start_streams();
        void* block = nullptr;
        size_t size = c.size;
        EXPECT_EQ(run_until_exit([&block, size] { block = allocate_memory(size); }), c.exit);
        if (c.exit.has_value())
            continue;
        EXPECT_EQ(fake.reservation() != nullptr, c.reserves);
        EXPECT_TRUE(c.reserves ? in_reservation(block) : in_room(block));
        EXPECT_EQ(fake.calls("VirtualAlloc").empty(), !c.reserves);
    }
}

// The typical run makes no memory call at all; a line that outgrows the room reserves once
// and gives the reservation back at the end.
TEST_F(SetUpMemory, ReservesOnlyWhenATextOutgrowsTheRoom)
{
    struct Case {
        std::string line;
        bool reserves;
        const char* why;
    };
    const Case cases[] = {
        {"hello", false, "the typical input"},
        {std::string(600, 'a'), false, "a line of 600 bytes, its UTF-16 form and the result"},
        {std::string(5000, 'a'), true, "a line of 5,000 bytes"},
        {std::string(300000, 'a'), true, "a line of 300,000 bytes, with commits as it grows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fake.reset();
        fake.script_read_file({{"12\r\n" + c.line + "\r\n"}});
        EXPECT_EQ(run_process(), 0u);
        EXPECT_EQ(fake.written_to(fake_stdout), "0\r\n");
        CallLog calls = fake.calls("VirtualAlloc");
        EXPECT_EQ(calls.empty(), !c.reserves);
        // The sizes asked for step down until one is granted; then only commits follow.
        auto first_commit = std::ranges::find_if(
            calls, [](const std::string& call) { return call.ends_with(", commit)"); });
        EXPECT_TRUE(std::all_of(first_commit, calls.end(), [](const std::string& call) {
            return call.ends_with(", commit)");
        })) << "reserved once";
        EXPECT_EQ(fake.calls("VirtualFree"),
                  c.reserves ? CallLog{"VirtualFree(+0, 0)"} : CallLog{});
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
        {[]() -> void* { return outside + 16; }, "memory outside the regions"},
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
        for (bool reserved : {false, true}) {
            for (bool resize : {false, true}) {
                fake.reset();
                if (reserved)
                    move_memory_to_reservation();
                void* block = c.block();
                auto exit = run_until_exit([block, resize] {
                    if (resize)
                        resize_memory(block, 8);
                    else
                        release_memory(block);
                });
                EXPECT_EQ(exit, 204u) << (resize ? "resize_memory" : "release_memory") << " in "
                                      << (reserved ? "the reservation" : "the room");
            }
        }
    }
}

// The blocks left in the room when new ones go to the reservation are still the manager's
// own, and only those.
TEST_F(ReleaseMemory, BlocksLeftInTheRoomStayOwned)
{
    struct Case {
        bool released_before;
        size_t offset; // from the last block left in the room
        std::optional<uint32_t> exit;
        const char* why;
    };
    const Case cases[] = {
        {false, 0, std::nullopt, "a block in use"},
        {true, 0, 204u, "a block released already"},
        {false, 64 + 16, 204u, "where the next block would have been"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (bool resize : {false, true}) {
            fake.reset();
            void* first = allocate_memory(64);
            auto* last = static_cast<uint8_t*>(allocate_memory(64));
            void* outgrown = allocate_memory(largest_in_room);
            ASSERT_TRUE(in_room(last) && in_reservation(outgrown));
            if (c.released_before)
                release_memory(last);
            void* block = last + c.offset;
            auto exit = run_until_exit([&block, resize] {
                if (resize)
                    block = resize_memory(block, 1000);
                else
                    release_memory(block);
            });
            EXPECT_EQ(exit, c.exit) << (resize ? "resize_memory" : "release_memory");
            release_memory(first);
            release_memory(outgrown);
            if (!exit.has_value() && resize)
                release_memory(block);
            EXPECT_EQ(memory_blocks_in_use(), c.exit.has_value() && !c.released_before ? 1u : 0u);
        }
    }
}

TEST_F(ReleaseMemory, ReleasedSpaceCanBeAllocatedAgain)
{
    for (size_t region : {small_region, size_t{64} << 10}) {
        SCOPED_TRACE(region == small_region ? "in the room" : "in a reservation");
        size_t largest = largest_allocation(region);
        auto exit = run_until_exit([largest] {
            void* first = allocate_memory(largest / 2);
            void* second = allocate_memory(largest / 4);
            release_memory(first); // below a block in use: waits for it
            release_memory(second);
            release_memory(allocate_memory(largest));
        });
        EXPECT_FALSE(exit.has_value()) << "ended with " << *exit;
        EXPECT_EQ(memory_blocks_in_use(), 0u);
    }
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

// The newest block moves once, when it outgrows the room, and then grows in place again.
TEST_F(ResizeMemory, TheNewestBlockOutgrowsTheRoomOnce)
{
    auto* below = static_cast<uint8_t*>(allocate_memory(100));
    std::memset(below, 'b', 100);
    auto* line = static_cast<uint8_t*>(allocate_memory(255));
    std::string written;
    size_t moves = 0;
    for (size_t size = 255; size <= 20000; size += 255) {
        auto* grown = static_cast<uint8_t*>(resize_memory(line, size));
        if (grown != line) {
            ++moves;
            EXPECT_TRUE(in_room(line) && in_reservation(grown)) << "moved at " << size;
        }
        line = grown;
        std::memset(line + written.size(), 'a' + static_cast<int>(size % 26), 255);
        written.append(255, static_cast<char>('a' + size % 26));
    }
    EXPECT_EQ(moves, 1u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(line), written.size()), written);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(below), 100), std::string(100, 'b'));
    EXPECT_EQ(memory_blocks_in_use(), 2u) << "the block below and the line";
    release_memory(below);
    release_memory(line);
    EXPECT_EQ(memory_blocks_in_use(), 0u);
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
        EXPECT_EQ(memory_state.base, memory_room) << "nothing is reserved before it is needed";
        EXPECT_TRUE(fake.calls("VirtualAlloc").empty());
        move_memory_to_reservation();
        EXPECT_EQ(memory_state.base, fake.reservation());
        EXPECT_LE(memory_state.reserved, c.limit);
        EXPECT_GT(memory_state.reserved, c.limit / 4 * 3) << "at most a quarter is lost";
        EXPECT_GE(fake.committed_bytes(), memory_kept_for_errors)
            << "the room kept for errors is committed with the first block";
    }
}

// Below the smallest reservation the manager works in the room alone, and so it does when
// the reservation's first commit is refused: the typical run still answers, and a line that
// does not fit is a report of 203 that walks out of the reader, whose unwinding takes its
// record from the room.
TEST_F(SetUpMemory, WithoutAnyReservationTheTypicalRunStillAnswers)
{
    struct Case {
        size_t memory_size;
        std::set<int> refused;
        std::string input;
        uint32_t status;
        bool reserves;
        const char* why;
    };
    const std::string typical = "12\r\nhello\r\n";
    const std::string long_line = "12\r\n" + std::string(20000, 'a') + "\r\n";
    const Case cases[] = {
        {small_region, {}, typical, 0, false, "the typical input"},
        {small_region, {}, long_line, 203, false, "a line that does not fit"},
        {FakePlatform::default_memory_size,
         {1, 2},
         typical,
         0,
         false,
         "the typical input, commits refused"},
        {FakePlatform::default_memory_size,
         {1, 2},
         long_line,
         203,
         true,
         "a line whose first commit is refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fake.reset();
        fake.set_memory_size(c.memory_size);
        fake.refused_commits = c.refused;
        fake.script_read_file({{c.input}});
        EXPECT_EQ(run_process(), c.status);
        std::vector<std::string> report = lines_of(fake.written_to(fake_stderr));
        EXPECT_EQ(report.size() >= 3 && report[0].starts_with("Runtime error 203 at $"),
                  c.status == 203)
            << fake.written_to(fake_stderr);
        EXPECT_EQ(fake.written_to(fake_stdout), c.status == 0 ? "0\r\n" : "");
        EXPECT_EQ(fake.reservation(), nullptr);
        EXPECT_EQ(fake.calls("VirtualFree").size(), c.reserves ? 1u : 0u)
            << "what is released is what was reserved";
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
    size_t commits = std::ranges::count_if(fake.calls("VirtualAlloc"), [](const std::string& call) {
        return call.ends_with(", commit)");
    });
    EXPECT_GT(commits, 0u);
    EXPECT_LT(commits, 40u) << "a step grows with what is committed";
    EXPECT_GE(fake.committed_bytes(), grown + memory_kept_for_errors);
    EXPECT_LE(fake.committed_bytes(), grown + (size_t{1} << 20) + (size_t{64} << 10))
        << "at most a step of 1 MiB, rounded to 64 KiB, beyond what is needed";
}

// A commit may ask for more than it needs; refused, it takes what it needs. Refused that too,
// memory has run out; when that was the reservation's first commit, the reservation is given
// back and the room still holds the report.
TEST_F(AllocateMemory, RefusedCommitFallsBackToWhatIsNeededThenEndsWith203)
{
    struct Case {
        size_t first_block;
        std::set<int> refused;
        std::optional<uint32_t> exit;
        size_t committed;
        const char* why;
    };
    // Blocks of 1 MiB in all, with their headers and the room kept for errors, end within the
    // page that ends at 1 MiB and 4 KiB. A first block just too large for the room leaves a
    // first commit of 64 KiB behind.
    constexpr size_t mib = size_t{1} << 20;
    const Case cases[] = {
        {mib, {1}, std::nullopt, mib + 4096, "the generous commit refused, the needed one granted"},
        {mib, {1, 2}, 203u, 0, "both refused: the reservation given back"},
        {largest_in_room + 1, {2}, std::nullopt, mib + 4096, "a later commit: the needed one"},
        {largest_in_room + 1, {2, 3}, 203u, size_t{64} << 10, "a later commit: both refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fake.reset();
        start_streams();
        fake.refused_commits = c.refused;
        size_t first = c.first_block;
        EXPECT_EQ(run_until_exit([first] {
                      allocate_memory(first);
                      allocate_memory(mib - first);
                  }),
                  c.exit);
        EXPECT_EQ(fake.committed_bytes(), c.committed);
        EXPECT_EQ(fake.reservation() == nullptr, c.committed == 0);
        if (c.exit.has_value()) {
            EXPECT_TRUE(
                lines_of(fake.written_to(fake_stderr)).at(0).starts_with("Runtime error 203 at $"));
        }
    }
}

TEST_F(ReleaseMemory, TheEndGivesBackWhatWasReserved)
{
    for (bool reserved : {false, true}) {
        SCOPED_TRACE(reserved ? "after a reservation" : "in the room alone");
        fake.reset();
        allocate_memory(16);
        if (reserved)
            allocate_memory(largest_in_room);
        fake.clear_calls();
        release_process_memory();
        EXPECT_EQ(fake.calls(), reserved ? CallLog{"VirtualFree(+0, 0)"} : CallLog{});
        EXPECT_EQ(fake.reservation(), nullptr);
        EXPECT_EQ(run_until_exit([] { allocate_memory(16); }), 203u)
            << "nothing is left to allocate";
        EXPECT_TRUE(fake.calls("VirtualAlloc").empty()) << "and nothing is reserved again";
    }
}
