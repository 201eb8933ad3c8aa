// Starting the crypto library (OpenSSL) only where a program uses it, and
// without its configuration file: nothing in that file is needed for the
// digests, random bytes and ciphers used here, and reading and parsing it
// costs every request that touches a session a few milliseconds.
#ifndef SFY_PLATFORM_CRYPTO_LIBRARY_H_
#define SFY_PLATFORM_CRYPTO_LIBRARY_H_

// Starts the library once per process with its built-in defaults; every
// later call returns at once.  True when it is ready (calls that follow
// then need no configuration file); false when it could not start.
bool Start_Crypto_Library();

#endif  // SFY_PLATFORM_CRYPTO_LIBRARY_H_
