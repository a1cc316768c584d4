// The merge pass: the ordered records applied to the dictionary in one
// forward pass from the source (the backup) to the target (the new
// KALDER.DIC). Untouched bytes are copied; blocks with records are loaded,
// walked once, edited and written out.
#ifndef DORVANT_MERGE_MERGE_PASS_H_
#define DORVANT_MERGE_MERGE_PASS_H_

#include "run/run.h"

namespace dorvant {

void merge_pass(Run& run);

}  // namespace dorvant

#endif  // DORVANT_MERGE_MERGE_PASS_H_
