// Processor faults on Linux: the signal of a faulting instruction turned into the exception
// code Windows would raise for it, handed to the unhandled-exception filter, and the filter's
// answer carried out. A fault the filter does not take ends the process by the signal.
#include <asm/sigcontext.h>
#include <asm/siginfo.h>
#include <asm/signal.h>
#include <asm/ucontext.h>
#include <asm/unistd.h>

#include "platform/instruction_prefixes.h"
#include "platform/linux/process.h"
#include "platform/linux/signal_action.h"
#include "platform/linux/system_calls.h"
#include "platform/platform.h"

// This platform's record of a fault: the code it maps to and the interrupted context, which
// the kernel restores when the handler returns.
struct EXCEPTION_POINTERS {
    DWORD exception_code;
    ucontext* context;
};

FaultView read_fault_view(EXCEPTION_POINTERS* pointers)
{
    const sigcontext& registers = pointers->context->uc_mcontext;
    return {pointers->exception_code, registers.eip, registers.esp, registers.ebp, registers.ss};
}

void set_fault_instruction_pointer(EXCEPTION_POINTERS* pointers, uintptr_t address)
{
    pointers->context->uc_mcontext.eip = static_cast<uint32_t>(address);
}

namespace {

// The processor's exception vectors, as the kernel records them in the context.
enum Trap : uint32_t {
    trap_divide_error = 0,
    trap_debug = 1,
    trap_breakpoint = 3,
    trap_overflow = 4,
    trap_bound_range = 5,
    trap_general_protection = 13,
    trap_page_fault = 14,
    trap_x87_error = 16,
    trap_alignment_check = 17,
    trap_simd_error = 19,
};

constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};

LPTOP_LEVEL_EXCEPTION_FILTER installed_filter = nullptr;

// Windows reports a general-protection fault as a privileged instruction when the instruction
// is one that only the kernel may run; any other one is an access violation.
bool is_privileged_instruction(uintptr_t address)
{
    // Read without faulting: a copy from unmapped memory fails instead of raising a signal
    // inside the handler, where it would end the process.
    uint8_t bytes[16];
    long copied = read_own_memory(reinterpret_cast<const void*>(address), bytes, sizeof bytes);
    size_t count = copied > 0 ? static_cast<size_t>(copied) : 0;
    for (size_t i = 0; i < count; ++i) {
        uint8_t byte = bytes[i];
        if (is_prefix_byte(byte))
            continue;
        switch (byte) {
        case 0x0F: {
            if (i + 1 == count)
                return false;
            uint8_t opcode = bytes[i + 1];
            // clts, invd, wbinvd, moves to and from control and debug registers, wrmsr, rdmsr
            return opcode == 0x06 || opcode == 0x08 || opcode == 0x09 ||
                   (opcode >= 0x20 && opcode <= 0x23) || opcode == 0x30 || opcode == 0x32;
        }
        case 0x6C: // ins, outs
        case 0x6D:
        case 0x6E:
        case 0x6F:
        case 0xE4: // in, out
        case 0xE5:
        case 0xE6:
        case 0xE7:
        case 0xEC:
        case 0xED:
        case 0xEE:
        case 0xEF:
        case 0xF4: // hlt
        case 0xFA: // cli
        case 0xFB: // sti
            return true;
        default:
            return false;
        }
    }
    return false;
}

// The cause of an x87 error, in the order Windows tests the unmasked exception flags.
DWORD x87_exception_code(const ucontext& context)
{
    const _fpstate_32* state = context.uc_mcontext.fpstate;
    if (state == nullptr)
        return STATUS_FLOAT_INVALID_OPERATION;
    uint32_t raised = static_cast<uint32_t>(state->sw) & ~static_cast<uint32_t>(state->cw) & 0x3F;
    constexpr uint32_t stack_fault = 0x40;
    if (raised & 0x01) {
        return (state->sw & stack_fault) ? STATUS_FLOAT_STACK_CHECK
                                         : STATUS_FLOAT_INVALID_OPERATION;
    }
    if (raised & 0x02)
        return STATUS_FLOAT_DENORMAL_OPERAND;
    if (raised & 0x04)
        return STATUS_FLOAT_DIVIDE_BY_ZERO;
    if (raised & 0x08)
        return STATUS_FLOAT_OVERFLOW;
    if (raised & 0x10)
        return STATUS_FLOAT_UNDERFLOW;
    if (raised & 0x20)
        return STATUS_FLOAT_INEXACT_RESULT;
    return STATUS_FLOAT_INVALID_OPERATION;
}

// An access to the tripwire below the main thread's stack, whatever the error code says of the
// page (an emulator may call it present): Windows raises the overflow when the guard page below
// the stack is reached. The program's frames are all far smaller than the page, so none steps
// over it.
bool is_stack_overflow(const siginfo_t& info)
{
    uintptr_t tripwire = main_stack().base + main_stack().signal_stack;
    auto address = reinterpret_cast<uintptr_t>(info.si_addr);
    return main_stack().base != 0 && address >= tripwire && address - tripwire < page_size;
}

DWORD segmentation_fault_code(uint32_t trap, const siginfo_t& info, const ucontext& context)
{
    switch (trap) {
    case trap_overflow:
        return STATUS_INTEGER_OVERFLOW;
    case trap_bound_range:
        return STATUS_ARRAY_BOUNDS_EXCEEDED;
    case trap_general_protection:
        // A nonzero error code names a selector: a segment fault, not an instruction's.
        if (context.uc_mcontext.err == 0 && is_privileged_instruction(context.uc_mcontext.eip))
            return STATUS_PRIVILEGED_INSTRUCTION;
        return STATUS_ACCESS_VIOLATION;
    case trap_page_fault:
        return is_stack_overflow(info) ? STATUS_STACK_OVERFLOW : STATUS_ACCESS_VIOLATION;
    default:
        return STATUS_ACCESS_VIOLATION;
    }
}

DWORD exception_code_of(int signal_number, const siginfo_t& info, const ucontext& context)
{
    uint32_t trap = context.uc_mcontext.trapno;
    switch (signal_number) {
    case SIGSEGV:
        return segmentation_fault_code(trap, info, context);
    case SIGBUS:
        if (trap == trap_alignment_check)
            return STATUS_DATATYPE_MISALIGNMENT;
        // A mapped file that no longer covers the page.
        return info.si_code == BUS_ADRERR ? STATUS_IN_PAGE_ERROR : STATUS_ACCESS_VIOLATION;
    case SIGILL:
        return STATUS_ILLEGAL_INSTRUCTION;
    case SIGFPE:
        switch (trap) {
        case trap_divide_error:
            return STATUS_INTEGER_DIVIDE_BY_ZERO;
        case trap_x87_error:
            return x87_exception_code(context);
        case trap_simd_error:
            // Windows names no cause for a vector-unit error, whatever the MXCSR flags say.
            return STATUS_FLOAT_MULTIPLE_TRAPS;
        default:
            return info.si_code == FPE_INTOVF ? STATUS_INTEGER_OVERFLOW
                                              : STATUS_INTEGER_DIVIDE_BY_ZERO;
        }
    default: // SIGTRAP
        return trap == trap_debug ? STATUS_SINGLE_STEP : STATUS_BREAKPOINT;
    }
}

void set_default_action(int signal_number)
{
    KernelSignalAction action{};
    action.handler = signal_default;
    set_kernel_signal_action(signal_number, action);
}

// The signal is blocked while its handler runs, so raising it again leaves it pending; the
// kernel delivers it, to the default action, as soon as the handler returns.
void end_as_the_system_would(int signal_number)
{
    set_default_action(signal_number);
    long process = system_call(__NR_getpid);
    long thread = system_call(__NR_gettid);
    system_call(__NR_tgkill, process, thread, signal_number);
}

void handle_fault_signal(int signal_number, siginfo_t* info, void* context_pointer)
{
    auto* context = static_cast<ucontext*>(context_pointer);
    // A signal sent by a process is no fault of this thread's instructions.
    if (info->si_code <= 0 || installed_filter == nullptr) {
        end_as_the_system_would(signal_number);
        return;
    }
    EXCEPTION_POINTERS pointers{exception_code_of(signal_number, *info, *context), context};
    // The kernel reports the instruction behind int3; Windows backs up onto the breakpoint.
    if (pointers.exception_code == STATUS_BREAKPOINT &&
        context->uc_mcontext.trapno == trap_breakpoint)
        --context->uc_mcontext.eip;
    if (installed_filter(&pointers) != EXCEPTION_CONTINUE_EXECUTION) {
        end_as_the_system_would(signal_number);
        return;
    }
    // Windows lets the thread that reached the guard page go on in it, to report. Here it goes
    // on below the tripwire, in the signal stack's room, which this handler leaves as it
    // returns: what lies at and above the old stack pointer stays, and the frame pointer still
    // leads there.
    if (pointers.exception_code == STATUS_STACK_OVERFLOW)
        context->uc_mcontext.esp =
            static_cast<uint32_t>(main_stack().base + main_stack().signal_stack);
}

void install_handlers()
{
    // The handler cannot run on the thread's own stack: an overflow has just used it up.
    use_signal_stack();

    KernelSignalAction action{};
    action.handler = reinterpret_cast<uintptr_t>(handle_fault_signal);
    action.flags = SA_SIGINFO | SA_ONSTACK;
    // A fault inside the handler finds its signal blocked, and the kernel ends the process.
    for (int signal_number : fault_signals)
        add_to_kernel_mask(action.mask, signal_number);
    for (int signal_number : fault_signals)
        set_kernel_signal_action(signal_number, action);
}

} // namespace

LPTOP_LEVEL_EXCEPTION_FILTER WINAPI SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter)
{
    LPTOP_LEVEL_EXCEPTION_FILTER previous = installed_filter;
    installed_filter = filter;
    // Removing the filter leaves the handlers in place: without a filter they already end the
    // process as the system would, so removing them at the exit would only cost system calls.
    if (filter != nullptr)
        install_handlers();
    return previous;
}
