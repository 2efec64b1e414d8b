// The memory manager's two ways of ending the program, and what it promises to the strings
// built on it: released space comes back, and a block keeps its contents when it grows.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/error_state.h"
#include "core/memory.h"
#include "fake_platform/runtime_fixture.h"

namespace {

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
