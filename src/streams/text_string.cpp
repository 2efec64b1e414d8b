/*
 * Keeps each text in one block, a header with the bytes right behind it, that several holders
 * share by count. Assignment copies no bytes. A writer calls reserve_text to get a block of its
 * own, fills the bytes through the returned pointer, then sets the length and last the tag. Null
 * storage is the empty text, so every reader checks for it.
 */
#include "streams/text_string.h"

#include <cstring>

#include "core/memory.h"

struct TextStringHeader {
    int32_t reference_count;
    int32_t length;
    int32_t capacity;
    uint16_t code_page;
};

static uint8_t* payload(TextStringHeader* storage)
{
    return reinterpret_cast<uint8_t*>(storage + 1);
}

int32_t text_length(const TextString& text) { return text.storage ? text.storage->length : 0; }

uint8_t* text_bytes(const TextString& text)
{
    return text.storage ? payload(text.storage) : nullptr;
}

uint16_t text_code_page(const TextString& text)
{
    return text.storage ? text.storage->code_page : code_page_default;
}

void release_text(TextString& text)
{
    TextStringHeader* storage = text.storage;
    text.storage = nullptr;
    // The holder's pointer is already null here, so releasing an empty text, or the same one
    // twice, does nothing.
    if (storage != nullptr && --storage->reference_count == 0)
        release_memory(storage);
}

static size_t storage_size(int32_t capacity)
{
    return sizeof(TextStringHeader) + static_cast<size_t>(capacity);
}

uint8_t* reserve_text(TextString& text, int32_t capacity)
{
    TextStringHeader* storage = text.storage;
    if (storage == nullptr) {
        storage = static_cast<TextStringHeader*>(allocate_memory(storage_size(capacity)));
        *storage = {1, 0, capacity, code_page_default};
    } else if (storage->reference_count > 1) {
        // Shared: take a copy of our own before changing anything.
        auto* copy = static_cast<TextStringHeader*>(allocate_memory(storage_size(capacity)));
        *copy = {1, storage->length, capacity, storage->code_page};
        memcpy(payload(copy), payload(storage), static_cast<size_t>(storage->length));
        // The count was above 1, so it cannot reach 0 here; the other holders keep the old block.
        --storage->reference_count;
        storage = copy;
    } else if (capacity > storage->capacity) {
        // Exactly what is asked: the newest block grows in place, so a text built up in steps
        // at the top is never copied, and a step never asks for more than the line needs.
        storage = static_cast<TextStringHeader*>(resize_memory(storage, storage_size(capacity)));
        storage->capacity = capacity;
    }
    // resize_memory may have moved the block, so pointers taken from text_bytes or an earlier
    // reserve_text are stale after this call.
    text.storage = storage;
    return payload(storage);
}

void set_text_length(TextString& text, int32_t length)
{
    if (length == 0) {
        release_text(text);
        return;
    }
    reserve_text(text, length);
    TextStringHeader* storage = text.storage;
    storage->length = length;
    // A difference means the block is larger than needed: capacity 100 with length 40 shrinks to
    // 40.
    if (storage->capacity != length) {
        storage = static_cast<TextStringHeader*>(resize_memory(storage, storage_size(length)));
        storage->capacity = length;
        text.storage = storage;
    }
}

void tag_text(TextString& text, uint16_t code_page)
{
    // An empty text has nowhere to keep a tag, so a tag set before the first bytes is lost.
    if (text.storage != nullptr)
        text.storage->code_page = code_page;
}

void assign_text(TextString& target, const TextString& source)
{
    if (source.storage != nullptr)
        ++source.storage->reference_count;
    release_text(target);
    target.storage = source.storage;
}
