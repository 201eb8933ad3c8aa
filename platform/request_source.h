// Where a request came from, as far as a browser says: the headers a browser
// adds by itself (Origin, Sec-Fetch-Site, Referer), the proof header that
// only the web interface's own scripts send, and the server's own origin.
// A rule table decides whether a request may be served at all, so that a
// page of another site or origin, which the browser lets send the session
// cookie along, can change nothing.
#ifndef SFY_PLATFORM_REQUEST_SOURCE_H_
#define SFY_PLATFORM_REQUEST_SOURCE_H_

#include <optional>
#include <string>

// The header that the web interface's scripts send with every request, and
// its value.  A page of another origin cannot send a header of its own
// choosing without asking first (a CORS preflight), which this server never
// grants.
inline constexpr const char kRequestProofHeader[] = "X-Requested-By";
inline constexpr const char kRequestProofValue[] = "skyFerry";

// The CGI variables of one request that tell where it came from.  A header
// the request did not carry is nullopt (an empty header is present).
struct RequestSource {
  std::string method;                       // REQUEST_METHOD
  std::optional<std::string> origin;        // HTTP_ORIGIN
  std::optional<std::string> fetch_site;    // HTTP_SEC_FETCH_SITE
  std::optional<std::string> referer;       // HTTP_REFERER
  std::optional<std::string> requested_by;  // HTTP_X_REQUESTED_BY
  std::string host;                         // HTTP_HOST ("" when absent)
  std::string server_name;                  // SERVER_NAME
  std::string server_port;                  // SERVER_PORT
  bool https = false;                       // HTTPS=on
};

// Reads the variables above from the environment of a CGI program.
RequestSource Request_Source_From_Environment();

// "scheme://host[:port]" with the host in lower case and the scheme's
// default port left out; "" when `scheme` is neither http nor https or
// `authority` is no plain host with an optional port (user part, path,
// blanks or a bad port make it none).
std::string Normal_Origin(const std::string& scheme, const std::string& authority);

// An Origin header's value in the form of Normal_Origin; "" for "null" and
// for every value that is not exactly scheme://authority.
std::string Normal_Origin_Header(const std::string& value);

// The server's own origin in the form of Normal_Origin: the scheme from
// HTTPS, the authority from HTTP_HOST, else from SERVER_NAME and
// SERVER_PORT; "" when neither names a host.
std::string Own_Origin(const RequestSource& source);

// The decision on one request and the name of the rule that made it.
struct SourceVerdict {
  bool allowed;
  const char* rule;
};

// Walks the rule table in order; the first rule that applies decides.  A
// request without any browser header (a program or script calling the CGI
// programs) is allowed as it is.  A browser's request is allowed only when
// it comes from the server's own origin (Sec-Fetch-Site "same-origin" or
// "none", an Origin equal to Own_Origin when sent), carries the proof
// header with its value, and is a POST.
SourceVerdict Judge_Request_Source(const RequestSource& source);

#endif  // SFY_PLATFORM_REQUEST_SOURCE_H_
