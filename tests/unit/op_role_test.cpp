// Finding an operation by its role in a run's log.
#include "support/op_role.h"

#include <gtest/gtest.h>

#include <vector>

namespace dorvant::testing {
namespace {

TEST(OpRole, FindsTheOperationByKindFileOpenAndPosition) {
  // A dictionary read at 0, emptied and written: a header at 0, a block at
  // 20, the header again at 0; the list read in text mode.
  const std::vector<OpRecord> log = {
      {Op::kOpenRead, "KALDER.DIC", 5, 5, Op::kOpenRead, 0},
      {Op::kRead, "KALDER.DIC", 5, 20, Op::kOpenRead, 0},
      {Op::kOpenWrite, "KALDER.DIC", 6, 6, Op::kOpenWrite, 0},
      {Op::kWrite, "KALDER.DIC", 6, 20, Op::kOpenWrite, 0},
      {Op::kWrite, "KALDER.DIC", 6, 8, Op::kOpenWrite, 20},
      {Op::kSeek, "KALDER.DIC", 6, 0, Op::kOpenWrite, 0},
      {Op::kWrite, "KALDER.DIC", 6, 20, Op::kOpenWrite, 0},
      {Op::kRead, "KALDER.ADD", 7, 6, Op::kOpenRead, -1},
  };
  struct Case {
    OpRole role;
    int number;  // 0: none
  } const cases[] = {
      {role(Op::kRead), 2},
      {role(Op::kRead, "KALDER.ADD"), 8},
      {role(Op::kWrite, "KALDER.DIC"), 4},
      {role(Op::kWrite, "KALDER.DIC").number(2), 5},
      {role(Op::kWrite, "KALDER.DIC").last(), 7},
      {role(Op::kWrite, "KALDER.DIC").at(20), 5},
      {role(Op::kWrite, "KALDER.DIC").at(0).last(), 7},
      {role(Op::kWrite, "KALDER.DIC").at(0).number(3), 0},
      {role(Op::kRead, "KALDER.DIC").written(), 0},
      {role(Op::kRead, "KALDER.DIC").read(), 2},
      {role(Op::kSeek).written().at(0), 6},
      {role(Op::kFlush, "KALDER.DIC"), 0},
      {role(Op::kFlush, "KALDER.DIC").last(), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(operation_number(log, c.role), c.number) << c.role.describe();
  }
  EXPECT_EQ(role(Op::kWrite, "KALDER.DIC").written().at(0).last().describe(),
            "the last write of KALDER.DIC opened by open_write at byte 0");
  EXPECT_EQ(role(Op::kRead).number(2).describe(), "read 2 of any file");
}

}  // namespace
}  // namespace dorvant::testing
