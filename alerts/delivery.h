// Delivery of one message over one channel with libcurl: an e-mail over SMTP
// (STARTTLS or TLS, optional login, several recipients) and a webhook POST
// of a JSON body.  Secrets go to libcurl only, never to an argument vector,
// a file or a reason text.
#ifndef SFY_ALERTS_DELIVERY_H_
#define SFY_ALERTS_DELIVERY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "alerts/alert_message.h"
#include "alerts/alert_settings.h"

struct DeliveryResult {
  bool ok = false;
  std::string reason;  // in words when !ok; holds no secret
};

// Sends one e-mail with these alerts to every address of mail_to.  Over
// smtp:// the connection is upgraded with STARTTLS when the server offers it,
// and a login is refused without TLS unless the server is on this machine
// (loopback); smtps:// is TLS from the start.
DeliveryResult Send_Alert_Mail(const AlertSettings& settings, const std::vector<Alert>& alerts,
                               int64_t now);

// POSTs the webhook body of these alerts to webhook_url (with {exit} and
// {event} filled).  Success is an HTTP 2xx answer; redirects are not followed.
DeliveryResult Send_Alert_Webhook(const AlertSettings& settings, const std::vector<Alert>& alerts);

// True when the host of an smtp:// or smtps:// URL is a loopback name or address.
bool Is_Loopback_Mail_Url(const std::string& url);

#endif  // SFY_ALERTS_DELIVERY_H_
