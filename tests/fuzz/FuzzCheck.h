#pragma once

#include <cstdlib>

// A property every input must keep. A broken one ends the run as a crash,
// which libFuzzer reports and keeps the input of.
inline void check (bool condition)
{
    if (! condition)
        std::abort();
}
