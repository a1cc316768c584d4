#include "run/working_files.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "dictionary/header_io.h"
#include "dictionary/limits.h"

namespace dorvant {

void reset_working_handles(Run& run) {
  run.files.source = 0;
  run.files.list = 0;
  run.files.target = 0;
}

[[noreturn]] void end_with_directory_advice(Run& run) {
  say(run.console,
      "\nDORVANT assumes you are in the directory with the files:\n"
      "       KALDER.DIC\n"
      "       KALDER.ADD");
  end_program(1);
}

void open_dictionary(Run& run) {
  run.files.source = run.platform.open_read("KALDER.DIC", ReadMode::kBinary);
  if (run.files.source < 0) {
    say(run.console, "\n\n*** Cannot open the KALDER.DIC file");
    end_with_directory_advice(run);
  }
}

void open_update_list(Run& run) {
  run.files.list = run.platform.open_read("KALDER.ADD", ReadMode::kText);
  if (run.files.list < 0) {
    say(run.console, "\n\n*** Cannot open the KALDER.ADD file");
    end_with_directory_advice(run);
  }
}

void check_dictionary(Run& run) {
  LayoutProblem problem;
  if (check_dictionary_header(run.platform, run.files.source, &problem)) {
    return;
  }
  say(run.console, "\n\n*** KALDER.DIC is not a sound dictionary: %s.",
      problem.text);
  say(run.console, "\n    Nothing has been changed.");
  close_working_files(run);
  end_program(1);
}

int16_t copy_stream(Run& run) {
  for (;;) {
    const int32_t copied =
        run.platform.copy(run.files.source, run.files.target, INT32_MAX);
    if (copied < 0) {
      run.files.no_room = run.platform.last_error() == kErrorNoSpace;
      run.files.copy_failed = FileOperation::kCopy;
      return -1;
    }
    if (copied == 0) return 0;
  }
}

void make_backup(Run& run) {
  std::memcpy(run.files.backup_name, run.files.answer, 2);
  std::strcpy(run.files.backup_name + 2, "VESKOR.BAK");
  run.files.target = run.platform.open_write(run.files.backup_name);
  if (run.files.target < 0) {
    say(run.console, "\n\n*** Cannot open file %s ... Check drive.",
        run.files.backup_name);
    close_working_files(run);
    end_program(2);
  }
  say(run.console, "\n\nCreating VESKOR.BAK .....");
  bool whole = copy_stream(run) == 0;
  // The backup must be on the disk before KALDER.DIC is emptied.
  if (whole && run.platform.flush_to_disk(run.files.target) != 0) {
    whole = false;
    run.files.no_room = run.platform.last_error() == kErrorNoSpace;
  }
  if (whole && run.platform.flush_directory(run.files.backup_name) != 0) {
    whole = false;
    run.files.no_room = false;
  }
  if (whole) {
    Handle target = run.files.target;
    run.files.target = 0;
    if (run.platform.close(target) != 0) {
      whole = false;
      run.files.no_room = run.platform.last_error() == kErrorNoSpace;
    }
  }
  if (!whole) {
    say(run.console, "\n\n*** Cannot make backup copy of KALDER.DIC");
    if (run.files.no_room) {
      say(run.console, "\n*** Insufficient room on drive %s.",
          run.files.answer);
    }
    close_working_files(run);
    end_program(4);
  }
  close_working_files(run);
}

void open_rebuild_files(Run& run) {
  run.files.source =
      run.platform.open_read(run.files.backup_name, ReadMode::kBinary);
  if (run.files.source < 0) {
    say(run.console, "\n\n*** Cannot open the %s file just created.",
        run.files.backup_name);
    close_working_files(run);
    end_program(5);
  }
  run.files.target = run.platform.open_write("KALDER.DIC");
  if (run.files.target < 0) {
    say(run.console, "\n\n*** Cannot create new KALDER.DIC file.");
    print_restore_advice(run);
    end_program(6);
  }
}

void print_restore_advice(Run& run) {
  say(run.console, "\nCopy your backup file, %s, back to KALDER.DIC",
      run.files.backup_name);
}

bool close_working_files(Run& run) {
  bool all_closed = true;
  for (Handle* handle :
       {&run.files.source, &run.files.list, &run.files.target}) {
    if (*handle > 0 && run.platform.close(*handle) != 0) all_closed = false;
    *handle = 0;
  }
  reset_working_handles(run);
  return all_closed;
}

}  // namespace dorvant
