#pragma once
// A worker's job that the test holds: it ends only once its gate opens (as a job blocked in a
// system call ends only when the system returns), at the latest when the gate's bound passes.

#include "retrieval/download.h"
#include "support/Gate.h"

#include <memory>

namespace testsupport {

inline Gate& heldJobGate() {
    static Gate gate;
    return gate;
}

// A worker procedure for DownloadManager::startWorker that waits at heldJobGate().
inline int heldJob(std::unique_ptr<DownloadJob>) {
    heldJobGate().pass();
    return 0;
}

} // namespace testsupport
