#include "support/FuzzCorpus.h"

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The autostart entry fuzz target's seed files, run in every test build.
TEST(DesktopEntryFuzzCorpus, EverySeedKeepsTheEntryRules) {
    RunSeedCorpus(QStringLiteral(BRINDLECOVE_DESKTOP_ENTRY_CORPUS), LLVMFuzzerTestOneInput);
}

} // namespace
