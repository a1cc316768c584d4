/*
 * Replays one power failure in every state that possible_write_backs() lists, each on a copy of
 * its own, so that what check does to one state cannot reach the next.
 */
#include "support/power_loss.h"

#include <gtest/gtest.h>

#include <vector>

namespace dorvant::testing {

int lose_power_every_way(MemoryPlatform& memory, const std::string& when,
                         const PowerLossCheck& check) {
  const std::vector<WrittenBack> possible = memory.possible_write_backs();
  for (const WrittenBack& written_back : possible) {
    SCOPED_TRACE(when + "; written back: " + written_back.describe());
    MemoryPlatform after = memory;
    after.lose_power(written_back);
    check(after, written_back);
  }
  return static_cast<int>(possible.size());
}

}  // namespace dorvant::testing
