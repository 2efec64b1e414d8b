// TextString: a counted, shared byte string tagged with the code page of its bytes. Empty is
// no storage at all. Storage comes from the memory manager; running out ends the program.
#pragma once

#include <cstdint>

struct TextStringHeader;

struct TextString {
    TextStringHeader* storage = nullptr;
};

// Code-page tags 0 and 1 stand for the default (ANSI) and the OEM code page.
constexpr uint16_t code_page_default = 0;
constexpr uint16_t code_page_oem = 1;

int32_t text_length(const TextString& text);
uint8_t* text_bytes(const TextString& text);
uint16_t text_code_page(const TextString& text);

// Drops this holder's share and leaves the text empty.
void release_text(TextString& text);

// Makes the text hold its own storage of at least capacity bytes, keeping its length and
// bytes. The storage grows to exactly the capacity: in place when it is the memory manager's
// newest block, which a text being built up is, so building it in steps costs linear time.
uint8_t* reserve_text(TextString& text, int32_t capacity);

// Sets the length and trims the storage to it; a length of 0 releases the storage.
void set_text_length(TextString& text, int32_t length);

void tag_text(TextString& text, uint16_t code_page);

// The target shares the source's storage; what the target held before is released.
void assign_text(TextString& target, const TextString& source);
