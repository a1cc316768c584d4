// The files of a run: opening the dictionary and the list, the backup copy
// on the chosen drive, re-opening the backup as the source of the rebuild,
// and closing.
#ifndef DORVANT_RUN_WORKING_FILES_H_
#define DORVANT_RUN_WORKING_FILES_H_

#include <cstdint>

#include "run/run.h"

namespace dorvant {

void reset_working_handles(Run& run);
void open_dictionary(Run& run);   // exit 1 on failure
void open_update_list(Run& run);  // exit 1 on failure
[[noreturn]] void end_with_directory_advice(Run& run);

// Refuses, with exit 1, a KALDER.DIC whose header does not describe it.
// The source is left at its first byte.
void check_dictionary(Run& run);

// Copies from where from and to stand to the end of from with the
// platform's copy. 0, or -1 when the copy failed (files.no_room tells
// whether the disk was full).
int16_t copy_stream(Run& run, Handle from, Handle to);

// The new backup: written under a temporary name beside VESKOR.BAK,
// flushed, renamed over it and its directory entry flushed, so that
// VESKOR.BAK is at every moment the older backup whole or the new one
// whole. Exit 2 or 4 on failure, 128 and the signal's number for a request
// to stop meanwhile.
void make_backup(Run& run);
// VESKOR.BAK opened again as the rebuild's source; exit 5 when it cannot
// be, or is no longer the file written.
void open_rebuild_source(Run& run);

// Writes out the transcript held so far, before each step that makes
// something durable, so that a log of a run killed there shows how far
// it came.
void flush_transcript(Run& run);

// Whether the name KALDER.DIC still reaches the file that the run opened
// and locked; when not, the cause is noted.
bool dictionary_still_named(Run& run);

// The rebuild window: from just before KALDER.DIC is emptied until the new
// dictionary (or the old one put back) is whole on the disk, the run holds
// the dictionary's window lock exclusively, waiting for readers that hold
// it shared; they wait meanwhile. Exit 6, nothing changed, when it cannot
// be taken.
void take_rebuild_window(Run& run);
void release_rebuild_window(Run& run);

// After a failure once KALDER.DIC has been emptied: the dictionary put
// back from the backup that the run holds, and said so; where that fails
// too, the restore advice.
void restore_dictionary(Run& run);
// The advice to copy the backup back, naming it only while its name
// still reaches the file that the run wrote.
void print_restore_advice(Run& run);

// Closes the source and the list, the handles that only read, then resets
// them. Returns false if a close failed.
bool close_working_files(Run& run);

}  // namespace dorvant

#endif  // DORVANT_RUN_WORKING_FILES_H_
