// Ordering the records: the line walk, an exchange sort by word, repeated
// words dropped (the earliest line's record kept), and each word's key.
#ifndef DORVANT_LIST_LIST_ORDERING_H_
#define DORVANT_LIST_LIST_ORDERING_H_

#include "run/run.h"

namespace dorvant {

void order_records(Run& run);

}  // namespace dorvant

#endif  // DORVANT_LIST_LIST_ORDERING_H_
