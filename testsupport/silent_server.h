// A server on loopback that accepts every connection and never answers:
// what a cloud endpoint behind a broken proxy looks like to rclone.
#ifndef SFY_TESTSUPPORT_SILENT_SERVER_H_
#define SFY_TESTSUPPORT_SILENT_SERVER_H_

#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

class SilentServer {
 public:
  // Listens on a free loopback port (port() is -1 when that failed).
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  int port() const { return port_; }
  // How many connections it has accepted so far.
  size_t Accepted();
  // True when every accepted connection has been closed by its client (the
  // client is gone), waiting at most a few seconds for each.
  bool All_Closed_By_Client();

 private:
  int listen_fd_ = -1;
  int port_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<int> accepted_;
};

#endif  // SFY_TESTSUPPORT_SILENT_SERVER_H_
