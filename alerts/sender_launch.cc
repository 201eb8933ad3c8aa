/*
 * Forwards both calls to the general admin launcher, naming the subcommand.
 */
#include "alerts/sender_launch.h"

#include "platform/admin_launch.h"

std::string Alert_Sender_Program() { return Admin_Program(); }

void Spawn_Alert_Sender(int64_t delay_seconds) {
  Spawn_Admin_Command("send-alerts", delay_seconds);
}
