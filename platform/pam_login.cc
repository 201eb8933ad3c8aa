/*
 * Checks a password by running one PAM transaction, and decides administrator rights from the user
 * and group databases. PAM calls back into the conversation function for its prompts, which reads
 * the password through the pointer given at the start. The handle class remembers the last status,
 * because pam_end() needs it on every way out.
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

namespace {

// Answers every prompt that hides its input with the password, and every
// other prompt with nothing; messages are ignored.
int Conversation(int count, const struct pam_message** messages, struct pam_response** responses,
                 void* data) {
  if (count <= 0 || count > PAM_MAX_NUM_MSG || responses == nullptr) return PAM_CONV_ERR;
  const std::string* password = static_cast<const std::string*>(data);
  // PAM releases the answers with free(), so they must come from the C allocator. Zeroed memory
  // leaves a null answer for each prompt that is not filled in.
  auto* answers = static_cast<struct pam_response*>(
      std::calloc(static_cast<size_t>(count), sizeof **responses));
  if (answers == nullptr) return PAM_BUF_ERR;
  for (int i = 0; i < count; ++i) {
    if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF) {
      answers[i].resp = strdup(password->c_str());
      if (answers[i].resp == nullptr) {
        // Only the answers before i hold a string; on failure the whole array is released here
        // because PAM has not received it.
        for (int j = 0; j < i; ++j) std::free(answers[j].resp);
        std::free(answers);
        return PAM_BUF_ERR;
      }
    }
  }
  *responses = answers;
  return PAM_SUCCESS;
}

// Owns one PAM transaction and ends it with the last status.
class ScopedPamHandle {
 public:
  ScopedPamHandle(const std::string& user, const struct pam_conv* conversation) {
    // The prefix only changes where PAM looks for its service files; the service name stays the
    // same.
    const std::string root = Root_Prefix();
    if (root.empty()) {
      status_ = pam_start(kPamService, user.c_str(), conversation, &handle_);
    } else {
      const std::string confdir = root + "/etc/pam.d";
      status_ =
          pam_start_confdir(kPamService, user.c_str(), conversation, confdir.c_str(), &handle_);
    }
  }
  ~ScopedPamHandle() {
    if (handle_ != nullptr) pam_end(handle_, status_);
  }
  ScopedPamHandle(const ScopedPamHandle&) = delete;
  ScopedPamHandle& operator=(const ScopedPamHandle&) = delete;

  bool ok() const { return handle_ != nullptr && status_ == PAM_SUCCESS; }
  // Runs one step and keeps its status for pam_end.
  int Step(int (*step)(pam_handle_t*, int)) {
    status_ = step(handle_, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    return status_;
  }

 private:
  pam_handle_t* handle_ = nullptr;
  int status_ = PAM_SYSTEM_ERR;
};

}  // namespace

bool Pam_Check_Password(const std::string& user, const std::string& password) {
  // PAM takes C strings, so a password with an embedded NUL would be checked only up to that NUL.
  if (user.empty() || password.empty() || user.find('\0') != std::string::npos ||
      password.find('\0') != std::string::npos) {
    return false;
  }
  // The cast only fits the void pointer of pam_conv; the conversation reads the password and does
  // not change it.
  const struct pam_conv conversation = {Conversation, const_cast<std::string*>(&password)};
  ScopedPamHandle pam(user, &conversation);
  if (!pam.ok()) return false;
  if (pam.Step(pam_authenticate) != PAM_SUCCESS) return false;
  // A correct password is not enough: the account check can still refuse, for instance an expired
  // account.
  return pam.Step(pam_acct_mgmt) == PAM_SUCCESS;
}

bool Is_In_Admin_Group(const std::string& user, const std::string& group) {
  if (user.empty()) return false;
  // The strings in pw point into this buffer, so it must outlive their use.
  std::vector<char> buffer(16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (getpwnam_r(user.c_str(), &pw, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return false;
  // Decided before the group is looked up, so uid 0 passes even with an empty or unknown group.
  if (pw.pw_uid == 0) return true;
  if (group.empty()) return false;
  std::vector<char> group_buffer(65536);
  struct group gr;
  struct group* group_found = nullptr;
  if (getgrnam_r(group.c_str(), &gr, group_buffer.data(), group_buffer.size(), &group_found) != 0 ||
      group_found == nullptr) {
    return false;
  }
  // The member list usually omits users who have the group as their primary one.
  if (pw.pw_gid == gr.gr_gid) return true;
  for (char** member = gr.gr_mem; member != nullptr && *member != nullptr; ++member) {
    if (user == *member) return true;
  }
  return false;
}
