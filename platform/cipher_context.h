// An OpenSSL cipher context owned by the code that made it, for the ciphers
// of sealed settings, passphrase boxes and rclone's obscured passwords.
#ifndef SFY_PLATFORM_CIPHER_CONTEXT_H_
#define SFY_PLATFORM_CIPHER_CONTEXT_H_

#include <openssl/evp.h>

#include <memory>

// Frees a cipher context (one of EVP_CIPHER_CTX_new's) when its owner goes.
struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// An owned cipher context: CipherCtx ctx(EVP_CIPHER_CTX_new()); null when
// that failed.
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

#endif  // SFY_PLATFORM_CIPHER_CONTEXT_H_
