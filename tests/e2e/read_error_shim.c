/* Loaded into Wine's process with LD_PRELOAD by run_e2e.py's read-errors group: the first
 * read() of the program's standard input fails with the errno in ZERO_FAIL_FIRST_READ, as
 * strace's injection makes it fail for the Linux port. Wine reads the handle through a
 * descriptor of its own that the server passes back, not through descriptor 0, so the read is
 * recognised by the file it reads: the one behind descriptor 0. Every other read, and every
 * read of a process without the variable, goes through untouched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static int reads_standard_input(int descriptor)
{
    struct stat file, standard_input;
    if (fstat(descriptor, &file) != 0 || fstat(0, &standard_input) != 0)
        return 0;
    return file.st_dev == standard_input.st_dev && file.st_ino == standard_input.st_ino;
}

ssize_t read(int descriptor, void *buffer, size_t count)
{
    static int injected;
    static ssize_t (*system_read)(int, void *, size_t);
    if (system_read == NULL)
        system_read = (ssize_t (*)(int, void *, size_t))dlsym(RTLD_NEXT, "read");
    const char *error_number = getenv("ZERO_FAIL_FIRST_READ");
    if (error_number != NULL && !injected && reads_standard_input(descriptor)) {
        injected = 1;
        errno = atoi(error_number);
        return -1;
    }
    return system_read(descriptor, buffer, count);
}
