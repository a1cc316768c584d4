// Storage for the run's buffers, had from one place so that a test can
// refuse any allocation of it.
#ifndef DORVANT_PLATFORM_MEMORY_H_
#define DORVANT_PLATFORM_MEMORY_H_

#include <cstdint>

namespace dorvant {

class Memory {
 public:
  virtual ~Memory() = default;

  // bytes of storage; nullptr when none can be had.
  virtual uint8_t* allocate(int32_t bytes) = 0;
  // Gives back what allocate gave (nothing for nullptr).
  virtual void release(uint8_t* block) = 0;
};

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_MEMORY_H_
