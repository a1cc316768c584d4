#include "run/record_messages.h"

#include <cstring>

namespace dorvant {

const char* record_message(Disposition disposition) {
  switch (disposition) {
    case Disposition::kAdded:
      return "\n  Adding %s";
    case Disposition::kAlreadyPresent:
      return "\n *** %s *** Word already in dictionary";
    case Disposition::kDeleted:
      return "\nDeleting %s";
    case Disposition::kNotInDictionary:
      return "\n *** %s *** not in dictionary. Cannot delete.";
    case Disposition::kBlockFullNotAdded:
      return "\n *** %s *** Block full. Word not added.";
    case Disposition::kBlockFullNotDeleted:
      return "\n *** %s *** Block full. Word not deleted.";
    case Disposition::kDictionaryFullNotAdded:
      return "\n *** %s *** Dictionary full. Word not added.";
    case Disposition::kDictionaryFullNotDeleted:
      return "\n *** %s *** Dictionary full. Word not deleted.";
    case Disposition::kBeforeFirstBlock:
      return "\n *** %s *** comes before the first block of the dictionary. "
             "Record skipped.";
  }
  return "";
}

void ConsoleRecordReporter::report(Disposition disposition, const char* word) {
  // The word is text of the list, whatever its check let through.
  say_outside(console_, record_message(disposition), word, std::strlen(word));
  // A word already there, or not there to delete, is as its request asks;
  // a refused record is not, and erasing the list would lose it.
  switch (disposition) {
    case Disposition::kBlockFullNotAdded:
    case Disposition::kBlockFullNotDeleted:
    case Disposition::kDictionaryFullNotAdded:
    case Disposition::kDictionaryFullNotDeleted:
    case Disposition::kBeforeFirstBlock:
      ++not_applied_;
      break;
    case Disposition::kAdded:
    case Disposition::kAlreadyPresent:
    case Disposition::kDeleted:
    case Disposition::kNotInDictionary:
      break;
  }
}

}  // namespace dorvant
