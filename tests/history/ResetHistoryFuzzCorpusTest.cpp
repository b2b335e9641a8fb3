#include "support/FuzzCorpus.h"

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The reset history reader's seed files, run through its fuzz target in every test build.
TEST(ResetHistoryFuzzCorpus, EverySeedFileReadsWithoutBreakingARule) {
    RunSeedCorpus(QStringLiteral(BRINDLECOVE_RESET_HISTORY_CORPUS), LLVMFuzzerTestOneInput);
}

} // namespace
