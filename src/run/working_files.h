// The files of a run: opening the dictionary and the list, the backup copy
// on the chosen drive, and re-opening the backup as the source of the
// rebuild.
#ifndef DORVANT_RUN_WORKING_FILES_H_
#define DORVANT_RUN_WORKING_FILES_H_

#include <cstdint>

#include "run/run.h"
#include "run/run_ending.h"

namespace dorvant {

// KALDER.DIC opened and locked for the run; the endings of exit 1 when not.
StepOutcome open_dictionary(Run& run);
// KALDER.ADD opened and examined; kListUnopened when not.
StepOutcome open_update_list(Run& run);

// Refuses, with kDictionaryUnsound and what is wrong, a KALDER.DIC whose
// header does not describe it. The source is left at its first byte.
StepOutcome check_dictionary(Run& run);
// Names each VESKOR.BAK, here or on a drive, whose header is sound: the
// way back after a run that was cut short.
void point_to_backups(Run& run);

// Copies from where from and to stand to the end of from; the failure
// names both files (files.no_room tells whether the disk was full).
Status copy_stream(Run& run, File& from, File& to);

// The new backup: written under a temporary name beside VESKOR.BAK,
// flushed, renamed over it and its directory entry flushed, so that
// VESKOR.BAK is at every moment the older backup whole or the new one
// whole. The endings of exit 2 or 4 on failure, kStoppedBeforeBackup for
// a request to stop meanwhile.
StepOutcome make_backup(Run& run);
// VESKOR.BAK opened again as the rebuild's source; kSourceUnopened when it
// cannot be, or is no longer the file written.
StepOutcome open_rebuild_source(Run& run);

// Writes out the transcript held so far, before each step that makes
// something durable, so that a log of a run killed there shows how far
// it came.
void flush_transcript(Run& run);

// Whether the name KALDER.DIC still reaches the file that the run opened
// and locked; kDictionaryReplaced, with its cause, when not.
StepOutcome dictionary_still_named(Run& run);

// The rebuild window: from just before KALDER.DIC is emptied until the new
// dictionary (or the old one put back) is whole on the disk, the run holds
// the dictionary's window lock exclusively, waiting for readers that hold
// it shared; they wait meanwhile. kWindowUnlocked, nothing changed, when
// it cannot be taken.
StepOutcome take_rebuild_window(Run& run);
void release_rebuild_window(Run& run);

// After a failure once KALDER.DIC has been emptied: the dictionary put
// back from the backup that the run holds, and said so; where that fails
// too, the restore advice.
void restore_dictionary(Run& run);
// The advice to copy the backup back, naming it only while its name
// still reaches the file that the run wrote.
void print_restore_advice(Run& run);

}  // namespace dorvant

#endif  // DORVANT_RUN_WORKING_FILES_H_
