// The power failing at one moment of a run, in each way it may leave the
// files in memory: every combination of the changes not yet flushed, each
// kept or lost, as the system may have written any of them back by then.
#ifndef DORVANT_TESTS_SUPPORT_POWER_LOSS_H_
#define DORVANT_TESTS_SUPPORT_POWER_LOSS_H_

#include <functional>
#include <string>

#include "support/memory_platform.h"

namespace dorvant::testing {

// What a test checks of the files after one power loss: after is a copy
// of the files the loss left, free to be run on; written_back says what
// of the unflushed changes survived.
using PowerLossCheck =
    std::function<void(MemoryPlatform& after, const WrittenBack& written_back)>;

// Loses the power of a copy of memory once for each combination of its
// unflushed changes (possible_write_backs, the last one everything) and
// calls check on each, inside a trace of when and what was written back;
// memory itself is left as it is, so that a run on it can go on. Returns
// how many states were checked.
int lose_power_every_way(MemoryPlatform& memory, const std::string& when,
                         const PowerLossCheck& check);

}  // namespace dorvant::testing

#endif  // DORVANT_TESTS_SUPPORT_POWER_LOSS_H_
