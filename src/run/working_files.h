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

// Copies from where source and target stand to the end of the source
// with the platform's copy. 0, or -1 when the copy failed (files.no_room
// tells whether the disk was full).
int16_t copy_stream(Run& run);

void make_backup(Run& run);         // exit 2 or 4 on failure
void open_rebuild_files(Run& run);  // exit 5 or 6 on failure
void print_restore_advice(Run& run);

// Closes each handle that refers to a file the run opened, then resets the
// handles. Returns false if a close failed.
bool close_working_files(Run& run);

}  // namespace dorvant

#endif  // DORVANT_RUN_WORKING_FILES_H_
