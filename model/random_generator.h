// The program's random generator: L'Ecuyer's combined multiplicative
// congruential generator (moduli 2147483563 and 2147483399, multipliers
// 40014 and 40692), which the random shaking of groups and the side-chain
// annealing draw from. It restarts at fixed seeds, so a run repeats exactly.
#pragma once

#include <cstdint>

extern int32_t gRandomSeed1;
extern int32_t gRandomSeed2;
void ResetRandomGenerator();  // 12415, 22217
// The next uniform value in (0, 1): z / 2147483563.
double NextUniform();
// Moves the generator on by count draws at once (the same state as count
// calls of NextUniform, found by modular powers: a seed of two billion
// skips as fast as a seed of three).
void SkipRandomDraws(uint64_t count);
