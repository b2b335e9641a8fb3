#include "support/FuzzCorpus.h"

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The brindlecove.ini fuzz target's seed files, run in every test build.
TEST(SettingsIniFuzzCorpus, EverySeedReadsTheSameDryRunAtStartAndOnAReload) {
    RunSeedCorpus(QStringLiteral(BRINDLECOVE_SETTINGS_INI_CORPUS), LLVMFuzzerTestOneInput);
}

} // namespace
