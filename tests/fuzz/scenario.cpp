/*
 * Turns the fuzzer's raw bytes into a Scenario and derives from it what a run needs: its three
 * standard handles, its list of read steps and a printable description. decode_scenario consumes
 * the bytes front to back, settings first and input text last, and accepts data of any length.
 * split_reads and whole_reads then script the same input with different cuts but with the read
 * events at the same byte positions, which is what lets the outcomes of two runs be compared. The
 * error table serves both the decoding and the expected exit codes, so the two cannot drift apart.
 */
#include "fuzz/scenario.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The consoles the program meets: Wine in a terminal (437 both ways, ANSI 1252), Wine
// without one (no console code page at all), UTF-8 terminals, single-byte sets that grow
// when re-encoded to UTF-8, a code page the conversions do not know, and a console that
// reports the OEM tag itself.
constexpr CodePageSetting code_page_settings[8] = {
    {437, 437, 1252, 437},     {0, 0, 1252, 437},        {65001, 65001, 65001, 437},
    {65001, 65001, 1252, 437}, {1252, 1252, 65001, 437}, {28591, 65001, 65001, 437},
    {20127, 20127, 1252, 437}, {1, 65001, 1252, 437},
};

// Errors a failed WriteFile reports: a closed handle, a full disk, a pipe without reader
// (Linux and Windows numbers), access denied, a write fault, the general failure, and
// ERROR_INVALID_FUNCTION.
constexpr DWORD write_errors[8] = {6, 112, 232, 233, 5, 29, 31, 1};

// Errors a failed ReadFile reports, each with the code the program stores for it: the rows of
// the error table and their neighbours, the errors the platforms give for a closed or odd
// standard input, and two above 16 bits, of which only the low 16 bits are stored: one that
// is not disk full, and one that stores no code.
struct ReadError {
    DWORD os_error;
    uint16_t code;
};
constexpr ReadError read_errors[16] = {
    {1, 1},       {5, 5},   {6, 6},     {18, 18},   {19, 150},
    {31, 162},    {32, 5},  {38, 38},   {112, 101}, {145, 5},
    {183, 5},     {206, 3}, {233, 233}, {998, 998}, {0x10000 + 112, 112},
    {0x10000, 0},
};

// The two values differ so that writes to standard output and standard error can still be told
// apart by handle when both are unknown.
HANDLE const unknown_output = reinterpret_cast<HANDLE>(uintptr_t{0x2001});
HANDLE const unknown_error = reinterpret_cast<HANDLE>(uintptr_t{0x2002});

// Hands out the fuzzer's bytes in order and never runs past them. Once they are used up, next
// gives 0 and take gives an empty string, so data that is cut short still decodes to a complete
// scenario. It keeps only the pointer, so the data must outlive it.
class ByteReader {
  public:
    ByteReader(const uint8_t* data, size_t size) : data(data), size(size) {}
    uint8_t next() { return position < size ? data[position++] : 0; }
    std::string take(size_t count)
    {
        size_t taken = std::min(count, size - std::min(position, size));
        std::string bytes(reinterpret_cast<const char*>(data) + position, taken);
        position += taken;
        return bytes;
    }
    // Asking for the full size is enough, since take cuts the count down to what is left.
    std::string rest() { return take(size); }

  private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

// The top bit chooses failure, with the low three bits as index into write_errors: 0x81 fails with
// error 112. Without the top bit the byte itself is the count passed on, 0 to 127.
WriteStep decode_write_step(uint8_t byte)
{
    if ((byte & 0x80) != 0)
        return write_fails(write_errors[byte & 7]);
    return write_takes(byte);
}

// Must not be called for a boundary, which has no step of its own and would fall into the default
// branch as a failed read. End of data is a step with no bytes and no error.
ReadStep event_step(const InputSegment& segment)
{
    switch (segment.then) {
    case ReadEventKind::end_of_data:
        return {"", 0};
    case ReadEventKind::broken_pipe:
        return read_fails(ERROR_BROKEN_PIPE);
    default:
        return read_fails(segment.error);
    }
}

// The limit counts input bytes, not the characters printed for them. A backslash is escaped too,
// so a literal "\x41" in the input cannot be mistaken for an escaped byte.
std::string escaped(const std::string& bytes, size_t limit)
{
    std::string text;
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 32 && byte < 127 && byte != '\\') {
            text += static_cast<char>(byte);
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            text += code;
        }
    }
    if (bytes.size() > limit)
        text += "...(" + std::to_string(bytes.size()) + " bytes)";
    return text;
}

} // namespace

// The order of the reads from the data is the format of the fuzzer's inputs: changing it, or a
// table's order, gives stored inputs another meaning.
Scenario decode_scenario(const uint8_t* data, size_t size)
{
    ByteReader reader(data, size);
    Scenario scenario;
    uint8_t process = reader.next();
    scenario.code_pages = code_page_settings[process & 7];
    scenario.output_console = (process & 0x08) != 0;
    scenario.error_console = (process & 0x10) != 0;
    // Three bits can hold more values than HandleSetting names, so those above both_unknown fall
    // back to normal.
    uint8_t handles = process >> 5;
    scenario.handles = handles <= static_cast<uint8_t>(HandleSetting::both_unknown)
                           ? static_cast<HandleSetting>(handles)
                           : HandleSetting::normal;
    uint8_t space = reader.next();
    // The low four bits give 16 to 31 units and the high four the shift: 0x21 becomes 17 << 13, or
    // 139264 bytes. A byte of 0 leaves memory_size at 0, which stands for the default.
    if (space != 0)
        scenario.memory_size = std::min(size_t{16 + (space & 15u)} << ((space >> 4) + 11),
                                        FakePlatform::memory_capacity);
    uint8_t refused = reader.next();
    for (int bit = 0; bit < 8; ++bit) {
        // Commits are numbered from 1, so bit 0 refuses the first: 0x05 refuses commits 1 and 3.
        if ((refused >> bit & 1) != 0)
            scenario.refused_commits.insert(bit + 1);
    }
    uint8_t writes = reader.next();
    // The low two bits count the output steps and the next four the error steps: 0x0D scripts one
    // for output, then three for error.
    for (int i = 0; i < (writes & 3); ++i)
        scenario.output_writes.push_back(decode_write_step(reader.next()));
    for (int i = 0; i < ((writes >> 2) & 15); ++i)
        scenario.error_writes.push_back(decode_write_step(reader.next()));
    scenario.read_granule = reader.next();
    int events = reader.next() & 15;
    // The length and event pairs are read before any text, so the input text stays in one piece at
    // the end of the data.
    std::vector<std::pair<uint8_t, uint8_t>> event_bytes;
    for (int i = 0; i < events; ++i) {
        uint8_t length = reader.next();
        uint8_t what = reader.next();
        event_bytes.emplace_back(length, what);
    }
    for (auto [length, what] : event_bytes) {
        // The low two bits of what choose the event after the segment. The next four matter only
        // for a failure, where they index read_errors.
        InputSegment segment{reader.take(length), static_cast<ReadEventKind>(what & 3), 0};
        if (segment.then == ReadEventKind::failure)
            segment.error = read_errors[(what >> 2) & 15].os_error;
        scenario.segments.push_back(std::move(segment));
    }
    // Whatever text remains closes the list as a boundary segment, even when empty, so a scenario
    // has at least one segment.
    scenario.segments.push_back({reader.rest(), ReadEventKind::boundary, 0});
    return scenario;
}

bool memory_limited(const Scenario& scenario)
{
    return scenario.memory_size != 0 || !scenario.refused_commits.empty();
}

HANDLE scenario_input_handle(const Scenario& scenario)
{
    switch (scenario.handles) {
    case HandleSetting::input_null:
        return nullptr;
    case HandleSetting::input_invalid:
        return INVALID_HANDLE_VALUE;
    default:
        return fake_stdin;
    }
}

HANDLE scenario_output_handle(const Scenario& scenario)
{
    bool unknown = scenario.handles == HandleSetting::output_unknown ||
                   scenario.handles == HandleSetting::both_unknown;
    return unknown ? unknown_output : fake_stdout;
}

HANDLE scenario_error_handle(const Scenario& scenario)
{
    bool unknown = scenario.handles == HandleSetting::error_unknown ||
                   scenario.handles == HandleSetting::both_unknown;
    return unknown ? unknown_error : fake_stderr;
}

// Cuts each segment into steps of at most read_granule bytes: "abcdefg" with granule 3 gives
// "abc", "def" and "g". A boundary adds no step, yet still separates reads because the next
// segment starts a new one. An empty segment adds no data step either, which matters because an
// empty step without an error means end of data.
std::vector<ReadStep> split_reads(const Scenario& scenario)
{
    std::vector<ReadStep> steps;
    // With SIZE_MAX the first piece takes the whole segment, and the loop ends after one pass.
    size_t granule = scenario.read_granule == 0 ? SIZE_MAX : scenario.read_granule;
    for (const InputSegment& segment : scenario.segments) {
        for (size_t start = 0; start < segment.bytes.size(); start += granule)
            steps.push_back({segment.bytes.substr(start, granule), 0});
        if (segment.then != ReadEventKind::boundary)
            steps.push_back(event_step(segment));
    }
    return steps;
}

// Joins segments across boundaries and cuts only at real events. The bytes collected so far must
// go out before the event's step, or the event would strike earlier in the input than it does in
// split_reads.
std::vector<ReadStep> whole_reads(const Scenario& scenario)
{
    std::vector<ReadStep> steps;
    std::string run;
    for (const InputSegment& segment : scenario.segments) {
        run += segment.bytes;
        if (segment.then == ReadEventKind::boundary)
            continue;
        // An empty step here would read as an end of data that the scenario does not contain.
        if (!run.empty())
            steps.push_back({run, 0});
        run.clear();
        steps.push_back(event_step(segment));
    }
    if (!run.empty())
        steps.push_back({run, 0});
    return steps;
}

// Leaves the events out, so the result equals what a run can read only if the segments end in
// boundaries; check_against_model tests that first.
std::string all_input(const Scenario& scenario)
{
    std::string bytes;
    for (const InputSegment& segment : scenario.segments)
        bytes += segment.bytes;
    return bytes;
}

// Compares the full 32-bit error, so 112 gives 101 but 0x10000 + 112 gives 112. An error without a
// row aborts the harness, so a new one that a scenario can raise needs its row in read_errors.
uint16_t expected_mapped_code(DWORD os_error)
{
    for (const ReadError& error : read_errors) {
        if (error.os_error == os_error)
            return error.code;
    }
    std::fprintf(stderr, "no expected code for OS error %u\n", static_cast<unsigned>(os_error));
    std::abort();
}

std::string describe(const Scenario& scenario)
{
    const CodePageSetting& pages = scenario.code_pages;
    std::string text = "code pages: console in " + std::to_string(pages.console_input) + ", out " +
                       std::to_string(pages.console_output) + ", ANSI " +
                       std::to_string(pages.ansi) + ", OEM " + std::to_string(pages.oem) + "\n";
    text += "consoles: stdout " + std::string(scenario.output_console ? "yes" : "no") +
            ", stderr " + (scenario.error_console ? "yes" : "no") + "\n";
    text += "handles: " + handle_name(scenario_input_handle(scenario)) + ", " +
            handle_name(scenario_output_handle(scenario)) + ", " +
            handle_name(scenario_error_handle(scenario)) + "\n";
    text += "address space: " +
            (scenario.memory_size == 0 ? std::string("default")
                                       : std::to_string(scenario.memory_size) + " bytes") +
            "; commits refused:";
    for (int commit : scenario.refused_commits)
        text += " " + std::to_string(commit);
    text += scenario.refused_commits.empty() ? " none\n" : "\n";
    // A step counts as a failure when its error is not 0; an empty script is shown as "all".
    auto describe_writes = [](const std::vector<WriteStep>& steps) {
        std::string list;
        for (const WriteStep& step : steps)
            list += step.error != 0 ? " fail(" + std::to_string(step.error) + ")"
                                    : " take(" + std::to_string(step.bytes_taken) + ")";
        return list.empty() ? std::string(" all") : list;
    };
    text += "stdout writes:" + describe_writes(scenario.output_writes) + "\n";
    text += "stderr writes:" + describe_writes(scenario.error_writes) + "\n";
    // Granule 0 is shown as 256, the buffer size check_reads expects of each ReadFile call; other
    // granules are at most 255.
    text +=
        "reads of at most " +
        (scenario.read_granule == 0 ? std::string("256") : std::to_string(scenario.read_granule)) +
        " bytes; input:\n";
    for (const InputSegment& segment : scenario.segments) {
        text += "  \"" + escaped(segment.bytes, 200) + "\"";
        switch (segment.then) {
        case ReadEventKind::boundary:
            break;
        case ReadEventKind::end_of_data:
            text += " then a read of 0 bytes";
            break;
        case ReadEventKind::broken_pipe:
            text += " then a broken pipe";
            break;
        case ReadEventKind::failure:
            text += " then a failed read, error " + std::to_string(segment.error);
            break;
        }
        text += "\n";
    }
    return text;
}
