// Test support: real alert receivers on loopback, run as child processes of
// the test: an SMTP server (Debian's aiosmtpd, testsupport/smtp_sink.py) and
// an HTTP receiver (testsupport/http_sink.py).  Each stores what it receives
// as one JSON file per message in its folder.
#ifndef SFY_TESTSUPPORT_ALERT_RECEIVERS_H_
#define SFY_TESTSUPPORT_ALERT_RECEIVERS_H_

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

class LoopbackReceiver {
 public:
  // A receiver that stores into dir (made when missing).  An SMTP server
  // listens on `port` (0: a free one); `env` is added to its environment
  // (SINK_USER, SINK_PASSWORD for a login); cert and key offer STARTTLS.
  static LoopbackReceiver Smtp(const std::string& dir, int port = 0,
                               const std::map<std::string, std::string>& env = {},
                               const std::string& cert = "", const std::string& key = "");
  static LoopbackReceiver Http(const std::string& dir);

  LoopbackReceiver(LoopbackReceiver&& other) noexcept;
  LoopbackReceiver& operator=(LoopbackReceiver&&) = delete;
  LoopbackReceiver(const LoopbackReceiver&) = delete;
  ~LoopbackReceiver();

  bool ok() const { return pid_ > 0 && port_ > 0; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // Stops the receiver and waits for it (also done at destruction).
  void Stop();

  // The stored messages (JSON texts), in the order they arrived.
  std::vector<std::string> Records() const;
  // Waits until at least `count` messages arrived; false on time-out.
  bool Wait_For(size_t count, int timeout_ms = 15000) const;

 private:
  LoopbackReceiver(const std::string& dir, const std::string& prefix)
      : dir_(dir), prefix_(prefix) {}
  void Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);

  std::string dir_;
  std::string prefix_;  // "mail-" or "post-"
  pid_t pid_ = -1;
  int port_ = 0;
};

// Makes a self-signed certificate for 127.0.0.1 with the openssl program
// (cert.pem and key.pem in dir).  True when both exist.
bool Make_Test_Certificate(const std::string& dir);

#endif  // SFY_TESTSUPPORT_ALERT_RECEIVERS_H_
