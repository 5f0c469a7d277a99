// Waiting in a test for a state, never for a time: until the state holds, or
// until a generous while has passed (a loaded machine is slow, never stuck
// that long).
#pragma once

#include <chrono>
#include <thread>

inline constexpr std::chrono::seconds kPatience{30};

// Tries condition, doing step between tries, until it holds (true) or
// kPatience has passed (false). step may do work of its own meanwhile (take
// in a program's output, deliver events); by default it waits 10 ms.
template <class Condition, class Step>
[[nodiscard]] bool WaitUntil(Condition&& condition, Step&& step)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        step();
    }
    return true;
}

template <class Condition>
[[nodiscard]] bool WaitUntil(Condition&& condition)
{
    return WaitUntil(condition, [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
}
