// The crypt layer of an encrypted task's remote.  The remote named after the
// task stays the one name every run, listing and version path uses
// ("NAME:BUCKET/PATH"): for an encrypted task it is an rclone "combine"
// remote that maps the task's bucket onto an rclone "crypt" remote
// (NAME-crypt), which encrypts into the bucket of the storage remote
// (NAME-storage).  Paths, versions, the deletion guard and the preview thus
// work on real names without knowing the remote's kind.
#ifndef SFY_REMOTE_CRYPT_LAYER_H_
#define SFY_REMOTE_CRYPT_LAYER_H_

#include <json-c/json.h>

#include <string>
#include <vector>

// Record keys and view members of a task's encryption (all four fixed when
// the task is made; the passwords stored sealed).
inline constexpr const char kEncryptionEnableKey[] = "encryption_enable";
inline constexpr const char kEncryptionPasswordKey[] = "encryption_password";
inline constexpr const char kEncryptionSaltKey[] = "encryption_salt";
inline constexpr const char kEncryptionFilenamesKey[] = "encryption_filenames";
// The filename modes of rclone's crypt remote; the first is the default.
inline constexpr const char* kEncryptionFilenameModes[] = {"standard", "obfuscate", "off"};

// Suffixes of the sections that an encrypted remote NAME adds to rclone.conf.
inline constexpr const char kCryptLayerSuffix[] = "-crypt";
inline constexpr const char kCryptStorageSuffix[] = "-storage";

// The crypt settings of one remote, passwords in the clear (memory only;
// wiped when the object goes).
struct CryptSettings {
  bool enabled = false;
  std::string password;
  std::string salt;       // the second password; "" for none
  std::string filenames;  // one of kEncryptionFilenameModes
  std::string bucket;     // the bucket the layer covers
  ~CryptSettings();
};

// Why opening a view's crypt settings failed.
enum class CryptOpenResult {
  kOk,        // *settings filled (enabled false for a task without encryption)
  kPassword,  // a sealed password is missing or cannot be opened
  kBucket,    // the task's cloud path names no bucket
};

// Reads encryption_enable of a task view and, when on, opens its sealed
// passwords with the credential sealing key and takes its filename mode
// (default "standard") and its bucket: the first component of the cloud side
// (destination_path of a backup, the first source_folder_path of a restore).
CryptOpenResult Open_Crypt_Settings(json_object* view, CryptSettings* settings);

// The sections of the crypt layer and the combine remote for remote_name,
// given the storage remote's section text built under the name
// remote_name + kCryptStorageSuffix.  Passwords go in rclone's obscured
// form.  False when a value would not stay one line, the bucket is empty or
// holds a blank, '=', ':' or '/', the mode is unknown, or obscuring fails.
[[nodiscard]] bool Build_Crypt_Sections(const std::string& remote_name,
                                        const CryptSettings& settings, std::string* text);

// The names of every section a remote named remote_name may have in
// rclone.conf: the name itself, then its crypt layer and its storage remote.
std::vector<std::string> Remote_Section_Names(const std::string& remote_name);

// The remote name a section name belongs to: the name without the suffix of
// a crypt layer or storage remote.  Pure.
std::string Owning_Remote_Name(const std::string& section_name);

// The path on the crypt layer of an encrypted remote path "NAME:BUCKET/REST"
// ("NAME-crypt:REST"), which rclone's cryptcheck needs.  Any other text
// (a local path, an option) comes back as it was.  Pure.
std::string Crypt_Layer_Path(const std::string& remote_path);

#endif  // SFY_REMOTE_CRYPT_LAYER_H_
