#include "platform/crypto_library.h"

#include <openssl/crypto.h>

bool Start_Crypto_Library() {
  // The first initialisation decides: later implicit ones add nothing, so
  // the configuration file is never read.
  return OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
}
