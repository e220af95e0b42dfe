#pragma once
// Source-over blending of N ARGB pixels at once (N = 8 or 16), as the Direct3D back end
// blends (source alpha and inverse source alpha on every channel, alpha included):
//   out.c = (s.c * a + d.c * (255 - a)) / 255   for c in r, g, b, and
//   out.a = (a * a + d.a * (255 - a)) / 255.
// It gives the destination back for a = 0 and the source for a = 255, so no pixel
// needs a branch. Two channels share a 32-bit lane as 16-bit fields (red and blue,
// green and alpha), so the products are 16-bit multiplies; x / 255 is
// (x + 1 + (x >> 8)) >> 8, exact for every x up to 255 * 255, and no field carries
// into its neighbour (the largest intermediate is 65280).
#include <cstdint>

// Blends sp[0..N-1] over dp[0..N-1]. (Pointers, not vectors, cross the call: a vector
// argument's ABI depends on the instruction set the caller was built for.)
#define VSN_BLEND_PIXELS(NAME, N)                                                         \
  __attribute__((always_inline)) inline void NAME(uint32_t* dp, const uint32_t* sp) {     \
    typedef uint32_t VU __attribute__((vector_size(N * 4)));                              \
    typedef uint16_t VH __attribute__((vector_size(N * 4)));                              \
    VU s, d;                                                                              \
    __builtin_memcpy(&s, sp, sizeof s);                                                   \
    __builtin_memcpy(&d, dp, sizeof d);                                                   \
    const VU m = (s ^ s) + 0x00FF00FFu;                                                   \
    const VU one = (s ^ s) + 0x00010001u;                                                 \
    const VU a = s >> 24;                                                                 \
    const VU a2 = a | (a << 16);                                                          \
    const VU ia2 = m - a2;                                                                \
    VU rb = (VU)((VH)(s & m) * (VH)a2 + (VH)(d & m) * (VH)ia2);                           \
    VU ag = (VU)((VH)((s >> 8) & m) * (VH)a2 + (VH)((d >> 8) & m) * (VH)ia2);             \
    rb = ((rb + one + ((rb >> 8) & m)) >> 8) & m;                                         \
    ag = ((ag + one + ((ag >> 8) & m)) >> 8) & m;                                         \
    const VU out = rb | (ag << 8);                                                        \
    __builtin_memcpy(dp, &out, sizeof out);                                               \
  }
VSN_BLEND_PIXELS(Blend8, 8)
VSN_BLEND_PIXELS(Blend16, 16)
#undef VSN_BLEND_PIXELS
