/*
 * Opens a task's encryption settings and renders them as the crypt and combine sections that sit
 * on a storage section written by the caller. Open_Crypt_Settings fills a CryptSettings with clear
 * passwords; Build_Crypt_Sections checks that object again, obscures the passwords and writes the
 * text. The remaining functions are string helpers that share the builder's two suffixes, so a
 * section name can be derived from a remote's name and traced back to it.
 */
#include "remote/crypt_layer.h"

#include <cstring>

#include "platform/json.h"
#include "platform/rclone_obscure.h"
#include "platform/seal.h"
#include "platform/secret_text.h"
#include "platform/settings.h"

namespace {

bool Is_One_Line(const std::string& text) {
  return text.find_first_of("\r\n") == std::string::npos;
}

bool Is_Filename_Mode(const std::string& mode) {
  for (const char* known : kEncryptionFilenameModes) {
    if (mode == known) return true;
  }
  return false;
}

// The first component of a cloud path ("bucket/a/b" -> "bucket").
std::string First_Component(const std::string& path) {
  // Leading slashes are skipped, so "/bkt/a" and "bkt/a" both give "bkt"; "" and "//" give "".
  const size_t start = path.find_first_not_of('/');
  if (start == std::string::npos) return "";
  const size_t end = path.find('/', start);
  return path.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool Ends_With(const std::string& text, const char* suffix) {
  const size_t n = std::strlen(suffix);
  // The strict comparison refuses a text that is nothing but the suffix, so Owning_Remote_Name
  // returns "-crypt" as it is and not an empty name.
  return text.size() > n && text.compare(text.size() - n, n, suffix) == 0;
}

}  // namespace

CryptSettings::~CryptSettings() {
  Wipe(&password);
  Wipe(&salt);
}

CryptOpenResult Open_Crypt_Settings(json_object* view, CryptSettings* settings) {
  settings->enabled = Json_Bool(view, kEncryptionEnableKey);
  if (!settings->enabled) return CryptOpenResult::kOk;
  SecretText sealing_key;
  if (Get_Sealing_Key(&sealing_key.text) != 0) return CryptOpenResult::kPassword;
  const char* sealed = Json_Find_Text(view, kEncryptionPasswordKey);
  if (sealed == nullptr || Unseal_Text(sealed, &settings->password, sealing_key.text) != 0 ||
      settings->password.empty()) {
    return CryptOpenResult::kPassword;
  }
  const char* sealed_salt = Json_Find_Text(view, kEncryptionSaltKey);
  // A missing salt is allowed, but one that is present must open: going on without it would derive
  // other keys and make the existing cloud data unreadable.
  if (sealed_salt != nullptr && Unseal_Text(sealed_salt, &settings->salt, sealing_key.text) != 0) {
    return CryptOpenResult::kPassword;
  }
  const char* mode = Json_Find_Text(view, kEncryptionFilenamesKey);
  // The stored mode is taken unchecked here; an unknown one is refused later by
  // Build_Crypt_Sections.
  settings->filenames = mode != nullptr ? mode : kEncryptionFilenameModes[0];
  const bool upload = Json_Text(view, "backup_mode") == "NAStoCloud";
  std::string cloud_path;
  if (upload) {
    cloud_path = Json_Text(view, "destination_path");
  } else {
    const std::vector<std::string> sources = Json_Text_List(view, "source_folder_path");
    if (!sources.empty()) cloud_path = sources.front();
  }
  settings->bucket = First_Component(cloud_path);
  return settings->bucket.empty() ? CryptOpenResult::kBucket : CryptOpenResult::kOk;
}

bool Build_Crypt_Sections(const std::string& remote_name, const CryptSettings& settings,
                          std::string* text) {
  // The bucket ends up in "upstreams = BUCKET=LAYER:", a list that rclone splits at blanks and at
  // '='. A bucket "b kt" would therefore read as two upstreams.
  if (!settings.enabled || settings.password.empty() || !Is_Filename_Mode(settings.filenames) ||
      settings.bucket.empty() || settings.bucket.find_first_of(" \t=:/\r\n") != std::string::npos ||
      !Is_One_Line(remote_name)) {
    return false;
  }
  SecretText password, salt;
  if (Rclone_Obscure(settings.password, &password.text) != 0) return false;
  if (!settings.salt.empty() && Rclone_Obscure(settings.salt, &salt.text) != 0) return false;
  const std::string layer = remote_name + kCryptLayerSuffix;
  SecretText out;
  out.text = "[" + layer + "]\n";
  out.text += "type = crypt\n";
  out.text += "remote = " + remote_name + kCryptStorageSuffix + ":" + settings.bucket + "\n";
  out.text += "filename_encryption = " + settings.filenames + "\n";
  out.text += "password = " + password.text + "\n";
  if (!salt.text.empty()) out.text += "password2 = " + salt.text + "\n";
  out.text += "\n";
  out.text += "[" + remote_name + "]\n";
  out.text += "type = combine\n";
  out.text += "upstreams = " + settings.bucket + "=" + layer + ":\n";
  out.text += "\n";
  // The caller's text is replaced only here, after the last step that can fail, so a refusal
  // leaves it untouched.
  text->swap(out.text);
  return true;
}

std::vector<std::string> Remote_Section_Names(const std::string& remote_name) {
  return {remote_name, remote_name + kCryptLayerSuffix, remote_name + kCryptStorageSuffix};
}

std::string Owning_Remote_Name(const std::string& section_name) {
  for (const char* suffix : {kCryptLayerSuffix, kCryptStorageSuffix}) {
    if (Ends_With(section_name, suffix)) {
      return section_name.substr(0, section_name.size() - std::strlen(suffix));
    }
  }
  return section_name;
}

std::string Crypt_Layer_Path(const std::string& remote_path) {
  const size_t colon = remote_path.find(':');
  // A colon alone does not make a remote path: a local path such as "/a:b" or an option holding a
  // colon must pass through unchanged.
  if (colon == std::string::npos || colon == 0 || remote_path[0] == '/' || remote_path[0] == '-') {
    return remote_path;
  }
  const std::string rest = remote_path.substr(colon + 1);
  // For "id:/bkt/dst" the bucket starts at 1 and the slash after it is at 4, which leaves "dst"
  // and gives "id-crypt:dst". "id:bkt" has no such slash and gives "id-crypt:", the layer's root.
  const size_t start = rest.find_first_not_of('/');
  if (start == std::string::npos) return remote_path;
  const size_t slash = rest.find('/', start);
  const std::string below = slash == std::string::npos ? "" : rest.substr(slash + 1);
  return remote_path.substr(0, colon) + kCryptLayerSuffix + ":" + below;
}
