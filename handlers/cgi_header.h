// The CGI header of a sfy-web answer: the JSON content type and any further
// header lines (cookies), printed once before the body.
#ifndef SFY_HANDLERS_CGI_HEADER_H_
#define SFY_HANDLERS_CGI_HEADER_H_

#include <string>
#include <vector>

// The session cookie's name.
inline constexpr const char kSessionCookie[] = "sfy_session";

class CgiHeader {
 public:
  // Adds "Set-Cookie: sfy_session=TOKEN; HttpOnly; SameSite=Strict; Path=/",
  // with "; Secure" when `secure`.  An empty token clears the cookie
  // (an expired empty value).  Has no effect once the header is printed.
  void Set_Session_Cookie(const std::string& token, bool secure);

  // Prints the header lines and the empty line that ends them, the first
  // time only.  Every answer text must come after this call.
  void Emit();

  bool emitted() const { return emitted_; }
  // The header text that Emit prints (for tests).
  std::string Text() const;

 private:
  std::vector<std::string> lines_;
  bool emitted_ = false;
};

#endif  // SFY_HANDLERS_CGI_HEADER_H_
