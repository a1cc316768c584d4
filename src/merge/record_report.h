// What became of each record in the merge, and the interface through which
// the pass tells it.
//
// The pass reports every record exactly once, in record order, after the
// record has been dealt with. The run's reporter turns each disposition
// into its console message; another reporter may count them or print them
// otherwise, and the dictionary comes out the same.
#ifndef DORVANT_MERGE_RECORD_REPORT_H_
#define DORVANT_MERGE_RECORD_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dorvant {

enum class Disposition : uint8_t {
  kAdded,
  kAlreadyPresent,         // an addition of a word the dictionary holds
  kDeleted,
  kNotInDictionary,        // a deletion of a word the dictionary lacks
  kBlockFullNotAdded,      // the block would pass 15000 bytes
  kBlockFullNotDeleted,
  kDictionaryFullNotAdded,  // a block start would pass 20 segments
  kDictionaryFullNotDeleted,
  kBeforeFirstBlock,       // the word's key lies below the first block key
};

class RecordReporter {
 public:
  virtual ~RecordReporter() = default;
  // word: the record's word in stored form.
  virtual void report(Disposition disposition, std::string_view word) = 0;
};

}  // namespace dorvant

#endif  // DORVANT_MERGE_RECORD_REPORT_H_
