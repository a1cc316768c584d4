// The signals that ask a program to stop (interrupt, terminate, hang-up,
// quit), held off around the steps that must not be cut short.
#ifndef DORVANT_PLATFORM_SIGNALS_H_
#define DORVANT_PLATFORM_SIGNALS_H_

namespace dorvant {

class Signals {
 public:
  virtual ~Signals() = default;

  // Holds the stop signals until release_signals, which gives the number
  // of one that arrived meanwhile (of several, the first in that order),
  // or 0. Those that arrived then have no further effect.
  virtual void hold_signals() = 0;
  virtual int release_signals() = 0;
};

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_SIGNALS_H_
