/*
 * Gets the backup drive letter and the closing yes or no, from the options or from typed lines.
 * Both questions share the answer buffer in run.files: each starts it with a character that its
 * loop does not accept, unless an option supplies one, and read_answer replaces it until it fits.
 * When input ends first, the drive question ends the run and the erase question keeps the list.
 */
#include "run/console_answers.h"


namespace dorvant {

bool read_answer(Run& run) {
  char* line = run.typed_line;
  if (!run.console.read_line(line, kTypedLineSize)) return false;
  for (int i = 0; i < 40; ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    // The null that closes the line is below 0x41 and ends the scan too. "b:" stops at the colon
    // and leaves 'B'; an empty line stops at once and leaves the former letter, so that the
    // callers' loops ask again.
    if (c < 0x41 || c > 0x7A) break;
    run.files.answer[0] = static_cast<char>(c & ~0x20);
  }
  return true;
}

StepOutcome ask_backup_drive(Run& run) {
  run.files.answer[0] = '?';
  run.files.answer[1] = ':';
  run.files.answer[2] = '\0';
  // An option that is no capital letter does not pass the test below, so the question is still
  // asked.
  if (run.options.drive != 0) run.files.answer[0] = run.options.drive;
  for (;;) {
    unsigned char letter = static_cast<unsigned char>(run.files.answer[0]);
    if (letter >= 'A' && letter <= 'Z') return go_on();
    say(run.console,
        "\n\nEnter the drive letter where sufficient room exists\n"
        "      to save a backup copy of KALDER.DIC. -------> ");
    // Nothing was typed: no backup, no file touched.
    if (!read_answer(run)) return ended(Ending::kNoDriveAnswer);
  }
}

// One line, so that the user knows before answering what erasing the
// list would lose.
static void report_requests_not_applied(Run& run) {
  const int32_t count = run.list.not_used + run.records_not_applied;
  const int16_t read_up_to = run.list.read_up_to;
  if (count == 0 && read_up_to == 0) return;
  if (count == 0) {
    say_number(run.console, "\n*** The list past line %d was not read.",
               read_up_to);
    return;
  }
  if (count == 1) {
    say(run.console, "\n*** 1 request in KALDER.ADD was not applied");
  } else {
    say_number(run.console, "\n*** %d requests in KALDER.ADD were not applied",
               count);
  }
  if (read_up_to > 0) {
    say_number(run.console, ", and the list past line %d was not read",
               read_up_to);
  }
  say(run.console, ".");
}

Status offer_list_erase(Run& run) {
  report_requests_not_applied(run);
  run.files.answer[0] = run.options.erase != 0 ? run.options.erase : 'A';
  while (run.files.answer[0] != 'Y' && run.files.answer[0] != 'N') {
    say(run.console, "\nDo you want to erase the KALDER.ADD file? (Y/N)  ");
    if (!read_answer(run)) {
      say(run.console, "\nNo answer given: KALDER.ADD kept.");
      return {};
    }
  }
  if (run.files.answer[0] == 'N') return {};
  // Only the very list that was read goes: not one that another program
  // wrote or put in its place meanwhile.
  FileIdentity now;
  // A list that cannot be identified counts as changed, and now is not looked at in that case.
  if (!run.platform.files.identify_name("KALDER.ADD", &now).ok() ||
      !now.unchanged_since(run.files.list_identity)) {
    say(run.console,
        "\n*** KALDER.ADD changed during the run, so it was not erased.");
    return {};
  }
  Status removal = run.platform.files.remove("KALDER.ADD");
  if (!removal.ok()) {
    say(run.console, "\n*** Could not erase KALDER.ADD");
    return removal;
  }
  say(run.console, "\nKALDER.ADD erased.");
  return {};
}

}  // namespace dorvant
