// The two questions of a run and the reading of a typed answer.
#ifndef DORVANT_RUN_CONSOLE_ANSWERS_H_
#define DORVANT_RUN_CONSOLE_ANSWERS_H_

#include "run/run.h"
#include "run/run_ending.h"

namespace dorvant {

// Reads one typed line into the run's typed_line and sets the answer
// letter to the last of its leading run of characters 'A' to 'z' (at most
// 40 looked at), upper-cased by clearing bit 20h. Returns false when standard input
// has ended; the answer letter is then left as it was.
bool read_answer(Run& run);

// Asks for the drive until the answer letter is 'A' to 'Z', unless the
// options give it. kNoDriveAnswer when standard input ends first.
StepOutcome ask_backup_drive(Run& run);

// The closing dialogue: asks whether to erase KALDER.ADD, unless the
// options answer, and does so on Y. The failure of the erasure, if any.
Status offer_list_erase(Run& run);

}  // namespace dorvant

#endif  // DORVANT_RUN_CONSOLE_ANSWERS_H_
