// The dry run (--dry-run): the dictionary and the list read and checked as
// for an update, then the merge pass itself run with KALDER.DIC as its
// source into the run's image in memory, so that each request gets the
// very line a real run would print for it, in the same order. Then a
// summary. The whole run goes through a ReadOnlyPlatform: no file is
// written, created or opened for writing. A dry run refuses, as an update
// does, a dictionary that another run holds locked; it takes the lock only
// to learn that and lets it go at once.
#ifndef DORVANT_RUN_DRY_RUN_H_
#define DORVANT_RUN_DRY_RUN_H_

#include "run/run.h"
#include "run/run_ending.h"

namespace dorvant {

// Runs the merge pass over KALDER.DIC, which check_dictionary left at its
// first byte, and reports. A dictionary that the pass finds damaged ends
// the run with kDryRunFault (exit 9), as the update would end; otherwise
// the run is done (exit 0).
StepOutcome dry_run(Run& run);

}  // namespace dorvant

#endif  // DORVANT_RUN_DRY_RUN_H_
