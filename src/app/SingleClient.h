#pragma once

#include "app/CommandLine.h"
#include "app/Environment.h"
#include "platform/InstanceLock.h"

#include <QTextStream>

// One client per board: the program folder's lock, taken before the client starts.
namespace SingleClient {

// The exit code of a client refused because another one runs on its folder.
inline constexpr int kExitAnotherClient = 3;

// The lock file: beside RunLog.txt, in the folder a run writes.
QString LockFile(const Environment& env);

// Takes the folder's lock for the life of `lock`: 0 to go on, kExitAnotherClient when another
// client holds it (said in one line on `err`). A lock that cannot be taken at all is said on
// `err` and does not stop the client: the PC is better fed than not.
int Claim(platform::InstanceLock& lock, const Environment& env, Face face, QTextStream& err);

} // namespace SingleClient
