/*
 * Accepts loopback connections on a port the kernel picks and never sends a byte, so a client
 * waits for an answer until it gives up. A thread collects the accepted descriptors under mutex_,
 * and they stay open until destruction. If setup fails, no thread starts.
 */
#include "testsupport/silent_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

SilentServer::SilentServer() {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listen_fd_, 16) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return;
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] {
    while (true) {
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      std::lock_guard<std::mutex> guard(mutex_);
      accepted_.push_back(fd);
    }
  });
}

// shutdown wakes the blocked accept4 so the thread can be joined; closing comes after, when
// nothing uses the descriptors.
SilentServer::~SilentServer() {
  if (listen_fd_ >= 0) shutdown(listen_fd_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) close(listen_fd_);
  for (int fd : accepted_) close(fd);
}

size_t SilentServer::Accepted() {
  std::lock_guard<std::mutex> guard(mutex_);
  return accepted_.size();
}

// Reads off what each client sent until end of stream or a connection error, waiting up to 5
// seconds per poll. With no connections the result is true.
bool SilentServer::All_Closed_By_Client() {
  std::lock_guard<std::mutex> guard(mutex_);
  for (int fd : accepted_) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) return false;
    char byte;
    while (true) {
      ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT);
      if (n == 0) break;
      if (n < 0 && errno != EAGAIN && errno != EINTR) break;
      if (n < 0 && poll(&p, 1, 5000) != 1) return false;
    }
  }
  return true;
}
