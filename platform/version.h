// The product's version text.
#ifndef SFY_PLATFORM_VERSION_H_
#define SFY_PLATFORM_VERSION_H_

inline constexpr const char kSkyFerryVersion[] = "1.0.0";

#endif  // SFY_PLATFORM_VERSION_H_
