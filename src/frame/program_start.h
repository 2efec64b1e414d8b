// The steps from the process's entry to the program's body.
#pragma once

// Installs the fault filter, records the stack segment, and enters the body with the frame
// reference none, so that no walk of the frame chain goes beyond it into the platform's
// start-up code.
[[noreturn]] void enter_program(void (*body)());
