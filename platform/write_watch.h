#pragma once
// Told of an output's writes, so that what the screen shows of a
// conversion keeps pace with what has reached the file: a file written
// behind takes a block and goes on, and only a later write says whether
// the block failed, by when the conversion has shown more progress than a
// file written in place would have let it reach.
namespace kestra {

class WriteWatch {
 public:
  virtual ~WriteWatch() = default;
  // A block was handed over; it may not be written yet.
  virtual void handed_over() = 0;
  // The oldest block handed over and not yet told of is written. More
  // than one block may be handed over before the first is known written.
  virtual void written() = 0;
  // A block handed over failed, and none after it was written: what was
  // shown since it was handed over never happened, as far as the file
  // goes.
  virtual void lost() = 0;
};

}  // namespace kestra
