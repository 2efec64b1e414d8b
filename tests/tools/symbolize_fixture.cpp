// A program that the symbolizer's tests read and never run: the places in it have answers
// known from this file alone. Two routines inlined one into the other and both into a third,
// each standing on a line of its own; a routine without debugging information; an entry that
// reaches them all, so that the link keeps them. The labels are the places the tests look up.

// Inlined wherever it is called, and here called once: the label in it is defined once.
#define INLINED_ROUTINE [[gnu::always_inline]] static inline

INLINED_ROUTINE int innermost_routine(int value)
{
    asm volatile("nop\n.globl inlined_point\ninlined_point:\nnop" : "+r"(value));
    return value + 1;
}

// Each call on a line of its own, apart from the line that opens the routine.
INLINED_ROUTINE int middle_routine(int value)
{
    int const inner = innermost_routine(value);
    return inner * 3;
}

[[gnu::noinline]] int outer_routine(int value)
{
    int const middle = middle_routine(value);
    return middle + 5;
}

// Assembly alone, in a section of its own: the debugging information has no word of it, and
// only its symbol names it.
asm(".section .text.routine_without_lines,\"ax\",@progbits\n"
    ".globl routine_without_lines\n"
    ".type routine_without_lines, @function\n"
    "routine_without_lines:\n"
    "    nop\n"
    "    ret\n"
    ".size routine_without_lines, . - routine_without_lines\n"
    ".previous\n");
extern "C" void routine_without_lines();

extern "C" [[noreturn]] void _start()
{
    routine_without_lines();
    int volatile result = outer_routine(1);
    (void)result;
    for (;;) {
    }
}
