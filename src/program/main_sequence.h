#pragma once

// Reads the number and the line, writes "0" and ends the program; never returns.
[[noreturn]] void main_sequence();
