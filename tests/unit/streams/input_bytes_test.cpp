// The entry test that every reader shares: a failure already stored, or a stream that is not
// open for input, stops the reader before it touches the stream.
#include <gtest/gtest.h>
#include <string>

#include "fake_platform/runtime_fixture.h"
#include "streams/readers.h"
#include "streams/standard_streams.h"

namespace {

// These are globals because the lambdas in `readers` are stored as plain function pointers and so
// cannot capture a test's local variables.
int32_t input_number_seen;
TextString line_seen;

class PrepareInput : public FakePlatformTest {
  protected:
    // Valid input is scripted for every test, so a reader that got past its entry test would find
    // data and show up in the ReadFile log.
    void SetUp() override
    {
        FakePlatformTest::SetUp();
        start_streams();
        fake.script_read_file({{"12\r\nhello\r\n"}});
    }

    struct Reader {
        void (*run)(TextStream&);
        const char* name;
    };
    static constexpr Reader readers[] = {
        {[](TextStream& s) { read_integer(s, input_number_seen); }, "read_integer"},
        {finish_input_line, "finish_input_line"},
        {[](TextStream& s) { read_text_line(s, line_seen, 0); }, "read_text_line"},
    };
};

} // namespace

TEST_F(PrepareInput, WrongModeStoresTheCodeAndReadsNothing)
{
    struct Case {
        int32_t mode;
        uint16_t code;
    };
    // The two modes that are open for output alone give 104. All the others, including the values
    // 0 and mode_append + 1, give 103 as not open.
    const Case modes[] = {{mode_output, 104}, {mode_append, 104}, {mode_closed, 103},
                          {mode_inout, 103},  {0, 103},           {mode_append + 1, 103}};
    for (const Case& m : modes) {
        for (const Reader& reader : readers) {
            SCOPED_TRACE(std::string(reader.name) + " in mode " + std::to_string(m.mode));
            thread_streams().io_result = 0;
            // The mode is changed on a copy, so the thread's own input_stream keeps its mode and
            // each round starts from the same state.
            TextStream stream = thread_streams().input_stream;
            stream.mode = m.mode;
            reader.run(stream);
            EXPECT_EQ(thread_streams().io_result, m.code);
            EXPECT_EQ(stream.buffer_position, 0);
            EXPECT_EQ(text_length(line_seen), 0);
        }
    }
    EXPECT_TRUE(fake.calls("ReadFile").empty());
}

TEST_F(PrepareInput, StoredFailureStopsEveryReader)
{
    // A value other than 0 is needed here, or the check after the loop could not see that
    // read_integer cleared it.
    input_number_seen = 5;
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        // 7 differs from the 103 and 104 of a wrong mode, so finding it unchanged shows that the
        // reader stored no code of its own.
        thread_streams().io_result = 7;
        reader.run(thread_streams().input_stream);
        EXPECT_EQ(thread_streams().io_result, 7);
        EXPECT_EQ(text_length(line_seen), 0);
    }
    EXPECT_EQ(input_number_seen, 0) << "read_integer clears its destination first";
    EXPECT_TRUE(fake.calls("ReadFile").empty());
}
