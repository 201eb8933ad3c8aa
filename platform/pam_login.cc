/*
 * Checks a login by running one PAM transaction through functions looked up in libpam at run time.
 * Pam_Check_Password passes a pointer to the password as the conversation's data, and PAM calls
 * Conversation back to fetch it while a step runs. The transaction is ended by its scoped owner on
 * every way out. Is_In_Admin_Group is independent of PAM and asks the system's user and group
 * databases.
 */
#include "platform/pam_login.h"

#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <sys/types.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/paths.h"
#include "platform/shared_library.h"

namespace {

// Answers every prompt that hides its input with the password, and every
// other prompt with nothing; messages are ignored.
int Conversation(int count, const struct pam_message** messages, struct pam_response** responses,
                 void* data) {
  if (count <= 0 || count > PAM_MAX_NUM_MSG || responses == nullptr) return PAM_CONV_ERR;
  const std::string* password = static_cast<const std::string*>(data);
  // PAM frees the array and the answers with free(), hence calloc and strdup. The zeroed entries
  // leave resp null, which is the empty answer for styles the loop skips.
  auto* answers = static_cast<struct pam_response*>(
      std::calloc(static_cast<size_t>(count), sizeof **responses));
  if (answers == nullptr) return PAM_BUF_ERR;
  for (int i = 0; i < count; ++i) {
    if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF) {
      answers[i].resp = strdup(password->c_str());
      if (answers[i].resp == nullptr) {
        // *responses is not set on this path, so the copies made so far have to be freed here.
        for (int j = 0; j < i; ++j) std::free(answers[j].resp);
        std::free(answers);
        return PAM_BUF_ERR;
      }
    }
  }
  *responses = answers;
  return PAM_SUCCESS;
}

// The functions of libpam, loaded at the first login of the process.
struct PamApi {
  int (*start)(const char*, const char*, const struct pam_conv*, pam_handle_t**);
  int (*start_confdir)(const char*, const char*, const struct pam_conv*, const char*,
                       pam_handle_t**);
  int (*end)(pam_handle_t*, int);
  int (*authenticate)(pam_handle_t*, int);
  int (*acct_mgmt)(pam_handle_t*, int);
};

// libpam's functions, or nullptr when the library or one of them is missing
// (then no login succeeds).
const PamApi* Pam() {
  static PamApi api;
  static bool loaded = false;
  // A failed lookup leaves loaded false, so the next login tries the library again; after a
  // success the table is reused.
  if (!loaded) {
    using Start = decltype(api.start);
    using StartConfdir = decltype(api.start_confdir);
    using End = decltype(api.end);
    using Step = decltype(api.authenticate);
    api.start = Library_Function_As<Start>(kPamLibrary, "pam_start");
    api.start_confdir = Library_Function_As<StartConfdir>(kPamLibrary, "pam_start_confdir");
    api.end = Library_Function_As<End>(kPamLibrary, "pam_end");
    api.authenticate = Library_Function_As<Step>(kPamLibrary, "pam_authenticate");
    api.acct_mgmt = Library_Function_As<Step>(kPamLibrary, "pam_acct_mgmt");
    loaded = api.start != nullptr && api.start_confdir != nullptr && api.end != nullptr &&
             api.authenticate != nullptr && api.acct_mgmt != nullptr;
    if (!loaded) return nullptr;
  }
  return &api;
}

// Owns one PAM transaction and ends it with the last status.
class ScopedPamHandle {
 public:
  ScopedPamHandle(const PamApi& pam, const std::string& user, const struct pam_conv* conversation)
      : pam_(pam) {
    const std::string root = Root_Prefix();
    if (root.empty()) {
      status_ = pam_.start(kPamService, user.c_str(), conversation, &handle_);
    } else {
      // With a root prefix of "/tmp/r" the directory is "/tmp/r/etc/pam.d".
      const std::string confdir = root + "/etc/pam.d";
      status_ =
          pam_.start_confdir(kPamService, user.c_str(), conversation, confdir.c_str(), &handle_);
    }
  }
  ~ScopedPamHandle() {
    // pam_end passes the status on to the modules' cleanup, so it must be that of the last call
    // made. Without a handle there is nothing to end.
    if (handle_ != nullptr) pam_.end(handle_, status_);
  }
  ScopedPamHandle(const ScopedPamHandle&) = delete;
  ScopedPamHandle& operator=(const ScopedPamHandle&) = delete;

  bool ok() const { return handle_ != nullptr && status_ == PAM_SUCCESS; }
  // Runs one step and keeps its status for pam_end.
  int Step(int (*step)(pam_handle_t*, int)) {
    // PAM_DISALLOW_NULL_AUTHTOK makes PAM refuse accounts that have no password.
    status_ = step(handle_, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    return status_;
  }

 private:
  const PamApi& pam_;
  pam_handle_t* handle_ = nullptr;
  int status_ = PAM_SYSTEM_ERR;
};

}  // namespace

bool Pam_Check_Password(const std::string& user, const std::string& password) {
  // PAM takes C strings, which end at the first null byte: "root\0x" would be checked as "root"
  // while the caller holds another name.
  if (user.empty() || password.empty() || user.find('\0') != std::string::npos ||
      password.find('\0') != std::string::npos) {
    return false;
  }
  const PamApi* api = Pam();
  if (api == nullptr) return false;
  // The cast only fits PAM's void pointer; Conversation reads the password as const. This struct
  // is declared before pam so that it outlives the transaction.
  const struct pam_conv conversation = {Conversation, const_cast<std::string*>(&password)};
  ScopedPamHandle pam(*api, user, &conversation);
  if (!pam.ok()) return false;
  if (pam.Step(api->authenticate) != PAM_SUCCESS) return false;
  // A right password is not enough: the account step can still refuse, for instance an expired
  // account. It runs only after authentication has succeeded.
  return pam.Step(api->acct_mgmt) == PAM_SUCCESS;
}

bool Is_In_Admin_Group(const std::string& user, const std::string& group) {
  if (user.empty()) return false;
  std::vector<char> buffer(16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (getpwnam_r(user.c_str(), &pw, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return false;
  // Decided by uid before the group is looked up, so root passes even when the group is empty or
  // unknown.
  if (pw.pw_uid == 0) return true;
  if (group.empty()) return false;
  // The member names in gr point into this buffer, so it must live until the loop below is done.
  std::vector<char> group_buffer(65536);
  struct group gr;
  struct group* group_found = nullptr;
  if (getgrnam_r(group.c_str(), &gr, group_buffer.data(), group_buffer.size(), &group_found) != 0 ||
      group_found == nullptr) {
    return false;
  }
  // The primary group comes from the user's own entry and need not be repeated in the group's
  // member list.
  if (pw.pw_gid == gr.gr_gid) return true;
  for (char** member = gr.gr_mem; member != nullptr && *member != nullptr; ++member) {
    if (user == *member) return true;
  }
  return false;
}
