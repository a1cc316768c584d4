// Sizes and limits of the dictionary format and of the run's buffers.
#ifndef DORVANT_DICTIONARY_LIMITS_H_
#define DORVANT_DICTIONARY_LIMITS_H_

#include <cstdint>

namespace dorvant {

constexpr int kMaxBlocks = 600;
constexpr int kMaxWraps = 20;
constexpr uint16_t kBufferSize = 15000;    // BlockBuffer, OutputBuffer
constexpr uint16_t kTransferSize = 14990;  // one read of a copy or the list
constexpr int32_t kSegmentSize = 65536;
constexpr int32_t kMaxDictionaryReach = kMaxWraps * kSegmentSize;
constexpr int kMaxWordLength = 40;    // letters of a dictionary word
constexpr int kMaxPrefixCount = 38;   // largest prefix count byte
constexpr int kHeaderFixedBytes = 6;  // block count, wrap count, carried word

}  // namespace dorvant

#endif  // DORVANT_DICTIONARY_LIMITS_H_
