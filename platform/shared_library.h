// Shared libraries opened when first needed rather than at the start of
// every program: the code of a login or an alert delivery loads its library
// (PAM, libcurl) itself, so the requests that reach neither do not pay for
// loading it and the dozens of libraries it brings.
#ifndef SFY_PLATFORM_SHARED_LIBRARY_H_
#define SFY_PLATFORM_SHARED_LIBRARY_H_

// The sonames of the libraries loaded this way.
inline constexpr const char kPamLibrary[] = "libpam.so.0";
inline constexpr const char kCurlLibrary[] = "libcurl.so.4";

// The address of the function `name` of the library `soname`, which is
// loaded (with every symbol bound at once) on first use and stays loaded for
// the rest of the process; nullptr when the library or the function cannot
// be found.
void* Library_Function(const char* soname, const char* name);

// Library_Function as a pointer of the function's own type F.
template <typename F>
F Library_Function_As(const char* soname, const char* name) {
  return reinterpret_cast<F>(Library_Function(soname, name));
}

#endif  // SFY_PLATFORM_SHARED_LIBRARY_H_
