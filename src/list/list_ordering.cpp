#include "list/list_ordering.h"

namespace dorvant {

void order_records(Run&) {}

}  // namespace dorvant
