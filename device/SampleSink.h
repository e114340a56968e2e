#pragma once

// Where an acquisition puts its samples, one at a time in stream order. The window's run
// fills its sample store; the command-line tool hands them to a file writer.

namespace ktv {

class SampleSink {
 public:
  // False ends the recording at once, as a stop request would; the sink knows why.
  virtual bool Put(double volts) = 0;

 protected:
  ~SampleSink() = default;
};

}  // namespace ktv
