// sfy-admin's alert commands (argv: the arguments after the command name).
// Each returns 0 on success and 1 with one line on standard error otherwise.
#ifndef SFY_ALERTS_ALERT_COMMANDS_H_
#define SFY_ALERTS_ALERT_COMMANDS_H_

// "send-alerts [--now EPOCH_SECONDS]": one sending round; prints one line
// with the numbers of messages sent and failed.
int Admin_Send_Alerts(int argc, char** argv);

// "alert-set KEY [VALUE]": sets one key of the [alerts] settings.  A secret
// (mail_password, webhook_url) is read as one line from standard input and
// refused on the command line, where every local user could read it.
int Admin_Set_Alert_Setting(int argc, char** argv);

// "alert-show": prints the settings as the interface sees them (one JSON
// object; secrets only as whether they are set).
int Admin_Show_Alert_Settings(int argc, char** argv);

// "alert-test mail|webhook": sends a test alert now and prints the outcome
// in words; exit status 1 when it was not delivered.
int Admin_Test_Alert(int argc, char** argv);

#endif  // SFY_ALERTS_ALERT_COMMANDS_H_
