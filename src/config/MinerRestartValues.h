#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// MinerRestartUnit and MinerRestartCommand as the miner's restart can use them; empty is off.

// A unit systemd can be asked to restart by name: NAME.service with NAME of letters, digits and
// ":-_.\@" (an instance, not a bare template), no path, at most 255 characters.
bool IsPlainServiceName(const QString& unit);

// The command's words as QProcess::splitCommand gives them (double quotes group words, three
// make a literal one); nothing when a quote stays open or no word is left.
std::optional<QStringList> SplitMinerCommand(const QString& command);
// For the settings registry, which takes an empty value (off) before it asks.
bool IsMinerCommand(const QString& command);
