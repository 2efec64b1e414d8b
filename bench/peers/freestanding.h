// The frame that the Linux floors and probes share: no C library, its own _start, system calls
// through the kernel's vsyscall entry named by AT_SYSINFO in the auxiliary vector, as the C
// library makes them, and the floor's job (floor_job.h) in 256-byte reads, with a hook that sees
// each block. The int $0x80 trap gate made the 64 MiB line 8.7 times slower on the benchmark
// machine; Valgrind hides AT_SYSINFO from its guest, so the trap gate is kept as the fallback.
#pragma once

#include "floor_job.h"

enum { sys_read = 3, sys_write = 4, sys_exit_group = 252 };
enum { at_null = 0, at_sysinfo = 32 };

__asm__(".text\n"
        ".globl _start\n"
        "_start:\n"
        "    xorl %ebp, %ebp\n"
        "    movl %esp, %eax\n"
        "    andl $-16, %esp\n"
        "    subl $12, %esp\n"
        "    pushl %eax\n"
        "    call floor_start\n"
        "    hlt\n"
        "trap_gate:\n"
        "    int $0x80\n"
        "    ret\n");

extern char trap_gate[];
static void* system_call_entry;

// Up to five arguments; a sixth would need EBP, which the frame keeps.
static inline int system_call(int number, int first, int second, int third, int fourth, int fifth)
{
    int result;
    __asm__ volatile("call *%[entry]"
                     : "=a"(result)
                     : "a"(number), "b"(first), "c"(second), "d"(third), "S"(fourth),
                       "D"(fifth), [entry] "m"(system_call_entry)
                     : "memory");
    return result;
}

static void find_system_call_entry(unsigned* stack)
{
    unsigned* cursor = stack + 1 + stack[0] + 1;
    while (*cursor != 0)
        ++cursor;
    system_call_entry = trap_gate;
    for (++cursor; cursor[0] != at_null; cursor += 2)
        if (cursor[0] == at_sysinfo)
            system_call_entry = (void*)cursor[1];
}

// The floor's job: the number's line, then the text line up to its LF, then "0" CR LF.
static void read_lines_and_answer(void (*each_block)(const char* block, int size))
{
    enum floor_state state = before_number;
    char buffer[block_size];
    for (;;) {
        int got = system_call(sys_read, 0, (int)buffer, block_size, 0, 0);
        if (got <= 0)
            break;
        if (each_block)
            each_block(buffer, got);
        state = floor_scan(state, buffer, got);
        if (state == line_ended)
            break;
    }
    system_call(sys_write, 1, (int)"0\r\n", 3, 0, 0);
}

__attribute__((noreturn)) static void exit_group(int status)
{
    for (;;)
        system_call(sys_exit_group, status, 0, 0, 0, 0);
}

// Each program that takes this frame defines its own start, which _start calls with the
// initial stack.
__attribute__((noreturn, used)) void floor_start(unsigned* stack);
