/*
 * Asks the system anew on each call and narrows its 32-bit answer to 16 bits, where even 65001
 * (UTF-8) fits.
 */
#include "streams/console_code_page.h"

#include "platform/platform.h"

// Whatever the call returns, 0 included, is the stream's page.
uint16_t console_code_page(CodePageKind kind)
{
    switch (kind) {
    case CodePageKind::console_input:
        return static_cast<uint16_t>(GetConsoleCP());
    case CodePageKind::console_output:
        return static_cast<uint16_t>(GetConsoleOutputCP());
    case CodePageKind::ansi:
    case CodePageKind::ansi_too:
        break;
    }
    // A kind outside the four enumerators matches no case and gets the ANSI page too.
    return static_cast<uint16_t>(GetACP());
}
