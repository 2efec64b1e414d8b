// Runs a program and tells its peak resident set size from wait4's rusage, on descriptor 3 as
// "<maxrss KiB> <wait status>\n".
//
// The program is started from this tiny process rather than from the benchmark script because
// the kernel folds the high-water mark of the address space that exec replaces into the peak:
// a child spawned straight from Python would report Python's own size. Forked from here, the
// replaced address space is a few pages, below that of any program measured. No C library, so
// that those few pages are all there is.

enum { sys_exit = 1, sys_fork = 2, sys_write = 4, sys_close = 6, sys_execve = 11, sys_wait4 = 114 };

__asm__(".text\n"
        ".globl _start\n"
        "_start:\n"
        "    xorl %ebp, %ebp\n"
        "    movl %esp, %eax\n"
        "    andl $-16, %esp\n"
        "    subl $12, %esp\n"
        "    pushl %eax\n"
        "    call peak_rss_main\n"
        "    hlt\n");

static int system_call(int number, int first, int second, int third, int fourth)
{
    int result;
    __asm__ volatile("int $0x80"
                     : "=a"(result)
                     : "a"(number), "b"(first), "c"(second), "d"(third), "S"(fourth)
                     : "memory");
    return result;
}

// struct rusage on i386: two struct timevals of 8 bytes, then ru_maxrss.
struct resource_usage {
    long user_time[2];
    long system_time[2];
    long maxrss;
    long rest[13];
};

static char* format_decimal(char* end, unsigned value)
{
    do {
        *--end = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return end;
}

__attribute__((noreturn, used)) void peak_rss_main(unsigned* stack)
{
    unsigned argument_count = stack[0];
    char** arguments = (char**)(stack + 1);
    char** environment = arguments + argument_count + 1;
    if (argument_count < 2)
        system_call(sys_exit, 2, 0, 0, 0);
    int child = system_call(sys_fork, 0, 0, 0, 0);
    if (child == 0) {
        system_call(sys_close, 3, 0, 0, 0);
        system_call(sys_execve, (int)arguments[1], (int)(arguments + 1), (int)environment, 0);
        system_call(sys_exit, 127, 0, 0, 0);
    }
    int status = 0;
    struct resource_usage usage = {0};
    if (child < 0 || system_call(sys_wait4, child, (int)&status, 0, (int)&usage) != child)
        system_call(sys_exit, 1, 0, 0, 0);
    char text[32];
    char* end = text + sizeof text;
    *--end = '\n';
    end = format_decimal(end, (unsigned)status);
    *--end = ' ';
    end = format_decimal(end, (unsigned)usage.maxrss);
    system_call(sys_write, 3, (int)end, (int)(text + sizeof text - end), 0);
    system_call(sys_exit, 0, 0, 0, 0);
    for (;;) {
    }
}
