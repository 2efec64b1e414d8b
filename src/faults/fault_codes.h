// The run-time error that each processor fault becomes, and whether the floating-point state
// is reset before it is raised. tools/symbolize reads the rows of this file to tell a report
// whose address is the faulting instruction from one placed at a call, so every row keeps the
// one-line shape {STATUS_NAME, {code, reset}}.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct FaultMapping {
    uint8_t code;
    bool reset;
};

struct ExceptionMapping {
    DWORD exception_code;
    FaultMapping mapping;
};

// The prefetch and probe cases of the first two rows are decided in the filter before it looks
// here.
constexpr ExceptionMapping exception_mappings[] = {
    // clang-format off
    {STATUS_ACCESS_VIOLATION,        {216, true}},
    {STATUS_ILLEGAL_INSTRUCTION,     {216, true}},
    {STATUS_ARRAY_BOUNDS_EXCEEDED,   {201, false}},
    {STATUS_FLOAT_DENORMAL_OPERAND,  {206, true}},
    {STATUS_FLOAT_DIVIDE_BY_ZERO,    {200, true}},
    {STATUS_FLOAT_INEXACT_RESULT,    {207, true}},
    {STATUS_FLOAT_INVALID_OPERATION, {207, true}},
    {STATUS_FLOAT_OVERFLOW,          {205, true}},
    {STATUS_FLOAT_STACK_CHECK,       {207, true}},
    {STATUS_FLOAT_UNDERFLOW,         {206, true}},
    {STATUS_INTEGER_DIVIDE_BY_ZERO,  {200, true}},
    {STATUS_INTEGER_OVERFLOW,        {215, false}},
    {STATUS_PRIVILEGED_INSTRUCTION,  {218, false}},
    {STATUS_STACK_OVERFLOW,          {202, false}},
    {STATUS_CONTROL_C_EXIT,          {217, true}},
    // clang-format on
};

// Codes missing from the table: those of error severity (both top bits set), then any other.
constexpr DWORD error_severity = 0xC0000000;
constexpr FaultMapping error_severity_mapping = {217, true};
constexpr FaultMapping other_exception_mapping = {255, true};
