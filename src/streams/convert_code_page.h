// Code-page tags and the re-encoding of a TextString between code pages.
#pragma once

#include <cstdint>

#include "streams/text_string.h"

// The source re-encoded into the target code page through UTF-16, tagged with the resolved
// target; empty when the source is empty or the conversion yields nothing. In a tag and in the
// target, 0 stands for default_code_page and 1 for the OEM code page. Ends the program with
// 203 when memory runs out, after releasing its temporary.
void convert_code_page(const TextString& source, uint16_t target, TextString& result);

// The same conversion, with a long text converted in pieces of about piece_size bytes, cut
// between characters, each through UTF-16 on its own; the result is what one conversion of
// the whole text gives. convert_code_page takes pieces of 64 KiB; piece_size is at least 8.
void convert_code_page_in_pieces(const TextString& source, uint16_t target, TextString& result,
                                 int32_t piece_size);

// Which bytes of a code page start a character of two, learnt from one conversion of all 128
// candidates, each followed by 'A', which every double-byte page takes as a second byte. False,
// with no lead byte, when the page refuses the question or answers in an unexpected shape.
bool find_lead_bytes(uint16_t code_page, bool (&lead)[256]);
