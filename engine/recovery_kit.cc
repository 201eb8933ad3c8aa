/*
 * Makes the rclone configuration text with which an encrypted task's files can be read.
 * Make_Recovery_Kit loads the task, opens its account and takes the cloud folder from the task's
 * view. When folder names are encrypted, it defines a short-lived remote and asks rclone for the
 * folder's encrypted form; otherwise the plain folder serves. Build_Recovery_Kit then joins the
 * storage section and the crypt section over it, and touches the caller's string only on success.
 */
#include "engine/recovery_kit.h"

#include <unistd.h>

#include "engine/rclone_call.h"
#include "platform/json.h"
#include "platform/paths.h"
#include "platform/rclone_obscure.h"
#include "platform/secret_text.h"
#include "remote/crypt_layer.h"
#include "remote/defined_remote.h"
#include "store/task_store.h"
#include "store/task_views.h"

namespace {

// Plain ranges keep the answer independent of the locale, and each byte of a multi-byte UTF-8
// letter fails them.
bool Is_Name_Byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// The task's folder below its bucket ("bucket/a/b" -> "a/b"), from the cloud
// side of the view.
std::string Folder_Below_Bucket(json_object* view) {
  std::string path;
  // The cloud is the destination of a backup and the source in the other direction, so the bucket
  // path comes from a different key.
  if (Json_Text(view, "backup_mode") == "NAStoCloud") {
    path = Json_Text(view, "destination_path");
  } else {
    const std::vector<std::string> sources = Json_Text_List(view, "source_folder_path");
    if (!sources.empty()) path = sources.front();
  }
  // Slashes around the path don't count: "/bkt/a/b/" has start 1 and slash 4, leaves "a/b/" and
  // ends as "a/b". A path with only a bucket gives "", which stands for the whole bucket.
  const size_t start = path.find_first_not_of('/');
  if (start == std::string::npos) return "";
  const size_t slash = path.find('/', start);
  if (slash == std::string::npos) return "";
  std::string below = path.substr(slash + 1);
  while (!below.empty() && below.back() == '/') below.pop_back();
  return below;
}

// The encrypted form of `folder` on the crypt layer of the defined remote
// `remote_name` (rclone cryptdecode --reverse; folder names take the files'
// form).  "" for an empty folder; false when rclone fails.
bool Encrypted_Folder(const std::string& remote_name, const CryptSettings& crypt,
                      const std::string& folder, std::string* encrypted) {
  encrypted->clear();
  if (folder.empty()) return true;
  // Without name encryption folders keep their names (only files get ".bin").
  if (crypt.filenames == "off") {
    *encrypted = folder;
    return true;
  }
  std::string out;
  // The options come first: after "--" a folder that starts with '-' is
  // still a name.
  const int status =
      Run_Rclone_Capture({Rooted(kRclonePath), "--config=" + Rooted(kRcloneConfPath), "cryptdecode",
                          "--reverse", "--", remote_name + kCryptLayerSuffix + ":", folder},
                         &out);
  // One line: the name, " \t ", its encrypted form.
  const size_t tab = out.find(" \t ");
  // For "docs \t abc\n" the separator is at 4 and the line end at 10, so the name starts at 7 and
  // has 10 - 4 - 3 = 3 bytes.
  if (status != 0 || tab == std::string::npos) return false;
  const size_t end = out.find('\n', tab);
  *encrypted = out.substr(tab + 3, end == std::string::npos ? std::string::npos : end - tab - 3);
  // A carriage return left in the name would break the one-line "remote =" value of the kit.
  return !encrypted->empty() && encrypted->find_first_of("\r\n") == std::string::npos;
}

}  // namespace

std::string Recovery_Kit_Name(const std::string& task_name) {
  std::string name;
  // True while the previous byte was already replaced, so the three bytes " / " add a single '_'.
  bool in_run = false;
  for (char c : task_name) {
    if (Is_Name_Byte(c)) {
      name += c;
      in_run = false;
    } else if (!in_run) {
      name += '_';
      in_run = true;
    }
  }
  // The empty test must come first, as front() may not be called on an empty string.
  if (name.empty() || name.front() == '-') name = "task" + name;
  return name;
}

bool Build_Recovery_Kit(const std::string& name, const RemoteAccount& account,
                        const std::string& encrypted_folder, std::string* kit) {
  const CryptSettings& crypt = account.crypt;
  if (!crypt.enabled || crypt.password.empty() ||
      encrypted_folder.find_first_of("\r\n") != std::string::npos) {
    return false;
  }
  // The copy goes without its crypt layer because the crypt section is written below, over the
  // task's folder and under the kit's own name.
  RemoteAccount storage = account;
  storage.crypt.enabled = false;
  const std::string storage_name = name + kCryptStorageSuffix;
  SecretText text;
  RemoteFailure failure = RemoteFailure::kNone;
  if (Build_Remote_Section(storage_name, storage, &text.text, &failure) != 0) return false;
  SecretText password, salt;
  // rclone expects crypt passwords in its obscured form; a plain one in the file would not be
  // understood.
  if (Rclone_Obscure(crypt.password, &password.text) != 0) return false;
  // The salt is optional: an empty one is not obscured, and its "password2" line is then left out.
  if (!crypt.salt.empty() && Rclone_Obscure(crypt.salt, &salt.text) != 0) return false;
  text.text += "[" + name + "]\n";
  text.text += "type = crypt\n";
  text.text += "remote = " + storage_name + ":" + crypt.bucket +
               (encrypted_folder.empty() ? "" : "/" + encrypted_folder) + "\n";
  text.text += "filename_encryption = " + crypt.filenames + "\n";
  text.text += "password = " + password.text + "\n";
  if (!salt.text.empty()) text.text += "password2 = " + salt.text + "\n";
  text.text += "\n";
  // Only here does *kit change, so each false return above leaves the caller's text as it was.
  kit->swap(text.text);
  return true;
}

KitFailure Make_Recovery_Kit(const char* task_id, std::string* kit) {
  ConfSection section;
  // The order matters: the null test protects the id check, and only a valid id reaches the task
  // store.
  if (task_id == nullptr || !Is_Valid_Task_Id(task_id) ||
      SFY_Get_Task_Info(task_id, &section) != 0) {
    return KitFailure::kNoTask;
  }
  ScopedJson view(SFY_Json_From_Task_For_Backup(section));
  if (!view) return KitFailure::kNoTask;
  if (!Json_Bool(view.get(), kEncryptionEnableKey)) return KitFailure::kNotEncrypted;
  RemoteAccount account;
  if (Open_Remote_Account(view.get(), &account) != RemoteFailure::kNone || !account.crypt.enabled) {
    return KitFailure::kAccount;
  }
  const std::string folder = Folder_Below_Bucket(view.get());
  std::string encrypted;
  if (!folder.empty() && account.crypt.filenames != "off") {
    // The process id keeps the remotes of requests running at the same time in different processes
    // apart.
    const std::string remote_name = std::string(kTemporaryRemotePrefix) + std::to_string(getpid());
    if (Define_Remote(remote_name, account) != RemoteFailure::kNone) {
      // `held` does not exist yet at this point, so a partly defined remote has to be removed by
      // hand.
      Remove_Remote(remote_name);
      return KitFailure::kRemote;
    }
    // Lives to the end of this block, so that the remote is removed both when rclone fails and
    // when it succeeds.
    DefinedRemote held(remote_name, RemoteRemoval::kTakeLock);
    if (!Encrypted_Folder(remote_name, account.crypt, folder, &encrypted)) {
      return KitFailure::kRemote;
    }
  } else {
    encrypted = folder;
  }
  if (!Build_Recovery_Kit(Recovery_Kit_Name(Json_Text(view.get(), "task_name")), account, encrypted,
                          kit)) {
    return KitFailure::kRemote;
  }
  return KitFailure::kNone;
}

const char* Describe_Kit_Failure(KitFailure failure) {
  switch (failure) {
    case KitFailure::kNone: return "";
    case KitFailure::kNoTask: return "There is no such task.";
    case KitFailure::kNotEncrypted: return "The task does not encrypt its files.";
    case KitFailure::kAccount: return "The task's keys or passwords cannot be opened.";
    case KitFailure::kRemote: return "rclone could not prepare the kit.";
  }
  // Reached only by a value outside the enumeration.
  return "rclone could not prepare the kit.";
}
