// The fault filter's decisions on synthetic faults, and resume_after_fault raising the newest
// pending one. In these tests the platform's record of a fault is the neutral view itself
// (fake_fault_context.h).
#include <algorithm>
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/error_state.h"
#include "fake_platform/fake_fault_context.h"
#include "fake_platform/runtime_fixture.h"
#include "faults/fault_filter.h"
#include "faults/fault_state.h"
#include "faults/floating_point.h"

namespace {

using InstructionBytes = std::array<uint8_t, 16>;

// mov (%eax), %eax and padding: an ordinary instruction, no prefetch.
constexpr InstructionBytes ordinary_load = {0x8B, 0x00, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90,
                                            0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};

// Made-up register values that the tests only compare before and after the filter. They differ
// from each other, so a mix-up of the two registers would show.
constexpr uintptr_t fault_stack_pointer = 0x0012FE00;
constexpr uintptr_t fault_frame_pointer = 0x0012FE40;

// The filter does not raise the error itself. It moves the instruction pointer here, and the
// raising starts once the faulting thread continues.
const auto resume_address = reinterpret_cast<uintptr_t>(&resume_after_fault);

// fault_state is global and outlives a test, so the pending faults are cleared on both sides of
// each test here. Some tests end with entries still pending, such as the sixteen of the overflow
// test.
class FaultFilter : public FakePlatformTest {
  protected:
    void SetUp() override
    {
        FakePlatformTest::SetUp();
        fault_state.pending_fault_count = 0;
        fault_state.pending_faults[0] = {};
        // Has to run before a test builds its first fault: fault_at copies the segment recorded
        // here, and the filter passes on a fault whose stack segment differs from it.
        record_fault_stack_segment();
    }

    void TearDown() override
    {
        fault_state.pending_fault_count = 0;
        FakePlatformTest::TearDown();
    }

    // A fault of the main thread at the start of the given bytes.
    static EXCEPTION_POINTERS fault_at(DWORD code, const InstructionBytes& bytes)
    {
        // The instruction pointer is the address of the caller's own array, which the prefetch
        // scan reads, so the array must outlive the returned record.
        return {{code, reinterpret_cast<uintptr_t>(bytes.data()), fault_stack_pointer,
                 fault_frame_pointer, fault_state.fault_stack_segment}};
    }
};

// The context after a fault the filter took: only the instruction pointer moved.
void expect_redirected(const EXCEPTION_POINTERS& pointers, const EXCEPTION_POINTERS& before)
{
    EXPECT_EQ(pointers.view.instruction_pointer, resume_address);
    EXPECT_EQ(pointers.view.stack_pointer, before.view.stack_pointer);
    EXPECT_EQ(pointers.view.frame_pointer, before.view.frame_pointer);
}

void expect_unchanged(const EXCEPTION_POINTERS& pointers, const EXCEPTION_POINTERS& before)
{
    // Compares the whole view, so a write to any register, the code or the segment counts as a
    // change, not only a moved instruction pointer.
    EXPECT_EQ(std::memcmp(&pointers.view, &before.view, sizeof(FaultView)), 0);
}

// One exception code and the slot it must leave behind. `reset` is the flag that makes
// resume_after_fault load the default floating-point state before it raises the error.
struct MappingCase {
    DWORD exception_code;
    uint8_t error;
    bool reset;
    const char* why;
};

// Codes without an entry of their own are decided by their top two bits, the severity. 0xE06D7363
// has both set, an error, and gives 217. 0x40010005 has only the lower one set and gives 255, as
// do warnings and success codes.
const MappingCase mapping_cases[] = {
    {STATUS_ACCESS_VIOLATION, 216, true, "not on a prefetch"},
    {STATUS_ILLEGAL_INSTRUCTION, 216, true, "outside the vector-unit probe"},
    {STATUS_ARRAY_BOUNDS_EXCEEDED, 201, false, "BOUND leaves the floating-point state alone"},
    {STATUS_FLOAT_DENORMAL_OPERAND, 206, true, "an underflow-like cause"},
    {STATUS_FLOAT_DIVIDE_BY_ZERO, 200, true, "the same code as an integer division by zero"},
    {STATUS_FLOAT_INEXACT_RESULT, 207, true, "an invalid-operation-like cause"},
    {STATUS_FLOAT_INVALID_OPERATION, 207, true, "0/0 and friends"},
    {STATUS_FLOAT_OVERFLOW, 205, true, "its own code"},
    {STATUS_FLOAT_STACK_CHECK, 207, true, "a register-stack fault is an invalid operation"},
    {STATUS_FLOAT_UNDERFLOW, 206, true, "its own code"},
    {STATUS_INTEGER_DIVIDE_BY_ZERO, 200, true, "the floating-point state is reset even here"},
    {STATUS_INTEGER_OVERFLOW, 215, false, "INTO leaves the floating-point state alone"},
    {STATUS_PRIVILEGED_INSTRUCTION, 218, false, "no reset"},
    {STATUS_STACK_OVERFLOW, 202, false, "no reset: there may be no stack to do it on"},
    {STATUS_CONTROL_C_EXIT, 217, true, "listed, though it has the code of the fallback"},
    {STATUS_IN_PAGE_ERROR, 217, true, "error severity, not in the table"},
    {STATUS_FLOAT_MULTIPLE_TRAPS, 217, true, "what Windows raises for a vector-unit error"},
    {0xE06D7363, 217, true, "a C++ exception: both top bits set"},
    {STATUS_BREAKPOINT, 255, true, "warning severity"},
    {STATUS_SINGLE_STEP, 255, true, "warning severity"},
    {0x40010005, 255, true, "informational severity: only one of the top bits"},
    {0x00000000, 255, true, "success severity"},
};

TEST_F(FaultFilter, MapsEachExceptionCodeAndRedirectsToResumeAfterFault)
{
    for (const MappingCase& c : mapping_cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.exception_code << ": " << c.why);
        // Puts each row's fault in slot 0. Without it the count would be 2 at the second row, and
        // from the seventeenth row on the filter would find the slots full.
        fault_state.pending_fault_count = 0;
        EXCEPTION_POINTERS pointers = fault_at(c.exception_code, ordinary_load);
        // The filter edits the context in place, so the original registers have to be copied
        // before the call.
        const EXCEPTION_POINTERS before = pointers;

        EXPECT_EQ(fault_filter(&pointers), EXCEPTION_CONTINUE_EXECUTION);

        ASSERT_EQ(fault_state.pending_fault_count, 1);
        // The slot must hold the instruction pointer from before the redirection, since afterwards
        // the context only names resume_after_fault and the place of the fault would be lost.
        EXPECT_EQ(fault_state.pending_faults[0].fault_address, before.view.instruction_pointer);
        EXPECT_EQ(fault_state.pending_faults[0].code, c.error);
        EXPECT_EQ(fault_state.pending_faults[0].reset, c.reset);
        expect_redirected(pointers, before);
    }
}

// The bytes, then NOPs up to 16; bytes past the 16th are dropped.
InstructionBytes instruction(std::vector<uint8_t> bytes)
{
    InstructionBytes result;
    result.fill(0x90);
    // The limit keeps the copy inside the array: prefixes(16, {}) fills it exactly, while {0x0F,
    // 0x18, 0x00} leaves thirteen NOPs behind it. A NOP is neither a prefix nor an opcode byte of
    // a prefetch, so the padding cannot change the answer.
    std::copy_n(bytes.begin(), std::min(bytes.size(), result.size()), result.begin());
    return result;
}

// Repeats one prefix byte so that the opcode lands at a chosen offset: with a count of 14, 0F and
// the byte after it take offsets 14 and 15, the last two that are read.
std::vector<uint8_t> prefixes(size_t count, std::vector<uint8_t> then)
{
    std::vector<uint8_t> bytes(count, 0x66);
    bytes.insert(bytes.end(), then.begin(), then.end());
    return bytes;
}

struct PrefetchCase {
    InstructionBytes bytes;
    bool prefetch;
    const char* why;
};

// A prefetch is any run of prefixes, then 0F, then 18 or 0D, with both opcode bytes inside the
// sixteen. Fifteen prefixes push 0F to offset 15, which leaves no room for the second byte, so the
// answer is no.
const PrefetchCase prefetch_cases[] = {
    {instruction({0x0F, 0x18, 0x00}), true, "prefetchnta (%eax)"},
    {instruction({0x0F, 0x0D, 0x08}), true, "prefetchw (%eax)"},
    {instruction(prefixes(14, {0x0F, 0x18})), true, "14 prefixes leave room for the opcode"},
    {instruction(prefixes(13, {0x0F, 0x0D})), true, "13 prefixes"},
    {instruction(prefixes(15, {0x0F})), false, "15 prefixes: the 0F in the last byte is not read"},
    {instruction(prefixes(16, {})), false, "nothing but prefixes"},
    {instruction({0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0x66, 0x67, 0xF0, 0xF2, 0xF3, 0x0F, 0x18}),
     true, "every prefix byte, once"},
    {instruction({0x40, 0x0F, 0x18}), false, "0x40 is an instruction here, not a prefix"},
    {instruction({0x0F, 0x19, 0x00}), false, "a hint NOP next to the prefetch group"},
    {instruction({0x0F, 0x0B}), false, "ud2"},
    {ordinary_load, false, "a plain load"},
    {instruction({0x0D, 0x18}), false, "the second opcode byte alone"},
};

TEST_F(FaultFilter, PrefetchScan)
{
    for (const PrefetchCase& c : prefetch_cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(faulted_on_prefetch(reinterpret_cast<CodeAddress>(c.bytes.data())), c.prefetch);
    }
}

TEST_F(FaultFilter, PrefetchReadsSixteenBytesOfTheFaultAddressThroughTheOS)
{
    const InstructionBytes bytes = instruction({0x0F, 0x18, 0x00});
    // Drops whatever the set-up logged, because the comparison below is with the full list of
    // reads: exactly one call for all sixteen bytes, not one per byte.
    fake.clear_calls();
    faulted_on_prefetch(reinterpret_cast<CodeAddress>(bytes.data()));
    char expected[64];
    std::snprintf(expected, sizeof expected, "ReadProcessMemory(%08X, 16)",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(bytes.data())));
    EXPECT_EQ(fake.calls("ReadProcessMemory"), (CallLog{expected}));
}

TEST_F(FaultFilter, UnreadableInstructionBytesAreNoPrefetch)
{
    const InstructionBytes bytes = instruction({0x0F, 0x18, 0x00});
    // The prefetch itself is readable; the read of all 16 bytes still fails.
    fake.mark_unreadable(bytes.data() + 15, 1);
    // Failing to read means "no prefetch", so an access violation there is raised as an error
    // instead of being run again.
    EXPECT_FALSE(faulted_on_prefetch(reinterpret_cast<CodeAddress>(bytes.data())));
}

TEST_F(FaultFilter, AccessViolationOnAPrefetchRunsItAgain)
{
    const InstructionBytes bytes = instruction(prefixes(2, {0x0F, 0x18, 0x00}));
    EXCEPTION_POINTERS pointers = fault_at(STATUS_ACCESS_VIOLATION, bytes);
    const EXCEPTION_POINTERS before = pointers;
    EXPECT_EQ(fault_filter(&pointers), EXCEPTION_CONTINUE_EXECUTION);
    // Continuing with an untouched context makes the processor repeat the same instruction.
    // Nothing may be pending, because no error is to be raised for it.
    expect_unchanged(pointers, before);
    EXPECT_EQ(fault_state.pending_fault_count, 0);
}

TEST_F(FaultFilter, AccessViolationAtAnUnreadableAddressIs216)
{
    // A call through a null code address faults at 0.
    EXCEPTION_POINTERS pointers{{STATUS_ACCESS_VIOLATION, 0, fault_stack_pointer,
                                 fault_frame_pointer, fault_state.fault_stack_segment}};
    // Taking this for a prefetch would resume at address 0 and fault again without end. The scan
    // has to answer no, and 0 is then recorded like any other fault address.
    EXPECT_EQ(fault_filter(&pointers), EXCEPTION_CONTINUE_EXECUTION);
    ASSERT_EQ(fault_state.pending_fault_count, 1);
    EXPECT_EQ(fault_state.pending_faults[0].fault_address, 0u);
    EXPECT_EQ(fault_state.pending_faults[0].code, 216);
}

TEST_F(FaultFilter, IllegalInstructionDuringTheProbeSkipsTheProbeInstruction)
{
    // The flag starts out true and the fault is what clears it, so the check below fails if the
    // filter leaves it alone.
    fault_state.has_vector_unit = true;
    fault_state.probing_vector_unit = true;
    const InstructionBytes bytes = instruction({0x0F, 0x28, 0xF7});
    EXCEPTION_POINTERS pointers = fault_at(STATUS_ILLEGAL_INSTRUCTION, bytes);
    const EXCEPTION_POINTERS before = pointers;

    EXPECT_EQ(fault_filter(&pointers), EXCEPTION_CONTINUE_EXECUTION);

    EXPECT_FALSE(fault_state.has_vector_unit);
    // The probe instruction is three bytes long, and the filter steps over exactly that many. A
    // probe instruction of another length would need another step, or execution would resume in
    // the wrong place.
    EXPECT_EQ(pointers.view.instruction_pointer, before.view.instruction_pointer + 3);
    EXPECT_EQ(pointers.view.stack_pointer, before.view.stack_pointer);
    EXPECT_EQ(fault_state.pending_fault_count, 0);
}

TEST_F(FaultFilter, OnlyAnIllegalInstructionCountsAsTheProbeRefused)
{
    fault_state.has_vector_unit = true;
    fault_state.probing_vector_unit = true;
    EXCEPTION_POINTERS pointers = fault_at(STATUS_ACCESS_VIOLATION, ordinary_load);
    EXPECT_EQ(fault_filter(&pointers), EXCEPTION_CONTINUE_EXECUTION);
    // With the probe running, this fault still takes the ordinary path: it becomes a pending 216
    // and says nothing about the vector unit.
    EXPECT_TRUE(fault_state.has_vector_unit);
    ASSERT_EQ(fault_state.pending_fault_count, 1);
    EXPECT_EQ(fault_state.pending_faults[0].code, 216);
}

TEST_F(FaultFilter, SixteenFaultsPileUpAndTheSeventeenthGoesToTheSystem)
{
    // Seventeen separate copies give each fault its own address, which lets the loop at the end
    // tell the slots apart. The vector must not grow after this, or the recorded addresses would
    // no longer match.
    std::vector<InstructionBytes> places(17, ordinary_load);
    for (size_t i = 0; i < 16; ++i) {
        EXCEPTION_POINTERS pointers = fault_at(STATUS_STACK_OVERFLOW, places[i]);
        ASSERT_EQ(fault_filter(&pointers), EXCEPTION_CONTINUE_EXECUTION) << i;
    }
    ASSERT_EQ(fault_state.pending_fault_count, 16);

    // Uses another exception code than the sixteen before it, so a slot overwritten by this fault
    // would show as 216 instead of 202.
    EXCEPTION_POINTERS pointers = fault_at(STATUS_ACCESS_VIOLATION, places[16]);
    const EXCEPTION_POINTERS before = pointers;
    EXPECT_EQ(fault_filter(&pointers), EXCEPTION_CONTINUE_SEARCH);
    expect_unchanged(pointers, before);
    EXPECT_EQ(fault_state.pending_fault_count, 16);
    // Last in, first out: the newest fault is on top.
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(fault_state.pending_faults[i].fault_address,
                  reinterpret_cast<uintptr_t>(places[i].data()));
        EXPECT_EQ(fault_state.pending_faults[i].code, 202);
    }
}

TEST_F(FaultFilter, FaultInAnotherStackSegmentGoesToTheSystem)
{
    // Each code below would otherwise have an effect of its own: the division becomes a pending
    // 200, the illegal instruction clears has_vector_unit, and the access violation on a prefetch
    // is run again.
    fault_state.has_vector_unit = true;
    fault_state.probing_vector_unit = true;
    const InstructionBytes prefetch = instruction({0x0F, 0x18, 0x00});
    // Not even the probe or the prefetch test is consulted.
    for (DWORD code :
         {STATUS_INTEGER_DIVIDE_BY_ZERO, STATUS_ILLEGAL_INSTRUCTION, STATUS_ACCESS_VIOLATION}) {
        SCOPED_TRACE(code);
        EXCEPTION_POINTERS pointers = fault_at(code, prefetch);
        pointers.view.stack_segment = fault_state.fault_stack_segment + 8;
        // Copied after the segment was changed, so that the test's own edit does not count as a
        // change by the filter.
        const EXCEPTION_POINTERS before = pointers;
        EXPECT_EQ(fault_filter(&pointers), EXCEPTION_CONTINUE_SEARCH);
        expect_unchanged(pointers, before);
        EXPECT_EQ(fault_state.pending_fault_count, 0);
        EXPECT_TRUE(fault_state.has_vector_unit);
    }
}

// resume_after_fault, entered as the filter's redirection enters it: by a jump, with the
// stack pointer and frame pointer of the "fault" here.
// The frame is gone by the time the test looks, so its return address is kept aside.
FrameReference frame_at_fault = nullptr;
CodeAddress return_address_at_fault = 0;

// A jump pushes no return address and leaves %ebp alone, so resume_after_fault starts with this
// function's frame link, as it would after a redirection. The attributes matter: inlined or
// without a frame pointer, neither the saved link nor the saved return address would describe this
// activation.
[[noreturn]] __attribute__((noinline, optimize("no-omit-frame-pointer"))) void jump_to_resume()
{
    // Has to be saved before the jump, since control does not come back here.
    return_address_at_fault = reinterpret_cast<CodeAddress>(__builtin_return_address(0));
    asm volatile("movl %%ebp, %0\n\t"
                 "jmp resume_after_fault"
                 : "=m"(frame_at_fault));
    __builtin_unreachable();
}

// Bit 6 is reserved and reads as set on some processors only.
uint16_t x87_control_word()
{
    uint16_t control_word;
    asm volatile("fnstcw %0" : "=m"(control_word));
    // Keeps the exception masks in bits 0-5 and the precision, rounding and infinity control in
    // bits 8-12. For example, 0x037F reads as 0x033F.
    return control_word & 0x1F3F;
}

using ResumeAfterFault = FaultFilter;

TEST_F(ResumeAfterFault, RaisesTheNewestFaultAtItsAddressInTheFaultsFrame)
{
    start_streams();
    // Two faults with different codes and addresses: a count of 2 makes slot 1 the newest, so 215
    // must be raised and slot 0 stay pending.
    fault_state.pending_faults[0] = {0x00401234, 200, false};
    fault_state.pending_faults[1] = {0x00405678, 215, false};
    fault_state.pending_fault_count = 2;

    EXPECT_EQ(run_until_exit(jump_to_resume), 215u);

    EXPECT_EQ(fault_state.pending_fault_count, 1);
    EXPECT_EQ(error_state.error_code, 215);
    EXPECT_EQ(error_state.error_address, 0x00405678u);
    // The error must carry the frame link that was current at the jump, because the report's walk
    // begins there.
    EXPECT_EQ(error_state.error_frame, frame_at_fault);
    std::vector<std::string> report = lines_of(fake.written_to(fake_stderr));
    ASSERT_GE(report.size(), 3u);
    EXPECT_EQ(report[0], "Runtime error 215 at $00405678");
    EXPECT_EQ(report[1], "  $00405678");
    // The walk starts at the frame link current at the "fault": this test's call of the jump.
    char first_walk_line[16];
    std::snprintf(first_walk_line, sizeof first_walk_line, "  $%08X",
                  static_cast<unsigned>(return_address_at_fault));
    EXPECT_EQ(report[2], first_walk_line);
}

TEST_F(ResumeAfterFault, ResetsTheFloatingPointStateOnlyWhenTheSlotSaysSo)
{
    // The control words are as x87_control_word returns them, with the reserved bits removed. In
    // 0x1332 the mask bits for invalid operation, division by zero and overflow are clear, so
    // those raise faults; in 0x033F all six are masked.
    const struct {
        bool reset;
        uint16_t control_word;
        const char* why;
    } cases[] = {
        {true, 0x1332, "the defaults are loaded before the error is raised"},
        {false, 0x033F, "the state at the fault is left as it was"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fault_state.pending_faults[0] = {0x00401234, 200, c.reset};
        fault_state.pending_fault_count = 1;
        // Equal to neither expected value, so a run that never reaches ExitProcess fails the
        // check.
        uint16_t control_word = 0;
        run_until_exit([&] {
            uint16_t all_masked = 0x037F;
            asm volatile("fldcw %0" ::"m"(all_masked));
            // Reads the control word at the moment the program ends, before control returns to the
            // test and other code can change it.
            fake.after_call = [&](const std::string& call) {
                if (call.rfind("ExitProcess", 0) == 0)
                    control_word = x87_control_word();
            };
            jump_to_resume();
        });
        // The hook refers to control_word of this round, so it must be gone before the variable
        // is.
        fake.after_call = nullptr;
        EXPECT_EQ(control_word, c.control_word);
    }
}

} // namespace
