// The least a Linux i386 process can do for the same job, as a measure of what process
// creation, the reads and the one write cost by themselves: no C library, its own _start,
// 256-byte reads only as far as the end of the text line, and "0" CR LF in one write.
//
// System calls go through the kernel's vsyscall entry named by AT_SYSINFO in the auxiliary
// vector, as the C library makes them. The int $0x80 trap gate made the 64 MiB line 8.7 times
// slower on the benchmark machine. Valgrind hides AT_SYSINFO from its guest, so the trap gate
// is kept as the fallback.

enum { sys_read = 3, sys_write = 4, sys_exit_group = 252 };
enum { at_null = 0, at_sysinfo = 32 };
enum { block_size = 256 };

__asm__(".text\n"
        ".globl _start\n"
        "_start:\n"
        "    xorl %ebp, %ebp\n"
        "    movl %esp, %eax\n"
        "    andl $-16, %esp\n"
        "    subl $12, %esp\n"
        "    pushl %eax\n"
        "    call floor_main\n"
        "    hlt\n"
        "trap_gate:\n"
        "    int $0x80\n"
        "    ret\n");

extern char trap_gate[];
static void* system_call_entry;

static inline int system_call(int number, int first, int second, int third)
{
    int result;
    __asm__ volatile("call *%[entry]"
                     : "=a"(result)
                     : "a"(number), "b"(first), "c"(second),
                       "d"(third), [entry] "m"(system_call_entry)
                     : "memory");
    return result;
}

static void find_system_call_entry(unsigned* stack)
{
    unsigned argument_count = stack[0];
    unsigned* cursor = stack + 1 + argument_count + 1;
    while (*cursor != 0)
        ++cursor;
    system_call_entry = trap_gate;
    for (++cursor; cursor[0] != at_null; cursor += 2)
        if (cursor[0] == at_sysinfo)
            system_call_entry = (void*)cursor[1];
}

static int is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The number's token is skipped up to the end of its line, then the text line up to its LF.
__attribute__((noreturn, used)) void floor_main(unsigned* stack)
{
    enum { before_number, in_number, rest_of_number_line, text_line } state = before_number;
    char buffer[block_size];
    find_system_call_entry(stack);
    for (;;) {
        int got = system_call(sys_read, 0, (int)buffer, block_size);
        if (got <= 0)
            break;
        int i = 0;
        while (i < got) {
            char c = buffer[i++];
            if (state == text_line) {
                if (c == '\n')
                    goto answer;
                while (i < got && buffer[i] != '\n')
                    ++i;
            } else if (state == before_number) {
                if (!is_blank(c))
                    state = in_number;
            } else if (c == '\n') {
                state = text_line;
            } else if (state == in_number && is_blank(c)) {
                state = rest_of_number_line;
            }
        }
    }
answer:
    system_call(sys_write, 1, (int)"0\r\n", 3);
    for (;;)
        system_call(sys_exit_group, 0, 0, 0);
}
