/*
 * Sends a group of alerts as one e-mail or one webhook POST through libcurl and reports the
 * outcome as a DeliveryResult. Both senders check their settings, build the message text, open a
 * CurlRequest, add the options of their channel and perform the transfer. CurlRequest owns the
 * handle, its lists and the error buffer, so it has to outlive the transfer and the reading of the
 * reason. Failure texts from libcurl pass through Without_Secrets before they reach the caller.
 */
#include "alerts/delivery.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr long kConnectTimeoutSeconds = 10;
constexpr long kTransferTimeoutSeconds = 30;

void Init_Curl_Once() {
  static bool done = false;
  if (!done) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    done = true;
  }
}

// Owns one easy handle and the header or recipient lists given to it.
class CurlRequest {
 public:
  // The comma expression runs the global set-up before the first handle is made. The error buffer
  // starts empty so that Curl_Reason can tell whether libcurl wrote to it.
  CurlRequest() : handle_((Init_Curl_Once(), curl_easy_init())) { error_[0] = '\0'; }
  ~CurlRequest() {
    // The handle goes first, because libcurl keeps pointers to the lists instead of copying them.
    if (handle_ != nullptr) curl_easy_cleanup(handle_);
    for (curl_slist* list : lists_) curl_slist_free_all(list);
  }
  // A copy would free the same handle and lists twice, and the handle holds the address of this
  // object's error buffer.
  CurlRequest(const CurlRequest&) = delete;
  CurlRequest& operator=(const CurlRequest&) = delete;

  CURL* get() const { return handle_; }
  char* error_buffer() { return error_; }
  // Points the request at url, allowing only the given protocols, with the
  // time-outs and error buffer every delivery uses.  False when libcurl
  // could not make a handle.
  bool Open(const std::string& url, const char* protocols) {
    if (handle_ == nullptr) return false;
    curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, protocols);
    // Keeps libcurl from using signals for its time-outs, which would disturb the rest of the
    // process.
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(handle_, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_);
    return true;
  }
  // A list that lives as long as the request.
  curl_slist* List(const std::vector<std::string>& items) {
    curl_slist* list = nullptr;
    for (const std::string& item : items) {
      // On failure curl_slist_append returns null and leaves the old list valid, so the old
      // pointer is kept until the result is known.
      curl_slist* grown = curl_slist_append(list, item.c_str());
      if (grown == nullptr) break;
      list = grown;
    }
    lists_.push_back(list);
    return list;
  }

 private:
  CURL* handle_;
  char error_[CURL_ERROR_SIZE];
  std::vector<curl_slist*> lists_;
};

// Read position in a text that the sender keeps alive until the transfer ends.
struct Upload {
  const std::string* text;
  size_t offset;
};

// Hands libcurl the next piece of the text. With 20 bytes of text and room for 16, the calls
// return 16, then 4, then 0, and the 0 tells libcurl that the upload is complete.
size_t Read_Upload(char* buffer, size_t size, size_t count, void* data) {
  Upload* upload = static_cast<Upload*>(data);
  const size_t room = size * count;
  const size_t left = upload->text->size() - upload->offset;
  const size_t n = left < room ? left : room;
  std::memcpy(buffer, upload->text->data() + upload->offset, n);
  upload->offset += n;
  return n;
}

// Claims the whole block as handled, since a smaller number would make libcurl abort the transfer.
// Without a write callback the answer would go to standard output.
size_t Discard(char* /*buffer*/, size_t size, size_t count, void* /*data*/) { return size * count; }

// Replaces every occurrence of each secret in text.
std::string Without_Secrets(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    // This also drops an empty password, which find would match at every position without end.
    if (secret.size() < 3) continue;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
      text.replace(at, secret.size(), "(hidden)");
    }
  }
  return text;
}

// Prefers the detailed text in the error buffer and falls back to libcurl's general text for the
// code when the buffer is empty.
std::string Curl_Reason(CURLcode code, const char* buffer) {
  std::string reason = buffer != nullptr && buffer[0] != '\0' ? buffer : curl_easy_strerror(code);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
  return reason;
}

std::string Host_Of_Url(const std::string& url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return "";
  std::string rest = url.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  const size_t at = rest.rfind('@');
  if (at != std::string::npos) rest = rest.substr(at + 1);
  // An IPv6 address contains colons itself, so it must be handled before the cut at the port
  // colon.
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    return close == std::string::npos ? rest : rest.substr(1, close - 1);
  }
  return rest.substr(0, rest.find(':'));
}

std::string Local_Host_Name() {
  char name[256] = "";
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  // gethostname need not terminate a name it had to shorten.
  name[sizeof name - 1] = '\0';
  return name;
}

// The address part of a mail_from value such as "NAS <nas@example.org>".
std::string Envelope_Address(const std::string& from) {
  const size_t open = from.find('<');
  // The search starts at '<', so a '>' earlier in the display name is not taken for the end of the
  // address.
  const size_t close = from.find('>', open == std::string::npos ? 0 : open);
  if (open != std::string::npos && close != std::string::npos)
    return from.substr(open + 1, close - open - 1);
  return from;
}

}  // namespace

// Compares the host as text, without a name lookup. A URL without a scheme gives an empty host and
// therefore false.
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
  // Only pointers are passed on: upload refers to text, and libcurl refers to upload, so both must
  // stay in place until curl_easy_perform returns.
  Upload upload{&text, 0};
  std::vector<std::string> recipients;
  for (const std::string& address : to) recipients.push_back("<" + Envelope_Address(address) + ">");
  const std::string from = "<" + Envelope_Address(settings.mail_from) + ">";
  const bool smtps = settings.mail_url.compare(0, 8, "smtps://") == 0;
  const bool login = !settings.mail_user.empty();

  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, request.List(recipients));
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, Read_Upload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  if (!smtps) {
    // A password never crosses the network in the clear.
    const bool must_encrypt = login && !Is_Loopback_Mail_Url(settings.mail_url);
    curl_easy_setopt(curl, CURLOPT_USE_SSL, must_encrypt ? CURLUSESSL_ALL : CURLUSESSL_TRY);
  }
  if (!settings.mail_ca_file.empty())
    curl_easy_setopt(curl, CURLOPT_CAINFO, settings.mail_ca_file.c_str());
  if (login) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, settings.mail_user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, settings.mail_password.c_str());
  }
  const CURLcode code = curl_easy_perform(curl);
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
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER,
                   request.List({"Content-Type: application/json", "User-Agent: skyFerry"}));
  // libcurl does not copy the body, so it must live until the transfer is over. Setting it also
  // turns the request into a POST.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
  const CURLcode code = curl_easy_perform(curl);
  // Both forms are hidden, because the filled URL differs from the stored one once a placeholder
  // has been replaced.
  const std::vector<std::string> secrets = {settings.webhook_url, url};
  if (code != CURLE_OK) {
    result.reason = "the webhook could not be reached: " +
                    Without_Secrets(Curl_Reason(code, request.error_buffer()), secrets);
    return result;
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // An HTTP error still counts as a completed transfer for libcurl, so the status is checked
  // separately. A 302 fails too, as its redirect is not followed.
  if (status < 200 || status > 299) {
    result.reason = "the webhook answered HTTP " + std::to_string(status);
    return result;
  }
  result.ok = true;
  return result;
}
