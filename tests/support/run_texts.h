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
inline const std::string kProblem =
    "\n*** Problem constructing new dictionary." + kRestore;

inline const std::string kDictionaryInUse =
    "\n\n*** Another run of DORVANT is using KALDER.DIC."
    "\n    Nothing has been changed: try again when it has ended.";
inline const std::string kBackupInUse =
    "\n\n*** Another run of DORVANT is using C:VESKOR.BAK."
    "\n    Nothing has been changed: try again when it has ended.";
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
