// The walk of the frame chain over hand-built frame links in the test's own frame, which lies
// above the walk's frame and below the fake's stack base: every stop rule and the line cap.
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/thread_state.h"
#include "fake_platform/runtime_fixture.h"
#include "frame/error_report.h"
#include "streams/standard_streams.h"

namespace {

using WriteCallChain = FakePlatformTest;

// Link i returns to 0x1000 + i, so a printed line tells which link it came from: link 3 gives "
// $00001003". No link gets address 0 by itself, as that would stop the walk.
constexpr CodeAddress first_return_address = 0x1000;

std::string address_line(int link)
{
    char text[16];
    std::snprintf(text, sizeof text, "  $%08X",
                  static_cast<unsigned>(first_return_address + static_cast<unsigned>(link)));
    return text;
}

// The shape changes a finished chain just before the walk, and an empty one leaves it as built.
// The expected lines are those of the first links, in order.
struct ChainCase {
    int links;
    std::function<void(FrameLink* links)> shape;
    int lines;
    const char* why;
};

// A link's own line comes before its caller is judged: with l[2].caller turned back, links 0, 1
// and 2 are still printed, which makes 3 lines. Address 0 in l[3] also gives 3, but a null caller
// there gives 4.
const ChainCase chain_cases[] = {
    {1, nullptr, 1, "a caller none stops right after its line"},
    {9, nullptr, 9, "exactly nine callers show all nine"},
    {10, nullptr, 9, "a tenth caller is cut"},
    {30, nullptr, 9, "a long chain is cut after the ninth line"},
    {6, [](FrameLink* l) { l[2].caller = &l[1]; }, 3, "a link that goes back down stops the walk"},
    {6, [](FrameLink* l) { l[2].caller = &l[2]; }, 3, "a link that points at itself"},
    {6, [](FrameLink* l) { l[3].return_address = 0; }, 3, "return address 0 stops before its line"},
    {6, [](FrameLink* l) { l[3].caller = nullptr; }, 4, "caller none stops after its line"},
    {6, [](FrameLink* l) { fake.stack_base = reinterpret_cast<uintptr_t>(&l[3]); }, 3,
     "a link at the stack base is not read"},
    {6, [](FrameLink* l) { fake.stack_base = reinterpret_cast<uintptr_t>(&l[3]) + 4; }, 3,
     "a link whose second word lies at the stack base is unreadable"},
    {6, [](FrameLink* l) { fake.stack_base = reinterpret_cast<uintptr_t>(&l[4]); }, 4,
     "a link just below the stack base is read, the next is not"},
};

} // namespace

TEST_F(WriteCallChain, StopsAndCap)
{
    for (const ChainCase& c : chain_cases) {
        SCOPED_TRACE(c.why);
        // The reset has to come before the shape, because some shapes lower fake.stack_base for
        // their own case.
        fake.reset();
        start_streams();
        // Array elements lie at rising addresses, so each caller is above its link, as the walk
        // demands. The size must cover the longest case, 30 links.
        FrameLink links[32];
        for (int i = 0; i < c.links; ++i)
            links[i] = {i + 1 < c.links ? &links[i + 1] : nullptr,
                        first_return_address + static_cast<CodeAddress>(i)};
        // Calling an empty std::function would throw.
        if (c.shape)
            c.shape(links);
        write_call_chain(thread_streams().report_error_stream, &links[0]);
        std::vector<std::string> expected;
        for (int i = 0; i < c.lines; ++i)
            expected.push_back(address_line(i));
        EXPECT_EQ(lines_of(fake.written_to(fake_stderr)), expected);
        EXPECT_EQ(fake.write_sizes(fake_stderr), std::vector<DWORD>(expected.size(), 13))
            << "each line goes out on its own";
        // This is checked after every case, so it holds for each way the walk can stop.
        EXPECT_EQ(thread_state().cleanup_chain, nullptr) << "the guard is left again";
    }
}

TEST_F(WriteCallChain, FramesOutsideTheRisingRangeWriteNothing)
{
    start_streams();
    // No caller, an address far below the walk's own frame, and the stack base itself, which is
    // already outside the range.
    const FrameReference starts[] = {nullptr, reinterpret_cast<FrameReference>(uintptr_t{0x10}),
                                     reinterpret_cast<FrameReference>(fake.stack_base)};
    for (FrameReference start : starts) {
        SCOPED_TRACE(testing::PrintToString(start));
        write_call_chain(thread_streams().report_error_stream, start);
    }
    // Nothing is reset between the starts, so this one check covers all three.
    EXPECT_EQ(fake.written_to(fake_stderr), "");
}
