// The appliance's system event log, kept below the root prefix.
#ifndef SFY_PLATFORM_SYSTEM_EVENT_LOG_H_
#define SFY_PLATFORM_SYSTEM_EVENT_LOG_H_

// Appends one line "<UTC time> <level> <user> <message>" to
// $SFY_ROOT/var/log/system-events.log.  Level 1 is information.
void Post_System_Event(int level, const char* user, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

#endif  // SFY_PLATFORM_SYSTEM_EVENT_LOG_H_
