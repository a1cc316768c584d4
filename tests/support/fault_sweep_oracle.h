// What a finished update must have left behind, judged from the outside:
// the dictionary check on a file image in memory, the words that an image
// holds, and whether the new words are the old ones with exactly the
// changes that the run reported. Shared by the fault and crash sweeps and
// by the fuzz target of whole runs.
#ifndef DORVANT_TESTS_SUPPORT_FAULT_SWEEP_ORACLE_H_
#define DORVANT_TESTS_SUPPORT_FAULT_SWEEP_ORACLE_H_

#include <string>
#include <vector>

namespace dorvant::testing {

// The problems that the kalder check finds in a dictionary image, each
// described; empty for a sound dictionary.
std::vector<std::string> dictionary_problems(const std::string& image);

// What is wrong with the dictionary image that a run left, judged twice so
// that a blind spot of one judge is not the other's: the kalder check's
// problems, then the first place where the words, in file order, part
// from model, the words the image must hold in byte order. Empty when both
// find it right.
std::vector<std::string> new_dictionary_problems(
    const std::string& image, const std::vector<std::string>& model);

// The words of each block of a dictionary image whose layout is sound, in
// file order; empty for an image whose header does not describe it.
std::vector<std::vector<std::string>> dictionary_blocks(
    const std::string& image);
// The same words, one list.
std::vector<std::string> dictionary_words(const std::string& image);

// Compares the words of the old and the new dictionary with the merge's
// messages in output ("  Adding w", "Deleting w", " *** w *** Word already
// in dictionary", " *** w *** not in dictionary. Cannot delete."): the new
// words must be the old ones, plus each word reported added and less each
// word reported deleted, and each report must fit the old words. Returns
// the first disagreement, or "" when all agree.
std::string changes_disagreement(const std::vector<std::string>& old_words,
                                 const std::vector<std::string>& new_words,
                                 const std::string& output);

}  // namespace dorvant::testing

#endif  // DORVANT_TESTS_SUPPORT_FAULT_SWEEP_ORACLE_H_
