#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// A libFuzzer entry point, as every target under fuzz/ defines it.
using FuzzTarget = int (*)(const std::uint8_t* data, std::size_t size);

// Feeds every seed file of `folder` to `target` once (the targets abort on a broken rule) and
// expects 0 back from each; an empty or unreadable corpus fails the test.
void RunSeedCorpus(const QString& folder, FuzzTarget target);
