#include "merge/merge_pass.h"

namespace dorvant {

// No record is applied yet: the rest of the source is copied whole.
void merge_pass(Run& run) { begin_offset_edits(run.index); }

}  // namespace dorvant
