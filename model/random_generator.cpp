// L'Ecuyer's combined generator (see random_generator.h).
#include "model/random_generator.h"

// Each seed steps by multiplication modulo its own modulus and their difference makes the draw; a
// seed must never be 0, since it would stay 0.
int32_t gRandomSeed1 = 12415;
int32_t gRandomSeed2 = 22217;

namespace {
constexpr int32_t kModulus1 = 2147483563;
constexpr int32_t kModulus2 = 2147483399;

// base^exponent mod modulus; every product stays below 2^62.
uint64_t PowerModulo(uint64_t base, uint64_t exponent, uint64_t modulus) {
  uint64_t result = 1;
  base %= modulus;
  while (exponent) {
    // Exponent 5, binary 101, multiplies in base^1 and base^4.
    if (exponent & 1) result = result * base % modulus;
    base = base * base % modulus;
    exponent >>= 1;
  }
  return result;
}
}  // namespace

void ResetRandomGenerator() {
  gRandomSeed1 = 12415;
  gRandomSeed2 = 22217;
}

double NextUniform() {
  // Schrage's decomposition keeps both products within 32 bits.
  int32_t k = gRandomSeed1 / 53668;
  // 53668 and 12211 are quotient and remainder of kModulus1 / 40014; a negative result needs one
  // modulus added.
  gRandomSeed1 = 40014 * (gRandomSeed1 - k * 53668) - k * 12211;
  if (gRandomSeed1 < 0) gRandomSeed1 += kModulus1;
  k = gRandomSeed2 / 52774;
  gRandomSeed2 = 40692 * (gRandomSeed2 - k * 52774) - k * 3791;
  if (gRandomSeed2 < 0) gRandomSeed2 += kModulus2;
  int32_t z = gRandomSeed1 - gRandomSeed2;
  // After a reset, 496773810 - 904054164 = -407280354 becomes 1740203208, about 0.8103; 0 wraps
  // too, so no draw is 0.
  if (z < 1) z += kModulus1 - 1;
  return static_cast<double>(z) / kModulus1;
}

void SkipRandomDraws(uint64_t count) {
  // A count of 0 gives power 1, leaving the seeds unchanged.
  gRandomSeed1 = static_cast<int32_t>(PowerModulo(40014, count, kModulus1) * static_cast<uint64_t>(gRandomSeed1) %
                                      kModulus1);
  gRandomSeed2 = static_cast<int32_t>(PowerModulo(40692, count, kModulus2) * static_cast<uint64_t>(gRandomSeed2) %
                                      kModulus2);
}
