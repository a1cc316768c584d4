// The run's fixed texts as the tests expect to see them, with the backup
// on drive C, and small helpers for comparing transcripts.
#ifndef DORVANT_TESTS_SUPPORT_RUN_TEXTS_H_
#define DORVANT_TESTS_SUPPORT_RUN_TEXTS_H_

#include <string>

namespace dorvant::testing {

inline const std::string kAdvice =
    "\nDORVANT assumes you are in the directory with the files:\n"
    "       KALDER.DIC\n       KALDER.ADD";
inline const std::string kDriveQuestion =
    "\n\nEnter the drive letter where sufficient room exists\n"
    "      to save a backup copy of KALDER.DIC. -------> ";
inline const std::string kEraseQuestion =
    "\nDo you want to erase the KALDER.ADD file? (Y/N)  ";
inline const std::string kSuccess = "\n\nKALDER dictionary successfully updated.";
inline const std::string kCannotBackUp =
    "\n\n*** Cannot make backup copy of KALDER.DIC";
inline const std::string kNoRoom = "\n*** Insufficient room on drive C:.";
inline const std::string kRestore =
    "\nCopy your backup file, C:VESKOR.BAK, back to KALDER.DIC";
inline const std::string kProblemLine =
    "\n*** Problem constructing new dictionary.";
// A rebuild that failed before KALDER.DIC was emptied.
inline const std::string kUnchanged = "\n    KALDER.DIC has not been changed.";
inline const std::string kProblemUnchanged = kProblemLine + kUnchanged;
// One that failed after, the dictionary put back from the backup.
inline const std::string kPutBack =
    "\n    KALDER.DIC has been put back as it was before the run.";
inline const std::string kProblemPutBack = kProblemLine + kPutBack;
// One whose putting back failed too.
inline const std::string kProblem = kProblemLine + kRestore;
// ...and whose backup could not be found to be the one the run made.
inline const std::string kNotPutBack =
    "\n*** KALDER.DIC could not be put back, and C:VESKOR.BAK cannot be "
    "found to be the backup this run made.";
inline const std::string kCannotCreate =
    "\n\n*** Cannot create new KALDER.DIC file.";
inline const std::string kWindowRefused =
    "\n\n*** Cannot lock the KALDER.DIC file."
    "\n    Nothing has been changed: the update was not applied.";
inline const std::string kReplaced =
    "\n\n*** KALDER.DIC was replaced by another file during the run."
    "\n    Nothing has been changed: the update was not applied.";

// The name that a new backup on drive C is made under, before its random
// part, as the fault platform records it until it is renamed to VESKOR.BAK.
inline const std::string kNewBackup = "C:VESKOR.BAK.new-";
inline const std::string kBackupUnopened =
    "\n\n*** Cannot open file C:VESKOR.BAK ... Check drive.";

inline const std::string kDictionaryInUse =
    "\n\n*** Another run of DORVANT is using KALDER.DIC."
    "\n    Nothing has been changed: try again when it has ended.";
inline const std::string kBackupInUse =
    "\n\n*** Another run of DORVANT is using C:VESKOR.BAK."
    "\n    Nothing has been changed: try again when it has ended.";
inline const std::string kStoppedBeforeBackup =
    "\n\n*** DORVANT was asked to stop before the backup was in place."
    "\n    Nothing has been changed.";
inline const std::string kRebuiltBeforeStop =
    "\n\n*** DORVANT was asked to stop. KALDER.DIC was rebuilt whole first, "
    "with the changes.";

inline bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// What the merge reported: the messages between the backup and the end.
inline std::string merge_messages(const std::string& output) {
  const std::string begin = "\n\nCreating VESKOR.BAK .....";
  const std::string end = "\n\nKALDER dictionary successfully updated.";
  size_t from = output.find(begin);
  if (from == std::string::npos) return "";
  from += begin.size();
  size_t to = output.find(end, from);
  if (to == std::string::npos) to = output.size();
  return output.substr(from, to - from);
}

// What a dry run told of the records: its lines between the heading and
// the summary, in the form of merge_messages.
inline std::string dry_run_messages(const std::string& output) {
  const std::string begin = "\n\nDry run: what the update would do.";
  size_t from = output.find(begin);
  if (from == std::string::npos) return "<no dry-run heading>";
  from += begin.size();
  return output.substr(from, output.find("\n\nDry run: ", from) - from);
}

}  // namespace dorvant::testing

#endif  // DORVANT_TESTS_SUPPORT_RUN_TEXTS_H_
