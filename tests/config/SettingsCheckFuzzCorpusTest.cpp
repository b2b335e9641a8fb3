#include "support/FuzzCorpus.h"

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The --check-config fuzz target's seed files, run in every test build.
TEST(SettingsCheckFuzzCorpus, EverySeedKeepsTheCheckRules) {
    RunSeedCorpus(QStringLiteral(BRINDLECOVE_SETTINGS_CHECK_CORPUS), LLVMFuzzerTestOneInput);
}

} // namespace
