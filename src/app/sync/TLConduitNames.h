#pragma once

// The names the handheld conduit program and the application share. The conduit is another
// program: every value here is part of the interface between the two, so none may change.
//
// Its start and end are broadcast as D-Bus signals on the session bus: the signal's member is the
// notification's name, its one argument (a string) the notification's object, sent from the path
// and interface below. Whether it runs is asked with a method call to the well-known bus name
// kConduitMessagingName, which answers a boolean.

// Notification names, also the signals' members.
inline constexpr char kConduitStarting[] = "conduit_starting";
inline constexpr char kConduitStopping[] = "conduit_stopping";
// The object both notifications carry; observers act only on this one.
inline constexpr char kConduitIdentifier[] = "com.quenvik.tellomar.conduit";

// Where the signals come from.
inline constexpr char kConduitSignalPath[] = "/com/quenvik/tellomar/conduit";
inline constexpr char kConduitSignalInterface[] = "com.quenvik.tellomar.conduit";

// The conduit's messaging service: its bus name, the path and interface of its root object, and
// the one method, which takes nothing and answers a boolean ("b").
inline constexpr char kConduitMessagingName[] = "com.quenvik.conduit_messaging";
inline constexpr char kConduitMessagingPath[] = "/";
inline constexpr char kConduitMessagingInterface[] = "com.quenvik.TLConduitMessaging";
inline constexpr char kConduitPingMethod[] = "ping";
// How long the application waits for the answer.
inline constexpr int kConduitReplyTimeoutMilliseconds = 10000;
