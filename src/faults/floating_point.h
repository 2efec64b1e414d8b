// The processor's floating-point state: the reset that start-up and the fault path share,
// and the start-up probe of the vector unit.
#pragma once

// Clears pending x87 exceptions and loads the defaults: invalid operation, zero divide and
// overflow fault; the others are masked; round to nearest.
void reset_floating_point();

// Decides has_vector_unit once, then resets the floating-point state.
void probe_vector_unit();
