// The request agent of a CGI program: parameters, the login session and the
// user name of one request.
#ifndef SFY_PLATFORM_REQUEST_AGENT_H_
#define SFY_PLATFORM_REQUEST_AGENT_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/request_source.h"

// Bodies larger than this are not read; the request then carries only the
// parameters of its query string.
inline constexpr long kMaxRequestBody = 1 << 20;

// A form body must arrive whole within this time; otherwise it is dropped
// and the request carries only the parameters of its query string.
inline constexpr int kBodyTimeoutMs = 5000;

// What a NUL byte of a parameter becomes.  Values travel as C strings, where
// a NUL would silently cut the value short ("ab%00cd" read as "ab", an id
// followed by "%00x" read as the id).  As a line break, the byte is refused
// by every check that refuses one: no stored text and no task id holds it.
inline constexpr char kDecodedNul = '\n';

// Decodes one application/x-www-form-urlencoded text into name/value pairs in
// order.  '+' is a blank, "%XX" a byte; a '%' not followed by two hex digits
// stays as it is.  A NUL byte (raw or "%00") becomes kDecodedNul.  A piece
// without '=' is a name with an empty value.  Bytes that do not form valid
// UTF-8 become U+FFFD, so every parameter can be put into a JSON response.
std::vector<std::pair<std::string, std::string>> Parse_Form_Text(const std::string& text);

// The value of the cookie `name` in a Cookie header ("a=1; b=2"): the text
// after its '=' up to the next ';', without the blanks that end it; "" when
// the header does not name it.
std::string Cookie_Value(const std::string& header, const std::string& name);

class AppRequestAgent {
 public:
  // Reads the CGI environment (QUERY_STRING, REQUEST_METHOD, CONTENT_TYPE,
  // CONTENT_LENGTH, HTTP_COOKIE, the variables of RequestSource) and, for a
  // form POST, the body on stdin (waiting at most kBodyTimeoutMs, or the
  // shorter SFY_TEST_BODY_TIMEOUT_MS of a test, for it).
  explicit AppRequestAgent(int flags);
  // A request with the given parameters and user, for tests and internal
  // runs; it carries no browser header.
  AppRequestAgent(std::vector<std::pair<std::string, std::string>> params, std::string user);

  // Prints the CGI header: the content type and the empty line.
  void Emit_Content_Header();

  // Checks the cookie "sfy_session": 0 when valid (the user name and the
  // expiry are then known; a renewed session is renewed), -256 when expired,
  // -1 otherwise.
  int Resume_Session(int flags, const char* app_id);

  // The token of the cookie "sfy_session" ("" when the request has none).
  const std::string& Session_Token() const { return cookie_; }
  // The session's expiry in epoch seconds after a successful Resume_Session.
  int64_t Session_Expiry() const { return expiry_; }
  // The client's address (REMOTE_ADDR, "" when unknown).
  const std::string& Remote_Address() const { return remote_address_; }
  // True when the request came over HTTPS (HTTPS=on).
  bool Over_Https() const { return https_; }

  // The first value of the parameter, valid while the agent lives; nullptr
  // when the request does not carry it.
  const char* Param(const char* name) const;

  // True when the query string (rather than a form body) carries the
  // parameter.
  bool In_Query(const char* name) const;

  // The name of the first parameter whose name or value holds a NUL byte
  // (which Param's C text would cut short); nullptr when none does.
  const char* First_Param_With_Nul() const;

  // False when a browser marks the request as coming from a page that is
  // not the web interface's own (Judge_Request_Source); such a request must
  // be answered 5000 and change nothing, not even renew the session.
  bool From_Allowed_Source() const { return Judge_Request_Source(source_).allowed; }

  // True for a POST request.
  bool Is_Post() const { return post_; }

  // 0 and *value when the parameter is present and a decimal int; non-zero
  // (value untouched) otherwise.
  int Int_Param(const char* name, int* value) const;

  // The logged-in user's name (at most 127 characters); "" before a session.
  const char* User_Name() const { return user_.c_str(); }

 private:
  std::vector<std::pair<std::string, std::string>> params_;
  std::string cookie_;
  std::string user_;
  int64_t expiry_ = 0;
  std::string remote_address_;
  bool https_ = false;
  bool post_ = false;
  RequestSource source_;
  size_t query_count_ = 0;  // params_ begins with those of the query string
};

#endif  // SFY_PLATFORM_REQUEST_AGENT_H_
