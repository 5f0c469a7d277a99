// What the harnesses share: a check that stops the run, which libFuzzer then
// reports with the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void Check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}
