/*
 * Carries a set of alerts to a mail server or webhook in one libcurl transfer and reports success
 * or a reason in words. The library is looked up at run time, and no transfer starts unless
 * Curl_Library has found every function it needs. Both senders create a CurlRequest, call Open for
 * the common options, add their own and then block in easy_perform until the transfer ends. The
 * request owns the handle, the lists and the error buffer; the message text stays with the sender
 * and must outlive easy_perform.
 */
#include "alerts/delivery.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cstring>

#include "platform/shared_library.h"

namespace {

// These are long because easy_setopt is variadic: the compiler converts nothing, and libcurl reads
// numeric options as long.
constexpr long kConnectTimeoutSeconds = 10;
constexpr long kTransferTimeoutSeconds = 30;

// The functions of libcurl, loaded at the first delivery of the process.
struct CurlApi {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

// F is deduced from the CurlApi field, so the field's declaration decides how the function is
// called; the compiler cannot check it against the name. One missing function leaves *all false
// for good.
template <typename F>
void Load(F* function, const char* name, bool* all) {
  *function = Library_Function_As<F>(kCurlLibrary, name);
  *all = *all && *function != nullptr;
}

// libcurl's functions (initialised once), or nullptr when the library or
// one of them is missing (then no delivery is made).
const CurlApi* Curl_Library() {
  static CurlApi api;
  static bool loaded = false;
  if (!loaded) {
    bool all = true;
    Load(&api.global_init, "curl_global_init", &all);
    Load(&api.easy_init, "curl_easy_init", &all);
    Load(&api.easy_cleanup, "curl_easy_cleanup", &all);
    Load(&api.easy_setopt, "curl_easy_setopt", &all);
    Load(&api.easy_perform, "curl_easy_perform", &all);
    Load(&api.easy_getinfo, "curl_easy_getinfo", &all);
    Load(&api.easy_strerror, "curl_easy_strerror", &all);
    Load(&api.slist_append, "curl_slist_append", &all);
    Load(&api.slist_free_all, "curl_slist_free_all", &all);
    // loaded stays false here, so the next call looks the functions up again.
    if (!all) return nullptr;
    api.global_init(CURL_GLOBAL_DEFAULT);
    loaded = true;
  }
  return &api;
}

// The loaded library; only for code that runs on a request that Open()ed.
const CurlApi& Curl() { return *Curl_Library(); }

// Owns one easy handle and the header or recipient lists given to it.
class CurlRequest {
 public:
  CurlRequest() : api_(Curl_Library()), handle_(api_ != nullptr ? api_->easy_init() : nullptr) {
    // libcurl may fail without writing a text, and Curl_Reason takes an empty buffer as the sign
    // to use easy_strerror instead.
    error_[0] = '\0';
  }
  ~CurlRequest() {
    // The handle goes first because it still refers to the lists; libcurl does not copy them.
    if (handle_ != nullptr) api_->easy_cleanup(handle_);
    for (curl_slist* list : lists_) api_->slist_free_all(list);
  }
  // A copy would free the same handle and lists twice, and the handle would still point at the
  // first object's error_.
  CurlRequest(const CurlRequest&) = delete;
  CurlRequest& operator=(const CurlRequest&) = delete;

  CURL* get() const { return handle_; }
  char* error_buffer() { return error_; }
  // Points the request at url, allowing only the given protocols, with the
  // time-outs and error buffer every delivery uses.  False when libcurl
  // could not make a handle.
  bool Open(const std::string& url, const char* protocols) {
    if (handle_ == nullptr) return false;
    Curl().easy_setopt(handle_, CURLOPT_URL, url.c_str());
    Curl().easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, protocols);
    // Keeps libcurl from using signals for its time-outs, which would affect the whole process.
    Curl().easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    Curl().easy_setopt(handle_, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
    Curl().easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_);
    return true;
  }
  // A list that lives as long as the request.
  curl_slist* List(const std::vector<std::string>& items) {
    curl_slist* list = nullptr;
    for (const std::string& item : items) {
      // A failed append returns null and leaves the old list intact, so the result is held apart
      // until it is known; otherwise the list could no longer be freed.
      curl_slist* grown = api_->slist_append(list, item.c_str());
      if (grown == nullptr) break;
      list = grown;
    }
    lists_.push_back(list);
    return list;
  }

 private:
  const CurlApi* api_;
  CURL* handle_;
  char error_[CURL_ERROR_SIZE];
  std::vector<curl_slist*> lists_;
};

struct Upload {
  const std::string* text;
  size_t offset;
};

// libcurl calls this until it returns 0, which ends the message. For a text of 100 bytes and room
// for 64, the calls return 64, 36 and 0.
size_t Read_Upload(char* buffer, size_t size, size_t count, void* data) {
  Upload* upload = static_cast<Upload*>(data);
  const size_t room = size * count;
  const size_t left = upload->text->size() - upload->offset;
  const size_t n = left < room ? left : room;
  std::memcpy(buffer, upload->text->data() + upload->offset, n);
  upload->offset += n;
  return n;
}

// Drops the webhook's answer, which libcurl would otherwise write to standard output. It must
// return the full size, since a smaller number aborts the transfer.
size_t Discard(char* /*buffer*/, size_t size, size_t count, void* /*data*/) { return size * count; }

// Replaces every occurrence of each secret in text.
std::string Without_Secrets(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    if (secret.size() < 3) continue;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
      text.replace(at, secret.size(), "(hidden)");
    }
  }
  return text;
}

std::string Curl_Reason(CURLcode code, const char* buffer) {
  std::string reason = buffer != nullptr && buffer[0] != '\0' ? buffer : Curl().easy_strerror(code);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
  return reason;
}

// The order of the cuts matters. The path goes first, so an '@' in it is not taken for the end of
// a login; the login goes before the port, since "user:pw@host:25" cut at its first colon would
// give "user". In "[::1]:25" the bracket closes at index 4, so three characters from index 1 give
// "::1".
std::string Host_Of_Url(const std::string& url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return "";
  std::string rest = url.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  const size_t at = rest.rfind('@');
  if (at != std::string::npos) rest = rest.substr(at + 1);
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    return close == std::string::npos ? rest : rest.substr(1, close - 1);
  }
  return rest.substr(0, rest.find(':'));
}

std::string Local_Host_Name() {
  char name[256] = "";
  // A name that is cut short may come without a terminator, so the last byte is kept out of the
  // call.
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  name[sizeof name - 1] = '\0';
  return name;
}

// The address part of a mail_from value such as "NAS <nas@example.org>".
std::string Envelope_Address(const std::string& from) {
  const size_t open = from.find('<');
  // The search starts at '<', so a '>' earlier in the display name is ignored. For "A <b>" open is
  // 2 and close is 4, which leaves the one character "b".
  const size_t close = from.find('>', open == std::string::npos ? 0 : open);
  if (open != std::string::npos && close != std::string::npos)
    return from.substr(open + 1, close - open - 1);
  return from;
}

}  // namespace

bool Is_Loopback_Mail_Url(const std::string& url) {
  const std::string host = Host_Of_Url(url);
  return host == "localhost" || host == "::1" || host.compare(0, 4, "127.") == 0;
}

DeliveryResult Send_Alert_Mail(const AlertSettings& settings, const std::vector<Alert>& alerts,
                               int64_t now) {
  DeliveryResult result;
  const std::vector<std::string> to = Split_Addresses(settings.mail_to);
  if (settings.mail_url.empty() || to.empty()) {
    result.reason = "no mail server or no recipient is set";
    return result;
  }
  CurlRequest request;
  if (!request.Open(settings.mail_url, "smtp,smtps")) {
    result.reason = "libcurl cannot be started";
    return result;
  }
  CURL* curl = request.get();
  const std::string text = Mail_Text(alerts, settings.mail_from, to, now, Local_Host_Name());
  // libcurl gets only the address of upload, which in turn points at text, so both must stay in
  // place until easy_perform returns.
  Upload upload{&text, 0};
  std::vector<std::string> recipients;
  for (const std::string& address : to) recipients.push_back("<" + Envelope_Address(address) + ">");
  // An empty mail_from gives "<>", the null sender of SMTP.
  const std::string from = "<" + Envelope_Address(settings.mail_from) + ">";
  const bool smtps = settings.mail_url.compare(0, 8, "smtps://") == 0;
  const bool login = !settings.mail_user.empty();

  Curl().easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  Curl().easy_setopt(curl, CURLOPT_MAIL_RCPT, request.List(recipients));
  Curl().easy_setopt(curl, CURLOPT_READFUNCTION, Read_Upload);
  Curl().easy_setopt(curl, CURLOPT_READDATA, &upload);
  Curl().easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  if (!smtps) {
    // A password never crosses the network in the clear.
    const bool must_encrypt = login && !Is_Loopback_Mail_Url(settings.mail_url);
    // CURLUSESSL_ALL fails the transfer when the connection cannot be encrypted, before any login;
    // CURLUSESSL_TRY carries on without encryption.
    Curl().easy_setopt(curl, CURLOPT_USE_SSL, must_encrypt ? CURLUSESSL_ALL : CURLUSESSL_TRY);
  }
  if (!settings.mail_ca_file.empty())
    Curl().easy_setopt(curl, CURLOPT_CAINFO, settings.mail_ca_file.c_str());
  if (login) {
    Curl().easy_setopt(curl, CURLOPT_USERNAME, settings.mail_user.c_str());
    Curl().easy_setopt(curl, CURLOPT_PASSWORD, settings.mail_password.c_str());
  }
  const CURLcode code = Curl().easy_perform(curl);
  if (code != CURLE_OK) {
    result.reason =
        "the mail server did not take the message: " +
        Without_Secrets(Curl_Reason(code, request.error_buffer()), {settings.mail_password});
    return result;
  }
  result.ok = true;
  return result;
}

DeliveryResult Send_Alert_Webhook(const AlertSettings& settings, const std::vector<Alert>& alerts) {
  DeliveryResult result;
  if (settings.webhook_url.empty()) {
    result.reason = "no webhook URL is set";
    return result;
  }
  const std::string url = Webhook_Url_For(settings.webhook_url, alerts);
  const std::string body = Webhook_Body(alerts);
  CurlRequest request;
  if (!request.Open(url, "http,https")) {
    result.reason = "libcurl cannot be started";
    return result;
  }
  CURL* curl = request.get();
  Curl().easy_setopt(curl, CURLOPT_HTTPHEADER,
                     request.List({"Content-Type: application/json", "User-Agent: skyFerry"}));
  // This option makes the request a POST. libcurl keeps the pointer without copying, so body must
  // live until easy_perform returns.
  Curl().easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  Curl().easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
  const CURLcode code = Curl().easy_perform(curl);
  // Filling the placeholders can make the URL used differ from the one in the settings, so both
  // are listed for hiding.
  const std::vector<std::string> secrets = {settings.webhook_url, url};
  if (code != CURLE_OK) {
    result.reason = "the webhook could not be reached: " +
                    Without_Secrets(Curl_Reason(code, request.error_buffer()), secrets);
    return result;
  }
  // Must be a long, because easy_getinfo writes one through the pointer.
  long status = 0;
  Curl().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // easy_perform also returns CURLE_OK for an answer such as 500, so the status needs its own
  // check. Redirects are not followed by default, so a 302 ends here as a failure.
  if (status < 200 || status > 299) {
    result.reason = "the webhook answered HTTP " + std::to_string(status);
    return result;
  }
  result.ok = true;
  return result;
}
