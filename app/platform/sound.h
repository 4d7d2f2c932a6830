#pragma once
// Sound sources and the random numbers that pick among clips.

#include <memory>
#include <string>

namespace kerrow::platform {

// One source plays one clip at a time: a new Play cuts off the last one.
class SoundSource {
 public:
  virtual ~SoundSource() = default;
  virtual void Play(const std::string& clip) = 0;  // clip: content path
};

class Audio {
 public:
  virtual ~Audio() = default;
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;
  // A new source; on a machine without audio it plays silently.
  virtual std::unique_ptr<SoundSource> NewSource() = 0;

 protected:
  Audio() = default;
};

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Uniform in [minInclusive, maxExclusive); minInclusive when the range is empty.
  virtual int Range(int minInclusive, int maxExclusive) = 0;
};

}  // namespace kerrow::platform
