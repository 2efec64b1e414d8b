// VirtualAlloc and VirtualFree over anonymous mappings: a reservation is a mapping without
// access that the kernel charges to nothing but the address space, a commit opens pages of it
// for reading and writing, a release unmaps it. A failure sets the last error and returns
// null or FALSE, as KERNEL32 does.
#include <asm/errno.h>
#include <asm/unistd.h>
#include <linux/mman.h>

#include "platform/linux/last_error.h"
#include "platform/linux/process.h"
#include "platform/linux/system_calls.h"

namespace {

// munmap needs the length that VirtualFree is not given, so the reservations are remembered.
// The program holds one at a time; a few slots leave room for a caller that holds more.
struct Reservation {
    void* base;
    size_t size;
};
Reservation reservations[8];

// The main thread's stack took its share of the limits at the start, before the run could
// tell how much memory it would need. The first reservation is the first sign that it needs
// more than the image holds, so the stack gives back then what the limits should leave to
// memory.
bool stack_fitted = false;

Reservation* find_reservation(void* base)
{
    for (Reservation& reservation : reservations) {
        if (reservation.base == base)
            return &reservation;
    }
    return nullptr;
}

size_t whole_pages(size_t size) { return (size + page_size - 1) & ~(page_size - 1); }

// The end of the program's zeroed data, which the linker marks.
extern "C" char _end[];

bool protection_for(DWORD protect, int& protection)
{
    switch (protect) {
    case PAGE_NOACCESS:
        protection = PROT_NONE;
        return true;
    case PAGE_READWRITE:
        protection = PROT_READ | PROT_WRITE;
        return true;
    default:
        return false;
    }
}

// MAP_NORESERVE keeps a reservation out of the commit charge: under a strict overcommit
// policy the kernel charges the pages when mprotect makes them writable instead, which is
// when Windows charges a commit.
//
// Windows hands out the lowest free range; here the range asked for first is the one just
// above the program's zeroed data. The first pages committed there share the page tables of
// the program's own data, where a range the kernel picks high up needs new ones, a cost every
// run would pay. The address is only a hint: where the range is not free, the kernel places
// the reservation as it would without one.
void* reserve(SIZE_T size, int protection)
{
    Reservation* slot = nullptr;
    for (Reservation& reservation : reservations) {
        if (reservation.base == nullptr) {
            slot = &reservation;
            break;
        }
    }
    if (slot == nullptr) {
        set_last_error(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    uintptr_t hint = whole_pages(reinterpret_cast<uintptr_t>(_end));
    long result = system_call6(__NR_mmap2, static_cast<long>(hint), static_cast<long>(size),
                               protection, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (system_call_failed(result)) {
        // Windows refuses a reservation that does not fit with ERROR_NOT_ENOUGH_MEMORY, whatever
        // the reason the kernel gives.
        set_last_error(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* base = reinterpret_cast<void*>(result);
    *slot = {base, size};
    return base;
}

// Whole pages, as Windows commits them: from the page that holds the address to the one that
// holds its last byte.
//
// The memory manager commits only what its top is about to reach, so the pages are made
// present at once: one call for the range instead of a trap into the kernel for each page.
// A kernel that does not know the advice (before 5.14), or has no memory for it at the
// moment, leaves the pages to their first touch, as a commit on Windows does.
void* commit(void* address, SIZE_T size, int protection)
{
    auto start = reinterpret_cast<uintptr_t>(address) & ~(page_size - 1);
    size_t length = whole_pages(reinterpret_cast<uintptr_t>(address) + size - start);
    long result =
        system_call(__NR_mprotect, static_cast<long>(start), static_cast<long>(length), protection);
    if (result != 0) {
        set_last_error(result == -ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_ADDRESS);
        return nullptr;
    }
    if (protection != PROT_NONE)
        system_call(__NR_madvise, static_cast<long>(start), static_cast<long>(length),
                    MADV_POPULATE_WRITE);
    return reinterpret_cast<void*>(start);
}

} // namespace

void* WINAPI VirtualAlloc(void* address, SIZE_T size, DWORD allocation_type, DWORD protect)
{
    int protection;
    if (size == 0 || !protection_for(protect, protection)) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if ((allocation_type & MEM_RESERVE) != 0) {
        if (address != nullptr) {
            set_last_error(ERROR_INVALID_ADDRESS);
            return nullptr;
        }
        if (!stack_fitted) {
            stack_fitted = true;
            fit_main_stack_to_limits();
        }
        // Reserving and committing at once: the pages are usable from the start.
        return reserve(whole_pages(size), protection);
    }
    if (allocation_type == MEM_COMMIT && address != nullptr)
        return commit(address, size, protection);
    set_last_error(ERROR_INVALID_PARAMETER);
    return nullptr;
}

BOOL WINAPI VirtualFree(void* address, SIZE_T size, DWORD free_type)
{
    if (free_type != MEM_RELEASE || size != 0) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Reservation* reservation = address != nullptr ? find_reservation(address) : nullptr;
    if (reservation == nullptr) {
        set_last_error(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    system_call(__NR_munmap, as_argument(reservation->base), static_cast<long>(reservation->size));
    *reservation = {nullptr, 0};
    return TRUE;
}
