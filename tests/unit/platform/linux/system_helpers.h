// Small owners of descriptors and waits on the kernel's view of a thread, for the tests that
// run the emulation against real pipes, files and terminals.
#pragma once

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/linux/handles.h"

class Descriptor {
  public:
    explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const { return descriptor_; }
    HANDLE handle() const { return handle_for_descriptor(descriptor_); }
    void adopt(int descriptor)
    {
        reset();
        descriptor_ = descriptor;
    }
    void reset()
    {
        if (descriptor_ >= 0)
            close(descriptor_);
        descriptor_ = -1;
    }

  private:
    int descriptor_;
};

struct Pipe {
    Descriptor read_end;
    Descriptor write_end;
};

// A fresh pipe; `flags` as pipe2() takes them.
inline bool open_pipe(Pipe& pipe_ends, int flags = 0)
{
    int ends[2];
    if (pipe2(ends, flags) != 0)
        return false;
    pipe_ends.read_end.adopt(ends[0]);
    pipe_ends.write_end.adopt(ends[1]);
    return true;
}

// The scheduling state the kernel shows for a thread: 'R' running, 'S' asleep in a wait that
// a signal can interrupt, and so on.
inline char thread_state(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t end_of_name = line.rfind(')');
    return end_of_name == std::string::npos || end_of_name + 2 >= line.size()
               ? '?'
               : line[end_of_name + 2];
}

// Waits until the thread sleeps in the kernel, which the test's own thread does only inside
// the call under test; false after five seconds.
inline bool wait_until_asleep(pid_t thread)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (thread_state(thread) != 'S') {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
