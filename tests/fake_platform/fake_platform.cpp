// The platform functions of the fake: each logs its call, then answers from the script. A
// failing call sets the last error as Win32 does; a successful one leaves it alone.
#include "fake_platform/fake_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

#include "core/memory.h"
#include "fake_platform/code_page_model.h"
#include "fake_platform/fake_process.h"

namespace {

// Win32's pseudo handle for the calling process is the value -1, the same bits as
// INVALID_HANDLE_VALUE. GetCurrentProcess hands it out, and read_process_memory accepts no other.
HANDLE const current_process_handle = reinterpret_cast<HANDLE>(intptr_t{-1});

// The fake's address space: one mapping without access, taken once; a reservation is its
// start, and a commit opens pages of it as the real system would.
uint8_t* address_space()
{
    // PROT_NONE with MAP_NORESERVE claims addresses without memory behind them, so the full
    // capacity costs next to nothing until a commit opens pages. As the mapping is made once, a
    // reservation starts at the same address in every test of a run.
    static void* space = mmap(nullptr, FakePlatform::memory_capacity, PROT_NONE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // mmap reports failure as MAP_FAILED, which is not null, so a null check would let it through.
    if (space == MAP_FAILED) {
        std::perror("the fake's address space");
        std::abort();
    }
    return static_cast<uint8_t*>(space);
}

// Gives the pages back without access and zeroed, as a new reservation finds them.
void close_address_space(size_t size)
{
    // Dropping private anonymous pages makes their next use read as zeros, and PROT_NONE makes a
    // touch before the next commit fault. A size of 0, as when nothing was reserved, changes
    // nothing.
    mprotect(address_space(), size, PROT_NONE);
    madvise(address_space(), size, MADV_DONTNEED);
}

// The buffer holds 15 characters and the terminator, and snprintf cuts what is longer. A 48-bit
// address needs 2 + 12 characters and fits.
std::string hex(uintptr_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(value));
    return text;
}

// Turns the two symbolic code pages into the numbers the test has set, since the model is asked by
// real number. The settings are read at each call, so a test may change them halfway.
UINT resolve(UINT code_page)
{
    if (code_page == CP_ACP)
        return fake.acp;
    if (code_page == CP_OEMCP)
        return fake.oem_code_page;
    return code_page;
}

} // namespace

// Taken once, when the fake is constructed as the test runner starts, on its main thread.
uintptr_t main_thread_stack_top()
{
    // The attributes give the lowest address of the stack and its size, so their sum is one past
    // its highest byte. If the query fails, both stay zero and the result is 0. The first caller's
    // thread is the one measured, and later calls from any thread get that same value.
    static const uintptr_t top = [] {
        pthread_attr_t attributes;
        void* low = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstack(&attributes, &low, &size);
            pthread_attr_destroy(&attributes);
        }
        return reinterpret_cast<uintptr_t>(low) + size;
    }();
    return top;
}

// The single instance that the platform functions log into and answer from. What one test leaves
// in it stays until reset.
FakePlatform fake;

// Gives the log a stable name for each handle a test usually meets, so that expected entries can
// be written as plain text; any other handle appears as its value, such as 0x2a.
std::string handle_name(HANDLE handle)
{
    if (handle == fake_stdin)
        return "stdin";
    if (handle == fake_stdout)
        return "stdout";
    if (handle == fake_stderr)
        return "stderr";
    if (handle == nullptr)
        return "null";
    if (handle == INVALID_HANDLE_VALUE)
        return "invalid";
    return hex(reinterpret_cast<uintptr_t>(handle));
}

// Brings the fake and the runtime's globals back to the starting state between tests. The order
// matters: the pages are closed while the sizes are still known, and the log and the last error
// are set after the runtime calls, which might otherwise leave traces in them.
void FakePlatform::reset()
{
    // Assigns the base part alone, which puts back the defaults of the settings; the members of
    // FakePlatform itself have to be cleared one by one below.
    static_cast<FakeSettings&>(*this) = FakeSettings{};
    log.clear();
    write_records.clear();
    input_script = {};
    output_scripts.clear();
    unreadable.clear();
    filter = nullptr;
    installed_filters.clear();
    wide_buffers.clear();
    // record clears this flag when the hook returns; a hook that was left in another way would
    // otherwise keep later hooks from running.
    in_after_call = false;
    memory_size = default_memory_size;
    refused_commits.clear();
    commit_calls = 0;
    // After a VirtualFree reserved_size is 0 and released_size holds the extent of the pages still
    // open, so the larger of the two covers both cases.
    close_address_space(std::max(reserved_size, released_size));
    released_size = 0;
    reservation_base = nullptr;
    reserved_size = 0;
    committed_pages.clear();
    reset_runtime_globals();
    restore_floating_point();
    // The second clearing removes whatever the two calls above have logged, so that a test starts
    // with an empty log.
    log.clear();
    last_error = last_error_sentinel;
}

// Steps are added behind those already scripted, so several calls build one sequence; the position
// reached in it is kept.
void FakePlatform::script_read_file(std::vector<ReadStep> steps)
{
    input_script.steps.insert(input_script.steps.end(), steps.begin(), steps.end());
}

// Each handle has one script of its own, so the steps for one handle are used in order however its
// writes alternate with those to another.
void FakePlatform::script_write_file(HANDLE handle, std::vector<WriteStep> steps)
{
    for (WriteScript& script : output_scripts) {
        if (script.handle == handle) {
            script.steps.insert(script.steps.end(), steps.begin(), steps.end());
            return;
        }
    }
    output_scripts.push_back({handle, std::move(steps)});
}

void FakePlatform::set_std_handle(DWORD which, HANDLE handle)
{
    // The three constants are -10, -11 and -12 as unsigned numbers, so the difference gives the
    // index: -10 - (-11) = 1 for the output handle. The argument must be one of the three, as
    // nothing here checks it.
    std_handles[STD_INPUT_HANDLE - which] = handle;
}

void FakePlatform::mark_unreadable(const void* address, size_t size)
{
    auto begin = reinterpret_cast<uintptr_t>(address);
    // Stored as a half-open range: the byte at begin + size is still readable. Ranges add up until
    // reset clears them.
    unreadable.emplace_back(begin, begin + size);
}

// Restarts the memory manager under a new limit, capped at the size of the mapping. Every pointer
// into the earlier reservation is void afterwards, so a test calls this before it builds any data
// there.
void FakePlatform::set_memory_size(size_t size)
{
    memory_size = std::min(size, memory_capacity);
    close_address_space(std::max(reserved_size, released_size));
    released_size = 0;
    reservation_base = nullptr;
    reserved_size = 0;
    committed_pages.clear();
    // The refused commits stay as the test set them, and counting starts again here, so their
    // numbers include any commit that set_up_memory makes.
    commit_calls = 0;
    memory_state = MemoryState{};
    set_up_memory();
}

size_t FakePlatform::committed_bytes() const
{
    // Counts whole pages, so a commit of a single byte adds a full page_size. After a release the
    // result is 0, although the pages can still be read.
    return static_cast<size_t>(std::count(committed_pages.begin(), committed_pages.end(), true)) *
           page_size;
}

CallLog FakePlatform::calls(const std::string& function) const
{
    CallLog selected;
    for (const std::string& entry : log) {
        // The comparison includes the opening parenthesis, so asking for "GetConsole" does not
        // select "GetConsoleCP()".
        if (entry.compare(0, function.size() + 1, function + "(") == 0)
            selected.push_back(entry);
    }
    return selected;
}

std::string FakePlatform::written_to(HANDLE handle) const
{
    std::string bytes;
    for (const WriteRecord& write : write_records) {
        // A write counts with the part the fake accepted: "abcdef" with 4 bytes taken adds "abcd",
        // and a failed write adds nothing.
        if (write.handle == handle && write.succeeded)
            bytes += write.bytes.substr(0, write.taken);
    }
    return bytes;
}

std::vector<DWORD> FakePlatform::write_sizes(HANDLE handle) const
{
    std::vector<DWORD> sizes;
    for (const WriteRecord& write : write_records) {
        // These are the sizes asked for, so failed and short writes appear with their full count,
        // unlike in written_to.
        if (write.handle == handle)
            sizes.push_back(static_cast<DWORD>(write.bytes.size()));
    }
    return sizes;
}

void FakePlatform::record(std::string entry)
{
    log.push_back(std::move(entry));
    // The platform functions record before they work out their answer, so a hook that changes a
    // setting changes the answer to the very call it was told about. Calls made from inside the
    // hook are logged but do not start it again, which would otherwise recurse without end.
    if (after_call && !in_after_call) {
        in_after_call = true;
        after_call(log.back());
        in_after_call = false;
    }
}

// The functions behind platform.h reach the fake's private state through this.
struct FakeCalls {
    // Returns 0 so that a caller can pass it straight on, as FALSE or as the count of zero by
    // which the conversion calls report failure.
    static BOOL fail(DWORD error)
    {
        fake.last_error = error;
        return 0;
    }

    static DWORD last_error() { return fake.last_error; }
    static HANDLE std_handle(DWORD which) { return fake.std_handles[STD_INPUT_HANDLE - which]; }
    // One reservation at a time, within the address space the test allows.
    static void* virtual_alloc(void* address, SIZE_T size, DWORD type, DWORD protect)
    {
        // An address within a reservation is logged as its distance from the base, such as
        // "+4096", so that expected logs do not depend on where the mapping lies.
        std::string offset =
            address == nullptr ? "null"
            : fake.reservation_base == nullptr
                ? hex(reinterpret_cast<uintptr_t>(address))
                : "+" + std::to_string(static_cast<uint8_t*>(address) - fake.reservation_base);
        fake.record("VirtualAlloc(" + offset + ", " + std::to_string(size) + ", " +
                    (type == MEM_RESERVE  ? "reserve"
                     : type == MEM_COMMIT ? "commit"
                                          : hex(type)) +
                    ")");
        if (size == 0 || (protect != PAGE_NOACCESS && protect != PAGE_READWRITE))
            return fail_null(ERROR_INVALID_PARAMETER);
        // A second reservation is refused until the first is released. The size is rounded up to
        // whole pages, which needs page_size to be a power of two: with pages of 4096 bytes, 5000
        // becomes 8192. The pages stay without access here, whatever protection was asked for.
        if (type == MEM_RESERVE && address == nullptr) {
            if (fake.reservation_base != nullptr || size > fake.memory_size)
                return fail_null(ERROR_NOT_ENOUGH_MEMORY);
            fake.reservation_base = address_space();
            fake.reserved_size = (size + page_size - 1) & ~(page_size - 1);
            fake.committed_pages.assign(fake.reserved_size / page_size, false);
            return fake.reservation_base;
        }
        // Reserving and committing in one call, or reserving at a chosen address, also ends here
        // as an invalid parameter.
        if (type != MEM_COMMIT || fake.reservation_base == nullptr)
            return fail_null(ERROR_INVALID_PARAMETER);
        auto* start = static_cast<uint8_t*>(address);
        if (start < fake.reservation_base ||
            start + size > fake.reservation_base + fake.reserved_size)
            return fail_null(ERROR_INVALID_ADDRESS);
        // Commits are numbered from 1, and those that failed a check above are not counted: a set
        // holding 2 refuses the second valid commit and lets the third through. A refused commit
        // opens no page.
        if (fake.refused_commits.count(++fake.commit_calls) != 0)
            return fail_null(ERROR_NOT_ENOUGH_MEMORY);
        // Every page touched by the range is opened. With pages of 4096 bytes, 200 bytes at offset
        // 4000 end at byte 4199 and open pages 0 and 1. The - 1 keeps a range that ends exactly on
        // a page boundary from opening the page behind it. Committing a page again keeps its
        // contents.
        size_t first = static_cast<size_t>(start - fake.reservation_base) / page_size;
        size_t last = (static_cast<size_t>(start - fake.reservation_base) + size - 1) / page_size;
        uint8_t* page = fake.reservation_base + first * page_size;
        mprotect(page, (last - first + 1) * page_size, PROT_READ | PROT_WRITE);
        for (size_t i = first; i <= last; ++i)
            fake.committed_pages[i] = true;
        // The start of the first page is returned, which lies below the requested address when
        // that is not aligned.
        return page;
    }

    static BOOL virtual_free(void* address, SIZE_T size, DWORD type)
    {
        fake.record("VirtualFree(" +
                    std::string(address == fake.reservation_base ? "+0" : "other") + ", " +
                    std::to_string(size) + ")");
        // Win32 releases a reservation as a whole, so the size has to be 0.
        if (type != MEM_RELEASE || size != 0)
            return fail(ERROR_INVALID_PARAMETER);
        // Without a reservation the base is null as well, so the null check is what makes a second
        // release fail.
        if (address == nullptr || address != fake.reservation_base)
            return fail(ERROR_INVALID_ADDRESS);
        // The pages stay readable until the next reset, so that a test can look at what the
        // run left behind after its end has released the memory.
        fake.released_size = fake.reserved_size;
        // released_size now carries the extent that reserved_size loses here; reset and
        // set_memory_size need it to close the pages.
        fake.reservation_base = nullptr;
        fake.reserved_size = 0;
        fake.committed_pages.clear();
        return 1;
    }

    static void* fail_null(DWORD error)
    {
        fake.last_error = error;
        return nullptr;
    }

    static LPTOP_LEVEL_EXCEPTION_FILTER set_filter(LPTOP_LEVEL_EXCEPTION_FILTER filter)
    {
        // The history keeps every filter passed, null included, while the return value is the
        // filter that was in place before, as in Win32.
        fake.installed_filters.push_back(filter);
        return std::exchange(fake.filter, filter);
    }

    static BOOL read_file(HANDLE file, void* buffer, DWORD count, DWORD* count_read)
    {
        fake.record("ReadFile(" + handle_name(file) + ", " + std::to_string(count) + ")");
        *count_read = 0;
        if (file != fake_stdin)
            return fail(ERROR_INVALID_HANDLE);
        FakePlatform::ReadScript& script = fake.input_script;
        // Beyond the script a read succeeds with 0 bytes, which is how ReadFile reports the end of
        // a file.
        if (script.next >= script.steps.size())
            return 1;
        const ReadStep& step = script.steps[script.next];
        // An error step is used up by the read it fails, so a repeated read goes on with the step
        // behind it.
        if (step.error != 0) {
            ++script.next;
            return fail(step.error);
        }
        // One read never joins two steps. With a step "abcdef", reads of 4 bytes give "abcd", then
        // "ef", and then the next step. A step with no bytes and no error gives one successful
        // read of 0 bytes, an end of file in the middle of the script.
        size_t taken = std::min<size_t>(count, step.bytes.size() - script.offset);
        std::memcpy(buffer, step.bytes.data() + script.offset, taken);
        script.offset += taken;
        if (script.offset >= step.bytes.size()) {
            ++script.next;
            script.offset = 0;
        }
        *count_read = static_cast<DWORD>(taken);
        return 1;
    }

    static BOOL write_file(HANDLE file, const void* buffer, DWORD count, DWORD* count_written)
    {
        fake.record("WriteFile(" + handle_name(file) + ", " + std::to_string(count) + ")");
        *count_written = 0;
        WriteRecord write{file, std::string(static_cast<const char*>(buffer), count), 0, false};
        // A handle without a script, or one whose steps are used up, is answered by a default
        // WriteStep.
        WriteStep step;
        for (FakePlatform::WriteScript& script : fake.output_scripts) {
            if (script.handle == file && script.next < script.steps.size())
                step = script.steps[script.next++];
        }
        // An unknown handle fails whatever its script says, though the scripted step has been used
        // up by then.
        if (file != fake_stdin && file != fake_stdout && file != fake_stderr)
            step.error = ERROR_INVALID_HANDLE;
        if (step.error == 0) {
            write.succeeded = true;
            // A negative bytes_taken accepts the whole write. Otherwise the write succeeds short:
            // 4 taken of 10 reports 4, and the caller has to deal with the other 6.
            write.taken = step.bytes_taken < 0
                              ? count
                              : std::min(count, static_cast<DWORD>(step.bytes_taken));
            *count_written = write.taken;
        }
        // Failed writes are recorded too, which is what lets write_sizes show them.
        fake.write_records.push_back(std::move(write));
        return step.error == 0 ? 1 : fail(step.error);
    }

    static int multi_byte_to_wide_char(UINT code_page, DWORD flags, const char* source,
                                       int source_count, WCHAR* target, int target_count)
    {
        fake.record("MultiByteToWideChar(" + std::to_string(code_page) + ", " +
                    std::to_string(flags) + ", " + std::to_string(source_count) + ", " +
                    std::to_string(target_count) + ")");
        // Resolved after logging, so the log shows the number the caller passed, such as 0 for
        // CP_ACP.
        code_page = resolve(code_page);
        if (source == nullptr || source_count == 0 || target_count < 0 ||
            (target == nullptr && target_count != 0))
            return fail(ERROR_INVALID_PARAMETER);
        // MB_ERR_INVALID_CHARS is the only flag UTF-8 accepts.
        constexpr DWORD mb_err_invalid_chars = 8;
        if (code_page == CP_UTF8 && (flags & ~mb_err_invalid_chars) != 0)
            return fail(ERROR_INVALID_FLAGS);
        // A negative count means the source ends in a zero, and that zero is converted and
        // counted: "ab" with -1 gives 3 units.
        size_t length =
            source_count < 0 ? std::strlen(source) + 1 : static_cast<size_t>(source_count);
        std::optional<std::u16string> units = decode_code_page(code_page, {source, length});
        if (!units)
            return fail(ERROR_INVALID_PARAMETER);
        auto needed = static_cast<int>(units->size());
        // A target count of 0 asks for the size needed; such a query leaves no entry in
        // wide_buffers.
        if (target_count == 0)
            return needed;
        fake.wide_buffers.push_back(target);
        // A target that is too small is left untouched, but its address has already been noted.
        if (target_count < needed)
            return fail(ERROR_INSUFFICIENT_BUFFER);
        std::copy(units->begin(), units->end(), target);
        return needed;
    }

    static int wide_char_to_multi_byte(UINT code_page, DWORD flags, const WCHAR* source,
                                       int source_count, char* target, int target_count,
                                       const char* default_char, BOOL* used_default_char)
    {
        fake.record("WideCharToMultiByte(" + std::to_string(code_page) + ", " +
                    std::to_string(flags) + ", " + std::to_string(source_count) + ", " +
                    std::to_string(target_count) + ")");
        code_page = resolve(code_page);
        if (source == nullptr || source_count == 0 || target_count < 0 ||
            (target == nullptr && target_count != 0))
            return fail(ERROR_INVALID_PARAMETER);
        // Win32 refuses both default-character arguments for UTF-8, which can encode every
        // character.
        if (code_page == CP_UTF8 && (default_char != nullptr || used_default_char != nullptr))
            return fail(ERROR_INVALID_PARAMETER);
        size_t length = source_count < 0 ? std::char_traits<char16_t>::length(source) + 1
                                         : static_cast<size_t>(source_count);
        std::optional<EncodedText> text = encode_code_page(
            code_page, {source, length}, default_char != nullptr ? *default_char : '?');
        if (!text)
            return fail(ERROR_INVALID_PARAMETER);
        // Set before the size is looked at, so a size query and a target that is too small report
        // the replacement as well.
        if (used_default_char != nullptr)
            *used_default_char = text->used_default;
        auto needed = static_cast<int>(text->bytes.size());
        if (target_count == 0)
            return needed;
        if (target_count < needed)
            return fail(ERROR_INSUFFICIENT_BUFFER);
        std::memcpy(target, text->bytes.data(), text->bytes.size());
        return needed;
    }

    // Real memory is read through the kernel, so an unmapped address fails instead of
    // faulting; a marked range fails wherever it lies.
    static BOOL read_process_memory(HANDLE process, const void* address, void* buffer, SIZE_T count,
                                    SIZE_T* count_read)
    {
        char where[16];
        std::snprintf(where, sizeof where, "%08lX",
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)));
        fake.record("ReadProcessMemory(" + std::string(where) + ", " + std::to_string(count) + ")");
        if (count_read != nullptr)
            *count_read = 0;
        if (process != current_process_handle)
            return fail(ERROR_INVALID_HANDLE);
        auto begin = reinterpret_cast<uintptr_t>(address);
        // Shrinks to the bytes in front of the nearest marked range. Reading 50 bytes at 100 with
        // 120 to 130 marked leaves 20 readable; a range that already covers the start leaves 0.
        SIZE_T readable = count;
        for (auto [low, high] : fake.unreadable) {
            if (low < begin + count && high > begin)
                readable = std::min<SIZE_T>(readable, low > begin ? low - begin : 0);
        }
        ssize_t copied = 0;
        if (readable > 0) {
            iovec local{buffer, readable};
            iovec remote{const_cast<void*>(address), readable};
            // The kernel copies from this same process and returns -1 for an address it cannot
            // read, which counts as 0 bytes.
            copied = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
            if (copied < 0)
                copied = 0;
        }
        if (count_read != nullptr)
            *count_read = static_cast<SIZE_T>(copied);
        // A partial read fails, yet the buffer and count_read hold the part that was copied, so a
        // caller can use the bytes before the gap. A count of 0 succeeds.
        return static_cast<SIZE_T>(copied) == count ? 1 : fail(ERROR_PARTIAL_COPY);
    }
};

extern "C" {

HANDLE WINAPI GetStdHandle(DWORD std_handle)
{
    // The cast logs the constant as -10 rather than 4294967286.
    fake.record("GetStdHandle(" + std::to_string(static_cast<int32_t>(std_handle)) + ")");
    // This check also keeps the index into std_handles within its three entries.
    if (std_handle != STD_INPUT_HANDLE && std_handle != STD_OUTPUT_HANDLE &&
        std_handle != STD_ERROR_HANDLE) {
        FakeCalls::fail(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    return FakeCalls::std_handle(std_handle);
}

BOOL WINAPI ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* count_read, void*)
{
    return FakeCalls::read_file(file, buffer, count, count_read);
}

BOOL WINAPI WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* count_written, void*)
{
    return FakeCalls::write_file(file, buffer, count, count_written);
}

DWORD WINAPI GetLastError()
{
    // Asking for the error is itself logged and leaves the value in place, so a repeated call
    // gives the same answer.
    fake.record("GetLastError()");
    return FakeCalls::last_error();
}

BOOL WINAPI GetConsoleMode(HANDLE console, DWORD* mode)
{
    fake.record("GetConsoleMode(" + handle_name(console) + ")");
    // A handle is a console when the test has put it in fake.consoles; for any other handle the
    // call fails and the mode is not written.
    if (fake.consoles.count(console) == 0)
        return FakeCalls::fail(ERROR_INVALID_HANDLE);
    *mode = 3; // processed output, wrap at the end of a line
    return 1;
}

UINT WINAPI GetConsoleCP()
{
    fake.record("GetConsoleCP()");
    return fake.console_input_code_page;
}

UINT WINAPI GetConsoleOutputCP()
{
    fake.record("GetConsoleOutputCP()");
    return fake.console_output_code_page;
}

UINT WINAPI GetACP()
{
    fake.record("GetACP()");
    return fake.acp;
}

UINT WINAPI GetOEMCP()
{
    fake.record("GetOEMCP()");
    return fake.oem_code_page;
}

int WINAPI MultiByteToWideChar(UINT code_page, DWORD flags, const char* source, int source_count,
                               WCHAR* target, int target_count)
{
    return FakeCalls::multi_byte_to_wide_char(code_page, flags, source, source_count, target,
                                              target_count);
}

int WINAPI WideCharToMultiByte(UINT code_page, DWORD flags, const WCHAR* source, int source_count,
                               char* target, int target_count, const char* default_char,
                               BOOL* used_default_char)
{
    return FakeCalls::wide_char_to_multi_byte(code_page, flags, source, source_count, target,
                                              target_count, default_char, used_default_char);
}

LPTOP_LEVEL_EXCEPTION_FILTER WINAPI SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter)
{
    // The log tells a filter from null but not which filter, as its address would vary between
    // builds; installed_filters holds the pointers themselves.
    fake.record(std::string("SetUnhandledExceptionFilter(") + (filter ? "filter" : "null") + ")");
    return FakeCalls::set_filter(filter);
}

HANDLE WINAPI GetCurrentProcess()
{
    fake.record("GetCurrentProcess()");
    return current_process_handle;
}

BOOL WINAPI ReadProcessMemory(HANDLE process, const void* address, void* buffer, SIZE_T count,
                              SIZE_T* count_read)
{
    return FakeCalls::read_process_memory(process, address, buffer, count, count_read);
}

void* WINAPI VirtualAlloc(void* address, SIZE_T size, DWORD allocation_type, DWORD protect)
{
    return FakeCalls::virtual_alloc(address, size, allocation_type, protect);
}

BOOL WINAPI VirtualFree(void* address, SIZE_T size, DWORD free_type)
{
    return FakeCalls::virtual_free(address, size, free_type);
}

void WINAPI ExitProcess(UINT exit_code)
{
    // Logged before the process ends, so the exit code is in the log whatever end_fake_process
    // does with control.
    fake.record("ExitProcess(" + std::to_string(exit_code) + ")");
    end_fake_process(exit_code);
}
}

uintptr_t current_stack_base()
{
    // The base is the test's setting and not that of the running thread, so a test can place the
    // stack where it needs it.
    fake.record("current_stack_base()");
    return fake.stack_base;
}
