// The check of a whole dictionary file, which kalder check reports: it
// lives in dictionary/dictionary_check.h, since a restore of a backup
// checks the backup with it too.
#ifndef DORVANT_TOOLS_DICTIONARY_CHECKER_H_
#define DORVANT_TOOLS_DICTIONARY_CHECKER_H_

#include "dictionary/dictionary_check.h"
#include "dictionary_file.h"

namespace dorvant::kalder {

using dorvant::check_dictionary;
using dorvant::check_first_key;
using dorvant::check_for_user;
using dorvant::CheckNotes;
using dorvant::describe;
using dorvant::Problem;

}  // namespace dorvant::kalder

#endif  // DORVANT_TOOLS_DICTIONARY_CHECKER_H_
