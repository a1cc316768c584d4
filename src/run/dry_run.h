// The dry run (--dry-run): the dictionary and the list read and checked as
// for an update, then the merge pass itself run with KALDER.DIC as its
// source and a target whose writes go nowhere, so that each request gets
// the very line a real run would print for it, in the same order. Then a
// summary. The whole run goes through a ReadOnlyPlatform: no file is
// written, created, locked or opened for writing.
#ifndef DORVANT_RUN_DRY_RUN_H_
#define DORVANT_RUN_DRY_RUN_H_

#include "run/run.h"

namespace dorvant {

// Runs the merge pass over KALDER.DIC, which check_dictionary left at its
// first byte, and reports. The run's platform must be a ReadOnlyPlatform,
// whose sink is the target. A dictionary that the pass finds damaged ends
// the run with exit 9, as the update would end; otherwise the run goes on
// to its end with code 0.
void dry_run(Run& run);

}  // namespace dorvant

#endif  // DORVANT_RUN_DRY_RUN_H_
