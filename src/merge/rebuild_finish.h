// The end of a rebuild: the working offsets committed and the final header
// written over the placeholder at the start of the target.
#ifndef DORVANT_MERGE_REBUILD_FINISH_H_
#define DORVANT_MERGE_REBUILD_FINISH_H_

#include "run/run.h"

namespace dorvant {

// Commits the offsets and writes the final header; ends the run with exit 9
// when the header cannot be written whole.
void finish_rebuild(Run& run);

}  // namespace dorvant

#endif  // DORVANT_MERGE_REBUILD_FINISH_H_
