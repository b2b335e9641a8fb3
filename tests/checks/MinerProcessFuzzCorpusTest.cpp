#include "support/FuzzCorpus.h"

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The miner's process parsers' seed files, run through their fuzz target in every test build.
TEST(MinerProcessFuzzCorpus, EverySeedReadsWithoutBreakingARule) {
    RunSeedCorpus(QStringLiteral(BRINDLECOVE_MINER_PROCESS_CORPUS), LLVMFuzzerTestOneInput);
}

} // namespace
