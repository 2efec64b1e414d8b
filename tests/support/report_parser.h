// The run-time error report read back from its text, for the checks that take a report apart:
// "Runtime error <code> at $<address>", the address line that repeats the address, one
// address line per calling activation, and an empty line, each line ended by CR LF. Addresses
// are eight upper-case hexadecimal digits; the code is decimal without leading zeros.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

struct ReportHead {
    uint32_t code;
    uint32_t address;
};

struct ParsedReport {
    ReportHead head;
    std::vector<uint32_t> walk; // the address lines after the one that repeats the head's
};

namespace report_parser_detail {

inline std::optional<uint32_t> parse_address_digits(std::string_view digits)
{
    if (digits.size() != 8)
        return std::nullopt;
    uint32_t value = 0;
    for (char digit : digits) {
        uint32_t nibble = digit >= '0' && digit <= '9'   ? static_cast<uint32_t>(digit - '0')
                          : digit >= 'A' && digit <= 'F' ? static_cast<uint32_t>(digit - 'A' + 10)
                                                         : 16;
        if (nibble == 16)
            return std::nullopt;
        value = value << 4 | nibble;
    }
    return value;
}

} // namespace report_parser_detail

// The first line of a report, without its CR LF.
inline std::optional<ReportHead> parse_report_head(std::string_view line)
{
    constexpr std::string_view start = "Runtime error ";
    constexpr std::string_view at = " at $";
    if (!line.starts_with(start))
        return std::nullopt;
    line.remove_prefix(start.size());
    size_t code_end = line.find(at);
    if (code_end == std::string_view::npos || code_end == 0 || code_end > 5 ||
        (line[0] == '0' && code_end > 1))
        return std::nullopt;
    uint32_t code = 0;
    for (char digit : line.substr(0, code_end)) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        code = code * 10 + static_cast<uint32_t>(digit - '0');
    }
    std::optional<uint32_t> address =
        report_parser_detail::parse_address_digits(line.substr(code_end + at.size()));
    if (code > 0xFFFF || !address)
        return std::nullopt;
    return ReportHead{code, *address};
}

// An address line, without its CR LF.
inline std::optional<uint32_t> parse_address_line(std::string_view line)
{
    if (!line.starts_with("  $"))
        return std::nullopt;
    return report_parser_detail::parse_address_digits(line.substr(3));
}

// A whole report and nothing more: the head, its address repeated, the walk, the empty line.
inline std::optional<ParsedReport> parse_report(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find("\r\n");
        if (end == std::string_view::npos)
            return std::nullopt;
        std::string_view line = text.substr(0, end);
        if (line.find_first_of("\r\n") != std::string_view::npos)
            return std::nullopt;
        lines.push_back(line);
        text.remove_prefix(end + 2);
    }
    if (lines.size() < 3 || !lines.back().empty())
        return std::nullopt;
    std::optional<ReportHead> head = parse_report_head(lines[0]);
    if (!head || parse_address_line(lines[1]) != head->address)
        return std::nullopt;
    ParsedReport report{*head, {}};
    for (size_t i = 2; i + 1 < lines.size(); ++i) {
        std::optional<uint32_t> address = parse_address_line(lines[i]);
        if (!address)
            return std::nullopt;
        report.walk.push_back(*address);
    }
    return report;
}
