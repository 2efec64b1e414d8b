#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "platform/linux/signal_action.h"
#include "platform/platform.h"

namespace {

constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};

// The kernel's flag for a restorer of the caller's own, which the C library keeps to itself.
constexpr int SA_RESTORER = 0x04000000;

// Each test installs the handlers; the next one starts from the default actions again.
class FaultHandlers : public testing::Test {
  protected:
    void TearDown() override
    {
        SetUnhandledExceptionFilter(nullptr);
        for (int signal_number : fault_signals)
            signal(signal_number, SIG_DFL);
    }
};

DWORD seen_code = 0;

// Takes a breakpoint and goes on after it.
LONG WINAPI step_over_breakpoint(EXCEPTION_POINTERS* pointers)
{
    FaultView view = read_fault_view(pointers);
    seen_code = view.exception_code;
    set_fault_instruction_pointer(pointers, view.instruction_pointer + 1);
    return EXCEPTION_CONTINUE_EXECUTION;
}

LONG WINAPI decline(EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_SEARCH; }

TEST_F(FaultHandlers, EachFaultSignalIsTakenOnTheAlternateStackWithTheOthersBlocked)
{
    SetUnhandledExceptionFilter(decline);
    for (int signal_number : fault_signals) {
        SCOPED_TRACE(sigabbrev_np(signal_number));
        struct sigaction current;
        ASSERT_EQ(sigaction(signal_number, nullptr, &current), 0);
        EXPECT_NE(current.sa_handler, SIG_DFL);
        EXPECT_NE(current.sa_flags & SA_SIGINFO, 0);
        EXPECT_NE(current.sa_flags & SA_ONSTACK, 0);
        // The handler returns through the port's own restorer, not through the vDSO's.
        EXPECT_NE(current.sa_flags & SA_RESTORER, 0);
        EXPECT_EQ(current.sa_restorer, &restore_after_signal);
        for (int blocked : fault_signals)
            EXPECT_TRUE(sigismember(&current.sa_mask, blocked)) << sigabbrev_np(blocked);
        EXPECT_FALSE(sigismember(&current.sa_mask, SIGINT));
    }
    stack_t alternate;
    ASSERT_EQ(sigaltstack(nullptr, &alternate), 0);
    EXPECT_EQ(alternate.ss_flags & SS_DISABLE, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(alternate.ss_sp), current_stack_base() - (64u << 20))
        << "at the bottom of the main thread's 64 MiB";
    EXPECT_EQ(alternate.ss_size, 64u * 1024);
}

// Ends the process with the exception code's own exit status.
LONG WINAPI exit_with_the_code(EXCEPTION_POINTERS* pointers)
{
    DWORD code = read_fault_view(pointers).exception_code;
    _exit(code == STATUS_STACK_OVERFLOW ? 2 : code == STATUS_ACCESS_VIOLATION ? 3 : 1);
}

// An access to the page above the signal stack is a stack overflow by its address alone, from
// wherever the stack pointer is; any other unmapped address an access violation.
TEST_F(FaultHandlers, AnAccessToTheTripwireIsAStackOverflow)
{
    uintptr_t tripwire = current_stack_base() - (64u << 20) + (64u << 10);
    const struct {
        uintptr_t address;
        int status;
    } cases[] = {{tripwire, 2}, {tripwire + 4095, 2}, {16, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EXIT(
            {
                SetUnhandledExceptionFilter(exit_with_the_code);
                *reinterpret_cast<volatile char*>(c.address) = 1;
            },
            testing::ExitedWithCode(c.status), "");
    }
}

// The handler returns through the port's restorer into the context the filter changed.
TEST_F(FaultHandlers, FilterThatContinuesResumesWhereItSays)
{
    SetUnhandledExceptionFilter(step_over_breakpoint);
    seen_code = 0;
    volatile bool went_on = false;
    __asm__ volatile("int3");
    went_on = true;
    EXPECT_EQ(seen_code, STATUS_BREAKPOINT);
    EXPECT_TRUE(went_on);
}

TEST_F(FaultHandlers, UntakenFaultsAndSentSignalsEndTheProcessByTheSignal)
{
    struct Case {
        const char* why;
        LPTOP_LEVEL_EXCEPTION_FILTER filter;
        void (*run)();
        int signal_number;
    };
    const Case cases[] = {
        {"a fault the filter declines", decline, [] { __asm__ volatile("int3"); }, SIGTRAP},
        {"a signal sent by a process is no fault", step_over_breakpoint, [] { raise(SIGBUS); },
         SIGBUS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EXIT(
            {
                SetUnhandledExceptionFilter(c.filter);
                c.run();
                _exit(0);
            },
            testing::KilledBySignal(c.signal_number), "");
    }
}

} // namespace
