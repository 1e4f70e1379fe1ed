// Which of the system's random sources this process draws from.
#pragma once

namespace kavrin::platform::win32 {

enum class RandomSource {
  process_prng,   // ProcessPrng of bcryptprimitives.dll (Windows 10 and later)
  bcrypt_system,  // BCryptGenRandom with the system-preferred generator
};

RandomSource active_random_source();

}  // namespace kavrin::platform::win32
