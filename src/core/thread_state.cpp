#include "core/thread_state.h"

ThreadState main_thread_state;
