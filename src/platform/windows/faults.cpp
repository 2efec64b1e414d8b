// The fault view over the system's own records: EXCEPTION_POINTERS as the i386 kernel hands
// them to an unhandled-exception filter. Only the fields the filter uses are named.
#include "platform/platform.h"

struct EXCEPTION_RECORD {
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    void* ExceptionAddress;
    DWORD NumberParameters;
    uintptr_t ExceptionInformation[15];
};

struct FLOATING_SAVE_AREA {
    DWORD ControlWord;
    DWORD StatusWord;
    DWORD TagWord;
    DWORD ErrorOffset;
    DWORD ErrorSelector;
    DWORD DataOffset;
    DWORD DataSelector;
    uint8_t RegisterArea[80];
    DWORD Cr0NpxState;
};

struct CONTEXT {
    DWORD ContextFlags;
    DWORD Dr0, Dr1, Dr2, Dr3, Dr6, Dr7;
    FLOATING_SAVE_AREA FloatSave;
    DWORD SegGs, SegFs, SegEs, SegDs;
    DWORD Edi, Esi, Ebx, Edx, Ecx, Eax;
    DWORD Ebp;
    DWORD Eip;
    DWORD SegCs;
    DWORD EFlags;
    DWORD Esp;
    DWORD SegSs;
    uint8_t ExtendedRegisters[512];
};

struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord;
    CONTEXT* ContextRecord;
};

// The system writes these records; a field out of place would make the filter read garbage.
static_assert(sizeof(FLOATING_SAVE_AREA) == 112);
static_assert(offsetof(CONTEXT, Ebp) == 180 && offsetof(CONTEXT, Eip) == 184 &&
              offsetof(CONTEXT, Esp) == 196 && offsetof(CONTEXT, SegSs) == 200 &&
              sizeof(CONTEXT) == 716);
static_assert(offsetof(EXCEPTION_RECORD, ExceptionInformation) == 20);

FaultView read_fault_view(EXCEPTION_POINTERS* pointers)
{
    const CONTEXT& context = *pointers->ContextRecord;
    return {pointers->ExceptionRecord->ExceptionCode, context.Eip, context.Esp, context.Ebp,
            context.SegSs & 0xFFFF};
}

void set_fault_instruction_pointer(EXCEPTION_POINTERS* pointers, uintptr_t address)
{
    pointers->ContextRecord->Eip = static_cast<DWORD>(address);
}
