// An operation of a run named by its role (the open of KALDER.ADD, the
// flush of the backup, the write of the new dictionary that begins at byte
// 0, the third read of the backup) and found in the operation log of a
// clean run, so that a fault test fails the operation it means even when
// the run's buffering changes how many operations come before it.
#ifndef DORVANT_TESTS_SUPPORT_OP_ROLE_H_
#define DORVANT_TESTS_SUPPORT_OP_ROLE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "support/fault_platform.h"

namespace dorvant::testing {

struct OpRole {
  static constexpr int kLast = -1;

  Op op;
  std::string file;       // the program's name for it; "" for any file
  int nth = 1;            // from 1 among the matching operations, or kLast
  // Only operations on a handle that this open made (kAllocate: any).
  Op opened_by = Op::kAllocate;
  int64_t position = -1;  // only those at this position (-1: anywhere)

  // The same operations on the handle opened for writing, as the new
  // dictionary or the backup being written.
  OpRole written() const;
  // The same operations on the handle opened for reading.
  OpRole read() const;
  // The same operations at a position of the file.
  OpRole at(int64_t byte) const;
  OpRole number(int n) const;
  OpRole last() const { return number(kLast); }

  // "write 2 of KALDER.DIC opened by open_write at byte 0", for traces.
  std::string describe() const;
};

// The first operation op on file.
inline OpRole role(Op op, const std::string& file = "") {
  return OpRole{op, file};
}

// The operation of the log that plays role, numbered as fail_at counts
// (from 1); 0 when none does.
int operation_number(const std::vector<OpRecord>& log, const OpRole& role);

}  // namespace dorvant::testing

#endif  // DORVANT_TESTS_SUPPORT_OP_ROLE_H_
