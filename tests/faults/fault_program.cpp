// The process entry of the fault programs: the real entry's steps, with the program's body
// where the main sequence would be.
#include "fault_program.h"

#include "core/halt.h"
#include "core/memory.h"
#include "frame/error_report.h"
#include "frame/modules.h"
#include "frame/program_start.h"
#include "platform/platform.h"
#include "streams/standard_streams.h"
#include "streams/writers.h"

WITHOUT_FRAME_LINK [[noreturn]] static void run_fault_program()
{
    start_modules();
    fault_body();
    end_program();
}

void process_entry() { enter_program(run_fault_program); }

// A fault program reads nothing, so the process is its only module.
static constexpr ModuleEntry fault_program_modules[] = {{start_process, nullptr}};
constinit const ModuleTable module_table = {fault_program_modules, 1};

void announce(const ShortText& text)
{
    TextStream& stream = thread_streams().output_stream;
    write_short_text(0, stream, text);
    finish_output_line(stream);
}

void announce_value(const ShortText& label, uint32_t value)
{
    TextStream& stream = thread_streams().output_stream;
    write_short_text(0, stream, label);
    write_short_text(0, stream, format_hex_address(value));
    finish_output_line(stream);
}

void announce_fault(CodeAddress address)
{
    announce_value(short_text("fault $"), static_cast<uint32_t>(address));
}

void announce_walk_line(CodeAddress return_address)
{
    announce_value(short_text("walk $"), static_cast<uint32_t>(return_address));
}

void announce_walk(FrameReference frame)
{
    for (; frame != nullptr; frame = frame->caller)
        announce_walk_line(frame->return_address);
}

void fill_memory_leaving(size_t room)
{
    // A block larger than the image's room moves the manager to its reservation, for good.
    release_memory(allocate_memory(memory_room_size));
    const MemoryState& state = memory_state;
    allocate_memory(state.reserved - state.top - memory_block_overhead - memory_kept_for_errors -
                    room);
}
