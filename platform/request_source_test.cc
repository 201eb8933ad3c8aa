/*
 * Tests the origin functions one by one, then the rule table built on them, then the reading of
 * the environment. Most of the tests are tables whose rows name their purpose, printed when a row
 * fails. The rule test starts from two model requests, one of the web interface and one of a plain
 * program, and changes a few fields per row, so that a verdict can be traced to that change.
 */
#include "platform/request_source.h"

#include <cstdlib>

#include "gtest/gtest.h"

namespace {

// The web interface's own request as Chromium sends it to 127.0.0.1:8080.
RequestSource Own_Request() {
  // Passes all the refusing rules, so a row that spoils one field shows the rule guarding that
  // field. The Referer stays unset, as no rule needs it once another browser header is present.
  RequestSource s;
  s.method = "POST";
  s.origin = "http://127.0.0.1:8080";
  s.fetch_site = "same-origin";
  s.requested_by = "skyFerry";
  s.host = "127.0.0.1:8080";
  s.server_name = "127.0.0.1";
  s.server_port = "8080";
  return s;
}

// A program's request: the CGI variables of a plain caller.
RequestSource Program_Request(const char* method) {
  // Sets no Origin, Sec-Fetch-Site or Referer, which is what makes the first rule apply. A row
  // that adds one of them turns this into a browser's request.
  RequestSource s;
  s.method = method;
  s.host = "127.0.0.1:8080";
  s.server_name = "127.0.0.1";
  s.server_port = "8080";
  return s;
}

}  // namespace

TEST(RequestSource, NormalOriginAcceptsOnlyAPlainHostAndPort) {
  // The accepted rows cover lower-casing, the default port of each scheme and brackets. The
  // refused ones each stop at a different check: "host:65536" has five digits but is out of range,
  // "host:1:2" leaves "1:2" as the port, and "[::g]" holds a letter that is no hex digit.
  struct Case {
    const char* scheme;
    const char* authority;
    const char* expected;
  } cases[] = {
      {"http", "127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http", "LocalHost:8080", "http://localhost:8080"},
      {"http", "example.org:80", "http://example.org"},
      {"http", "example.org", "http://example.org"},
      {"https", "nas.local:443", "https://nas.local"},
      {"https", "nas.local:80", "https://nas.local:80"},
      {"http", "[::1]:8080", "http://[::1]:8080"},
      {"http", "[::1]", "http://[::1]"},
      {"http", "host:08080", "http://host:8080"},
      {"ftp", "host", ""},
      {"http", "", ""},
      {"http", ":8080", ""},
      {"http", "host:", ""},
      {"http", "host:0", ""},
      {"http", "host:65536", ""},
      {"http", "host:80x", ""},
      {"http", "host:1:2", ""},
      {"http", "user@host", ""},
      {"http", "host/path", ""},
      {"http", "host name", ""},
      {"http", "[]:80", ""},
      {"http", "[::1", ""},
      {"http", "[::1]x", ""},
      {"http", "[::g]", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Normal_Origin(c.scheme, c.authority), c.expected) << c.scheme << " " << c.authority;
  }
}

TEST(RequestSource, AnOriginHeaderIsExactlySchemeAndAuthority) {
  struct Case {
    const char* value;
    const char* expected;
  } cases[] = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"HTTP://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"null", ""},
      {"", ""},
      {"http://127.0.0.1:8080/", ""},
      {"http://127.0.0.1:8080/cgi-bin", ""},
      {"127.0.0.1:8080", ""},
      {"file://", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Normal_Origin_Header(c.value), c.expected) << c.value;
}

TEST(RequestSource, OwnOriginComesFromTheHostOrTheServerName) {
  // Shows the order of the sources. With Host "localhost:8080" the server port 9999 is ignored,
  // and with Host "nas.local" the missing port means the scheme's default and is not filled in
  // from SERVER_PORT. A malformed Host gives "" although SERVER_NAME is usable.
  struct Case {
    const char* why;
    const char* host;
    const char* server_name;
    const char* server_port;
    bool https;
    const char* expected;
  } cases[] = {
      {"Host header", "127.0.0.1:8080", "127.0.0.1", "8080", false, "http://127.0.0.1:8080"},
      {"Host header wins", "localhost:8080", "127.0.0.1", "9999", false, "http://localhost:8080"},
      {"over HTTPS", "nas.local:8443", "nas.local", "8443", true, "https://nas.local:8443"},
      {"default port", "nas.local", "nas.local", "443", true, "https://nas.local"},
      {"no Host", "", "127.0.0.1", "8080", false, "http://127.0.0.1:8080"},
      {"no Host, default port", "", "nas.local", "80", false, "http://nas.local"},
      {"no Host, no port", "", "nas.local", "", false, "http://nas.local"},
      {"nothing", "", "", "8080", false, ""},
      {"bad Host", "a b", "127.0.0.1", "8080", false, ""},
  };
  for (const Case& c : cases) {
    // A new object for each row, so no field carries over from the row before.
    RequestSource s;
    s.host = c.host;
    s.server_name = c.server_name;
    s.server_port = c.server_port;
    s.https = c.https;
    EXPECT_EQ(Own_Origin(s), c.expected) << c.why;
  }
}

// Every combination names the rule that decides it, so a change of order
// or a missing rule shows as the rule's name.
TEST(RequestSource, OnlyProgramsAndTheInterfaceItselfAreServed) {
  // `rule` is checked as well as `allowed`, since several rules refuse and the right answer could
  // come from the wrong one.
  struct Case {
    const char* why;
    RequestSource source;
    bool allowed;
    const char* rule;
  };
  // Takes the request by value and returns the changed copy, so `own` stays intact for the next
  // row. The parameter `change` is generic because each lambda has a type of its own.
  auto with = [](RequestSource s, auto change) {
    change(s);
    return s;
  };
  const RequestSource own = Own_Request();
  // A refused row has to get past the rules before the one it names. "Only a Referer" shows this:
  // the Referer rules out the first rule, the absent Sec-Fetch-Site and Origin pass the next two,
  // and the missing proof decides. A program's own X-Requested-By value does not matter, because
  // the first rule ends the walk before the proof is looked at.
  const Case cases[] = {
      {"program GET", Program_Request("GET"), true, "no browser header"},
      {"program POST", Program_Request("POST"), true, "no browser header"},
      {"program with the proof",
       with(Program_Request("GET"), [](auto& s) { s.requested_by = "x"; }), true,
       "no browser header"},
      {"program without any host", RequestSource{}, true, "no browser header"},
      {"the interface", own, true, "the web interface's own request"},
      {"the interface, Sec-Fetch-Site none", with(own, [](auto& s) { s.fetch_site = "none"; }),
       true, "the web interface's own request"},
      {"the interface, older browser without Sec-Fetch-Site",
       with(own, [](auto& s) { s.fetch_site.reset(); }), true, "the web interface's own request"},
      {"the interface, without Origin", with(own, [](auto& s) { s.origin.reset(); }), true,
       "the web interface's own request"},
      {"the interface, Origin with default port",
       with(own,
            [](auto& s) {
              s.host = "nas.local";
              s.origin = "http://nas.local:80";
            }),
       true, "the web interface's own request"},
      {"the interface over HTTPS",
       with(own,
            [](auto& s) {
              // All three fields change together: the flag supplies the scheme of the own origin
              // and Host its authority, and Origin has to equal both parts.
              s.https = true;
              s.host = "nas.local:8443";
              s.origin = "https://nas.local:8443";
            }),
       true, "the web interface's own request"},
      {"Sec-Fetch-Site same-site (another port)",
       with(own, [](auto& s) { s.fetch_site = "same-site"; }), false,
       "Sec-Fetch-Site names another origin"},
      {"Sec-Fetch-Site cross-site", with(own, [](auto& s) { s.fetch_site = "cross-site"; }), false,
       "Sec-Fetch-Site names another origin"},
      {"Sec-Fetch-Site unknown word", with(own, [](auto& s) { s.fetch_site = "Same-Origin"; }),
       false, "Sec-Fetch-Site names another origin"},
      {"Sec-Fetch-Site empty", with(own, [](auto& s) { s.fetch_site = ""; }), false,
       "Sec-Fetch-Site names another origin"},
      {"cross-site img of a program-like GET",
       with(Program_Request("GET"), [](auto& s) { s.fetch_site = "cross-site"; }), false,
       "Sec-Fetch-Site names another origin"},
      {"foreign Origin", with(own, [](auto& s) { s.origin = "http://evil.example"; }), false,
       "Origin is not the server's own"},
      {"Origin null", with(own, [](auto& s) { s.origin = "null"; }), false,
       "Origin is not the server's own"},
      {"Origin of another port", with(own, [](auto& s) { s.origin = "http://127.0.0.1:8081"; }),
       false, "Origin is not the server's own"},
      {"Origin localhost against 127.0.0.1",
       with(own, [](auto& s) { s.origin = "http://localhost:8080"; }), false,
       "Origin is not the server's own"},
      {"Origin of the other scheme",
       with(own, [](auto& s) { s.origin = "https://127.0.0.1:8080"; }), false,
       "Origin is not the server's own"},
      {"Origin with a path", with(own, [](auto& s) { s.origin = "http://127.0.0.1:8080/"; }), false,
       "Origin is not the server's own"},
      {"Origin empty", with(own, [](auto& s) { s.origin = ""; }), false,
       "Origin is not the server's own"},
      {"Origin when the server's own is unknown",
       with(own,
            [](auto& s) {
              // Both names must go, because Own_Origin falls back to SERVER_NAME when Host is
              // empty. The port 8080 that remains names no host, so the own origin is "" and no
              // Origin can match it.
              s.host = "";
              s.server_name = "";
            }),
       false, "Origin is not the server's own"},
      {"foreign Origin from an older browser, no Sec-Fetch-Site",
       with(Program_Request("POST"), [](auto& s) { s.origin = "http://evil.example"; }), false,
       "Origin is not the server's own"},
      {"same origin without the proof", with(own, [](auto& s) { s.requested_by.reset(); }), false,
       "no X-Requested-By of the web interface"},
      {"same origin with a wrong proof", with(own, [](auto& s) { s.requested_by = "skyferry"; }),
       false, "no X-Requested-By of the web interface"},
      {"address bar navigation (none, GET, no proof)",
       with(Program_Request("GET"), [](auto& s) { s.fetch_site = "none"; }), false,
       "no X-Requested-By of the web interface"},
      {"only a Referer", with(Program_Request("GET"), [](auto& s) { s.referer = "http://x/"; }),
       false, "no X-Requested-By of the web interface"},
      {"the interface's headers on a GET", with(own, [](auto& s) { s.method = "GET"; }), false,
       "a browser's request that is not a POST"},
  };
  for (const Case& c : cases) {
    const SourceVerdict verdict = Judge_Request_Source(c.source);
    EXPECT_EQ(verdict.allowed, c.allowed) << c.why;
    // Compares the text of the names; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(verdict.rule, c.rule) << c.why;
  }
}

// Changes the environment of the whole test process, so the variables are removed again below. The
// last argument 1 of setenv replaces a value that is already there.
TEST(RequestSource, ReadsTheCgiVariables) {
  setenv("REQUEST_METHOD", "POST", 1);
  setenv("HTTP_ORIGIN", "http://127.0.0.1:8080", 1);
  setenv("HTTP_SEC_FETCH_SITE", "same-origin", 1);
  // Set but empty, to tell this case from an unset variable.
  setenv("HTTP_REFERER", "", 1);
  setenv("HTTP_X_REQUESTED_BY", "skyFerry", 1);
  setenv("HTTP_HOST", "127.0.0.1:8080", 1);
  setenv("SERVER_NAME", "127.0.0.1", 1);
  setenv("SERVER_PORT", "8080", 1);
  // In capitals, because the flag is read without regard to case.
  setenv("HTTPS", "ON", 1);
  RequestSource s = Request_Source_From_Environment();
  EXPECT_EQ(s.method, "POST");
  // Comparing an optional with a text is false when the optional is empty, so this checks presence
  // and value at once.
  EXPECT_EQ(s.origin, "http://127.0.0.1:8080");
  EXPECT_EQ(s.fetch_site, "same-origin");
  // An ASSERT, since the next check dereferences the optional.
  ASSERT_TRUE(s.referer.has_value()) << "an empty header is still a header";
  EXPECT_EQ(*s.referer, "");
  EXPECT_EQ(s.requested_by, "skyFerry");
  EXPECT_EQ(s.host, "127.0.0.1:8080");
  EXPECT_EQ(s.server_name, "127.0.0.1");
  EXPECT_EQ(s.server_port, "8080");
  EXPECT_TRUE(s.https);
  // Clears the variables both for the tests that follow and for the second reading below, which
  // needs them absent.
  for (const char* name :
       {"REQUEST_METHOD", "HTTP_ORIGIN", "HTTP_SEC_FETCH_SITE", "HTTP_REFERER",
        "HTTP_X_REQUESTED_BY", "HTTP_HOST", "SERVER_NAME", "SERVER_PORT", "HTTPS"}) {
    unsetenv(name);
  }
  s = Request_Source_From_Environment();
  // True if any of the four optionals holds a value, even an empty text, so all of them must be
  // nullopt here.
  EXPECT_FALSE(s.origin || s.fetch_site || s.referer || s.requested_by);
  EXPECT_FALSE(s.https);
  // With no variables set there is no browser header, so the first rule allows the request even
  // though method and host are empty.
  EXPECT_TRUE(Judge_Request_Source(s).allowed);
}
