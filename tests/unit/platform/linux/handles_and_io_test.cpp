/*
 * These tests run the emulated file and console calls against real kernel objects: pipes,
 * temporary files, a directory, devices and pseudo-terminals. A test opens the object, turns its
 * descriptor into a handle, makes the call, then checks its result, the transferred count or the
 * last error. Where a call has to block, a second thread waits until the testing thread sleeps in
 * the kernel before it supplies the data or the room. Standard input, the SIGUSR1 action and the
 * file-size limit belong to the whole process, so the tests that change them save the old state
 * first.
 */
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/linux/last_error.h"
#include "platform/platform.h"
#include "unit/platform/linux/system_helpers.h"

namespace {

// Marks an output or last error that the call left untouched: it is larger than any count
// transferred here and is none of the expected errors.
constexpr DWORD sentinel = 0xdeadbeef;

// Reads what one ReadFile gives, as text; `ok` receives the call's result.
std::string read_once(HANDLE handle, BOOL& ok, DWORD count = 256)
{
    std::string buffer(count, '\0');
    DWORD count_read = sentinel;
    ok = ReadFile(handle, buffer.data(), count, &count_read, nullptr);
    // A count that was never stored gives an empty text instead of a resize to nearly 4 GB. When 3
    // of 256 bytes arrive, the text shrinks to those 3.
    buffer.resize(count_read == sentinel ? 0 : count_read);
    return buffer;
}

TEST(GetStdHandle, GivesThreeDistinctHandlesThatAreNeitherZeroNorInvalid)
{
    HANDLE handles[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                        GetStdHandle(STD_ERROR_HANDLE)};
    for (HANDLE handle : handles) {
        EXPECT_NE(handle, nullptr);
        EXPECT_NE(handle, INVALID_HANDLE_VALUE);
    }
    EXPECT_NE(handles[0], handles[1]);
    EXPECT_NE(handles[1], handles[2]);
    EXPECT_NE(handles[0], handles[2]);
}

TEST(GetStdHandle, InputHandleReadsDescriptorZero)
{
    Pipe pipe_ends;
    ASSERT_TRUE(open_pipe(pipe_ends));
    // The dup2() below closes the original descriptor 0, so this duplicate is the way back to it.
    Descriptor saved_input(dup(STDIN_FILENO));
    ASSERT_EQ(dup2(pipe_ends.read_end.get(), STDIN_FILENO), STDIN_FILENO);
    ASSERT_EQ(write(pipe_ends.write_end.get(), "12\r\n", 4), 4);
    BOOL ok;
    std::string text = read_once(GetStdHandle(STD_INPUT_HANDLE), ok);
    dup2(saved_input.get(), STDIN_FILENO);
    EXPECT_TRUE(ok);
    EXPECT_EQ(text, "12\r\n");
}

TEST(GetStdHandle, UnknownNumberGivesTheInvalidHandle)
{
    set_last_error(sentinel);
    // The known numbers are -10, -11 and -12, so -13 is the first one past them.
    EXPECT_EQ(GetStdHandle(static_cast<DWORD>(-13)), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ReadFile, EndOfFileIsSuccessWithZeroBytes)
{
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(write(fileno(file), "abc", 3), 3);
    // The write left the shared file offset at 3, where the first read would already meet the end.
    ASSERT_EQ(lseek(fileno(file), 0, SEEK_SET), 0);
    HANDLE handle = handle_for_descriptor(fileno(file));
    BOOL ok;
    EXPECT_EQ(read_once(handle, ok), "abc");
    EXPECT_TRUE(ok);
    set_last_error(sentinel);
    EXPECT_EQ(read_once(handle, ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(GetLastError(), sentinel) << "a successful call leaves the last error alone";
    fclose(file);
}

TEST(ReadFile, PipeWhoseWriterHasGoneEndsWithZeroBytes)
{
    Pipe pipe_ends;
    ASSERT_TRUE(open_pipe(pipe_ends));
    ASSERT_EQ(write(pipe_ends.write_end.get(), "x", 1), 1);
    // With the last write descriptor closed, the kernel hands out the byte still in the pipe and
    // then reports the end. Were it open, the second read would wait forever.
    pipe_ends.write_end.reset();
    BOOL ok;
    EXPECT_EQ(read_once(pipe_ends.read_end.handle(), ok), "x");
    EXPECT_TRUE(ok);
    EXPECT_EQ(read_once(pipe_ends.read_end.handle(), ok), "");
    EXPECT_TRUE(ok);
}

// Written in the signal handler on the reading thread and polled by the writer thread, hence
// atomic.
std::atomic<int> interruptions{0};

void count_interruption(int) { ++interruptions; }

// The handler is installed without SA_RESTART, so the kernel fails the blocked read with
// EINTR instead of restarting it.
class InterruptingSignal {
  public:
    InterruptingSignal()
    {
        struct sigaction action = {};
        action.sa_handler = count_interruption;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, &previous_);
        interruptions = 0;
    }
    ~InterruptingSignal() { sigaction(SIGUSR1, &previous_, nullptr); }

  private:
    struct sigaction previous_;
};

TEST(ReadFile, RetriesAReadThatASignalInterrupted)
{
    Pipe pipe_ends;
    ASSERT_TRUE(open_pipe(pipe_ends));
    // Must be in place before the writer starts, since the default action of SIGUSR1 ends the
    // process. It is destroyed only after the join, when no signal can still come.
    InterruptingSignal signal_without_restart;
    pthread_t reader = pthread_self();
    // The same thread under its kernel number, which /proc uses; pthread_kill() takes the
    // pthread_t instead.
    pid_t reader_id = gettid();
    std::thread writer([&] {
        // If the reader is not seen asleep in time, no signal is sent but the data still is, so
        // the test fails on the count of interruptions instead of hanging.
        if (wait_until_asleep(reader_id)) {
            pthread_kill(reader, SIGUSR1);
            // Until the handler has run, the next wait could still see the sleep from before the
            // signal and let the data go too early.
            while (interruptions == 0)
                std::this_thread::yield();
            // A second sleep shows that the call went back to waiting after EINTR.
            wait_until_asleep(reader_id);
        }
        (void)!write(pipe_ends.write_end.get(), "late", 4);
    });
    BOOL ok;
    std::string text = read_once(pipe_ends.read_end.handle(), ok);
    writer.join();
    EXPECT_EQ(interruptions, 1) << "the signal came while the read was blocked";
    EXPECT_TRUE(ok);
    EXPECT_EQ(text, "late");
}

TEST(ReadFile, WaitsForDataOnANonBlockingPipe)
{
    Pipe pipe_ends;
    // A plain read() of this empty pipe would fail at once with EAGAIN, so the wait has to come
    // from ReadFile itself.
    ASSERT_TRUE(open_pipe(pipe_ends, O_NONBLOCK));
    pid_t reader_id = gettid();
    std::thread writer([&] {
        wait_until_asleep(reader_id);
        (void)!write(pipe_ends.write_end.get(), "late", 4);
    });
    BOOL ok;
    std::string text = read_once(pipe_ends.read_end.handle(), ok);
    writer.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(text, "late");
}

// A pipe of one page that is non-blocking, so a larger write takes what fits and returns.
bool open_one_page_pipe(Pipe& pipe_ends)
{
    // F_SETPIPE_SZ returns the capacity actually set, which the kernel may round up; any other
    // size would spoil the counts the tests expect.
    return open_pipe(pipe_ends, O_NONBLOCK) &&
           fcntl(pipe_ends.write_end.get(), F_SETPIPE_SZ, 4096) == 4096;
}

TEST(WriteFile, ShortCountIsReportedAsSuch)
{
    Pipe pipe_ends;
    ASSERT_TRUE(open_one_page_pipe(pipe_ends));
    std::string bytes(8192, 'z');
    DWORD count_written = sentinel;
    EXPECT_TRUE(
        WriteFile(pipe_ends.write_end.handle(), bytes.data(), 8192, &count_written, nullptr));
    // Half of the 8192 bytes fit, and the call still succeeds: only the count tells the caller
    // that the rest was not taken.
    EXPECT_EQ(count_written, 4096u);
}

TEST(WriteFile, WaitsForRoomOnANonBlockingPipe)
{
    Pipe pipe_ends;
    ASSERT_TRUE(open_one_page_pipe(pipe_ends));
    std::string page(4096, 'p');
    // Fills the pipe to its last byte, so that even the 3 bytes below find no room until the
    // reader empties it.
    ASSERT_EQ(write(pipe_ends.write_end.get(), page.data(), page.size()), 4096);
    pid_t writer_id = gettid();
    std::thread reader([&] {
        wait_until_asleep(writer_id);
        (void)!read(pipe_ends.read_end.get(), page.data(), page.size());
    });
    DWORD count_written = sentinel;
    BOOL ok = WriteFile(pipe_ends.write_end.handle(), "0\r\n", 3, &count_written, nullptr);
    reader.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(count_written, 3u);
}

// Each case gives the descriptor to transfer on; `owner` keeps it open while the case runs.
struct TransferFailure {
    const char* why;
    bool writing;
    DWORD error;
    // Returns the descriptor to use, which need not be the one in `owner`: closed_descriptor()
    // leaves `owner` empty.
    int (*set_up)(Descriptor& owner);
};

int closed_descriptor(Descriptor&)
{
    // Closing a fresh duplicate gives a number that was just valid and now names nothing, as long
    // as no other descriptor is opened before the transfer.
    int descriptor = dup(STDERR_FILENO);
    close(descriptor);
    return descriptor;
}

// The kernel's own errors are EBADF for the first two cases, then EISDIR, EPIPE and ENOSPC; the
// number in each row is what GetLastError() must give for it.
const TransferFailure transfer_failures[] = {
    {"a closed descriptor", false, 6, closed_descriptor},
    {"a closed descriptor", true, 6, closed_descriptor},
    {"a directory", false, 1,
     [](Descriptor& owner) {
         owner.adopt(open(testing::TempDir().c_str(), O_RDONLY | O_DIRECTORY));
         return owner.get();
     }},
    {"a pipe whose reader has gone (SIGPIPE is ignored)", true, 233,
     [](Descriptor& owner) {
         // Both ends close when this local goes out of scope. The duplicate in `owner` keeps the
         // write side open, so the pipe is left without a reader.
         Pipe pipe_ends;
         if (open_pipe(pipe_ends))
             owner.adopt(dup(pipe_ends.write_end.get()));
         return owner.get();
     }},
    {"a full device", true, 112,
     [](Descriptor& owner) {
         // This device opens normally and fails every write with ENOSPC, so no real disk has to be
         // filled.
         owner.adopt(open("/dev/full", O_WRONLY));
         return owner.get();
     }},
};

TEST(ReadFileAndWriteFile, FailuresGiveTheMappedError)
{
    for (const TransferFailure& c : transfer_failures) {
        SCOPED_TRACE(std::string(c.writing ? "write to " : "read from ") + c.why);
        Descriptor owner;
        HANDLE handle = handle_for_descriptor(c.set_up(owner));
        char buffer[16] = "0\r\n";
        DWORD count = sentinel;
        set_last_error(sentinel);
        BOOL ok = c.writing ? WriteFile(handle, buffer, 3, &count, nullptr)
                            : ReadFile(handle, buffer, sizeof buffer, &count, nullptr);
        EXPECT_FALSE(ok);
        // A failed transfer must still store a count of zero over the sentinel.
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

// A write beyond the file-size limit fails with EFBIG (the start keeps SIGXFSZ from ending the
// process), which on the way out is a full disk; on a read it would be a general failure.
TEST(WriteFile, FileAtItsSizeLimitIsAFullDisk)
{
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit drops to 0. The hard limit stays, because an unprivileged process could
    // not raise it again.
    rlimit no_room = {0, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &no_room), 0);
    DWORD count = sentinel;
    set_last_error(sentinel);
    BOOL ok = WriteFile(handle_for_descriptor(fileno(file)), "0\r\n", 3, &count, nullptr);
    // Lifted before the checks, whose failure messages could themselves go to a file under the
    // limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    fclose(file);
    EXPECT_FALSE(ok);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(GetLastError(), 112u);
}

TEST(GetConsoleMode, FailsOnAPipe)
{
    Pipe pipe_ends;
    ASSERT_TRUE(open_pipe(pipe_ends));
    DWORD mode = sentinel;
    set_last_error(sentinel);
    EXPECT_FALSE(GetConsoleMode(pipe_ends.write_end.handle(), &mode));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(GetConsoleMode, SucceedsOnAPseudoTerminal)
{
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    Descriptor controller(posix_openpt(O_RDWR | O_NOCTTY));
    if (controller.get() < 0)
        GTEST_SKIP() << "this system gives no pseudo-terminal";
    ASSERT_EQ(grantpt(controller.get()), 0);
    // The terminal side cannot be opened until it is unlocked, so this comes before the open()
    // below.
    ASSERT_EQ(unlockpt(controller.get()), 0);
    Descriptor terminal(open(ptsname(controller.get()), O_RDWR | O_NOCTTY));
    ASSERT_GE(terminal.get(), 0);
    DWORD mode = sentinel;
    EXPECT_TRUE(GetConsoleMode(terminal.handle(), &mode));
    EXPECT_NE(mode, sentinel);
}

// A Ctrl-D gives one read of 0 bytes and the next read takes what the user types after it,
// as a Windows console does; that a console's end is final is the streams' rule.
TEST(ReadFile, TerminalGivesItsEndToOneRead)
{
    Descriptor controller(posix_openpt(O_RDWR | O_NOCTTY));
    if (controller.get() < 0)
        GTEST_SKIP() << "this system gives no pseudo-terminal";
    ASSERT_EQ(grantpt(controller.get()), 0);
    ASSERT_EQ(unlockpt(controller.get()), 0);
    Descriptor terminal(open(ptsname(controller.get()), O_RDWR | O_NOCTTY));
    ASSERT_GE(terminal.get(), 0);
    const char end_of_input = 4; // Ctrl-D in the terminal's canonical mode
    ASSERT_EQ(write(controller.get(), "12\n", 3), 3);
    ASSERT_EQ(write(controller.get(), &end_of_input, 1), 1);
    BOOL ok;
    // In canonical mode a read ends at the newline, so only 3 bytes come although 256 were asked
    // for and the Ctrl-D is already queued.
    EXPECT_EQ(read_once(terminal.handle(), ok), "12\n");
    // The Ctrl-D stands at the start of a line with nothing before it to deliver, which makes this
    // read 0 bytes long.
    EXPECT_EQ(read_once(terminal.handle(), ok), "");
    EXPECT_TRUE(ok);
    ASSERT_EQ(write(controller.get(), "later\n", 6), 6);
    EXPECT_EQ(read_once(terminal.handle(), ok), "later\n");
    EXPECT_TRUE(ok);
}

} // namespace
