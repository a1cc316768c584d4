/*
 * Narrows a role by copying it and changing one field, so that calls chain, and turns the finished
 * role into text or into a place in an operation log. A field left at its default (empty file,
 * kAllocate, a negative position) filters nothing, and describe() and operation_number() read
 * these defaults alike.
 */
#include "support/op_role.h"

namespace dorvant::testing {

OpRole OpRole::written() const {
  OpRole role = *this;
  role.opened_by = Op::kOpenWrite;
  return role;
}

OpRole OpRole::read() const {
  OpRole role = *this;
  role.opened_by = Op::kOpenRead;
  return role;
}

OpRole OpRole::at(int64_t byte) const {
  OpRole role = *this;
  role.position = byte;
  return role;
}

OpRole OpRole::number(int n) const {
  OpRole role = *this;
  role.nth = n;
  return role;
}

std::string OpRole::describe() const {
  // Appended piece by piece: a literal put in front of a temporary string
  // makes g++ 12 warn of an overlap (-Wrestrict) at -O2 and above.
  std::string text;
  if (nth == kLast) text += "the last ";
  text += op_name(op);
  if (nth != kLast) {
    text += ' ';
    text += std::to_string(nth);
  }
  text += " of ";
  text += file.empty() ? std::string("any file") : file;
  if (opened_by != Op::kAllocate) {
    text += " opened by ";
    text += op_name(opened_by);
  }
  if (position >= 0) {
    text += " at byte ";
    text += std::to_string(position);
  }
  return text;
}

// The result counts from 1 and includes operations that do not match: with matches at indexes 2
// and 5, nth 1 gives 3, kLast gives 6 and nth 3 gives 0.
int operation_number(const std::vector<OpRecord>& log, const OpRole& role) {
  int seen = 0;
  int last = 0;
  for (size_t i = 0; i < log.size(); ++i) {
    const OpRecord& record = log[i];
    if (record.op != role.op) continue;
    if (!role.file.empty() && record.name != role.file) continue;
    if (role.opened_by != Op::kAllocate && record.opened_by != role.opened_by) {
      continue;
    }
    if (role.position >= 0 && record.position != role.position) continue;
    last = static_cast<int>(i) + 1;
    if (++seen == role.nth) return last;
  }
  return role.nth == OpRole::kLast ? last : 0;
}

}  // namespace dorvant::testing
