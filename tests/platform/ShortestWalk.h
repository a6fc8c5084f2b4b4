#pragma once
// A failing seeded walk of operations, shrunk to its shortest failing sequence of steps.

#include <cstddef>
#include <vector>

namespace testwalk {

// `run` gives the index of the first step after which a walk fails, or -1. From a walk that
// failed at `failedAt`: the steps up to that one, less every step whose loss keeps it failing.
template <class Step, class Run>
std::vector<Step> shortestFailing(std::vector<Step> steps, int failedAt, const Run& run) {
    steps.resize(static_cast<std::size_t>(failedAt) + 1);
    for (bool shorter = true; shorter;) {
        shorter = false;
        for (std::size_t i = 0; i < steps.size() && !shorter; ++i) {
            std::vector<Step> fewer = steps;
            fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
            if (const int at = run(fewer); at >= 0) {
                fewer.resize(static_cast<std::size_t>(at) + 1);
                steps = fewer;
                shorter = true;
            }
        }
    }
    return steps;
}

} // namespace testwalk
