#pragma once
// The frame of the tests' seeded random walks: a walk applies real operations one by one and after
// every step compares what the program keeps with a computation from scratch. A walk that fails is
// shrunk to its shortest failing sequence, which the failure prints step by step.

#include "portfolio/ItemPos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

struct WalkFailure {
    std::size_t steps = 0; // the steps done when the kept and the fresh result differed (0: before the first)
    std::string what;
};

// A positive whole number from the environment (seeds and steps of longer runs), else `fallback`.
inline int walkParameter(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// The shortest failing sequence found: the steps up to the failure, then leaving out runs of
// steps, long ones first, while the walk still fails. `run(steps, nullptr)` runs a walk anew.
template <class Step, class Run>
std::vector<Step> shrinkWalk(std::vector<Step> steps, WalkFailure& failure, const Run& run) {
    steps.resize(failure.steps);
    for (std::size_t chunk = std::max<std::size_t>(steps.size() / 2, 1);; chunk /= 2) {
        for (std::size_t at = 0; at < steps.size();) {
            std::vector<Step> fewer = steps;
            fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(at),
                        fewer.begin() + static_cast<std::ptrdiff_t>(std::min(at + chunk, fewer.size())));
            if (const std::optional<WalkFailure> f = run(fewer, nullptr)) {
                fewer.resize(f->steps);
                steps = std::move(fewer);
                failure = *f;
            } else {
                at += chunk;
            }
        }
        if (chunk == 1)
            break;
    }
    return steps;
}

// Runs the walk of `seed`; when it fails, adds a failure that names the step it failed after and
// lists the shortest failing walk as `run(steps, &log)` describes its steps.
template <class Step, class Run> void checkWalk(std::uint32_t seed, const std::vector<Step>& steps, const Run& run) {
    std::optional<WalkFailure> failure = run(steps, nullptr);
    if (!failure)
        return;
    const std::size_t first = failure->steps;
    const std::vector<Step> shortest = shrinkWalk(steps, *failure, run);
    std::vector<std::string> done;
    run(shortest, &done);
    std::ostringstream out;
    out << "seed " << seed << " failed after step " << first << " of " << steps.size()
        << "; the shortest walk that fails:\n";
    for (const std::string& line : done)
        out << "  " << line << "\n";
    out << failure->what;
    ADD_FAILURE() << out.str();
}

// The positions of a portfolio's items in list order, and the one a step's number picks (taken
// modulo their count, so that a step names an item whatever the walk did before).
template <class Document> std::vector<ItemPos> itemsInListOrder(const Document& doc) {
    std::vector<ItemPos> out;
    for (ItemPos pos = doc.GetHeadPosition(); pos != kNoItemPos;) {
        const ItemPos at = pos;
        if (!doc.GetNextItem(pos))
            break;
        out.push_back(at);
    }
    return out;
}
template <class Document> ItemPos itemPicked(const Document& doc, int index) {
    const std::vector<ItemPos> all = itemsInListOrder(doc);
    return all[static_cast<std::size_t>(index) % all.size()];
}

} // namespace testsupport
