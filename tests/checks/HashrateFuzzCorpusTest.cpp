#include "support/FuzzCorpus.h"

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The fuzz target's seed files, run through it in every test build (it aborts on a broken rule).
TEST(HashrateFuzzCorpus, EverySeedFileReadsWithoutBreakingARule) {
    RunSeedCorpus(QStringLiteral(BRINDLECOVE_HASHRATE_CORPUS), LLVMFuzzerTestOneInput);
}

} // namespace
