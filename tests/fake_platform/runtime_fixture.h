// The fixture of the runtime's unit tests and the small helpers they share: every test starts
// from the fake's default script and the runtime's globals as at load.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "fake_platform/fake_platform.h"
#include "fake_platform/fake_process.h"
#include "streams/short_text.h"
#include "streams/text_stream.h"
#include "streams/text_string.h"

class FakePlatformTest : public testing::Test {
  protected:
    void SetUp() override { fake.reset(); }
    void TearDown() override { restore_floating_point(); }
};

// The five standard streams attached and default_code_page taken, as the start-up leaves
// them, with the call log emptied afterwards.
void start_streams();

ShortText make_short_text(std::string_view text);
std::string bytes_of(const TextString& text);
// A TextString of its own storage holding the bytes, tagged; empty for no bytes.
TextString make_text(std::string_view bytes, uint16_t code_page);

// Everything an input stream still holds: the rest of its buffer, then whatever further
// fills bring until the data ends.
std::string rest_of_input(TextStream& stream);

// The largest block the memory manager grants in a region of region_size bytes, found by
// trying. Resets the fake as reset does and leaves the memory manager empty over the region.
size_t largest_allocation(size_t region_size);

// Takes a block larger than the image's room and gives it back, so that the memory manager's
// blocks go to its reservation from then on, as after a text that outgrew the room.
void move_memory_to_reservation();

// The text cut at each CR LF; a text that does not end with CR LF keeps its last part.
std::vector<std::string> lines_of(const std::string& text);
